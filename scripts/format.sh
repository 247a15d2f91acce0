#!/usr/bin/env bash
# Checks that the C++ of src/, tools/, tests/, bench/ and fuzz/ is laid out as .clang-format
# says, with clang-format 14 (Debian 12's; another version lays some lines out otherwise).
# Lists the files that differ and fails; with --fix, rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=false
[ "${1:-}" = "--fix" ] && fix=true
tool=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$tool" ] || { echo "format.sh: clang-format 14 is not installed (scripts/deps.sh test installs it)" >&2; exit 1; }
"$tool" --version | grep -q 'version 14\.' || { echo "format.sh: $tool is not clang-format 14" >&2; exit 1; }
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'tools/*.cpp' 'tools/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'plugins/*.cpp' 'plugins/*.h')
if $fix; then
  "$tool" -i --style=file "${files[@]}"
  exit 0
fi
status=0
for f in "${files[@]}"; do
  if ! "$tool" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "format.sh: $f is not laid out as .clang-format says (scripts/format.sh --fix)"
    status=1
  fi
done
exit $status
