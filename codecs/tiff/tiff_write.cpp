// The TIFF bitmap, map and RGB writers.
#include <algorithm>
#include <cstring>

#include "codecs/common/index_rows.h"
#include "codecs/tiff/tiff.h"
#include "codecs/tiff/tiff_support.h"
#include "color/convert.h"
#include "color/rows.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::tiff {
namespace {

// Null is tested before the sides, so callers may dereference the size once this has returned
// true.
bool usableSize(const ImageSize *size) { return size && size->x > 0 && size->y > 0; }

// ColorMap tables: 256 entries of value * 257 for the palette's entries (full scale 65535 for
// 255, as readers that scale by 65535 expect), 0 beyond them. libtiff takes the first
// 2^BitsPerSample entries of each.
struct ColorMaps {
    uint16_t red[256] = {}, green[256] = {}, blue[256] = {};
    explicit ColorMaps(const PaletteView &p) {
        // The clamp keeps a negative or oversized count inside the tables. An entry of 128 becomes
        // 128 * 257 = 32896, or 0x8080: the same byte in both halves.
        for (int i = 0; i < std::clamp(p.count, 0, 256); ++i) {
            red[i] = uint16_t(p.red[i] * 257);
            green[i] = uint16_t(p.green[i] * 257);
            blue[i] = uint16_t(p.blue[i] * 257);
        }
    }
};

// Writes row(j) (the scanline bytes of row j) for every row, polling the stop function (progress
// polling) before each, then completes the file. Returns IMAGE_ERROR when a row or the completion
// failed, else 0; a stop ends the rows and leaves its answer in `answer`.
template <class Row>
int writeRows(TiffHandle &tiff, int32_t y, const StopPoll &poll, int &answer, Row &&row) {
    answer = 0;
    bool failed = false;
    for (int32_t j = 0; j < y && !failed; ++j) {
        if ((answer = poll.progress(y, j)) != 0) break;
        // libtiff takes a non-const row but only reads it (it copies before any bit reversal).
        failed = TIFFWriteScanline(tiff.get(), const_cast<unsigned char *>(row(j)), uint32_t(j), 0) < 0;
    }
    return !tiff.finishWriting() || failed ? IMAGE_ERROR : 0;
}

// The writers compress for the compressed TIFF type.
bool compressedType(int type) { return type == IMAGEFILE_TIFF_COMPRESSED; }

}  // namespace

void tiff_setCommonTags(TIFF *tiff, const ImageSize &size, const SampleLayout &layout, bool compressed,
                        const PaletteView &palette) {
    setLayoutTags(tiff, size, layout.bitsPerSample, layout.samplesPerPixel, layout.photometric);
    setStripTags(tiff, size);
    if (compressed)
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.bitsPerSample > 1 ? COMPRESSION_LZW : COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 75.0);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 75.0);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    ColorMaps maps(palette);
    if (layout.photometric == PHOTOMETRIC_PALETTE) TIFFSetField(tiff, TIFFTAG_COLORMAP, maps.red, maps.green, maps.blue);
}

int tiff_createFileFromBitMap(const WriteRequest &w) {
    const void *image = w.image;
    const ImageSize *size = w.size;
    const bool rle = w.packed;
    if (!usableSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    const size_t rowBytes = (size_t(x) + 7) / 8;
    Scratch row;
    if (rle) {
        row = Scratch::tagged(tag("TIFc"), rowBytes);
        if (!row) return IMAGE_ERR_NO_MEMORY;
    }
    TiffHandle tiff;
    if (!tiff.createForWriting(w.name)) return IMAGE_ERR_CANNOT_OPEN;
    TIFF *t = tiff.get();
    // Min-is-white: a set bit is black, as in a fax page.
    setLayoutTags(t, *size, 1, 1, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compressedType(w.type) ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);

    int answer = 0;
    const int failed = writeRows(tiff, y, w.stop, answer, [&](int32_t j) -> const unsigned char * {
        if (!rle) return static_cast<const unsigned char *>(image) + size_t(j) * rowBytes;
        // A null row is absent and decodes to 0 bits.
        std::memset(row.data(), 0, rowBytes);
        runLengthDecodeRow(row.data(), static_cast<const uint16_t *const *>(image)[j], x);
        return row.data();
    });
    if (failed) return failed;
    // The bitmap writer reports a stop as IMAGE_ERR_ABORTED, the others the stop answer.
    return answer ? stopStatus(OnStop::Aborted, answer) : 0;
}

int tiff_createFileFromMap(const WriteRequest &w) {
    const ImageSize *size = w.size;
    if (!usableSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    int bits;
    if (w.mode == COLORMODE_16COLOR) bits = 4;
    else if (w.mode == COLORMODE_256COLOR) bits = 8;
    else return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromMap(w, tag("TIFc"))) return status;
    Scratch nibbles;
    if (bits == 4) {
        nibbles = Scratch::tagged(tag("TIFc"), (size_t(x) + 1) / 2);
        if (!nibbles) return IMAGE_ERR_NO_MEMORY;
    }
    TiffHandle tiff;
    if (!tiff.createForWriting(w.name)) return IMAGE_ERR_CANNOT_OPEN;
    tiff_setCommonTags(tiff.get(), *size, {bits, 1, PHOTOMETRIC_PALETTE}, compressedType(w.type), rows.palette());
    int answer = 0;
    if (int failed = writeRows(tiff, y, w.stop, answer, [&](int32_t j) {
            const unsigned char *indices = rows.row(j);
            if (bits == 8) return indices;
            packIndices(nibbles.data(), indices, 4, size_t(x));
            return static_cast<const unsigned char *>(nibbles.data());
        }))
        return failed;
    return answer;
}

int tiff_createFileFromRGB(const WriteRequest &w) {
    const unsigned char *image = w.rgb();
    const ImageSize *size = w.size;
    const int mode = w.mode;
    if (!usableSize(size)) return IMAGE_ERR_BAD_ARG;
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

    codec::IndexRows indices;
    if (photometric == PHOTOMETRIC_PALETTE) {
        if (int status = indices.fromRgb(image, *size, 1 << bits, tag("TIFc"), w.stop)) return status;
    }

    auto rowBytes = checkedProduct(x, 3);
    if (!rowBytes) return IMAGE_ERR_BAD_ARG;
    Scratch row = Scratch::tagged(tag("TIFc"), *rowBytes);
    if (!row) return IMAGE_ERR_NO_MEMORY;

    TiffHandle tiff;
    if (!tiff.createForWriting(w.name)) return IMAGE_ERR_CANNOT_OPEN;
    tiff_setCommonTags(tiff.get(), *size, {bits, samples, photometric}, compressedType(w.type), indices.palette());

    unsigned char *out = row.data();
    int answer = 0;
    if (int failed = writeRows(tiff, y, w.stop, answer, [&](int32_t j) -> const unsigned char * {
            const unsigned char *r = image + size_t(j) * size_t(x) * 3, *g = r + x, *b = g + x;
            switch (mode) {
            case COLORMODE_RGB: joinPixels(out, r, g, b, size_t(x)); break;
            case COLORMODE_16COLOR:
            case COLORMODE_256COLOR: packIndices(out, indices.row(j), bits, size_t(x)); break;
            case COLORMODE_GREYSCALE:
                for (int32_t i = 0; i < x; ++i) out[i] = static_cast<unsigned char>(greyValue(r[i], g[i], b[i]));
                break;
            case COLORMODE_MONOCHROME:
                std::memset(out, 0, (size_t(x) + 7) / 8);
                for (int32_t i = 0; i < x; ++i)
                    if (greyValue(r[i], g[i], b[i]) > 128) out[i / 8] |= static_cast<unsigned char>(0x80 >> (i % 8));
                break;
            }
            return out;
        }))
        return failed;
    return answer;
}

}  // namespace vek::tiff
