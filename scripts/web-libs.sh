#!/usr/bin/env bash
# Builds the libraries the web reader links (zlib, libpng, FreeType, libjpeg-turbo, libopenmpt,
# mpg123, libebur128, and libsndfile with libogg, libvorbis, libflac and libopus) for WebAssembly
# from Debian's source packages, and gathers them into one prefix.
# Usage: scripts/web-libs.sh WORK   -- the prefix is WORK/prefix; sources and builds go to WORK.
# Each library is built once per user, into a cache outside the checkout, so that a fresh clone
# reuses it: ${KOVA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kova}/web-libs/, one folder per
# library named by its Debian source version, the emscripten version and a digest of how it is
# built (its build step, options and the folders of the libraries it builds against). A folder
# counts only once its build finished; any folder there may be removed. Needs the emscripten
# environment of web.sh (EM_CONFIG, NODE_PATH) and the deb-src entry that scripts/deps.sh web adds.
set -euo pipefail
work=$(realpath -m "$1")
prefix=$work/prefix
cache=${KOVA_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kova}/web-libs
mkdir -p "$work" "$cache"
jobs=${KOVA_WEB_JOBS:-4}
export CFLAGS="-O3" CXXFLAGS="-O3"
emscripten=$(dpkg-query -W -f='${Version}' emscripten)
[ -n "$emscripten" ] || { echo "web-libs: no emscripten package (run scripts/deps.sh web)" >&2; exit 1; }
# One run at a time fills the cache: a second waits rather than building the same folder.
exec 9>"$cache/.lock"
flock 9

# Prints the source version of PKG that apt-get source would fetch now.
source_version() {
  local dsc
  dsc=$(cd "$work" && apt-get source --print-uris -q "$1" 2>/dev/null | sed -n "s/^'[^']*' \($1_[^ ]*\.dsc\) .*/\1/p")
  [ -n "$dsc" ] || { echo "web-libs: no source package $1 (is the deb-src entry there?)" >&2; return 1; }
  dsc=${dsc#"$1"_}
  echo "${dsc%.dsc}"
}

# Fetches and unpacks the source package PKG into WORK/src/PKG and prints the unpacked folder.
unpack() {
  local pkg=$1 dl=$work/src/$1 dsc dir
  rm -rf "$dl"
  mkdir -p "$dl"
  (cd "$dl" && apt-get source --download-only -q "$pkg" >&2) ||
    { echo "web-libs: apt-get source $pkg failed" >&2; return 1; }
  dsc=$(ls "$dl/${pkg}_"*.dsc 2>/dev/null | head -n 1)
  [ -n "$dsc" ] || { echo "web-libs: apt-get source $pkg fetched nothing" >&2; return 1; }
  # apt has checked every file against the signed index; a missing upstream signature
  # (some mirrors lack the .asc) is no reason to stop.
  (cd "$dl" && dpkg-source -q -x --no-check "$dsc" tree >&2)
  echo "$dl/tree"
}

# lib[PKG]: the cache folder PKG was built into, for the libraries built after it.
declare -A lib
# Builds PKG into its cache folder unless that is there already: `STEP SOURCE BUILD OUT ARGS...`
# runs with its output in WORK/build-PKG.log (the end of which is shown when it fails).
build_lib() {
  local pkg=$1 step=$2 version digest out dir
  shift 2
  version=$(source_version "$pkg")
  digest=$(printf '%s\n' "$(declare -f "$step")" "$CFLAGS" "$CXXFLAGS" "$@" | sha256sum | cut -c1-12)
  out=$cache/$pkg-$version-emscripten-$emscripten-$digest
  lib[$pkg]=$out
  [ -f "$out/.built" ] && return 0
  echo "web-libs: building $pkg $version into $out"
  rm -rf "$out" "$work/build-$pkg"
  dir=$(unpack "$pkg")
  "$step" "$dir" "$work/build-$pkg" "$out" "$@" >"$work/build-$pkg.log" 2>&1 ||
    { tail -n 40 "$work/build-$pkg.log" >&2; return 1; }
  printf '%s\n' "$pkg $version" "emscripten $emscripten" "$step $*" >"$out/.built"
  rm -rf "$work/src/$pkg" "$work/build-$pkg"
}

# The build steps: `STEP SOURCE BUILD OUT ARGS...` builds SOURCE in BUILD and installs into OUT.
with_cmake() (
  dir=$1 build=$2 out=$3
  shift 3
  emcmake cmake -S "$dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out" \
    -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$build" -j "$jobs" && cmake --install "$build"
)

with_configure() (
  dir=$1 build=$2 out=$3
  shift 3
  mkdir -p "$build"
  # Unpacking and patching leave the generated autotools files looking older than their
  # inputs, and make would then want automake: make them newer again, in build order.
  find "$dir" -name aclocal.m4 -exec touch {} +
  find "$dir" \( -name configure -o -name Makefile.in -o -name 'config.h.in' \) -exec touch {} +
  cd "$build" &&
    # The config.sub of these releases knows no emscripten host: a 32-bit one, built by emcc.
    emconfigure "$dir/configure" --host=i686-pc-linux-gnu --prefix="$out" \
      --disable-shared --enable-static "$@" &&
    emmake make -j "$jobs" && emmake make install
)

# zlib's own configure (its CMake build wants Windows files that Debian's source leaves out)
# builds in its source folder: a copy of it.
with_zlib_configure() (
  cp -r "$1" "$2" && cd "$2" && emconfigure ./configure --static --prefix="$3" &&
    emmake make -j "$jobs" libz.a && emmake make install
)

# libsndfile with every codec or not at all: a build that left one out would only show when a
# track fails to play. Its codecs go from Requires.private to Requires, since the prefix holds
# static libraries only and the reader must link them too.
with_sndfile() (
  out=$3
  with_cmake "$@" || exit 1
  pc=$out/lib/pkgconfig/sndfile.pc
  for codec in flac ogg vorbis vorbisenc opus; do
    grep -Eq "^Requires.private:.* $codec( |\$)" <(sed 's/:/: /' "$pc") ||
      { echo "web-libs: libsndfile was built without $codec" >&2; exit 1; }
  done
  sed -i -e '/^Requires:/d' -e 's/^Requires.private:/Requires:/' "$pc"
)

# No pkg-config file of the host may stand in for a library of the web build.
export PKG_CONFIG_LIBDIR=$work/no-pkgconfig PKG_CONFIG_PATH=
build_lib zlib with_zlib_configure
zlib=${lib[zlib]}
build_lib libpng1.6 with_cmake -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DCMAKE_PREFIX_PATH="$zlib" -DCMAKE_FIND_ROOT_PATH="$zlib" \
  -DZLIB_ROOT="$zlib" -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include"
# FreeType with the zlib above: without one it builds a copy of its own under the same names.
build_lib freetype with_cmake -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
  -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON -DCMAKE_PREFIX_PATH="$zlib" -DCMAKE_FIND_ROOT_PATH="$zlib" \
  -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include"
# CMake runs its type-size probes through node, which fails on some nodes: wasm32's sizes given.
build_lib libjpeg-turbo with_cmake -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
  -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4
# libopenmpt reports damaged modules by throwing inside itself: it needs exceptions.
CXXFLAGS="-O3 -fexceptions" build_lib libopenmpt with_configure --without-zlib --without-mpg123 --without-ogg --without-vorbis \
  --without-vorbisfile --without-portaudio --without-portaudiocpp --without-pulseaudio \
  --without-sndfile --without-flac --disable-openmpt123 --disable-examples --disable-tests \
  --disable-doxygen-doc
build_lib mpg123 with_configure --with-cpu=generic_fpu --disable-components --enable-libmpg123 \
  --disable-largefile
# emcmake runs CMake's probes with a node flag that newer nodes refuse, and this emscripten's
# programs load their wasm through fetch when node has one, which fails on a file: the probes'
# type sizes would come out wrong. Debian's node without either, for the libraries below.
node="-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/node;--no-experimental-fetch"
build_lib libebur128 with_cmake "$node"
# libsndfile's codecs, each static and without its programs, tests or documents.
build_lib libogg with_cmake "$node" -DINSTALL_DOCS=OFF
ogg=${lib[libogg]}
build_lib libvorbis with_cmake "$node" -DCMAKE_PREFIX_PATH="$ogg" -DCMAKE_FIND_ROOT_PATH="$ogg"
# libsndfile takes FLAC only with its Ogg support.
build_lib flac with_cmake "$node" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON \
  -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF -DCMAKE_PREFIX_PATH="$ogg" -DCMAKE_FIND_ROOT_PATH="$ogg"
build_lib opus with_configure --disable-doc --disable-extra-programs --disable-stack-protector \
  --disable-asm --disable-rtcd --disable-intrinsics
xiph="$ogg;${lib[libvorbis]};${lib[flac]};${lib[opus]}"
build_lib libsndfile with_sndfile "$node" -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON -DCMAKE_DISABLE_FIND_PACKAGE_Sndio=ON \
  -DCMAKE_PREFIX_PATH="$xiph" -DCMAKE_FIND_ROOT_PATH="$xiph"

# The reader's prefix: a copy of the cached folders, made afresh (times kept, so the reader's
# build sees nothing new); their pkg-config files name the cache folders, which stay.
rm -rf "$prefix"
mkdir -p "$prefix"
for pkg in zlib libpng1.6 freetype libjpeg-turbo libopenmpt mpg123 libebur128 libogg libvorbis \
  flac opus libsndfile; do
  cp -a "${lib[$pkg]}/." "$prefix/"
done
rm -f "$prefix/.built"
echo "web-libs: libraries ready in $prefix (built once in $cache)"
