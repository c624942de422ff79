#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test orxio:
# the native and cross compilers, GoogleTest, wine for the Windows tests
# (and Xvfb for the ones that open windows),
# clang for the fuzzers, and the benchmark peers. Safe to run again.
set -euo pipefail

packages=(cmake ninja-build g++ clang python3 libgtest-dev libgmock-dev googletest nlohmann-json3-dev xvfb
          mingw-w64 g++-mingw-w64-i686-posix wine wine32:i386 liblmdb-dev libsqlite3-dev)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "setup: installing ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx i386 || as_root dpkg --add-architecture i386
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
