#!/usr/bin/env bash
# Set-up, build, and run the magazine on the demo issue. Without a display (no DISPLAY or
# WAYLAND_DISPLAY, or one the window system refuses) it runs the headless tour instead and
# writes a snapshot of every screen as PNG into a folder it names.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
issue="$build/demo/issue"
[ -d "$issue" ] || { echo "run.sh: the build made no issue folder at $issue" >&2; exit 1; }
kova="$PWD/$build/src/app/kova"

tour() {
  out=$(mktemp -d "${TMPDIR:-/tmp}/kova-tour.XXXXXX")
  mkdir "$out/issue"
  cp "$issue/kova.dat" "$out/issue/"
  sed "s|@OUT@|$out|g" demo/tour.script >"$out/tour.script"
  echo "run.sh: $1; running the headless tour of the demo issue instead"
  (cd "$out/issue" && KOVA_PLATFORM=headless KOVA_SCRIPT="$out/tour.script" KOVA_HEADLESS_STEP_MS=20 \
    KOVA_SETTINGS="$out/settings" "$kova")
  echo "run.sh: the tour wrote $(ls "$out"/*.png | wc -l) snapshots (one per screen) into $out"
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  tour "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"
  exit 0
fi
cd "$issue"
status=0
"$kova" "$@" || status=$?
cd - >/dev/null
# kova ends with 3 when the window system could not be started at all (1 is a fatal message).
if [ "$status" -eq 3 ]; then
  tour "the window system could not open a window"
  exit 0
fi
exit "$status"
