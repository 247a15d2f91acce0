#!/usr/bin/env bash
# Builds the libraries the web reader links (zlib, libpng, FreeType, libjpeg-turbo, libopenmpt,
# mpg123) for WebAssembly from Debian's source packages, into one prefix.
# Usage: scripts/web-libs.sh WORK   -- sources in WORK/src, the prefix WORK/prefix.
# Each library is built once: a stamp in the prefix names the source version it came from,
# so a second run only checks the stamps. Needs the emscripten environment of web.sh
# (EM_CONFIG, NODE_PATH) and the deb-src entry that scripts/deps.sh web adds.
set -euo pipefail
work=$(realpath -m "$1")
src=$work/src
prefix=$work/prefix
mkdir -p "$src" "$prefix/lib/pkgconfig" "$prefix/include" "$prefix/stamps"
jobs=${KOVA_WEB_JOBS:-4}
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
export PKG_CONFIG_PATH=
export CFLAGS="-O3" CXXFLAGS="-O3"

# Unpacks the source package PKG into WORK/src (once) and prints its folder.
unpack() {
  local pkg=$1 version dir
  version=$(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -V | tail -n 1)
  [ -n "$version" ] || { echo "web-libs: no source package $pkg (is the deb-src entry there?)" >&2; return 1; }
  echo "$version" >"$src/$pkg.version"
  dir=$(find "$src" -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
  if [ -z "$dir" ]; then
    (cd "$src" && apt-get source --download-only -q "$pkg" >&2 || true)
    local dsc
    dsc=$(ls "$src/${pkg}_"*.dsc 2>/dev/null | head -n 1)
    [ -n "$dsc" ] || { echo "web-libs: apt-get source $pkg fetched nothing" >&2; return 1; }
    # apt has checked every file against the signed index; a missing upstream signature
    # (some mirrors lack the .asc) is no reason to stop.
    (cd "$src" && dpkg-source -q -x --no-check "$dsc" >&2)
    dir=$(find "$src" -maxdepth 1 -type d -name "$pkg-*" | head -n 1)
  fi
  echo "$dir"
}

# True when PKG is already built from the version apt offers now.
built() { [ -f "$prefix/stamps/$1" ] && cmp -s "$prefix/stamps/$1" "$src/$1.version"; }
stamp() { cp "$src/$1.version" "$prefix/stamps/$1"; }

# Builds PKG once: unpacks it, runs `STEP SOURCE BUILD ARGS...` with its output in
# WORK/build-PKG.log (the end of which is shown when it fails), and stamps it.
build_lib() {
  local pkg=$1 step=$2 dir
  shift 2
  dir=$(unpack "$pkg")
  built "$pkg" && return 0
  echo "web-libs: building $pkg"
  rm -rf "$work/build-$pkg"
  "$step" "$dir" "$work/build-$pkg" "$@" >"$work/build-$pkg.log" 2>&1 ||
    { tail -n 40 "$work/build-$pkg.log" >&2; return 1; }
  stamp "$pkg"
}

with_cmake() (
  dir=$1 out=$2
  shift 2
  emcmake cmake -S "$dir" -B "$out" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$out" -j "$jobs" && cmake --install "$out"
)

with_configure() (
  dir=$1 out=$2
  shift 2
  mkdir -p "$out"
  # Unpacking and patching leave the generated autotools files looking older than their
  # inputs, and make would then want automake: make them newer again, in build order.
  find "$dir" -name aclocal.m4 -exec touch {} +
  find "$dir" \( -name configure -o -name Makefile.in -o -name 'config.h.in' \) -exec touch {} +
  cd "$out" &&
    # The config.sub of these releases knows no emscripten host: a 32-bit one, built by emcc.
    emconfigure "$dir/configure" --host=i686-pc-linux-gnu --prefix="$prefix" \
      --disable-shared --enable-static "$@" &&
    emmake make -j "$jobs" && emmake make install
)

# zlib's own configure (its CMake build wants Windows files that Debian's source leaves out)
# builds in its source folder: a copy of it.
with_zlib_configure() (
  cp -r "$1" "$2" && cd "$2" && emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j "$jobs" libz.a && emmake make install
)

build_lib zlib with_zlib_configure
build_lib libpng1.6 with_cmake -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$prefix" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$prefix/include"
# FreeType with the zlib above: without one it builds a copy of its own under the same names.
build_lib freetype with_cmake -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_BROTLI=ON \
  -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" \
  -DZLIB_INCLUDE_DIR="$prefix/include"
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
echo "web-libs: libraries ready in $prefix"
