#!/usr/bin/env bash
# Builds Kehrwerk from nothing and runs every test: the plain build with g++,
# the same tests built by clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, the check that the core stays freestanding for
# DOS, and the check of the source format.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The sanitizer build uses clang, so both supported compilers see every change.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEHRWERK_SANITIZE=ON \
  -DCMAKE_CXX_COMPILER=clang++
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE e2e

cmake --build build --target check_core_freestanding
scripts/check-format.sh
