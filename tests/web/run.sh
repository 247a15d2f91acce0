#!/usr/bin/env bash
# The web reader's tests in a real headless Chromium on a local server (tests/web/web_test.py):
# title and menu against the headless backend's snaps, keys into an article and a page turn,
# links, S as a download, the outro, a damaged kova.dat, a track of each sound format. Builds the site with ./web.sh first
# unless SITE is given. test.sh, and with it CI, runs it after the desktop suite.
# Usage: tests/web/run.sh [SITE] [-k NAME]
set -euo pipefail
cd "$(dirname "$0")/../.."
site=""
filter=()
while [ $# -gt 0 ]; do
  case "$1" in
    -k) filter=(-k "$2"); shift 2 ;;
    *) site=$1; shift ;;
  esac
done
if [ -z "$site" ]; then
  ./web.sh
  site=build/web/site
fi
scripts/deps.sh web
[ -f "$site/kova.wasm" ] || { echo "tests/web/run.sh: no site at $site (run ./web.sh)" >&2; exit 1; }
host=build/release
[ -x "$host/src/app/kova" ] || { echo "tests/web/run.sh: no desktop build in $host (run ./web.sh)" >&2; exit 1; }
# Debian's Python, which has Pillow (python3-pil), whatever python3 comes first on PATH.
exec /usr/bin/python3 tests/web/web_test.py --site "$site" --kova "$host/src/app/kova" \
  --kovatool "$host/tools/kovatool/kovatool" --content "$host/demo/content" "${filter[@]}"
