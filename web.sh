#!/usr/bin/env bash
# Set-up, build, and a static site of the magazine for the browser: the reader compiled to
# WebAssembly (kova.js, kova.wasm), its page (index.html, kova-page.js) and an issue
# (kova.dat, the loose files beside it, manifest.json listing them).
# Usage: ./web.sh [ISSUE] [-o SITE]
#   ISSUE  a kova.dat, or a folder of an issue's files, packed as `kovatool pack` packs it
#          (default: the demo issue of the desktop build, with any loose files beside it)
#   SITE   the folder to write (default build/web/site); any static web server serves it
# The libraries (built from Debian's source packages) and emcc's runtime are kept per user in
# ${KOVA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kova}, by version: later runs, in this
# checkout or a fresh clone, build only the reader.
set -euo pipefail
cd "$(dirname "$0")"
issue=""
site=build/web/site
while [ $# -gt 0 ]; do
  case "$1" in
    -o) [ $# -ge 2 ] || { echo "web.sh: -o needs a folder" >&2; exit 2; }
        site=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "web.sh: unknown option $1 (usage: ./web.sh [ISSUE] [-o SITE])" >&2; exit 2 ;;
    *) [ -z "$issue" ] || { echo "web.sh: one issue only" >&2; exit 2; }
       issue=$1; shift ;;
  esac
done
[ -z "$issue" ] || [ -e "$issue" ] || { echo "web.sh: no issue at $issue" >&2; exit 2; }
[ -z "$issue" ] || issue=$(realpath "$issue")
# The site is replaced whole: never through a link (the folder, or one on the way inside the
# working folder), which could lead anywhere.
site=${site%/}
[ ! -L "$site" ] || { echo "web.sh: $site is a symbolic link: give a real folder with -o" >&2; exit 2; }
site=$(realpath -m "$site")
# SITE is replaced whole: only when it is one this script wrote, or empty.
if [ -d "$site" ] && [ -n "$(ls -A "$site")" ] && [ ! -f "$site/kova-page.js" ]; then
  echo "web.sh: $site holds files of its own; give a new or empty folder with -o" >&2
  exit 2
fi
jobs=${KOVA_WEB_JOBS:-$(nproc)}
export KOVA_WEB_JOBS=$jobs

scripts/deps.sh web

# The desktop build: kovatool packs the issue, and its demo issue is the default.
host=build/release
cmake -S . -B "$host" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=OFF -DKOVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$host" -j "$jobs" >/dev/null

# Emscripten with a cache of its own (Debian's is frozen), one per emscripten version in the
# user's cache folder: emcc builds its C and C++ runtime there on first use.
web=$PWD/build/web
mkdir -p "$web"
emcache=${KOVA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kova}/emcache/emscripten-$(dpkg-query -W -f='${Version}' emscripten)
mkdir -p "$emcache"
{ sed 's/^FROZEN_CACHE = .*/FROZEN_CACHE = False/' /usr/share/emscripten/.emscripten; echo
  echo "CACHE = '$emcache'"; } >"$web/emscripten.cfg.new"
# Rewritten only when it changes: emcc starts its cache again for a changed configuration.
cmp -s "$web/emscripten.cfg.new" "$web/emscripten.cfg" || mv "$web/emscripten.cfg.new" "$web/emscripten.cfg"
rm -f "$web/emscripten.cfg.new"
export EM_CONFIG=$web/emscripten.cfg
# emcc's JavaScript tools need Debian's node modules (acorn) when the node on PATH is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# One compile alone first: it fills the cache's system headers, which parallel compiles
# would otherwise all try to write at once.
echo 'int main(void) { return 0; }' >"$web/prime.c"
emcc -c "$web/prime.c" -o "$web/prime.o"

scripts/web-libs.sh "$web/libs"
prefix=$web/libs/prefix
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
emcmake cmake -S . -B "$web/reader" -DCMAKE_BUILD_TYPE=Release -DKOVA_BUILD_TESTS=OFF \
  -DKOVA_BUILD_BENCH=OFF -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" >/dev/null
cmake --build "$web/reader" -j "$jobs" --target kova

rm -rf "$site"
mkdir -p "$site"
cp "$web/reader/site/"* "$web/reader/src/app/kova.js" "$web/reader/src/app/kova.wasm" "$site/"
if [ -z "$issue" ]; then
  src="$host/demo/issue"
  [ -f "$src/kova.dat" ] || { echo "web.sh: the desktop build made no demo issue" >&2; exit 1; }
  (cd "$src" && find . -type f ! -name '*.tmp' -printf '%P\n') | while read -r f; do
    mkdir -p "$site/$(dirname "$f")"
    cp "$src/$f" "$site/$f"
  done
elif [ -d "$issue" ]; then
  "$host/tools/kovatool/kovatool" pack "$issue" -o "$site/kova.dat"
else
  cp "$issue" "$site/kova.dat"
fi
# The manifest: every issue file of the site (kova.dat first), which the page fetches.
python3 - "$site" <<'EOF'
import json, os, sys
site = sys.argv[1]
page = {"index.html", "kova-page.js", "kova.js", "kova.wasm", "manifest.json"}
files = []
for root, _, names in os.walk(site):
    for n in names:
        rel = os.path.relpath(os.path.join(root, n), site)
        if rel not in page:
            files.append(rel)
files.sort(key=lambda n: (n.lower() != "kova.dat", n))
with open(os.path.join(site, "manifest.json"), "w") as f:
    json.dump({"files": [{"name": n, "size": os.path.getsize(os.path.join(site, n))} for n in files]},
              f, indent=1)
    f.write("\n")
EOF
wasm=$(stat -c %s "$site/kova.wasm")
packed=$(gzip -9c "$site/kova.wasm" | wc -c)
echo "web.sh: wrote $site (kova.wasm $((wasm / 1024)) KiB, $((packed / 1024)) KiB compressed)"
echo "web.sh: try it with: (cd $site && python3 -m http.server 8000), then open http://localhost:8000/"
