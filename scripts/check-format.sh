#!/usr/bin/env bash
# Fails when a C++ source of the project strays from the checked-in
# clang-format style; `clang-format -i FILE` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
# The checkout's sources; outside a git checkout (an unpacked archive), the
# sources of its folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
fi
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format.sh: no C++ source found to check" >&2
  exit 1
fi
clang-format --dry-run --Werror "${files[@]}"
