#!/usr/bin/env bash
# The main job: build the library and orxutil, then show what the library
# makes of a few files.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux -j 2 >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[Orxind]' > "$work/sample.dat"
head -c 504 /dev/zero >> "$work/sample.dat"
printf 'not a data file\n' > "$work/notes.txt"

for file in "$work/sample.dat" "$work/notes.txt" "$work/missing.dat"; do
  echo "---- orxutil info $(basename "$file")"
  build/linux/bin/orxutil info "$file" || true
done
