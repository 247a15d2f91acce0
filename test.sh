#!/usr/bin/env bash
# Set-up, build and every test: the layout check (scripts/format.sh), the suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzz target from its corpus, then the
# browser reader built with ./web.sh and tested in headless Chromium (tests/web/run.sh).
# The web libraries and emcc's runtime come from the user's cache (see web.sh): the first
# run builds them, some minutes; later runs, in any clone, build only the reader.
set -euo pipefail
cd "$(dirname "$0")"
# Every package first, so that a missing one stops the run before the long builds.
scripts/deps.sh test
scripts/deps.sh web
# The layout of the C++ first: cheap, and a file laid out otherwise fails the run.
scripts/format.sh
jobs=$(nproc)
build=build/asan
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKOVA_SANITIZE=address,undefined -DKOVA_BUILD_FUZZ=ON -DKOVA_BUILD_BENCH=ON -DKOVA_WERROR=ON >/dev/null
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

# Fuzz smoke runs: each target for FUZZ_SECONDS from its seed corpus (copied, so the
# checked-in corpus never changes during a test run).
secs=${FUZZ_SECONDS:-20}
while read -r target; do
  [ -n "$target" ] || continue
  bin=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz target $target was not built" >&2; exit 1; }
  work=$(mktemp -d)
  [ -d "fuzz/corpus/$target" ] && cp -r "fuzz/corpus/$target/." "$work/"
  echo "fuzz smoke: $target for ${secs}s ($(ls "$work" | wc -l) seeds)"
  status=0
  # Inputs that crash or run out of memory are kept in the build folder, never in the source tree;
  # the prefix is absolute, so a target that works in a folder of its own still keeps them.
  artifacts="$PWD/$build/fuzz-artifacts/$target/"
  mkdir -p "$artifacts"
  # A 60 s timeout per input: under ASan a legal but slow article can take some 20 s.
  # A small quarantine: decoders may allocate pictures of up to 256 MiB, and ASan's default
  # quarantine keeps freed ones resident long enough to trip the RSS limit.
  ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=16:malloc_context_size=10 \
  "$bin" -max_total_time="$secs" -print_final_stats=1 -rss_limit_mb=4096 -timeout=60 \
    -artifact_prefix="$artifacts" "$work" >"$work.log" 2>&1 || status=$?
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)' "$work.log" || true
  [ "$status" -eq 0 ] || tail -n 60 "$work.log" >&2
  rm -rf "$work" "$work.log"
  [ "$status" -eq 0 ] || { echo "fuzz target $target failed" >&2; exit 1; }
done < "$build/fuzzers.txt"
native=$SECONDS
echo "test.sh: desktop suite and fuzz smoke runs passed ($((native / 60)) min $((native % 60)) s)"

./web.sh
tests/web/run.sh build/web/site
web=$((SECONDS - native))
echo "test.sh: browser reader built and tested ($((web / 60)) min $((web % 60)) s)"
echo "all tests passed"
