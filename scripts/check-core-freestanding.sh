#!/usr/bin/env bash
# Proves that the layers hold, that the core stays freestanding and that it
# fits a 64 KiB DOS program.
#
# Usage: check-core-freestanding.sh OUTPUT_DIR FLAGS FOLDER...
# FLAGS are the compiler flags of a freestanding 16-bit real-mode program,
# as one word (the build's KEHRWERK_16BIT_FLAGS); the FOLDERs are the core's
# folders under src/, from the bottom layer up, as the build lists them.
#
# Layers, by what a file may include ("the seam" is src/platform/*.h):
# - the seam and src/base/: src/base/ (the seam also the seam); never the
#   core or a platform.
# - a core folder: the seam, src/base/ and the core folders up to its own
#   in the list; no platform. Of the seam's ports (machine.h,
#   disk_control.h, block_runner.h, drive_erasure.h, operator_terminal.h,
#   report_file.h and the bundle machine_ports.h) only those its layer
#   uses, and its layer uses each of them (the table ports_of):
#     format, disks, operator: none
#     console: operator_terminal, machine
#     bios: machine, disk_control
#     engine: machine, disk_control, block_runner, drive_erasure
#     report: report_file
#     flow: machine_ports, drive_erasure
#   The rest of the seam is vocabulary that every layer may name.
# - a platform folder (src/platform/P/, its subfolders too): the seam,
#   src/base/, its own folder and the platforms it builds on: sim and linux
#   on pc, pc and dos on nothing; nothing of the core. A room, a folder
#   within a platform's folder (linux/disks/claims/), includes nothing of
#   the rooms beside it.
# - a program folder (src/programs/P/, one for each platform that has a
#   main program): the seam, src/base/, every core folder, its own folder,
#   the platform P and those it builds on. Only the programs join the core
#   and a platform.
# - a test folder (tests/X/, its subfolders too): what the folder it tests
#   may include (tests/engine/ as src/engine/, tests/linux/ as
#   src/platform/linux/, tests/programs/linux/ as src/programs/linux/,
#   tests/faulty_fuse/ as the Linux platform), and test helpers: headers
#   under tests/, whose own includes count as the test's. The tests of the
#   core, of the emulated PC and of the sim may also include the sim and
#   the emulated PC it is made of (the machine of the tests); those of
#   linux and dos use only their platform's own fixtures.
#   tests/integration/ runs the whole program over a platform's disks: it
#   may include the core, every platform and the programs.
#
# Freestanding: every core source compiles with FLAGS, the objects link
# into one relocatable object, and nothing is left undefined beyond
# memcpy/memmove/memset/memcmp and the compiler's 64-bit division helpers.
# Prints the core's code and data size.
set -euo pipefail

if [ "$#" -lt 3 ]; then
  echo "usage: $0 OUTPUT_DIR FLAGS FOLDER..." >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
read -r -a sixteen_bit_flags <<<"$2"
shift 2
folders=("$@")

# The platforms each platform builds on.
declare -A platform_bases=([pc]="" [sim]="pc" [linux]="pc" [dos]="")

# The seam's ports, as the names of their headers in src/platform/, and
# those each core layer takes.
ports=" machine disk_control block_runner drive_erasure operator_terminal report_file machine_ports "
declare -A ports_of=([format]="" [console]="operator_terminal machine" [disks]=""
  [bios]="machine disk_control" [engine]="machine disk_control block_runner drive_erasure"
  [operator]="" [report]="report_file" [flow]="machine_ports drive_erasure")

# The project headers a file includes, one per line: those in quotes, and
# those in angle brackets under a folder of src/ (<engine/sweeps.h> reaches
# the core just as well).
includes_of() {
  sed -n -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' \
    -e 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\/[^>]*\)>.*/<\1/p' "$1" |
    while read -r included; do
      if [[ "$included" == "<"* ]]; then
        included=${included#<}
        [ -d "$root/src/${included%%/*}" ] || continue
      fi
      echo "$included"
    done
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

# Why the include INCLUDED breaks the rule RULE, or nothing when it keeps
# it. A rule is "seam", "base", "core LAYER", "platform P", "program P" or
# "integration", with words after it: " tests", that of a test folder;
# " machine", the sim and the emulated PC are allowed too.
breach() {
  local rule=$1 included=$2
  case "$included" in
    base/*) return ;;
  esac
  if [[ "$rule" == integration* ]] &&
    { [[ "$included" == platform/* || "$included" == programs/* ]] ||
      [ "$(layer_of "${included%%/*}")" -ge 0 ]; }; then
    return 0
  fi
  if [[ "$included" == programs/* ]]; then
    local program=${included#programs/}
    program=${program%%/*}
    case "$rule" in
      program*)
        local own=${rule#program }
        own=${own%% *}
        [ "$program" = "$own" ] || echo "includes $included, of another program" ;;
      *) echo "includes $included, of a main program above the layers" ;;
    esac
    return 0
  fi
  if [[ "$included" == platform/*/* ]]; then
    local platform=${included#platform/}
    platform=${platform%%/*}
    if [[ " $rule " == *" machine "* ]] && { [ "$platform" = sim ] || [ "$platform" = pc ]; }; then
      return 0
    fi
    case "$rule" in
      platform* | program*)
        local own=${rule#* }
        own=${own%% *}
        if [ "$platform" = "$own" ] || [[ " ${platform_bases[$own]} " == *" $platform "* ]]; then
          return 0
        fi
        echo "includes $included, of a platform $own does not build on" ;;
      *) echo "includes $included behind the seam" ;;
    esac
    return 0
  fi
  if [[ "$included" == platform/* ]]; then
    if [[ "$rule" == base* ]]; then
      echo "includes $included, above the base"
    fi
    return 0
  fi
  if [[ "$included" != */* ]]; then
    echo "includes $included without its folder"
    return 0
  fi
  local layer
  layer=$(layer_of "${included%%/*}")
  case "$rule" in
    core*)
      local own=${rule#core }
      own=${own%% *}
      if [ "$layer" -lt 0 ]; then
        echo "includes $included, no core folder"
      elif [ "$layer" -gt "$own" ]; then
        echo "includes $included of a layer above"
      fi ;;
    program*)
      if [ "$layer" -lt 0 ]; then
        echo "includes $included, of no folder of the project"
      fi ;;
    *)
      if [ "$layer" -lt 0 ]; then
        echo "includes $included, of no folder of the project"
      else
        echo "includes $included, of the core"
      fi ;;
  esac
}

violations=()

# Checks FILE against RULE; a quoted include that names a header under
# tests/ (beside the file or from tests/ on) is a test helper, and its own
# includes are checked against the same rule.
declare -A seen_helpers
check_file() {
  local file=$1 rule=$2 shown=$3 included helper reason
  while read -r included; do
    helper=""
    if [[ " $rule " == *" tests "* ]]; then
      if [ -f "$(dirname "$file")/$included" ]; then
        helper=$(dirname "$file")/$included
      elif [ -f "$root/tests/$included" ]; then
        helper=$root/tests/$included
      fi
    fi
    if [ -n "$helper" ]; then
      helper=$(realpath "$helper")
      if [ -z "${seen_helpers[$helper]:-}" ]; then
        seen_helpers[$helper]=1
        check_file "$helper" "$rule" "$shown (through ${helper#"$root"/})"
      fi
      continue
    fi
    reason=$(breach "$rule" "$included")
    [ -z "$reason" ] || violations+=("$shown: $reason")
  done < <(includes_of "$file")
}

for file in "$root"/src/base/*.h; do
  if [ -e "$file" ]; then check_file "$file" base "${file#"$root"/}"; fi
done
for file in "$root"/src/platform/*.h; do
  if [ -e "$file" ]; then check_file "$file" seam "${file#"$root"/}"; fi
done
for folder in "${folders[@]}"; do
  for file in "$root/src/$folder"/*.h "$root/src/$folder"/*.cpp; do
    if [ -e "$file" ]; then check_file "$file" "core $(layer_of "$folder")" "${file#"$root"/}"; fi
  done
done

# Ports: a core file takes only the ports of its layer, and the layer takes
# every port the table gives it.
for folder in "${folders[@]}"; do
  if [ -z "${ports_of[$folder]+known}" ]; then
    violations+=("src/$folder: a core folder the table of ports does not name")
    continue
  fi
  taken=" "
  for file in "$root/src/$folder"/*.h "$root/src/$folder"/*.cpp; do
    [ -e "$file" ] || continue
    while read -r included; do
      [[ "$included" == platform/*.h && "$included" != platform/*/* ]] || continue
      port=${included#platform/}
      port=${port%.h}
      [[ "$ports" == *" $port "* ]] || continue
      if [[ " ${ports_of[$folder]} " == *" $port "* ]]; then
        taken+="$port "
      else
        violations+=("${file#"$root"/}: takes the port $included, which its layer does not use")
      fi
    done < <(includes_of "$file")
  done
  for port in ${ports_of[$folder]}; do
    if [[ "$taken" != *" $port "* ]]; then
      violations+=("src/$folder: none of its files takes the port platform/$port.h the table gives it")
    fi
  done
done

for dir in "$root"/src/platform/*/; do
  platform=$(basename "$dir")
  while read -r file; do
    if [ -z "${platform_bases[$platform]+known}" ]; then
      violations+=("${file#"$root"/}: in a platform folder the layers do not name")
      continue
    fi
    check_file "$file" "platform $platform" "${file#"$root"/}"
  done < <(find "$dir" -name '*.h' -o -name '*.cpp' | sort)
done

# The rule of a file under src/programs/ or tests/programs/ (FOLDER): that
# of the program of the platform whose folder it is in, or "unknown".
program_rule() {
  local folder=$1 file=$2
  local program=${file#"$folder"/}
  if [[ "$program" != */* ]]; then
    echo unknown
    return
  fi
  program=${program%%/*}
  if [ -z "${platform_bases[$program]+known}" ]; then
    echo unknown
    return
  fi
  echo "program $program"
}
while read -r file; do
  rule=$(program_rule "$root/src/programs" "$file")
  if [ "$rule" = unknown ]; then
    violations+=("${file#"$root"/}: in a program folder of no platform")
    continue
  fi
  check_file "$file" "$rule" "${file#"$root"/}"
done < <(find "$root"/src/programs -name '*.h' -o -name '*.cpp' 2>/dev/null | sort)

# Rooms: a folder within a platform's folder (linux/disks/transfer/ within
# linux/disks/) includes nothing of the rooms beside it; the folder that
# holds them joins them.
while read -r file; do
  room=$(dirname "${file#"$root"/src/}")
  while read -r included; do
    beside=$(dirname "$included")
    if [ "$beside" != "$room" ] && [ "$(dirname "$beside")" = "$(dirname "$room")" ]; then
      violations+=("${file#"$root"/}: includes $included, of the room beside it")
    fi
  done < <(includes_of "$file")
done < <(find "$root"/src/platform -mindepth 4 \( -name '*.h' -o -name '*.cpp' \) | sort)

# Test folders: those of the core folders, of the platforms, of the
# programs, the whole program's, and the FUSE file system of the end-to-end
# tests, which is a Linux program.
for dir in "$root"/tests/*/; do
  folder=$(basename "$dir")
  layer=$(layer_of "$folder")
  while read -r file; do
    seen_helpers=()
    if [ "$layer" -ge 0 ]; then
      rule="core $layer tests machine"
    elif [ "$folder" = pc ] || [ "$folder" = sim ]; then
      rule="platform $folder tests machine"
    elif [ -n "${platform_bases[$folder]+known}" ]; then
      rule="platform $folder tests"
    elif [ "$folder" = programs ]; then
      rule="$(program_rule "$root/tests/programs" "$file") tests"
      if [ "$rule" = "unknown tests" ]; then
        violations+=("${file#"$root"/}: in a program's test folder of no platform")
        continue
      fi
    elif [ "$folder" = integration ]; then
      rule="integration tests"
    elif [ "$folder" = faulty_fuse ]; then
      rule="platform linux tests"
    else
      violations+=("${file#"$root"/}: in a test folder of no layer")
      continue
    fi
    check_file "$file" "$rule" "${file#"$root"/}"
  done < <(find "$dir" -name '*.h' -o -name '*.cpp' | sort)
done

if [ "${#violations[@]}" -gt 0 ]; then
  echo "The layers are broken:" >&2
  printf '  %s\n' "${violations[@]}" >&2
  exit 1
fi

mkdir -p "$out"
rm -f "$out"/*.o

objects=()
for dir in base "${folders[@]}"; do
  for source in "$root/src/$dir"/*.cpp; do
    [ -e "$source" ] || continue
    object="$out/${dir}_$(basename "${source%.cpp}").o"
    g++ "${sixteen_bit_flags[@]}" -I "$root/src" -c "$source" -o "$object"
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
