# Sourced by the tool test scripts: counts checks, shows what failed (with
# the first lines of err.txt, where the scripts keep a program's standard
# error) and ends with the line that says how many passed and failed.
passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  echo "FAILED: $*"
  [ -s err.txt ] && sed 's/^/  stderr: /' err.txt | head -5
}
# finish [PREFIX]: the summary line; the status says whether all passed.
finish() {
  echo "${1:-}$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
