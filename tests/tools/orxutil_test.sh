#!/usr/bin/env bash
# orxutil end to end: arguments and help of every command, create-indexed,
# load of many records, dump in every format compared with what went in,
# stat, and the shared oracle's verdict on the files the library wrote.
#
#   orxutil_test.sh ORXUTIL SHARED_DIR [RECORDS [RUNNER...]]
#
# RUNNER (e.g. wine) runs the program. The last line says how many checks
# passed and failed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

absolute() { (cd "$(dirname "$1")" 2>/dev/null && echo "$PWD/$(basename "$1")") || echo "$1"; }
orxutil=$(absolute "$1")
shared=$(absolute "${ORXIO_SHARED_DIR:-$2}")
records=${3:-100000}
shift 3 2>/dev/null || shift $#
runner=("$@")
oracle="$shared/oracle/orxind.py"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Relative names only: under wine a Unix absolute name is no Windows name.
cd "$work" || exit 1


# run STATUS ARGS...: runs orxutil with stdin from $input (or nothing), output
# in out.txt and err.txt, and checks the exit status.
input=/dev/null
run() {
  local want=$1
  shift
  "${runner[@]}" "$orxutil" "$@" <"$input" >out.txt 2>err.txt
  local got=$?
  input=/dev/null
  if [ "$got" -eq "$want" ]; then
    pass
  else
    fail "orxutil $* exited $got, wanted $want"
  fi
}

expect_in() { # FILE TEXT WHAT
  if grep -qF -- "$2" "$1"; then pass; else fail "$3: '$2' not in $1"; fi
}

verify() { # FILE COUNT
  if [ ! -f "$oracle" ]; then # a clone without the shared folder beside it
    echo "skipped: orxind.py verify $1: no oracle at $oracle"
    return
  fi
  if python3 "$oracle" verify "$1" >verify.json 2>&1 &&
     python3 -c 'import json,sys; r=json.load(open("verify.json")); sys.exit(0 if not r["violations"] and r["record_count"]==int(sys.argv[1]) else 1)' "$2"; then
    pass
  else
    fail "orxind.py verify $1 (count $2)"
    head -20 verify.json
  fi
}

# ---- help and arguments ---------------------------------------------------
for command in info create-indexed stat dump load; do
  run 0 "$command" --help
  expect_in out.txt "usage: orxutil $command" "$command --help"
  run 2 "$command"
  expect_in err.txt "orxutil $command:" "$command without FILE"
  run 2 "$command" some.dat --no-such-option
done
run 0 help
expect_in out.txt "create-indexed" "help lists the commands"
run 2
run 2 no-such-command
run 2 create-indexed a.dat
expect_in err.txt "--record-length is required" "missing record length"
run 2 create-indexed a.dat --record-length 0
run 2 create-indexed a.dat --record-length 65536
run 2 create-indexed a.dat --record-length 10 --limit 214748314
expect_in err.txt "at most 214748313" "limit beyond 2 GiB"
run 2 create-indexed a.dat --record-length 10 --separator 256
run 2 create-indexed a.dat --record-length 10 --separator '|' --no-separator
run 2 dump a.dat --format xml
run 2 load a.dat --format json
[ ! -e a.dat ] && pass || fail "bad arguments created a file"

# ---- create, load, dump, stat ---------------------------------------------
run 0 create-indexed big.dat --record-length 48
expect_in out.txt "record length 48, no record limit, separator 0x8A" "create-indexed summary"
run 1 create-indexed big.dat --record-length 48
expect_in err.txt "exists" "create-indexed over a file"
verify big.dat 0

# Fields separated by TAB (the file's 0x8A), an escaped backslash and an
# escaped byte: the form dump prints.
awk -v n="$records" 'BEGIN { for (i = 0; i < n; i++) printf "rec%06d\tvalue %d\tback\\\\slash\\xE9\n", i, (i * 7919) % 10007 }' >records.txt
input=records.txt run 0 load big.dat
expect_in out.txt "loaded $records records" "load summary"
[ ! -s err.txt ] && pass || fail "load wrote to stderr that is no terminal"
run 2 load big.dat --format csv
expect_in err.txt "is for keyed files" "CSV into an indexed file"
verify big.dat "$records"

run 0 stat big.dat
expect_in out.txt "record count:  $records" "stat count"
expect_in out.txt "record length: 48" "stat record length"
expect_in out.txt "separator:     0x8A" "stat separator"

run 0 dump big.dat
if cmp -s records.txt out.txt; then pass; else fail "text dump differs from the records loaded"; fi

run 0 dump big.dat --format hex
mv out.txt hex.txt
[ "$(wc -l <hex.txt)" -eq "$records" ] && pass || fail "hex dump has $(wc -l <hex.txt) lines"
run 0 dump big.dat --format=json
mv out.txt json.txt
if python3 - "$records" <<'EOF'; then pass; else fail "json dump"; fi
import json, sys
n = int(sys.argv[1])
hexes = open("hex.txt").read().split("\n")[:-1]
count = 0
for i, line in enumerate(open("json.txt", encoding="utf-8")):
    r = json.loads(line)
    assert r["record"] == i and r["key"] == "%08d" % i, line
    assert r["hex"] == hexes[i], line
    want = "rec%06d" % i
    assert r["fields"] == [want, "value %d" % ((i * 7919) % 10007), "back\\slash\u00e9"], line
    assert r["data"] == "\u0160".join(r["fields"]), line
    count += 1
assert count == n, count
EOF

# The hex form loads back into an equal file.
run 0 create-indexed copy.dat --record-length 48
head -n 1000 hex.txt >hex1000.txt
input=hex1000.txt run 0 load copy.dat --format hex
run 0 dump copy.dat --format hex
if cmp -s hex1000.txt out.txt; then pass; else fail "hex round trip"; fi
verify copy.dat 1000

# ---- limits, long lines, separators ---------------------------------------
run 0 create-indexed lim.dat --record-length 8 --limit 3 --separator '|'
printf 'a\tb\nccc\nddd\neee\nfff\n' >five.txt
input=five.txt run 1 load lim.dat
expect_in err.txt "line 4: record 3: error 24: File full" "load into a full file"
expect_in out.txt "loaded 3 records" "records before the failure stay"
verify lim.dat 3
run 0 dump lim.dat --format hex
expect_in out.txt "617c620000000000" "TAB loads as the file's separator"

run 0 create-indexed short.dat --record-length 4 --no-separator --lemind
printf 'abcd\nabcde\nx\n' >long.txt
input=long.txt run 1 load short.dat
expect_in err.txt "line 2: 5 bytes, longer than the record length 4" "long line"
run 0 stat short.dat
expect_in out.txt "record count:  1" "nothing of the long line was written"
expect_in out.txt "magic:         [Lemind]" "--lemind"
expect_in out.txt "separator:     none" "--no-separator"
verify short.dat 1

# Windows line ends and a last line without LF; escapes for the bytes a
# line cannot hold.
run 0 create-indexed crlf.dat --record-length 6 --no-separator
printf 'one\r\ntw\\x0Ao\r\n\\x00\\x09\\\\\r\nlast' >crlf.txt
input=crlf.txt run 0 load crlf.dat
run 0 dump crlf.dat --format hex
if [ "$(tr '\n' ' ' <out.txt)" = "6f6e65000000 74770a6f0000 00095c000000 6c6173740000 " ]; then pass; else
  fail "CR LF and escapes: $(tr '\n' ' ' <out.txt)"
fi
run 0 dump crlf.dat
if [ "$(tr '\n' ' ' <out.txt)" = 'one tw\x0Ao \x00\x09\\ last ' ]; then pass; else fail "escaped dump: $(cat out.txt)"; fi

# ---- damaged and foreign files --------------------------------------------
run 0 create-indexed cut.dat --record-length 10
printf 'r0\nr1\nr2\n' >three.txt
input=three.txt run 0 load cut.dat
python3 -c 'import os; os.truncate("cut.dat", 512 + 25)'
run 1 dump cut.dat
expect_in err.txt "record 2 of 3: error 4: End of file reached" "file shorter than its count"
[ "$(wc -l <out.txt)" -eq 2 ] && pass || fail "the records before the cut are printed"
run 0 stat cut.dat
expect_in out.txt "holds only 2 of its 3 records" "stat warns about the cut"

printf 'not a data file\n' >notes.txt
run 1 stat notes.txt
expect_in err.txt "error 5: Bad file type" "stat of a foreign file"
run 1 dump missing.dat
expect_in err.txt "error 33: File does not exist" "dump of a missing file"
run 0 info big.dat
expect_in out.txt "indexed file" "info type"
expect_in out.txt "records:  $records" "info count"

finish "orxutil_test ($records records): "
