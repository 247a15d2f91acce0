#!/usr/bin/env bash
# Installs the Debian packages KOVA builds, runs and tests with (Debian main only).
# Usage: scripts/deps.sh run|test|web   -- idempotent; does nothing when all are present.
# web: the browser build's compiler and the browser for its tests, and a deb-src entry of
# its own (the libraries are built from Debian's source packages); no other apt source changes.
set -euo pipefail
run_pkgs=(build-essential cmake pkg-config git
  libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libopenmpt-dev libmpg123-dev lib3ds-dev
  fonts-dejavu-core kbd console-data lame python3 python3-pil)
test_pkgs=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev libosmesa6-dev liblz4-dev libsdl2-ttf-dev
  unar imagemagick openmpt123 mpg123 python3-html5lib tidy
  xvfb xauth xdotool x11-utils libx11-dev)
web_pkgs=(emscripten binaryen chromium dpkg-dev python3)
want=("${run_pkgs[@]}")
[ "${1:-run}" = test ] && want+=("${test_pkgs[@]}")
sources_changed=0
if [ "${1:-run}" = web ]; then
  want+=("${web_pkgs[@]}")
  list=/etc/apt/sources.list.d/kova-web-src.sources
  if [ ! -f "$list" ]; then
    echo "Adding $list (Debian's source packages)"
    sudo_tee=(tee)
    [ "$(id -u)" -ne 0 ] && sudo_tee=(sudo tee)
    "${sudo_tee[@]}" "$list" >/dev/null <<'SOURCES'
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
fi
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ "$sources_changed" -eq 0 ] && exit 0
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
