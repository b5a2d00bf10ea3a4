#!/usr/bin/env bash
# Proves that the core stays freestanding and fits a 64 KiB DOS program:
# every core source compiles for 16-bit real mode without exceptions, RTTI or
# library, the objects link into one relocatable object, and nothing is left
# undefined beyond memcpy/memmove/memset/memcmp and the compiler's 64-bit
# division helpers. Prints the core's code and data size.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/freestanding"}
mkdir -p "$out"
rm -f "$out"/*.o

flags=(-std=c++20 -m16 -march=i386 -ffreestanding -fno-pic -fno-exceptions -fno-rtti -nostdlib
       -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fomit-frame-pointer -Os
       -ffunction-sections -fdata-sections -Wall -Wextra -Wpedantic -Wshadow -Werror
       -I "$root/src")

objects=()
for dir in flow bios engine console protocol; do
  for source in "$root/src/$dir"/*.cpp; do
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
