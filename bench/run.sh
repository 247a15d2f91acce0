#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every one of them, then prints one table:
# path, ours (time per run), peer (the peer's time, or the goal's limit), ratio (peer / ours,
# above 1 means we are faster), goal (the ratio asked for), met (yes/no).
# Each row comes from one run that measured both sides (see bench/report.h).
# Usage: bench/run.sh [--quick]   (--quick: shorter minimum times, for a first look)
# With chromium and a site from ./web.sh, two rows of the web reader's frame time join them.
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
# The web reader's frame time in headless Chromium, from the page's own frame counter, when a
# browser and a site are there (./web.sh builds the site; this script does not build it).
site=build/web/site
if command -v chromium >/dev/null && [ -f "$site/kova.wasm" ] && [ -x build/release/src/app/kova ]; then
  echo "== web reader in headless chromium" >&2
  if ! /usr/bin/python3 tests/web/web_test.py --bench --site "$site" --kova build/release/src/app/kova \
      --kovatool build/release/tools/kovatool/kovatool --content build/release/demo/content >"$rows.out" 2>&1; then
    missing+=("the web reader (failed)")
  fi
  cat "$rows.out" >&2
  grep '^KOVA_BENCH' "$rows.out" >>"$rows" || missing+=("the web reader (no row)")
else
  echo "bench/run.sh: no chromium or no site in $site (./web.sh): the web reader's rows are left out" >&2
fi
printf 'path\tours\tpeer\tratio\tgoal\tmet\n'
awk -F'\t' '
  function t(s) { return s < 1e-3 ? sprintf("%.1f us", s * 1e6) : s < 1 ? sprintf("%.3f ms", s * 1e3) : sprintf("%.3f s", s) }
  { r = $4 / $3; printf "%s\t%s\t%s\t%.2f\t%.2f\t%s\n", $2, t($3), t($4), r, $5, (r >= $5) ? "yes" : "no" }' "$rows"
if [ ${#missing[@]} -gt 0 ]; then
  printf 'bench/run.sh: no result from %s\n' "${missing[@]}" >&2
  exit 1
fi
