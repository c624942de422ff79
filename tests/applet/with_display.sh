#!/usr/bin/env bash
# Runs a program that opens windows: on the X display already set, else on a
# private Xvfb started for it and stopped afterwards; without either it says
# why it skipped and counts nothing. A program run by wine gets a wine prefix
# of its own, made for it: wine's desktop takes the display the prefix first
# ran with, and the other tests' prefix runs without one.
set -u
state=$(mktemp -d)
cleanup() {
  [ -n "${WINEPREFIX_MADE:-}" ] && wineserver -k >/dev/null 2>&1
  [ -n "${xvfb:-}" ] && { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$state"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  if ! command -v Xvfb >/dev/null; then
    echo "[  SKIPPED ] $(basename "${!#}"): no X display and no Xvfb to make one (apt-get install xvfb)"
    exit 0
  fi
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" 2>"$state/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.1; done
  if ! [ -s "$state/display" ]; then
    echo "[  SKIPPED ] $(basename "${!#}"): Xvfb did not start: $(head -3 "$state/xvfb.log")"
    exit 0
  fi
  export DISPLAY=:$(cat "$state/display")
fi

if [ "$(basename "$1")" = wine ]; then
  export WINEPREFIX=$state/wine WINEDEBUG=-all WINEPREFIX_MADE=1
  # Its server outlives the program: kept away from the caller's output.
  wineboot -i >/dev/null 2>&1 </dev/null
  wineserver -p >/dev/null 2>&1 </dev/null
fi
"$@"
