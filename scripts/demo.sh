#!/usr/bin/env bash
# The main job: build the library and orxutil, make a sample indexed file and
# a sample format-1 keyed file, load records into them through the library,
# and show them again; then list and export the sample dictionary's tables
# and read a view over one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j 2 >/dev/null

orxutil=$PWD/build/linux/bin/orxutil
oracle=${ORXIO_SHARED_DIR:-$PWD/../shared}/oracle/orxind.py
orxiosvr=$PWD/build/linux/bin/orxiosvr
work=$(mktemp -d)
source scripts/server_helpers.sh
trap 'stop_server; rm -rf "$work"' EXIT
cd "$work"

step() { echo; echo "---- $*"; }

step "orxutil create-indexed sample.dat --record-length 40 --separator '|'"
"$orxutil" create-indexed sample.dat --record-length 40 --separator '|'

step "orxutil load sample.dat   (one record per line; a TAB is the field separator)"
printf 'bolt\tM6 x 20\t120\nnut\tM6\t300\nwasher\t6.4 mm\t1000\nhinge\tbrass \\xB5\t12\n' | "$orxutil" load sample.dat

step "orxutil stat sample.dat"
"$orxutil" stat sample.dat

step "orxutil dump sample.dat"
"$orxutil" dump sample.dat

step "orxutil dump sample.dat --format json"
"$orxutil" dump sample.dat --format json

step "orxutil dump sample.dat --format hex"
"$orxutil" dump sample.dat --format hex

if [ -f "$oracle" ]; then
  step "orxind.py verify sample.dat   (the shared oracle on the file the library wrote)"
  python3 "$oracle" verify sample.dat >verify.json && echo "no violations" || echo "violations: see above"
  python3 -c 'import json; r = json.load(open("verify.json")); print("records:", r["record_count"], "violations:", r["violations"])'
fi

step "orxutil create customers.dat --schema customers.json   (a format-1 keyed file, three keys)"
cat >customers.json <<'SCHEMA'
{"storage": "block", "compressed": true, "data_length": 80, "primary_key_length": 8, "separator": ";",
 "keys": [{"segments": [{"length": 8}]},
          {"unique": true, "segments": [{"field": 1, "length": 20, "fold": "upper"}]},
          {"segments": [{"field": 3, "length": 12}]}]}
SCHEMA
cat customers.json
"$orxutil" create customers.dat --schema customers.json

step "orxutil load customers.dat   (JSON lines)"
cat <<'RECORDS' | tee customers.jsonl | "$orxutil" load customers.dat
{"key": "C0000003", "data": "Okafor;7 Mill Lane;York"}
{"key": "C0000001", "data": "Smith;12 High St;Leeds"}
{"key": "C0000002", "data": "Dubois;3 Rue Haute;Caf\u00e9 Town"}
{"key": "C0000004", "data": "Abel;1 Bank Row;Bath"}
RECORDS

step "orxutil dump customers.dat   (primary key order)"
"$orxutil" dump customers.dat
step "orxutil dump customers.dat --key 2   (names, upper-cased for the order)"
"$orxutil" dump customers.dat --key 2
step "orxutil dump customers.dat --key 3   (cities)"
"$orxutil" dump customers.dat --key 3
step "orxutil stat customers.dat"
"$orxutil" stat customers.dat
step "orxutil check customers.dat"
"$orxutil" check customers.dat
oracle1=$(dirname "$oracle")/orx1.py
if [ -f "$oracle1" ]; then
  step "orx1.py verify customers.dat   (the shared oracle on the file the library wrote)"
  python3 "$oracle1" verify customers.dat >verify1.json && echo "no violations" || echo "violations: see verify1.json"
fi

samples=$repo/samples/dictionary
cp "$samples"/* .
step "orxutil tables sales.ini   (the sample INI dictionary: two tables)"
"$orxutil" tables sales.ini
step "orxutil columns sales.ini ORDERS   (its columns are in order_columns.ini)"
"$orxutil" columns sales.ini ORDERS
step "orxutil export sales.ini ORDERS"
"$orxutil" export sales.ini ORDERS
step "orxutil export orvalle.ddf PARTS --format json   (a dictionary file; parts.dat describes its own columns)"
"$orxutil" export orvalle.ddf PARTS --format json

step "orxutil dump customers_in@ACME/jo   (a view that views.ini defines over customers.dat)"
cat >views.ini <<'VIEWS'
[customers_in]
source    = customers.dat
columns   = CITY:2, NAME:1, NO:0
filter    = 3 > 0
companies = ACME
VIEWS
cat views.ini
export ORXIO_VIEWS_RUNTIME=$repo/build/linux/lib
"$orxutil" dump customers_in@ACME/jo
step "orxutil describe customers_in@ACME/jo"
"$orxutil" describe customers_in@ACME/jo
step "orxutil dump customers_in@OTHER/jo   (a company the definition does not list: refused)"
"$orxutil" dump customers_in@OTHER/jo || true

printf 'not a data file\n' >notes.txt
for file in sample.dat customers.dat notes.txt missing.dat; do
  step "orxutil info $file"
  "$orxutil" info "$file" || true
done

# ---- The same files from another machine: orxiosvr serves them over TCP and
# every orxutil command takes a remote name "[rmt:HOST;PORT]PATH".
step "orxiosvr -console -P:PORT   (the I/O server in the foreground on a free port, its settings in a temporary store)"
start_server "$orxiosvr" "$work"
cat server.out
remote="[rmt:127.0.0.1;$port]$work"

step "orxutil tables '$remote/sales.ini'   (the dictionary read on the server)"
"$orxutil" tables "$remote/sales.ini"
step "orxutil export '$remote/sales.ini' ORDERS   (the table's records over the wire)"
"$orxutil" export "$remote/sales.ini" ORDERS
step "orxutil load '$remote/parts.dat'   (a record written through the server)"
echo '{"key": "P0009", "data": "Remote spring\u008a2.40\u008a75"}' | "$orxutil" load "$remote/parts.dat"
step "ORX_STAT_FILE=- orxutil export '$remote/orvalle.ddf' PARTS   (read back; the connection's statistics line last)"
ORX_STAT_FILE=- "$orxutil" export "$remote/orvalle.ddf" PARTS
step "orxutil info '$remote/missing.dat'"
"$orxutil" info "$remote/missing.dat" || true

step "stop orxiosvr"
stop_server
echo "stopped; nothing left running"
