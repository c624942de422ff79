#!/usr/bin/env bash
# orxutil on keyed files: create from a schema, load JSON lines and CSV, check,
# stat, dump in the order of each key, copy, the same with format-2 files and
# the conversions between the formats, and the independent verifiers'
# verdicts on the files the library wrote.
#
#   orxutil_format1_test.sh ORXUTIL SHARED_DIR [RUNNER...]
#
# The last line says how many checks passed and failed.
set -u

absolute() { (cd "$(dirname "$1")" 2>/dev/null && echo "$PWD/$(basename "$1")") || echo "$1"; }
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
same_dump() { # FILE KEY WANTED: FILE dumped in the order of KEY is WANTED
  orx dump "$1" --key "$2" >dump.txt && cmp -s dump.txt "$3"
}
same_records() { # FILE KEY SORTED: the records of KEY, sorted, are SORTED
  orx dump "$1" --key "$2" >dump.txt && LC_ALL=C sort dump.txt | cmp -s - "$3"
}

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

# Schemas no file can have: exit 2, a message that names the field, and the
# file that --force would replace stays as it was. Each line: the field, "|",
# the schema.
cp made.dat target.dat
while IFS='|' read -r field schema; do
  echo "$schema" >bad.json
  status=$(orx create target.dat --schema bad.json --force </dev/null >/dev/null 2>bad.txt; echo $?)
  check "a bad $field is a usage error" test "$status" = 2
  check "the message names $field" grep -qF "$field" bad.txt
  check "a bad $field leaves the target alone" cmp -s made.dat target.dat
done <<'BAD'
separator|{"data_length": 10, "primary_key_length": 4, "separator": ";;", "keys": [{"segments": [{"length": 4}]}]}
separator|{"data_length": 10, "primary_key_length": 4, "separator": 256, "keys": [{"segments": [{"length": 4}]}]}
record_limit|{"data_length": 10, "primary_key_length": 4, "record_limit": -1, "keys": [{"segments": [{"length": 4}]}]}
block_size_kib|{"storage": "block", "block_size_kib": 3.5, "data_length": 10, "primary_key_length": 4, "keys": [{"segments": [{"length": 4}]}]}
block_size_kib|{"format": 2, "block_size_kib": 3, "data_length": 10, "primary_key_length": 4, "keys": [{"segments": [{"length": 4}]}]}
storage|{"format": 2, "storage": "slot", "data_length": 10, "primary_key_length": 4, "keys": [{"segments": [{"length": 4}]}]}
format|{"format": 3, "data_length": 10, "primary_key_length": 4, "keys": [{"segments": [{"length": 4}]}]}
large_file|{"large_file": true, "data_length": 10, "primary_key_length": 4, "keys": [{"segments": [{"length": 4}]}]}
flags|{"data_length": 10, "primary_key_length": 4, "keys": [{"segments": [{"length": 4, "flags": 1099511627776}]}]}
compressed|{"compressed": true, "data_length": 10, "primary_key_length": 4, "keys": [{"segments": [{"length": 4}]}]}
data_length|{"storage": "block", "block_size_kib": 1, "data_length": 3000, "primary_key_length": 4, "keys": [{"segments": [{"length": 4}]}]}
BAD
mkdir -p schema.d
check "a folder as the schema is a usage error" test "$(orx create target.dat --schema schema.d --force >/dev/null 2>bad.txt; echo $?)" = 2
check "the message names the folder" grep -qF "schema.d" bad.txt
check "a folder as the schema leaves the target alone" cmp -s made.dat target.dat

# CSV rows: quoted fields with a comma, a doubled quote and a CRLF, a row
# ended by CRLF; then a header row to skip; then a row of three fields that
# stops the load on its line (the quoted LF before it counts as a line) and
# keeps the records before it. dump shows the zero padding of the key and
# the separator ';' as a TAB.
check "create for CSV" orx create csv.dat --schema schema.json >/dev/null
printf '"C,1","say ""hi"";x"\n"C,2","one, two;b"\r\n"C""3","line\r\nbreak;c"\nC4,plain\n' >records.csv
check "load CSV" orx load csv.dat --format csv <records.csv >/dev/null
printf '%s\n' 'C"3\x00\x00\x00\x00\x00line\x0D\x0Abreak	c' 'C,1\x00\x00\x00\x00\x00say "hi"	x' \
  'C,2\x00\x00\x00\x00\x00one, two	b' 'C4\x00\x00\x00\x00\x00\x00plain' >csv-want.txt
check "dump CSV" orx dump csv.dat >csv-got.txt
check "every CSV record as it was written" cmp -s csv-want.txt csv-got.txt
check "load CSV with a header" orx load csv.dat --format csv --header <<<$'key,data\nH1,head' >/dev/null
check "a row of three fields stops the load" test "$(printf 'E1,e1\nE2,"two\nlines"\nE3,x,y\nE4,e4\n' |
  orx load csv.dat --format csv 2>csv-err.txt >/dev/null; echo $?)" = 1
check "the message names the line" grep -q "line 4: 3 fields" csv-err.txt
printf '%s\n' 'E1\x00\x00\x00\x00\x00\x00e1' 'E2\x00\x00\x00\x00\x00\x00two\x0Alines' 'H1\x00\x00\x00\x00\x00\x00head' \
  >>csv-want.txt
check "dump after the header and the bad row" orx dump csv.dat >csv-got.txt
check "the header is no record, the rows before the bad one stay" cmp -s csv-want.txt csv-got.txt
check "a keyed file refuses --format text" test "$(orx load csv.dat --format text </dev/null >/dev/null 2>&1; echo $?)" = 2
check "--header goes with CSV" test "$(orx load csv.dat --header </dev/null >/dev/null 2>&1; echo $?)" = 2
check "the file after CSV loads is sound" orx check csv.dat >/dev/null
orx dump csv.dat --format json >csv-got.json
check "dump --format json escapes a quote in a key" grep -qF '"key":"C\"3' csv-got.json
# The same records in a format-2 file: every key reads as in the format-1
# file, and copies convert either way with the same keys, records and
# dictionary.
sed -e 's/"storage": "block", //' -e 's/"fill_percent": 10,/"format": 2, "block_size_kib": 4,/' schema.json >schema2.json
check "create format 2" orx create made2.dat --schema schema2.json >/dev/null
check "load format 2" orx load made2.dat <records.json >/dev/null
check "check format 2" orx check made2.dat >check2.txt
check "check counts the format-2 records" grep -q ": 0 problems, $records records" check2.txt
check "stat format 2" orx stat made2.dat >stat2.txt
check "stat names format 2" grep -q "format-2" stat2.txt
for key in 1 2 3; do
  check "format 2 reads key $key as format 1" same_dump made2.dat "$key" "key$key.txt"
done
check "copy format 1 to 2" orx copy made.dat to2.dat --format 2 >/dev/null
check "copy format 2 to 1" orx copy made2.dat to1.dat --format 1 >/dev/null
check "copy format 2 to 2" orx copy made2.dat copy2.dat >/dev/null
# A copy inserts in primary key order, so records equal in key 3 follow
# each other in that order: key 3 holds the same records, in an order of
# its own among equals.
LC_ALL=C sort key3.txt >key3-sorted.txt
for file in to2.dat to1.dat copy2.dat; do
  check "$file is sound" orx check "$file" >/dev/null
  for key in 1 2; do
    check "$file reads key $key as the original" same_dump "$file" "$key" "key$key.txt"
  done
  check "$file has the records of key 3" same_records "$file" 3 key3-sorted.txt
done
check "convert a converted file back" orx copy to2.dat back1.dat --format 1 >/dev/null
check "it has the records of the first" same_dump back1.dat 1 key1.txt
if [ ! -f "$shared/oracle/orx1.py" ]; then # a clone without the shared folder beside it
  echo "skipped: the verifier's verdicts: no verifier at $shared/oracle/orx1.py"
elif [ ${#runner[@]} -eq 0 ] && command -v python3 >/dev/null; then
  check "the verifier finds the file sound" python3 "$shared/oracle/orx1.py" verify made.dat >verify.json
  check "the verifier finds the copy sound" python3 "$shared/oracle/orx1.py" verify copy.dat >verify-copy.json
  check "the verifier finds the CSV-loaded file sound" python3 "$shared/oracle/orx1.py" verify csv.dat >verify-csv.json
  check "the verifier finds the format-1 conversion sound" python3 "$shared/oracle/orx1.py" verify to1.dat >/dev/null
  for file in made2.dat to2.dat copy2.dat; do
    check "the verifier finds $file sound" python3 "$shared/oracle/orx2.py" verify "$file" >/dev/null
  done
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
