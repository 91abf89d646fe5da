#!/usr/bin/env bash
# The demonstration run of the command-line tool: a generated test card written as BMP, converted to
# GIF in 256 and 16 colours and back, to TIFF and JPEG, with a table of sizes and times.
set -euo pipefail
tool=${1:-build/tools/vekimage}
out=${2:-build/demo}
mkdir -p "$out"

"$tool" --version
echo

rows=()
step() {  # step OUTPUT COMMAND...
    local file=$1; shift
    local start end
    start=$(date +%s%N)
    "$@"
    end=$(date +%s%N)
    rows+=("$(printf '%-28s %10s %8.1f' "$(basename "$file")" "$(stat -c %s "$file")" "$(( (end - start) / 10000 ))e-2")")
}

step "$out/card.bmp"        "$tool" testcard "$out/card.bmp" --size 640x480
step "$out/card-256.gif"    "$tool" convert "$out/card.bmp" "$out/card-256.gif" --mode 256
step "$out/card-16.gif"     "$tool" convert "$out/card.bmp" "$out/card-16.gif" --mode 16
step "$out/card-256.bmp"    "$tool" convert "$out/card-256.gif" "$out/card-256.bmp"
step "$out/card-16.bmp"     "$tool" convert "$out/card-16.gif" "$out/card-16.bmp" --mode 16
step "$out/card-grey.gif"   "$tool" convert "$out/card.bmp" "$out/card-grey.gif" --mode grey
step "$out/card.tif"        "$tool" convert "$out/card.bmp" "$out/card.tif" --compress
step "$out/card-raw.tif"    "$tool" convert "$out/card.bmp" "$out/card-raw.tif"
step "$out/card.jpg"        "$tool" convert "$out/card.bmp" "$out/card.jpg" --quality 75
step "$out/card-small.bmp"  "$tool" convert "$out/card.jpg" "$out/card-small.bmp" --mode rgb --size 320x240

printf '%-28s %10s %8s\n' "file" "bytes" "ms"
printf '%s\n' "${rows[@]}"
echo
"$tool" info "$out"/card*.*
