#!/usr/bin/env bash
# Counts the mutable globals of each library of a build: the objects of namespace kova in
# writable data (.data, .bss) as nm lists them, those reached from other files (extern) apart
# from those of one file or one function (static). Constants live in read-only data and are
# not counted. Usage: scripts/globals.sh [BUILD_DIR] [-v]   (default build/asan; -v lists them)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
verbose=${2:-}
[ -d "$build/src" ] || { echo "globals.sh: no build in $build" >&2; exit 1; }
total_extern=0 total_static=0
printf '%-14s %7s %7s\n' library extern static
for lib in $(find "$build/src" -name 'libkova_*.a' | sort); do
  name=$(basename "$lib" .a); name=${name#lib}
  symbols=$(nm -C --defined-only "$lib" 2>/dev/null | awk '$2 ~ /^[BbDd]$/ { $1 = ""; print }' |
    grep 'kova::' | grep -v -e 'guard variable' -e 'vtable for' -e 'typeinfo' -e '__asan' -e '__ubsan' || true)
  ext=$(printf '%s\n' "$symbols" | grep -c '^ [BD] ' || true)
  sta=$(printf '%s\n' "$symbols" | grep -c '^ [bd] ' || true)
  printf '%-14s %7d %7d\n' "$name" "$ext" "$sta"
  [ "$verbose" = "-v" ] && [ -n "$symbols" ] && printf '%s\n' "$symbols" | sed 's/^/    /'
  total_extern=$((total_extern + ext)); total_static=$((total_static + sta))
done
printf '%-14s %7d %7d\n' total "$total_extern" "$total_static"
