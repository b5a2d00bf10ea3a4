#!/usr/bin/env bash
# Proves that the core stays freestanding, fits a 64 KiB DOS program and
# keeps its layers.
#
# Usage: check-core-freestanding.sh OUTPUT_DIR FOLDER...
# The FOLDERs are the core's folders under src/, from the bottom layer up, as
# the build lists them.
#
# Layers: nothing of the seam (src/platform/*.h) or of src/base/ includes a
# core folder; a core folder includes no platform header but the seam, and
# no core folder after its own in the list.
#
# Freestanding: every core source compiles for 16-bit real mode without
# exceptions, RTTI or library, the objects link into one relocatable object,
# and nothing is left undefined beyond memcpy/memmove/memset/memcmp and the
# compiler's 64-bit division helpers. Prints the core's code and data size.
set -euo pipefail

if [ "$#" -lt 2 ]; then
  echo "usage: $0 OUTPUT_DIR FOLDER..." >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
shift
folders=("$@")

# The project headers a file includes, one per line: those in quotes, and
# any in angle brackets with a folder (<engine/sweeps.h> reaches the core
# just as well).
includes_of() {
  sed -n -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' \
    -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\/[^>]*\)>.*/\1/p' "$1"
}

layer_of() {
  local i
  for i in "${!folders[@]}"; do
    if [ "${folders[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

violations=()
for file in "$root"/src/base/*.h "$root"/src/platform/*.h; do
  [ -e "$file" ] || continue
  name=${file#"$root"/}
  while read -r included; do
    case "$included" in
      base/*) ;;
      platform/*/*) violations+=("$name: includes $included, a platform of its own") ;;
      platform/*)
        case "$name" in
          src/base/*) violations+=("$name: includes $included, above the base") ;;
        esac ;;
      *) violations+=("$name: includes $included, of the core") ;;
    esac
  done < <(includes_of "$file")
done
for folder in "${folders[@]}"; do
  own=$(layer_of "$folder")
  for file in "$root/src/$folder"/*.h "$root/src/$folder"/*.cpp; do
    [ -e "$file" ] || continue
    while read -r included; do
      top=${included%%/*}
      case "$included" in
        base/*) ;;
        platform/*/*) violations+=("${file#"$root"/}: includes $included behind the seam") ;;
        platform/*) ;;
        */*)
          layer=$(layer_of "$top")
          if [ "$layer" -lt 0 ]; then
            violations+=("${file#"$root"/}: includes $included, no core folder")
          elif [ "$layer" -gt "$own" ]; then
            violations+=("${file#"$root"/}: includes $included of a layer above")
          fi ;;
        *) violations+=("${file#"$root"/}: includes $included without its folder") ;;
      esac
    done < <(includes_of "$file")
  done
done
if [ "${#violations[@]}" -gt 0 ]; then
  echo "The core's layers are broken:" >&2
  printf '  %s\n' "${violations[@]}" >&2
  exit 1
fi

mkdir -p "$out"
rm -f "$out"/*.o

flags=(-std=c++20 -m16 -march=i386 -ffreestanding -fno-pic -fno-exceptions -fno-rtti -nostdlib
       -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fomit-frame-pointer -Os
       -ffunction-sections -fdata-sections -Wall -Wextra -Wpedantic -Wshadow -Werror
       -I "$root/src")

objects=()
for dir in base "${folders[@]}"; do
  for source in "$root/src/$dir"/*.cpp; do
    [ -e "$source" ] || continue
    object="$out/${dir}_$(basename "${source%.cpp}").o"
    g++ "${flags[@]}" -c "$source" -o "$object"
    objects+=("$object")
  done
done

ld -m elf_i386 -r -o "$out/core.o" "${objects[@]}"

allowed='^(memcpy|memmove|memset|memcmp|__udivdi3|__umoddi3|__divdi3|__moddi3|__divmoddi4|__udivmoddi4)$'
undefined=$(nm -u "$out/core.o" | awk '{print $2}' | sort -u)
unexpected=$(printf '%s\n' "$undefined" | grep -v -E "$allowed" | grep -v '^$' || true)
if [ -n "$unexpected" ]; then
  echo "The core needs symbols that a freestanding DOS program does not have:" >&2
  printf '  %s\n' $unexpected >&2
  exit 1
fi

read -r text data bss _ < <(size "$out/core.o" | tail -n 1)
total=$((text + data + bss))
echo "core (16-bit, -Os): code ${text} bytes, data ${data} bytes, bss ${bss} bytes, together ${total} bytes"
budget=$((48 * 1024))
if [ "$total" -gt "$budget" ]; then
  echo "The core exceeds its budget of ${budget} bytes for code and data." >&2
  exit 1
fi
