#!/usr/bin/env bash
# Installs the Debian packages KOVA builds, runs and tests with (Debian main only).
# Usage: scripts/deps.sh run|test   -- idempotent; does nothing when all are present.
#   run:  what `cmake -S . -B build/x && cmake --build build/x` needs to build the reader, its tools
#         and the demo issue (tests and benchmarks whose peers are missing are left out, with a line
#         saying so), and what run.sh needs to show the demo issue;
#   test: that, and everything test.sh and bench/run.sh use (clang with its sanitizer and fuzzer
#         runtimes, GoogleTest, Google Benchmark, the peers the tests compare against, Xvfb,
#         the package checkers).
# Written for a minimal Debian 12 (debootstrap --variant=minbase): nothing is taken for granted.
set -euo pipefail
run_pkgs=(build-essential cmake pkg-config git
  libsdl2-dev libx11-dev libfreetype-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libopenmpt-dev libmpg123-dev lib3ds-dev lame
  fonts-dejavu-core fonts-dejavu-extra console-data xdg-user-dirs)
test_pkgs=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev libosmesa6-dev liblz4-dev libsdl2-ttf-dev
  unar imagemagick openmpt123 mpg123 python3 python3-html5lib tidy
  xvfb xauth xdotool x11-utils
  file lintian desktop-file-utils appstream)
case "${1:-run}" in
  run) want=("${run_pkgs[@]}") ;;
  test) want=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: scripts/deps.sh run|test" >&2; exit 2 ;;
esac
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "scripts/deps.sh: run it as root or install sudo; missing: ${missing[*]}" >&2; exit 1; }
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
