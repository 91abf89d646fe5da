#!/usr/bin/env bash
# Makes the seed files in fuzz/corpus: small pictures written by our own writers (through the
# vekimage tool) and by ImageMagick and libjpeg's tools. Run by hand when a format's seeds change;
# the seeds are committed. Usage: fuzz/make_seeds.sh PATH_TO_VEKIMAGE_TOOL
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c="$here/corpus"
mkdir -p "$c"/{probe,gif,bmp,tiff,jpeg}
mkdir -p "$c"/targa
"$tool" testcard "$tmp/card.bmp" --size 13x7
convert -size 9x6 gradient:red-blue "$tmp/grad.png"

for m in 256 16 grey; do "$tool" convert "$tmp/card.bmp" "$c/gif/ours-$m.gif" --mode "$m"; done
convert "$tmp/grad.png" -colors 5 "$c/gif/magick.gif"
convert "$tmp/grad.png" -colors 8 -interlace GIF "$c/gif/magick-interlaced.gif"

for m in rgb 256 16 grey; do "$tool" convert "$tmp/card.bmp" "$c/bmp/ours-$m.bmp" --mode "$m"; done
convert "$tmp/grad.png" -colors 7 -compress RLE "bmp3:$c/bmp/magick-rle8.bmp"
convert "$tmp/grad.png" -colors 2 "bmp3:$c/bmp/magick-1bit.bmp"

for m in rgb 256 16 grey mono; do
    "$tool" convert "$tmp/card.bmp" "$c/tiff/ours-$m.tif" --mode "$m"
    "$tool" convert "$tmp/card.bmp" "$c/tiff/ours-$m-compressed.tif" --mode "$m" --compress
done
convert "$tmp/grad.png" -compress zip "$c/tiff/magick-deflate.tif"
convert "$tmp/grad.png" -define tiff:tile-geometry=16x16 "$c/tiff/magick-tiled.tif"

"$tool" convert "$tmp/card.bmp" "$c/jpeg/ours.jpg" --quality 50
"$tool" convert "$tmp/card.bmp" "$c/jpeg/ours-grey.jpg" --mode grey
convert "$tmp/grad.png" -interlace JPEG "$c/jpeg/magick-progressive.jpg"
cjpeg -restart 1 -quality 60 <(convert "$tmp/grad.png" ppm:-) > "$c/jpeg/restart.jpg"

mkdir -p "$c"/{img,img24}
for m in 256 16 grey; do "$tool" convert "$tmp/card.bmp" "$c/img/ours-$m.p" --mode "$m"; done
# Img 24-bit seeds are the header file followed by its three planes (as the fuzz driver splits them).
"$tool" convert "$tmp/card.bmp" "$tmp/ours.a"
cat "$tmp/ours.a" "$tmp/ours.r" "$tmp/ours.g" "$tmp/ours.b" > "$c/img24/ours.a"
cp "$c/img"/ours-* "$c/probe/"
"$tool" convert "$tmp/card.bmp" "$c/targa/ours.tga"
convert "$tmp/grad.png" -compress RLE -orient TopLeft "$c/targa/magick-rle-topleft.tga"
convert "$tmp/grad.png" -compress None "$c/targa/magick-plain.tga"
convert "$tmp/grad.png" -alpha on -compress RLE "$c/targa/magick-rle32.tga"
convert "$tmp/grad.png" -depth 5 -compress None "$c/targa/magick-16bit.tga"
convert "$tmp/grad.png" ppm:- | ppmtotga -rgb > "$c/targa/netpbm-rle.tga"

mkdir -p "$c"/pcx
for m in 256 16 grey; do "$tool" convert "$tmp/card.bmp" "$c/pcx/ours-$m.pcx" --mode "$m"; done
convert "$tmp/grad.png" -colors 7 -type palette "$c/pcx/magick-8bit.pcx"
convert "$tmp/grad.png" ppm:- | ppmtopcx > "$c/pcx/netpbm-planar.pcx" 2>/dev/null
convert "$tmp/grad.png" -colors 4 ppm:- | ppmtopcx -packed > "$c/pcx/netpbm-packed.pcx" 2>/dev/null

mkdir -p "$c"/sunraster
for m in 256 grey; do "$tool" convert "$tmp/card.bmp" "$c/sunraster/ours-$m.rs" --mode "$m"; done
convert "$tmp/grad.png" ppm:- | pnmtorast > "$c/sunraster/netpbm-rle.rs" 2>/dev/null
convert "$tmp/grad.png" -monochrome pbm:- | pnmtorast > "$c/sunraster/netpbm-rle-1bit.rs" 2>/dev/null
convert "$tmp/grad.png" -colors 5 -type palette "sun:$c/sunraster/magick.rs"

for d in gif bmp tiff jpeg; do cp "$c/$d"/ours-* "$c/probe/" 2>/dev/null || true; done
ls -l "$c"/*
