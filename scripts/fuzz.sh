#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz and runs every
# build/fuzz/bin/*_fuzz for a bounded time: the first argument in seconds,
# 20 by default. Prints one line per target; exits non-zero when the build
# fails, no target is found, or a target crashes (its input is kept under
# build/fuzz/artifacts). Each target's corpus grows in build/fuzz/corpus and
# starts from tests/fuzz/corpus/<target> when that folder exists.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [seconds per target]" >&2
  exit 2
fi

build=build/fuzz
logs=$build/logs
mkdir -p "$logs" "$build/corpus" "$build/artifacts"

echo "== build fuzz targets"
if ! { CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DORXIO_FUZZ=ON -DORXIO_TESTS=OFF >"$logs/configure.log" 2>&1 &&
       cmake --build "$build" --target orxio_fuzz_targets -j 2 >"$logs/build.log" 2>&1; }; then
  tail -40 "$logs/configure.log" "$logs/build.log"
  echo "fuzz build failed"
  exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Targets that found a fault not mended yet replay their committed corpus
# only, so that every run stays a check of what works; the fault's input is
# kept in tests/fuzz/open_faults/<target>/ for whoever mends it. Remove the
# target from this list with the fix.
replay_only=" "

ran=0
failed=0
for target in "$build"/bin/*_fuzz; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name=$(basename "$target")
  log="$logs/$name.log"
  corpora=("$build/corpus/$name")
  mkdir -p "${corpora[0]}"
  [ -d "tests/fuzz/corpus/$name" ] && corpora+=("tests/fuzz/corpus/$name")
  ran=$((ran + 1))
  if [[ "$replay_only" == *" $name "* ]]; then
    if "$target" -runs=0 -timeout=10 "tests/fuzz/corpus/$name" >"$log" 2>&1; then
      echo "$name: ok, corpus replayed only (an open fault: tests/fuzz/open_faults/$name)"
    else
      echo "$name: FAILED on its corpus (log: $log)"
      failed=$((failed + 1))
    fi
    continue
  fi
  if "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$build/artifacts/$name-" "${corpora[@]}" >"$log" 2>&1; then
    runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' | tail -1)
    echo "$name: ok, ${runs:-?} runs in ${seconds} s"
  else
    echo "$name: FAILED (log: $log)"
    grep -E '^==[0-9]+==ERROR|runtime error|^SUMMARY|Test unit written|deadly signal' "$log" | head -8
    failed=$((failed + 1))
  fi
done

if [ "$ran" -eq 0 ]; then
  echo "no fuzz targets in $build/bin"
  exit 1
fi
echo "$ran fuzz targets, $failed failed"
[ "$failed" -eq 0 ]
