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
convert -size 12x8 plasma:fractal -seed 1 "$tmp/plasma.png"

for m in 256 16 grey; do "$tool" convert "$tmp/card.bmp" "$c/gif/ours-$m.gif" --mode "$m"; done
convert "$tmp/grad.png" -colors 5 "$c/gif/magick.gif"
convert "$tmp/grad.png" -colors 8 -interlace GIF "$c/gif/magick-interlaced.gif"
convert -size 9x6 xc:none -fill green -draw 'rectangle 1,1 5,4' \( "$tmp/grad.png" -colors 6 \) -loop 0 \
    -comment seed "$c/gif/magick-animated-transparent.gif"
gifsicle -i "$c/gif/magick.gif" > "$c/gif/gifsicle-interlaced.gif"

for m in rgb 256 16 grey; do "$tool" convert "$tmp/card.bmp" "$c/bmp/ours-$m.bmp" --mode "$m"; done
convert "$tmp/grad.png" -colors 7 -compress RLE "bmp3:$c/bmp/magick-rle8.bmp"
convert "$tmp/grad.png" -colors 2 "bmp3:$c/bmp/magick-1bit.bmp"
convert "$tmp/plasma.png" -colors 40 "bmp:$c/bmp/magick-v5-rle8.bmp"
convert "$tmp/plasma.png" -type TrueColor -define bmp:subtype=RGB565 "bmp:$c/bmp/magick-565.bmp"
convert "$tmp/plasma.png" -type TrueColorAlpha -define bmp:format=bmp4 "bmp:$c/bmp/magick-32-alpha.bmp"
convert "$tmp/plasma.png" -type TrueColor "bmp2:$c/bmp/magick-os2-24.bmp"
convert "$tmp/plasma.png" -colors 40 ppm:- | ppmtobmp -os2 -bpp=8 > "$c/bmp/netpbm-os2-8.bmp"
# No program at hand writes RLE4: a 3 x 2 picture of a run, an end of line, an absolute run of
# 3 nibbles and the end of bitmap, under a grey palette of 16 entries.
hex() { for v in "$@"; do printf "\\x$(printf %02x "$v")"; done; }
{
    hex 66 77 128 0 0 0 0 0 0 0 118 0 0 0
    hex 40 0 0 0 3 0 0 0 2 0 0 0 1 0 4 0 2 0 0 0 10 0 0 0 0 0 0 0 0 0 0 0 16 0 0 0 0 0 0 0
    for i in $(seq 0 15); do hex $((i * 17)) $((i * 17)) $((i * 17)) 0; done
    hex 3 18 0 0 0 3 69 96 0 1
} > "$c/bmp/rle4.bmp"

for m in rgb 256 16 grey mono; do
    "$tool" convert "$tmp/card.bmp" "$c/tiff/ours-$m.tif" --mode "$m"
    "$tool" convert "$tmp/card.bmp" "$c/tiff/ours-$m-compressed.tif" --mode "$m" --compress
done
convert "$tmp/grad.png" -compress zip "$c/tiff/magick-deflate.tif"
convert "$tmp/grad.png" -define tiff:tile-geometry=16x16 "$c/tiff/magick-tiled.tif"
# The picture reader's natural forms: alpha, 16-bit and floating-point samples, planes, pages,
# CMYK, small palettes, JPEG (RGB from ImageMagick, YCbCr from tiffcp), Group 4 pages.
convert "$tmp/plasma.png" -alpha set -channel A -evaluate set 50% +channel -depth 8 "$c/tiff/magick-rgba.tif"
convert "$tmp/plasma.png" -depth 16 -compress lzw "$c/tiff/magick-16.tif"
convert "$tmp/plasma.png" -define quantum:format=floating-point -depth 32 -compress zip "$c/tiff/magick-float.tif"
convert "$tmp/plasma.png" -interlace plane "$c/tiff/magick-planar.tif"
convert "$tmp/plasma.png" "$tmp/grad.png" "$c/tiff/magick-pages.tif"
convert "$tmp/plasma.png" -colorspace CMYK "$c/tiff/magick-cmyk.tif"
convert "$tmp/grad.png" -colors 4 -depth 2 "$c/tiff/magick-palette-2.tif"
convert "$tmp/plasma.png" -compress jpeg -quality 70 "$c/tiff/magick-jpeg.tif"
convert "$tmp/plasma.png" -depth 8 -compress none "$tmp/plain8.tif"
tiffcp -c jpeg:70 -r 16 "$tmp/plain8.tif" "$c/tiff/tiffcp-ycbcr.tif"
convert "$tmp/plasma.png" -monochrome -compress group4 "$c/tiff/magick-group4.tif"
convert "$tmp/plasma.png" -monochrome pbm:- > "$tmp/page.pbm"
vips tiffsave "$tmp/page.pbm" "$c/tiff/vips-group4.tif" --compression ccittfax4 --bitdepth 1

"$tool" convert "$tmp/card.bmp" "$c/jpeg/ours.jpg" --quality 50
"$tool" convert "$tmp/card.bmp" "$c/jpeg/ours-grey.jpg" --mode grey
convert "$tmp/grad.png" -interlace JPEG "$c/jpeg/magick-progressive.jpg"
cjpeg -restart 1 -quality 60 <(convert "$tmp/grad.png" ppm:-) > "$c/jpeg/restart.jpg"
convert "$tmp/grad.png" -colorspace CMYK "$c/jpeg/magick-cmyk.jpg"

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
convert "$tmp/grad.png" -colors 6 ppm:- | ppmtotga -cmap > "$c/targa/netpbm-cmap-rle.tga" 2>/dev/null
convert "$tmp/grad.png" ppm:- | ppmtopgm | ppmtotga -mono -norle > "$c/targa/netpbm-grey.tga" 2>/dev/null
convert "$tmp/grad.png" -colors 5 -type palette -compress None "$c/targa/magick-palette.tga"

mkdir -p "$c"/pcx
for m in 256 16 grey; do "$tool" convert "$tmp/card.bmp" "$c/pcx/ours-$m.pcx" --mode "$m"; done
convert "$tmp/grad.png" -colors 7 -type palette "$c/pcx/magick-8bit.pcx"
convert "$tmp/grad.png" ppm:- | ppmtopcx > "$c/pcx/netpbm-planar.pcx" 2>/dev/null
convert "$tmp/grad.png" -colors 4 ppm:- | ppmtopcx -packed > "$c/pcx/netpbm-packed.pcx" 2>/dev/null
convert "$tmp/plasma.png" -type truecolor "$c/pcx/magick-24bit.pcx"
convert "$tmp/plasma.png" ppm:- | ppmtopcx -24bit > "$c/pcx/netpbm-24bit.pcx" 2>/dev/null

mkdir -p "$c"/sunraster
for m in 256 grey; do "$tool" convert "$tmp/card.bmp" "$c/sunraster/ours-$m.rs" --mode "$m"; done
convert "$tmp/grad.png" ppm:- | pnmtorast > "$c/sunraster/netpbm-rle.rs" 2>/dev/null
convert "$tmp/grad.png" -monochrome pbm:- | pnmtorast > "$c/sunraster/netpbm-rle-1bit.rs" 2>/dev/null
convert "$tmp/grad.png" -colors 5 -type palette "sun:$c/sunraster/magick.rs"
convert "$tmp/plasma.png" -type truecolor "sun:$c/sunraster/magick-24bit.rs"
convert -size 20x20 plasma:fractal -seed 2 ppm:- | pnmtorast -rle > "$c/sunraster/netpbm-24bit-rle.rs" 2>/dev/null

# FLI/FLC: our movies of numbered stills (whole pictures, line deltas, the ring frame), a
# one-frame file, and a file of the chunk kinds other programs write (byte run, word delta, black,
# 64-level colours), given byte by byte: no peer writes these files.
mkdir -p "$c"/{fli,movie}
"$tool" convert "$tmp/card.bmp" "$tmp/f000.bmp"
"$tool" convert "$tmp/card.bmp" "$tmp/f001.bmp" --rotate 180
"$tool" convert "$tmp/card.bmp" "$tmp/f002.bmp" --flip
"$tool" movie make "$c/fli/ours.flc" "$tmp/f000.bmp"
"$tool" movie make "$c/fli/ours-16.fli" "$tmp/f000.bmp" --colors 16
for i in 0 1 2; do
    convert -size 64x70 xc:white -fill blue -draw "rectangle $((5 + i)),5 30,$((30 + 2 * i))" -fill red \
        -draw "point $((60 - i)),$((7 * i))" -type TrueColor "bmp3:$tmp/g00$i.bmp"
done
"$tool" movie make "$c/fli/ours-delta.flc" "$tmp/g000.bmp"
"$tool" convert "$tmp/card.bmp" "$c/fli/ours-one.fli"
other=2f01000012af030005000400080003004700000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000080000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000039000000faf10200000000000000000013000000040001000003010203040506070809160000000f0001050101fb010201020101050201050030000000faf1020000000000000000001600000007000100ffff038002000001040500ff06070a00000012000000000029000000faf102000000000000000000060000000d00130000000c0001000200020102090900ff03001d000000faf1010000000000000000000d0000000b00010002013f0000
printf "$(sed 's/../\\x&/g' <<<"$other")" > "$c/fli/other-chunks.flc"
cp "$c"/fli/* "$c/movie/"

# Intergraph and the fax family: our writers, ImageMagick's fax pages, and small files of the kinds
# no writer makes, built from their fields (little-endian Intergraph, big-endian RLC).
mkdir -p "$c"/{intergraph,intergraph_rgb,cals,fax,rlc}
le16() { printf "\\x%02x\\x%02x" $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16)); }
# ingr_header DATATYPE X Y SCANNABLE: a header of 1024 bytes.
ingr_header() {
    { printf "$(le16 0x0908)$(le16 510)$(le16 "$1")"; head -c 178 /dev/zero
      printf "$(le32 "$2")$(le32 "$3")\\x00\\x00\\x04\\x$(printf %02x "$4")"; head -c 828 /dev/zero; }
}
for e in rle cot cit; do "$tool" convert "$tmp/card.bmp" "$c/intergraph/ours.$e"; done
{ ingr_header 29 6 2 0; printf '\x03\x01\x02\x03\xfd\x07\x06\x01\x02\x03\x04\x05\x06\x09'; } > "$c/intergraph/type29.int"
{ ingr_header 65 10 6 0; printf "\x00\x00\x00\x00$(le32 72)"; head -c 10 /dev/zero; printf "$(le16 2)"
  head -c 100 /dev/zero; printf "$(le32 8)"; head -c 4 /dev/zero
  printf "$(le32 152)$(le32 48)$(le32 48)$(le32 0)$(le32 0)$(le32 0)"; head -c 48 /dev/zero | tr '\\0' 'Z'; } > "$c/intergraph/tiles.int"
"$tool" convert "$tmp/card.bmp" "$c/intergraph_rgb/ours.rgb"
{ ingr_header 28 2 2 1; printf '\x00\x59\x05\x00\x00\x00\x00\x00\x01\x02\x03\x04\x05\x06'
  printf '\x00\x59\x05\x00\x01\x00\x00\x00\x07\x08\x09\x0a\x0b\x0c'; } > "$c/intergraph_rgb/lines.rgb"
convert -size 40x24 xc:white -fill black -draw 'rectangle 4,4 20,12' -monochrome "cals:$c/cals/magick.cal"
convert -size 1728x84 xc:white -fill black -draw 'rectangle 100,10 400,60' -monochrome "group4:$c/fax/magick.fax"
printf '\x00\x03\x00\x10\x00\x01\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x05\x00\x09\x00\x0f' > "$c/rlc/small.rlc"

cp "$c"/intergraph/ours.* "$c"/intergraph_rgb/ours.rgb "$c/probe/"

# PNG, WebP, PNM and PAM: ours in the modes the tool offers, and the kinds the peers write
# (16-bit samples, 2-bit grey, palettes with tRNS, Adam7; lossy, lossless, alpha and animated WebP;
# plain and raw netpbm of any maxval, PAM with alpha, a stream of several pictures).
mkdir -p "$c"/{png,webp,pnm}
for m in rgb 256 grey mono; do "$tool" convert "$tmp/card.bmp" "$c/png/ours-$m.png" --mode "$m"; done
convert "$tmp/plasma.png" -depth 16 "PNG48:$c/png/magick-48.png"
convert "$tmp/grad.png" -colors 5 -transparent "$(convert "$tmp/grad.png" -colors 5 -format '%[pixel:p{0,0}]' info:)" \
    "PNG8:$c/png/magick-palette-trns.png"
convert "$tmp/plasma.png" -alpha set -channel A -evaluate set 60% +channel -interlace PNG "PNG32:$c/png/magick-rgba-adam7.png"
convert "$tmp/grad.png" -colorspace gray ppm:- | ppmtopgm | pamdepth 3 | pnmtopng -force -interlace > "$c/png/netpbm-grey2-adam7.png"
convert "$tmp/grad.png" ppm:- | pnmtopng -force -transparent =rgb:00/00/ff > "$c/png/netpbm-rgb-trns.png"
"$tool" convert "$tmp/card.bmp" "$c/webp/ours.webp"
cwebp -quiet -lossless "$tmp/plasma.png" -o "$c/webp/cwebp-lossless.webp"
convert "$tmp/plasma.png" -alpha set -channel A -evaluate set 60% +channel "$tmp/alpha.png"
cwebp -quiet -q 40 "$tmp/alpha.png" -o "$c/webp/cwebp-lossy-alpha.webp"
cwebp -quiet -lossless "$tmp/alpha.png" -o "$tmp/a.webp"
img2webp -loop 2 "$tmp/a.webp" -d 80 -lossy "$c/webp/cwebp-lossy-alpha.webp" -o "$c/webp/img2webp-animated.webp"
for m in rgb grey mono; do "$tool" convert "$tmp/card.bmp" "$c/pnm/ours-$m.pnm" --mode "$m"; done
convert "$tmp/grad.png" ppm:- | pnmtoplainpnm > "$c/pnm/netpbm-plain.ppm"
convert "$tmp/grad.png" ppm:- | ppmtopgm | pamdepth 65535 > "$c/pnm/netpbm-16bit.pgm"
convert "$tmp/grad.png" -monochrome pbm:- | pnmtoplainpnm > "$c/pnm/netpbm-plain.pbm"
convert "$tmp/alpha.png" pam:"$c/pnm/magick-rgba.pam"
cat "$c/pnm/netpbm-plain.pbm" "$c/pnm/ours-rgb.pnm" "$c/pnm/magick-rgba.pam" > "$c/pnm/stream.pnm"
cp "$c"/png/ours-rgb.png "$c"/webp/ours.webp "$c"/pnm/ours-rgb.pnm "$c"/pnm/magick-rgba.pam "$c/probe/"

for d in gif bmp tiff jpeg fli; do cp "$c/$d"/ours-* "$c/probe/" 2>/dev/null || true; done
ls -l "$c"/*
