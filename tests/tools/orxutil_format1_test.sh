#!/usr/bin/env bash
# orxutil on format-1 files: create from a schema, load JSON lines, check,
# stat, dump in the order of each key, copy, and the independent verifier's
# verdict on the file the library wrote.
#
#   orxutil_format1_test.sh ORXUTIL SHARED_DIR [RUNNER...]
#
# The last line says how many checks passed and failed.
set -u

absolute() { (cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")"); }
orxutil=$(absolute "$1")
shared=$(absolute "${ORXIO_SHARED_DIR:-$2}")
shift 2
runner=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1 # relative names only: wine takes no Unix absolute names

passed=0
failed=0
check() { # WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $what"; fi
}
orx() { "${runner[@]}" "$orxutil" "$@"; }

cat >schema.json <<'SCHEMA'
{"storage": "block", "compressed": true, "data_length": 60, "primary_key_length": 8, "fill_percent": 10,
 "separator": ";",
 "keys": [{"segments": [{"length": 8}]},
          {"unique": true, "segments": [{"field": 1, "length": 10, "fold": "upper"}]},
          {"segments": [{"field": 2, "length": 4}, {"field": 1, "length": 3, "descending": true}]}]}
SCHEMA
records=2000
for ((n = 0; n < records; n++)); do
  printf '{"key": "K%07d", "data": "name%06d;g%03d;caf\\u00e9 %d"}\n' $(((n * 7919) % 100000)) "$n" $((n % 37)) "$n"
done >records.json

check "create" orx create made.dat --schema schema.json >/dev/null
check "create refuses to replace" test "$(orx create made.dat --schema schema.json >/dev/null 2>&1; echo $?)" = 1
check "load" orx load made.dat <records.json >/dev/null
check "a duplicate stops the load" test "$(head -1 records.json | orx load made.dat >/dev/null 2>&1; echo $?)" = 1
check "check" orx check made.dat >check.txt
check "check counts the records" grep -q ": 0 problems, $records records" check.txt
check "stat" orx stat made.dat >stat.txt
check "stat shows the keys" grep -q "unique" stat.txt
for key in 1 2 3; do
  check "dump key $key" orx dump made.dat --key "$key" >"key$key.txt"
  check "dump key $key has every record" test "$(wc -l <"key$key.txt")" -eq "$records"
done
check "the primary key order" bash -c "cut -c1-8 key1.txt | LC_ALL=C sort -c"
check "copy" orx copy made.dat copy.dat >/dev/null
check "dump of the copy" orx dump copy.dat --key 1 >copy1.txt
check "the copy has every record in the same order" cmp -s key1.txt copy1.txt
check "the copy is sound" orx check copy.dat >/dev/null
check "bad schema is a usage error" test "$(echo '{"keys": 1}' >bad.json; orx create bad.dat --schema bad.json >/dev/null 2>&1; echo $?)" = 2
if [ ${#runner[@]} -eq 0 ] && command -v python3 >/dev/null; then
  check "the verifier finds the file sound" python3 "$shared/oracle/orx1.py" verify made.dat >verify.json
  check "the verifier finds the copy sound" python3 "$shared/oracle/orx1.py" verify copy.dat >verify-copy.json
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
