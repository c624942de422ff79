#!/usr/bin/env bash
# Builds orxio three ways (Linux release, Linux ASan+UBSan, Windows 32-bit)
# and runs every test: natively, under the sanitizers, and under wine; a
# fourth build runs the concurrency tests under ThreadSanitizer.
# The last line says how many test cases passed and failed.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || { echo "setup failed"; echo "0 passed, 1 failed"; exit 1; }

export WINEDEBUG=-all
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

passed=0
failed=0
logs=build/test-logs
mkdir -p "$logs"

build() {
  local preset=$1
  echo "== build $preset"
  if ! { cmake --preset "$preset" >"$logs/$preset-configure.log" 2>&1 &&
         cmake --build --preset "$preset" -j 2 >"$logs/$preset-build.log" 2>&1; }; then
    tail -40 "$logs/$preset-configure.log" "$logs/$preset-build.log"
    failed=$((failed + 1))
    return 1
  fi
  if grep -q 'warning:' "$logs/$preset-build.log"; then
    grep 'warning:' "$logs/$preset-build.log" | head -20
    echo "build $preset has warnings"
    failed=$((failed + 1))
  fi
}

# Runs one build's ctest suite and adds up the test cases its programs report
# (GoogleTest summaries and the plain "N passed, N failed" lines). A ctest
# name pattern in ctest_select runs only the tests it matches; run_name names
# the stage and its log when it is not the preset's.
run() {
  local preset=$1
  shift
  local name=${run_name:-$preset}
  local log="$logs/$name-test.log"
  echo "== test $name"
  "$@" ctest --test-dir "build/$preset" ${ctest_select:+-R "$ctest_select"} -V >"$log" 2>&1
  local status=$?
  local ok bad
  ok=$(grep -oE '\[  PASSED  \] [0-9]+ test' "$log" | awk '{s+=$4} END {print s+0}')
  bad=$(grep -oE '\[  FAILED  \] [0-9]+ test' "$log" | awk '{s+=$4} END {print s+0}')
  ok=$((ok + $(grep -oE '[0-9]+ passed, [0-9]+ failed' "$log" | awk '{s+=$1} END {print s+0}')))
  bad=$((bad + $(grep -oE '[0-9]+ passed, [0-9]+ failed' "$log" | awk '{s+=$3} END {print s+0}')))
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then
    bad=1 # a program that died before it could report
  fi
  # What failed, by name: GoogleTest cases, the scripts' checks, the
  # programs ctest saw fail or time out.
  grep -E '^[0-9]+: \[  (FAILED|SKIPPED) \] [A-Za-z]|^[0-9]+: FAILED: |^[0-9]+: +stderr: |:[0-9]+: Failure$|ERROR: (Address|Undefined)|WARNING: ThreadSanitizer|runtime error|\*\*\*(Failed|Timeout|Exception)' "$log" | head -40
  echo "   $name: $ok passed, $bad failed"
  passed=$((passed + ok))
  failed=$((failed + bad))
}

# Tests run as an unprivileged user where possible, so that file permissions
# are really enforced (root may write read-only files).
user_home=/tmp/orxio-test-home
as_user() {
  if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
    chmod -R a+rwX build
    mkdir -p "$user_home" && chown 65534:65534 "$user_home"
    setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$user_home" WINEPREFIX="$user_home/.wine" "$@"
  else
    "$@"
  fi
}

# The randomized model test takes fewer operations, and the killed-writer
# test fewer trials, where each costs many times more: under the sanitizers
# and under wine.
model_operations=ORXIO_MODEL_OPERATIONS=10000
# Likewise the server's load test: fewer requests for each of its 50 clients.
server_load=ORXIO_SERVER_LOAD_REQUESTS=200
crash_trials=ORXIO_CRASH_TRIALS=30

build linux && run linux as_user
build asan && run asan env "$model_operations" "$server_load" "$crash_trials"
# The tsan preset builds only orxio_tests and its helpers, and its ctest runs
# only the cases whose suites begin "Concurrency": a few minutes in all.
build tsan && ctest_select='^orxio_tests$' run tsan env TSAN_OPTIONS=halt_on_error=1
if build windows; then
  # Boot the wine prefix and keep its server up outside ctest: wine's helper
  # processes outlive the first program and would hold ctest's output open.
  as_user wineboot -i >/dev/null 2>&1 </dev/null
  as_user wineserver -p >/dev/null 2>&1 </dev/null
  run windows as_user env "$model_operations" "$server_load" "$crash_trials"
  # The remote tests across systems need both builds; the Linux stage ran
  # before the Windows programs existed and skipped them.
  ctest_select='^remote_cross_pairs$' run_name=cross run linux as_user
  as_user wineserver -k >/dev/null 2>&1
fi

# Every parser of outside input has a fuzz target; each runs for a bounded
# time (15 s each keeps the whole run well inside its budget as targets grow)
# and counts as one test.
echo "== fuzz"
fuzz_log="$logs/fuzz.log"
bash scripts/fuzz.sh "${ORXIO_FUZZ_SECONDS:-15}" >"$fuzz_log" 2>&1
tail -n 12 "$fuzz_log"
fuzz_ran=$(grep -oE '^[0-9]+ fuzz targets, [0-9]+ failed' "$fuzz_log" | awk '{print $1}')
fuzz_failed=$(grep -oE '^[0-9]+ fuzz targets, [0-9]+ failed' "$fuzz_log" | awk '{print $4}')
if [ -z "$fuzz_ran" ]; then
  failed=$((failed + 1))
else
  passed=$((passed + fuzz_ran - fuzz_failed))
  failed=$((failed + fuzz_failed))
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
