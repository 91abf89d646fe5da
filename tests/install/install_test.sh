#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds a small outside program against it twice: with
# CMake's find_package(vekimage) and with pkg-config. Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 here=$2/tests/install
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/cmake-project"
cp "$here/outside.c" "$work/cmake-project/"
cp "$here/CMakeLists.txt.in" "$work/cmake-project/CMakeLists.txt"
cmake -S "$work/cmake-project" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib" "$work/cmake-build/outside" "$work/a.bmp"
libdir=$(ls -d "$work"/prefix/lib*/pkgconfig | head -1)
PKG_CONFIG_PATH="$libdir" cc "$here/outside.c" -o "$work/outside-pc" $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs vekimage)
LD_LIBRARY_PATH="$(dirname "$libdir")" "$work/outside-pc" "$work/b.bmp"
"$work/prefix/bin/vekimage" info "$work/b.bmp" >/dev/null
