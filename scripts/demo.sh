#!/usr/bin/env bash
# The main job: build the library and orxutil, make a sample indexed file,
# load a few records into it through the library, and show them again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j 2 >/dev/null

orxutil=$PWD/build/linux/bin/orxutil
oracle=${ORXIO_SHARED_DIR:-$PWD/../shared}/oracle/orxind.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

printf 'not a data file\n' >notes.txt
for file in sample.dat notes.txt missing.dat; do
  step "orxutil info $file"
  "$orxutil" info "$file" || true
done
