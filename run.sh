#!/usr/bin/env bash
# Set-up, build, and run the magazine on the demo issue.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
issue="$build/demo/issue"
[ -d "$issue" ] || { echo "run.sh: the build made no issue folder at $issue" >&2; exit 1; }
cd "$issue"
exec "../../src/app/kova" "$@"
