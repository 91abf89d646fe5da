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
# The manual page renders without a warning, a section a command; the completion knows them.
page="$work/prefix/share/man/man1/vekimage.1"
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man page warnings: $warnings"; exit 1; }
rendered=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
for section in "VEKIMAGE CONVERT" "VEKIMAGE INFO" "VEKIMAGE THUMBNAIL" "VEKIMAGE MOVIE" "GEOMETRY" "EXIT STATUS"; do
    grep -q "^$section" <<<"$rendered" || { echo "man page without $section"; exit 1; }
done
completion="$work/prefix/share/bash-completion/completions/vekimage"
bash -c ". '$completion'; COMP_WORDS=(vekimage convert in.bmp --res); COMP_CWORD=3; _vekimage; [ \"\${COMPREPLY[*]}\" = --resize ]" ||
    { echo "the bash completion does not complete --res"; exit 1; }
# The Python package, where the build made it: Debian's interpreter imports it from the prefix,
# and its extension finds the library installed beside it.
for packages in "$work"/prefix/lib/python3*/dist-packages; do
    [ -d "$packages/vekimage" ] || continue
    (cd "$work" && PYTHONPATH="$packages" /usr/bin/python3 -c "
import numpy, vekimage
assert vekimage.__file__.startswith('$packages'), vekimage.__file__
assert vekimage.convert(vekimage.Picture(numpy.zeros((2, 3), bool)), 'grey').array.tolist() == [[0] * 3] * 2
")
done
# The README's picture API example, as it stands there.
awk '/^<!-- tests\/install builds the program in the next block -->/ { want = 1; next }
     want && /^```c/ { inside = 1; next }
     inside && /^```/ { exit }
     inside { print }' "$2/README.md" > "$work/picture_example.c"
[ -s "$work/picture_example.c" ] || { echo "no picture API example in README.md"; exit 1; }
PKG_CONFIG_PATH="$libdir" cc -Wall -Werror "$work/picture_example.c" -o "$work/picture_example" $(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs vekimage)
LD_LIBRARY_PATH="$(dirname "$libdir")" "$work/picture_example" "$work/b.bmp" "$work/grey.jpg" >/dev/null
