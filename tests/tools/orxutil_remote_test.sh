#!/usr/bin/env bash
# orxutil on files an orxiosvr holds: every command takes a remote name and
# answers as it does for the same file read locally (stat shows what the
# server tells; check refuses, since it reads the file's own blocks).
#
#   orxutil_remote_test.sh ORXUTIL ORXIOSVR
set -u

absolute() { (cd "$(dirname "$1")" 2>/dev/null && echo "$PWD/$(basename "$1")") || echo "$1"; }
orxutil=$(absolute "$1")
orxiosvr=$(absolute "$2")
here=$(dirname "$(absolute "$0")")
source "$here/checks.sh"
source "$here/../../scripts/server_helpers.sh"
check() { # WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then pass; else fail "$what"; fi
}

work=$(mktemp -d)
trap 'stop_server; rm -rf "$work"' EXIT
cd "$work" || exit 1
start_server "$orxiosvr" "$work"
remote="[rmt:127.0.0.1;$port]$work"

# Few records are held whole by the client, many are read through: both ways,
# in both formats, dumped in the order of each key.
for format in 1 2; do
  cat >schema$format.json <<SCHEMA
{"format": $format, "data_length": 40, "primary_key_length": 6, "separator": ";",
 "keys": [{"segments": [{"length": 6}]}, {"segments": [{"field": 1, "length": 10, "fold": "upper"}]}]}
SCHEMA
  for count in 5 150; do
    file=f${format}_$count.dat
    "$orxutil" create $file --schema schema$format.json >/dev/null
    for n in $(seq 1 $count); do
      printf '{"key": "R%05d", "data": "name%03d;%d"}\n' $((count + 1 - n)) $((n % 97)) $n
    done | "$orxutil" load $file >/dev/null
    for key in 1 2; do
      "$orxutil" dump $file --key $key >local.txt
      check "format $format, $count records, key $key: the remote dump is the local one" \
        bash -c '"$1" dump "$2" --key "$3" | cmp -s - local.txt' _ "$orxutil" "$remote/$file" $key
    done
    "$orxutil" stat "$remote/$file" >stat.txt 2>&1
    check "stat of a remote format-$format file ($count records)" \
      grep -q "^type: *format-$format keyed file" stat.txt
    check "stat counts its $count records" grep -q "^record count: *$count$" stat.txt
  done
done
check "check refuses a remote name" bash -c '! "$1" check "$2" 2>err.txt && grep -q "on a server" err.txt' \
  _ "$orxutil" "$remote/f1_5.dat"

stop_server
finish
