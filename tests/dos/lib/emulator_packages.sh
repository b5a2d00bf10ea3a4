#!/usr/bin/env bash
# Prints the node_modules folder that holds the npm package `emulators`
# (DOSBox-X and DOSBox compiled to WebAssembly, a test tool), installing it
# into the build folder BUILD_DIR/npm when it is not there yet.
# Exit status 77 when it cannot be had outside CI; in CI that is a failure.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR}
version=8.4.2
prefix="$build/npm"
modules="$prefix/node_modules"

unavailable() {
  echo "$*" >&2
  if [ "${CI:-}" = true ]; then exit 1; fi
  exit 77
}

command -v node >/dev/null || unavailable "node is not installed"
if [ ! -f "$modules/emulators/package.json" ] ||
  ! grep -q "\"version\": \"$version\"" "$modules/emulators/package.json"; then
  command -v npm >/dev/null || unavailable "npm is not installed"
  mkdir -p "$prefix"
  npm install --prefix "$prefix" --no-audit --no-fund --no-save "emulators@$version" >&2 ||
    unavailable "the npm package emulators@$version could not be installed"
fi
echo "$modules"
