#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them, then prints one table:
# path, ours (time per run), peer (the peer's time, or the goal's limit), ratio (peer / ours,
# above 1 means we are faster), goal (the ratio asked for), met (yes/no).
# Each row comes from one run that measured both sides (see bench/report.h).
# Usage: bench/run.sh [--quick]   (--quick: shorter minimum times, for a first look)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=ON -DKOVA_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
args=()
[ "${1:-}" = --quick ] && args+=(--benchmark_min_time=0.05)
rows=$(mktemp)
missing=()
trap 'rm -f "$rows" "$rows.out"' EXIT
while read -r bin; do
  [ -n "$bin" ] || continue
  echo "== $(basename "$bin")" >&2
  if ! (cd "$(dirname "$bin")" && "./$(basename "$bin")" "${args[@]}") >"$rows.out" 2>&1; then
    missing+=("$(basename "$bin") (failed)")
  fi
  cat "$rows.out" >&2
  # A benchmark that needs what this machine lacks (the idle cost wants Xvfb) says so.
  grep -q '^KOVA_BENCH_SKIPPED' "$rows.out" && continue
  grep '^KOVA_BENCH' "$rows.out" >>"$rows" || missing+=("$(basename "$bin") (no row)")
done < "$build/benches.txt"
printf 'path\tours\tpeer\tratio\tgoal\tmet\n'
awk -F'\t' '
  function t(s) { return s < 1e-3 ? sprintf("%.1f us", s * 1e6) : s < 1 ? sprintf("%.3f ms", s * 1e3) : sprintf("%.3f s", s) }
  { r = $4 / $3; printf "%s\t%s\t%s\t%.2f\t%.2f\t%s\n", $2, t($3), t($4), r, $5, (r >= $5) ? "yes" : "no" }' "$rows"
if [ ${#missing[@]} -gt 0 ]; then
  printf 'bench/run.sh: no result from %s\n' "${missing[@]}" >&2
  exit 1
fi
