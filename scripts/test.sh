#!/usr/bin/env bash
# Installs what is missing, builds Kehrwerk from nothing with every warning
# an error, and runs every test: the plain build with g++, the same tests,
# end to end included, built by clang under AddressSanitizer and
# UndefinedBehaviorSanitizer, the check that the core stays freestanding for
# DOS, and the check of the source format.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/install-deps.sh all
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEHRWERK_WERROR=ON -DBUILD_TESTING=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The sanitizer build uses clang, so both supported compilers see every change.
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEHRWERK_SANITIZE=ON \
  -DKEHRWERK_WERROR=ON -DBUILD_TESTING=ON -DCMAKE_CXX_COMPILER=clang++
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

cmake --build build --target check_core_freestanding
scripts/check-format.sh
