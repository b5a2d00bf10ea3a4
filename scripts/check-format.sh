#!/usr/bin/env bash
# Fails when a C++ source of the project strays from the checked-in
# clang-format style; `clang-format -i FILE` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run --Werror "${files[@]}"
