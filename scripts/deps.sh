#!/usr/bin/env bash
# Installs the Debian packages KOVA builds, runs and tests with (Debian main only).
# Usage: scripts/deps.sh run|test|web   -- idempotent; does nothing when all are present.
#   run:  what `cmake -S . -B build/x && cmake --build build/x` needs to build the reader, its tools
#         and the demo issue (tests and benchmarks whose peers are missing are left out, with a line
#         saying so), and what run.sh needs to show the demo issue;
#   test: that, and everything test.sh and bench/run.sh use (clang with its sanitizer and fuzzer
#         runtimes, GoogleTest, Google Benchmark, the peers the tests compare against, Xvfb,
#         the package checkers).
#   web:  run's, and what web.sh and tests/web/run.sh use: emscripten, binaryen, chromium, the
#         encoders of the browser's sound tests (flac, oggenc, opusenc), and a
#         deb-src entry of its own (the web libraries are built from Debian's source packages);
#         no other apt source is touched.
# Written for a minimal Debian 12 (debootstrap --variant=minbase): nothing is taken for granted.
set -euo pipefail
run_pkgs=(build-essential cmake pkg-config git
  libsdl2-dev libx11-dev libfreetype-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libopenmpt-dev libmpg123-dev libsndfile1-dev libebur128-dev lib3ds-dev lame
  fonts-dejavu-core fonts-dejavu-extra console-data xdg-user-dirs)
test_pkgs=(clang clang-format libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev libosmesa6-dev liblz4-dev libsdl2-ttf-dev
  unar imagemagick openmpt123 mpg123 sndfile-programs vorbis-tools opus-tools flac python3 python3-html5lib tidy
  xvfb xauth xdotool x11-utils
  file lintian desktop-file-utils appstream)
web_pkgs=(emscripten binaryen chromium dpkg-dev python3 python3-pil flac vorbis-tools opus-tools)
case "${1:-run}" in
  run) want=("${run_pkgs[@]}") ;;
  test) want=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
  web) want=("${run_pkgs[@]}" "${web_pkgs[@]}") ;;
  *) echo "usage: scripts/deps.sh run|test|web" >&2; exit 2 ;;
esac
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo_cmd=(sudo)
sources_changed=0
list=/etc/apt/sources.list.d/kova-web-src.sources
if [ "${1:-run}" = web ] && [ ! -f "$list" ]; then
  echo "Adding $list (Debian's source packages)"
  "${sudo_cmd[@]}" tee "$list" >/dev/null <<'SOURCES'
# Debian's source packages, for the libraries of KOVA's web reader (added by scripts/deps.sh web).
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  sources_changed=1
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ "$sources_changed" -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ] && [ ${#sudo_cmd[@]} -eq 0 ]; then
  echo "scripts/deps.sh: run it as root or install sudo; missing: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
