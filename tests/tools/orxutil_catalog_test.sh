#!/usr/bin/env bash
# orxutil's catalog commands over the sample dictionary set: tables, columns,
# describe and export compared with hand-written expected output, and the
# exit statuses of bad sources, tables and arguments.
#
#   orxutil_catalog_test.sh ORXUTIL SAMPLES_DIR [RUNNER...]
#
# RUNNER (e.g. wine) runs the program. The last line says how many checks
# passed and failed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

absolute() { (cd "$(dirname "$1")" 2>/dev/null && echo "$PWD/$(basename "$1")") || echo "$1"; }
orxutil=$(absolute "$1")
samples=$(absolute "$2")
expected=$(absolute "$(dirname "$0")/../data/catalog")
shift 2
runner=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Relative names only: under wine a Unix absolute name is no Windows name.
cp "$samples"/* "$work"/ && cd "$work" || exit 1


# run STATUS ARGS...: runs orxutil, output in out.txt (line ends made
# plain) and err.txt, and checks the exit status.
run() {
  local want=$1
  shift
  "${runner[@]}" "$orxutil" "$@" </dev/null >raw.txt 2>err.txt
  local got=$?
  tr -d '\r' <raw.txt >out.txt
  if [ "$got" -eq "$want" ]; then pass; else fail "orxutil $* exited $got, not $want"; fi
}

# same EXPECTED: out.txt equals the expected file.
same() {
  if cmp -s "$expected/$1" out.txt; then pass; else
    fail "output differs from $1"
    diff "$expected/$1" out.txt | head -10
  fi
}

run 0 tables sales.ini
if [ "$(cut -f1 out.txt | tr '\n' ' ')" = "CUSTOMERS ORDERS " ] && grep -q 'orders.dat$' out.txt; then pass; else
  fail "tables sales.ini: $(cat out.txt)"
fi
run 0 tables orvalle.ddf --format json
if grep -q '^{"name":"PARTS",.*"text4":"Parts in stock",.*"text12":"Kept by the stores","separator":124}$' out.txt &&
   [ "$(wc -l <out.txt)" -eq 1 ]; then pass; else fail "tables orvalle.ddf: $(cat out.txt)"; fi

run 0 columns sales.ini ORDERS
same order_columns.txt
run 0 columns orvalle.ddf parts --format json
if grep -q '"name":"QUANTITY","field":3,"offset":0,"type":"N","format":"D","length":6,"decimals":0,"flags":1' out.txt; then
  pass
else fail "columns orvalle.ddf parts: $(cat out.txt)"; fi

run 0 export sales.ini CUSTOMERS
same customers.csv
run 0 export sales.ini orders --format csv
same orders.csv
run 0 export orvalle.ddf PARTS
same parts.csv
run 0 export orvalle.ddf PARTS --format json
same parts.json

run 0 describe customers.dat
if grep -q '^format: *format-1 keyed file (code 2)$' out.txt && grep -q '^record count: *3$' out.txt &&
   grep -q '^key #0: length 6, flags 0x00, 1 segments$' out.txt &&
   grep -q '^  segment: field 255 (key area), offset 0, length 6' out.txt; then pass; else
  fail "describe customers.dat: $(cat out.txt)"
fi
run 0 describe parts.dat --format json
if grep -q '"format":2,.*"recordCount":3,.*"keys":\[{"name":"#0","length":5,' out.txt; then pass; else
  fail "describe parts.dat --format json: $(cat out.txt)"
fi

# Bad sources, tables and arguments.
run 1 tables customers.dat
run 1 tables missing.ini
run 1 export sales.ini NOSUCH
run 1 export orvalle.ddf CUSTOMERS
run 1 describe sales.ini
run 2 export sales.ini
run 2 tables sales.ini --format xml
run 2 columns

finish
