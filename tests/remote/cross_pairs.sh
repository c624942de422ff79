#!/usr/bin/env bash
# The remote end-to-end tests across systems: the Linux tests against the
# Windows orxiosvr.exe under wine, then the Windows tests under wine against
# the Linux orxiosvr, which this script starts for them (wine cannot start
# and stop a Linux program). Exit status 77 (skipped) when wine or the
# Windows build is missing.
#
#   cross_pairs.sh LINUX_PROGRAMS WINDOWS_PROGRAMS
set -u
linux=$(cd "$1" && pwd)
windows=$2
if ! command -v wine >/dev/null; then
  echo "skipped: wine is not installed"
  exit 77
fi
if [ ! -f "$windows/orxio_tests.exe" ] || [ ! -f "$windows/orxiosvr.exe" ]; then
  echo "skipped: no Windows build in $windows"
  exit 77
fi
windows=$(cd "$windows" && pwd)
export WINEDEBUG=-all
wineserver -p >/dev/null 2>&1 </dev/null
filter='RemoteServer.*'
status=0

echo "== the Linux client against orxiosvr.exe under wine"
(cd "$linux" && ORXIO_TEST_SERVER="$windows/orxiosvr.exe" ./orxio_tests --gtest_filter="$filter") || status=1

echo "== the Windows client under wine against the Linux orxiosvr"
source "$(dirname "$0")/../../scripts/server_helpers.sh"
work=$(mktemp -d)
trap 'stop_server; rm -rf "$work"' EXIT
start_server "$linux/orxiosvr" "$work"
(cd "$windows" && ORXIO_TEST_SERVER_PORT=$port wine orxio_tests.exe --gtest_filter="$filter") || status=1
exit $status
