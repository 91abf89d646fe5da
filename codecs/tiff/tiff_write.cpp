// The TIFF bitmap, map and RGB writers.
#include <algorithm>
#include <cstring>
#include <optional>

#include "codecs/tiff/tiff.h"
#include "codecs/tiff/tiff_support.h"
#include "color/dither.h"
#include "color/rows.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"
#include "color/palette_optimizer.h"

namespace vek::tiff {
namespace {

bool usableSize(const ImageSize *size) { return size && size->x > 0 && size->y > 0; }

// ColorMap tables: 256 entries of value * 256 for the palette's entries, 0 beyond them. libtiff
// takes the first 2^BitsPerSample entries of each.
struct ColorMaps {
    uint16_t red[256] = {}, green[256] = {}, blue[256] = {};
    ColorMaps(const unsigned char *r, const unsigned char *g, const unsigned char *b, int count) {
        for (int i = 0; i < std::clamp(count, 0, 256); ++i) {
            red[i] = uint16_t(r[i] << 8);
            green[i] = uint16_t(g[i] << 8);
            blue[i] = uint16_t(b[i] << 8);
        }
    }
};

// Two 4-bit indices per byte, the first in the high nibble; an odd last pixel leaves the low
// nibble 0.
void packNibbles(unsigned char *out, const unsigned char *pixels, int32_t x) {
    for (int32_t i = 0; i < (x + 1) / 2; ++i) {
        int high = pixels[2 * i] & 0x0F;
        int low = 2 * i + 1 < x ? pixels[2 * i + 1] & 0x0F : 0;
        out[i] = static_cast<unsigned char>((high << 4) | low);
    }
}

}  // namespace

void tiff_setCommonTags(const ImageSize *size, int bitsPerSample, int samplesPerPixel, int photometric,
                        int compressed, uint16_t *redMap, uint16_t *greenMap, uint16_t *blueMap, TIFF *tiff) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size->x));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size->y));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    if (compressed)
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, bitsPerSample > 1 ? COMPRESSION_LZW : COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip(size->x));
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 75.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 75.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    if (photometric == PHOTOMETRIC_PALETTE) TIFFSetField(tiff, TIFFTAG_COLORMAP, redMap, greenMap, blueMap);
}

int tiff_createFileFromBitMap(const char *path, const void *image, int rle, const ImageSize *size,
                              int compressed, int stop) {
    if (!image || !usableSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    const size_t rowBytes = (size_t(x) + 7) / 8;
    Scratch row;
    if (rle) {
        row = Scratch::tagged(tag("TIFc"), rowBytes);
        if (!row) return IMAGE_ERR_NO_MEMORY;
    }
    TiffHandle tiff = createForWriting(path);
    if (!tiff) return IMAGE_ERR_CANNOT_OPEN;
    TIFF *t = tiff.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(x));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(y));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Min-is-white: a set bit is black, as in a fax page.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compressed ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);

    StopPoll poll(stop);
    bool stopped = false, failed = false;
    for (int32_t j = 0; j < y && !failed; ++j) {
        if (poll.progress(y, j)) {
            stopped = true;
            break;
        }
        const unsigned char *bits;
        if (rle) {
            // A null row is absent and decodes to 0 bits.
            std::memset(row.data(), 0, rowBytes);
            runLengthDecodeRow(row.data(), static_cast<const uint16_t *const *>(image)[j], x);
            bits = row.data();
        } else {
            bits = static_cast<const unsigned char *>(image) + size_t(j) * rowBytes;
        }
        // libtiff takes a non-const row but only reads it (it copies before any bit reversal).
        failed = TIFFWriteScanline(t, const_cast<unsigned char *>(bits), uint32_t(j), 0) < 0;
    }
    if (!finishWriting(tiff) || failed) return IMAGE_ERROR;
    return stopped ? IMAGE_ERR_ABORTED : 0;
}

int tiff_createFileFromMap(const char *path, const void *image, const unsigned char *red,
                           const unsigned char *green, const unsigned char *blue, int count,
                           const ImageSize *size, int mode, int compressed, int packByte, int stop) {
    if (!image || !red || !green || !blue || !usableSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    int bits;
    if (mode == COLORMODE_16COLOR) bits = 4;
    else if (mode == COLORMODE_256COLOR) bits = 8;
    else return IMAGE_ERR_BAD_ARG;
    Scratch row, nibbles;
    if (packByte) {
        row = Scratch::tagged(tag("TIFc"), size_t(x));
        if (!row) return IMAGE_ERR_NO_MEMORY;
    }
    if (bits == 4) {
        nibbles = Scratch::tagged(tag("TIFc"), (size_t(x) + 1) / 2);
        if (!nibbles) return IMAGE_ERR_NO_MEMORY;
    }
    TiffHandle tiff = createForWriting(path);
    if (!tiff) return IMAGE_ERR_CANNOT_OPEN;
    ColorMaps maps(red, green, blue, count);
    tiff_setCommonTags(size, bits, 1, PHOTOMETRIC_PALETTE, compressed, maps.red, maps.green, maps.blue, tiff.get());

    StopPoll poll(stop);
    int answer = 0;
    bool failed = false;
    for (int32_t j = 0; j < y && !failed; ++j) {
        if ((answer = poll.progress(y, j)) != 0) break;
        const unsigned char *pixels;
        if (packByte) {
            packByteDecode(row.data(), size_t(x), static_cast<const unsigned char *const *>(image)[j]);
            pixels = row.data();
        } else {
            pixels = static_cast<const unsigned char *>(image) + size_t(j) * size_t(x);
        }
        if (bits == 4) {
            packNibbles(nibbles.data(), pixels, x);
            pixels = nibbles.data();
        }
        failed = TIFFWriteScanline(tiff.get(), const_cast<unsigned char *>(pixels), uint32_t(j), 0) < 0;
    }
    if (!finishWriting(tiff) || failed) return IMAGE_ERROR;
    return answer;
}

int tiff_createFileFromRGB(const char *path, const unsigned char *image, const ImageSize *size, int mode,
                           int compressed, int stop) {
    if (!image || !usableSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    int bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK;
    switch (mode) {
    case COLORMODE_RGB: samples = 3, photometric = PHOTOMETRIC_RGB; break;
    case COLORMODE_16COLOR: bits = 4, photometric = PHOTOMETRIC_PALETTE; break;
    case COLORMODE_256COLOR: photometric = PHOTOMETRIC_PALETTE; break;
    case COLORMODE_GREYSCALE: break;
    case COLORMODE_MONOCHROME: bits = 1; break;
    default: return IMAGE_ERR_BAD_ARG;
    }

    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    std::optional<Ditherer> dither;
    if (photometric == PHOTOMETRIC_PALETTE) {
        int status = palette::optimize(red, green, blue, &count, bits == 4 ? 16 : 256, image, *size, stop);
        if (status != 0) return status;
        if (count < 0) return count;
        dither.emplace(count, red, green, blue, x);
        if (!*dither) return IMAGE_ERR_NO_MEMORY;
    }
    ColorMaps maps(red, green, blue, count);

    auto rowBytes = checkedProduct(x, 3);
    if (!rowBytes) return IMAGE_ERR_BAD_ARG;
    Scratch row = Scratch::tagged(tag("TIFc"), *rowBytes);
    Scratch indices;
    if (bits == 4) indices = Scratch::tagged(tag("TIFc"), size_t(x));
    if (!row || (bits == 4 && !indices)) return IMAGE_ERR_NO_MEMORY;

    TiffHandle tiff = createForWriting(path);
    if (!tiff) return IMAGE_ERR_CANNOT_OPEN;
    tiff_setCommonTags(size, bits, samples, photometric, compressed, maps.red, maps.green, maps.blue, tiff.get());

    StopPoll poll(stop);
    int answer = 0;
    bool failed = false;
    unsigned char *out = row.data();
    for (int32_t j = 0; j < y && !failed; ++j) {
        if ((answer = poll.progress(y, j)) != 0) break;
        const unsigned char *r = image + size_t(j) * size_t(x) * 3, *g = r + x, *b = g + x;
        switch (mode) {
        case COLORMODE_RGB:
            for (int32_t i = 0; i < x; ++i) {
                out[3 * i] = r[i];
                out[3 * i + 1] = g[i];
                out[3 * i + 2] = b[i];
            }
            break;
        case COLORMODE_16COLOR:
            dither->row(indices.data(), r, g, b, x);
            packNibbles(out, indices.data(), x);
            break;
        case COLORMODE_256COLOR: dither->row(out, r, g, b, x); break;
        case COLORMODE_GREYSCALE:
            for (int32_t i = 0; i < x; ++i) out[i] = static_cast<unsigned char>(greyValue(r[i], g[i], b[i]));
            break;
        case COLORMODE_MONOCHROME:
            std::memset(out, 0, (size_t(x) + 7) / 8);
            for (int32_t i = 0; i < x; ++i)
                if (greyValue(r[i], g[i], b[i]) > 128) out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
            break;
        }
        failed = TIFFWriteScanline(tiff.get(), out, uint32_t(j), 0) < 0;
    }
    if (!finishWriting(tiff) || failed) return IMAGE_ERROR;
    return answer;
}

}  // namespace vek::tiff
