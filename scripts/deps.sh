#!/usr/bin/env bash
# Installs the Debian packages KOVA builds, runs and tests with (Debian main only).
# Usage: scripts/deps.sh run|test   -- idempotent; does nothing when all are present.
set -euo pipefail
run_pkgs=(build-essential cmake pkg-config git
  libsdl2-dev libfreetype-dev libpng-dev zlib1g-dev libjpeg62-turbo-dev
  libopenmpt-dev libmpg123-dev lib3ds-dev
  fonts-dejavu-core kbd console-data lame python3 python3-pil xdg-user-dirs)
test_pkgs=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev libosmesa6-dev liblz4-dev libsdl2-ttf-dev
  unar imagemagick openmpt123 mpg123 python3-html5lib tidy
  xvfb xauth xdotool x11-utils libx11-dev)
want=("${run_pkgs[@]}")
[ "${1:-run}" = test ] && want+=("${test_pkgs[@]}")
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
