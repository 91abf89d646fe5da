// The TIFF picture reader: one page in the form the file holds it. Bilevel pages stay a bit a
// pixel, grey stays grey, palettes keep their entries, and samples of 16 and 32 bits and floating
// point are rounded to 8 bits; layouts without a natural form here (CMYK, YCbCr without JPEG,
// CIE L*a*b*, LogLuv ...) come through libtiff's RGBA interface.
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>

#include "codecs/common/group4.h"
#include "codecs/tiff/tiff_picture.h"
#include "codecs/tiff/tiff_support.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/memory.h"
#include "core/workers.h"

namespace vek::tiff {
namespace {

constexpr uint32_t kLineTag = tag("TIFr");

// How one stored sample is held: small unsigned fields packed into bytes (1, 2, 4 bits), unsigned
// integers of 8, 16 and 32 bits, and IEEE floating point of 16, 32 and 64 bits (0..1 is black to
// white, as ImageMagick reads it).
enum class SampleKind { Small, Byte, Word, Long, Half, Float, Double };

std::optional<SampleKind> sampleKind(uint16_t bits, uint16_t format) {
    if (format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID) {
        switch (bits) {
        case 1:
        case 2:
        case 4: return SampleKind::Small;
        case 8: return SampleKind::Byte;
        case 16: return SampleKind::Word;
        case 32: return SampleKind::Long;
        }
    } else if (format == SAMPLEFORMAT_IEEEFP) {
        switch (bits) {
        case 16: return SampleKind::Half;
        case 32: return SampleKind::Float;
        case 64: return SampleKind::Double;
        }
    }
    return std::nullopt;
}

// How the file's pixels become the picture's.
struct Shape {
    int layout = VEK_LAYOUT_RGB;
    uint16_t photometric = PHOTOMETRIC_MINISWHITE, bits = 1, samples = 1, planar = PLANARCONFIG_CONTIG;
    SampleKind kind = SampleKind::Byte;
    int channels = 1;        // samples taken from each pixel: the picture's channels
    int inverted = 0;        // leading channels stored inverted (min-is-white grey and bilevel: 1)
    bool associated = false; // colour premultiplied by alpha in the file
    bool rgba = false;       // decoded by libtiff's RGBA interface (which premultiplies)
    bool separate() const { return planar == PLANARCONFIG_SEPARATE && samples > 1; }
    bool premultiplied() const { return layoutHasAlpha(layout) && (associated || rgba); }
};

// Whether the samples beyond the colour ones start with alpha: the first extra sample is taken
// as alpha whatever ExtraSamples calls it, and an RGB file of four samples without ExtraSamples
// has alpha too, as ImageMagick reads them. Associated only when the file says so.
bool alphaOf(TIFF *t, const Shape &s, int colourSamples, bool &associated) {
    associated = false;
    if (s.samples <= colourSamples) return false;
    uint16_t count = 0;
    uint16_t *types = nullptr;
    TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &count, &types);
    if (count == 0 || !types) return s.photometric == PHOTOMETRIC_RGB && s.samples == 4;
    associated = types[0] == EXTRASAMPLE_ASSOCALPHA;
    return true;
}

// The natural forms: grey (bilevel at one bit), palette and RGB, with or without alpha.
bool describeNatural(TIFF *t, Shape &s, uint16_t format) {
    const std::optional<SampleKind> kind = sampleKind(s.bits, format);
    if (!kind) return false;
    s.kind = *kind;
    const bool grey = s.photometric == PHOTOMETRIC_MINISWHITE || s.photometric == PHOTOMETRIC_MINISBLACK;
    const int colourSamples = s.photometric == PHOTOMETRIC_RGB ? 3 : 1;
    if (!grey && s.photometric != PHOTOMETRIC_PALETTE && s.photometric != PHOTOMETRIC_RGB) return false;
    // Small fields are taken only as whole pixels of one sample.
    if (s.samples < colourSamples || (s.kind == SampleKind::Small && s.samples != 1)) return false;
    if (s.photometric == PHOTOMETRIC_PALETTE) {
        s.layout = VEK_LAYOUT_INDEXED;
        return s.kind == SampleKind::Small || s.kind == SampleKind::Byte;
    }
    const bool alpha = alphaOf(t, s, colourSamples, s.associated);
    s.channels = colourSamples + (alpha ? 1 : 0);
    if (grey) {
        s.inverted = s.photometric == PHOTOMETRIC_MINISWHITE ? 1 : 0;
        s.layout = alpha ? VEK_LAYOUT_GREY_ALPHA : s.bits == 1 ? VEK_LAYOUT_BILEVEL : VEK_LAYOUT_GREY;
    } else {
        s.layout = alpha ? VEK_LAYOUT_RGBA : VEK_LAYOUT_RGB;
    }
    return true;
}

// libtiff's JPEG codec turns YCbCr into RGB itself, scanline by scanline: true when it was asked to.
bool jpegGivesRgb(TIFF *t) {
    return field16(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == COMPRESSION_JPEG &&
           field16(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE) == PHOTOMETRIC_YCBCR &&
           TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) == 1;
}

int describeShape(TIFF *t, const ImageSize &size, Shape &s, RgbaBands &bands) {
    s.photometric = field16(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    s.bits = field16(t, TIFFTAG_BITSPERSAMPLE, 1);
    s.samples = field16(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    s.planar = field16(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (jpegGivesRgb(t)) s.photometric = PHOTOMETRIC_RGB;
    if (describeNatural(t, s, field16(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT))) return 0;
    s = Shape{.rgba = true};
    // The interface refuses what it cannot decode; the picture API tells that apart from damage.
    if (int status = bands.begin(t, size, false)) return status == IMAGE_ERR_READ ? IMAGE_ERR_BAD_FORMAT : status;
    s.channels = bands.hasAlpha() ? 4 : 3;
    s.layout = bands.hasAlpha() ? VEK_LAYOUT_RGBA : VEK_LAYOUT_RGB;
    return 0;
}

// ---- Samples into bytes

uint8_t fromWord(uint32_t v) { return uint8_t((v + 128) / 257); }
uint8_t fromLong(uint32_t v) { return uint8_t((uint64_t(v) + 8421504) / 16843009); }
uint8_t fromUnit(double v) { return v > 0 ? v < 1 ? uint8_t(v * 255 + 0.5) : 255 : 0; }  // NaN: 0

float halfToFloat(uint16_t h) {
    const uint32_t sign = uint32_t(h >> 15) << 31, exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000 | (mantissa << 13);
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else {
        // Zero and subnormals: mantissa * 2^-24.
        const float value = float(mantissa) / 16777216.0f;
        return sign ? -value : value;
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

template <class T>
T load(const unsigned char *p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Where one run of stored samples goes: `count` pixels of `channels` samples `inStep` apart, to
// picture pixels `outStep` bytes apart; the first `inverted` channels are stored inverted.
struct Run {
    const unsigned char *in;
    unsigned char *out;
    size_t inStep, outStep;
    int channels, inverted;
    uint32_t count;
};

template <class Fetch>
void takeSamples(const Run &r, Fetch fetch) {
    for (uint32_t i = 0; i < r.count; ++i)
        for (int c = 0; c < r.channels; ++c)
            r.out[i * r.outStep + size_t(c)] = uint8_t(fetch(i * r.inStep + size_t(c)) ^ (c < r.inverted ? 0xFF : 0));
}

void takeRun(const Run &r, SampleKind kind) {
    const unsigned char *in = r.in;
    switch (kind) {
    case SampleKind::Byte: return takeSamples(r, [&](size_t k) { return in[k]; });
    case SampleKind::Word: return takeSamples(r, [&](size_t k) { return fromWord(load<uint16_t>(in + 2 * k)); });
    case SampleKind::Long: return takeSamples(r, [&](size_t k) { return fromLong(load<uint32_t>(in + 4 * k)); });
    case SampleKind::Half:
        return takeSamples(r, [&](size_t k) { return fromUnit(halfToFloat(load<uint16_t>(in + 2 * k))); });
    case SampleKind::Float: return takeSamples(r, [&](size_t k) { return fromUnit(load<float>(in + 4 * k)); });
    case SampleKind::Double: return takeSamples(r, [&](size_t k) { return fromUnit(load<double>(in + 8 * k)); });
    case SampleKind::Small: break;  // takeSmall
    }
}

// Grey and palette pixels of 1, 2 or 4 bits: grey levels scaled to 0..255, palette indices as
// they are.
void takeSmall(const Shape &s, const unsigned char *in, unsigned char *out, uint32_t count) {
    unpackValues(out, in, s.bits, count);
    if (s.layout == VEK_LAYOUT_INDEXED) return;
    const unsigned most = (1u << s.bits) - 1;
    for (uint32_t i = 0; i < count; ++i) out[i] = uint8_t((out[i] * 255u / most) ^ (s.inverted ? 0xFF : 0));
}

int pictureChannels(const Shape &s) { return layoutChannels(s.layout); }

// Pixels first .. first + count - 1 of one picture row from stored samples: all of them, or those
// of one sample plane.
void convertRun(const Shape &s, const unsigned char *in, unsigned char *row, uint32_t first, uint32_t count,
                int plane) {
    if (s.layout == VEK_LAYOUT_BILEVEL) return codec::copyBits(row, first, in, count);
    const size_t outStep = size_t(pictureChannels(s));
    unsigned char *out = row + size_t(first) * outStep;
    if (s.kind == SampleKind::Small) return takeSmall(s, in, out, count);
    if (s.separate())
        return takeRun({in, out + plane, 1, outStep, 1, plane < s.inverted ? 1 : 0, count}, s.kind);
    takeRun({in, out, s.samples, outStep, s.channels, s.inverted, count}, s.kind);
}

// A bilevel row once all its bits are in: min-is-white inverted, the bits past the width cleared.
void finishBilevelRow(const Shape &s, unsigned char *row, int32_t width) {
    if (s.inverted)
        for (size_t i = 0, n = (size_t(width) + 7) / 8; i < n; ++i) row[i] = uint8_t(~row[i]);
    clearPaddingBits(row, width);
}

void unpremultiplyRow(unsigned char *row, int32_t width, int channels) {
    for (int32_t i = 0; i < width; ++i, row += channels) {
        const unsigned a = row[channels - 1];
        for (int c = 0; c < channels - 1; ++c) row[c] = a ? uint8_t(std::min(255u, (row[c] * 255u + a / 2) / a)) : 0;
    }
}

// ---- The pixels

// The picture's pixels: all at once when the data can fill them, else growing with the rows
// decoded, so that a file whose data end early costs only what it delivered.
class Pixels {
public:
    explicit Pixels(const VekPicture &p) : block_(size_t(p.stride) * size_t(p.height)), stride_(size_t(p.stride)) {}
    bool start(bool growing) { return block_.reserve(growing ? 0 : SIZE_MAX); }
    // Row y, with rows 0 .. end - 1 in place; null when memory fails.
    unsigned char *row(int32_t y, int32_t end) {
        return block_.reserve(size_t(end) * stride_) ? block_.data() + size_t(y) * stride_ : nullptr;
    }
    unsigned char *release() { return static_cast<unsigned char *>(block_.release()); }

private:
    GrowingBlock block_;
    size_t stride_;
};

struct Decode {
    TiffHandle &tiff;
    const Shape &shape;
    const VekPicture &picture;
    Pixels &pixels;
    const StopPoll &stop;
    TIFF *t() const { return tiff.get(); }
};

// Whether stored rows already have the picture's form, so that they are decoded into it.
bool directRows(const Decode &d) {
    return !d.shape.separate() && uint64_t(TIFFScanlineSize64(d.t())) == uint64_t(d.picture.stride) &&
           (d.shape.layout == VEK_LAYOUT_BILEVEL ||
            (d.shape.kind == SampleKind::Byte && d.shape.samples == d.shape.channels && !d.shape.inverted));
}

// Picture row y from its scanline of one sample plane: decoded into `line` and converted, or
// straight into the picture when `line` is null.
int readScanline(const Decode &d, unsigned char *line, int32_t y, int plane) {
    unsigned char *row = d.pixels.row(y, y + 1);
    if (!row) return IMAGE_ERR_NO_MEMORY;
    if (TIFFReadScanline(d.t(), line ? line : row, uint32_t(y), uint16_t(plane)) < 0 || d.tiff.dataEnded())
        return IMAGE_ERR_CORRUPT;
    if (line) convertRun(d.shape, line, row, 0, uint32_t(d.picture.width), plane);
    if (d.shape.layout == VEK_LAYOUT_BILEVEL) finishBilevelRow(d.shape, row, d.picture.width);
    return 0;
}

// Scanlines of contiguous samples, or of one sample plane (each plane a pass over the rows, polled
// as a read of its own). The rows go straight into the picture where they already have its form.
int readScanlines(const Decode &d, int plane) {
    const int32_t height = d.picture.height;
    Scratch line;
    if (!directRows(d) && !(line = Scratch::tagged(kLineTag, size_t(TIFFScanlineSize64(d.t())))))
        return IMAGE_ERR_NO_MEMORY;
    for (int32_t y = 0; y < height; ++y) {
        if (d.stop.progress(height, y)) return IMAGE_ERR_ABORTED;
        if (int status = readScanline(d, line.data(), y, plane)) return status;
    }
    return 0;
}

// How the tiles lie: their size, and the bytes of one tile and of one of its rows.
struct Tiling {
    uint32_t width = 0, length = 0;
    uint64_t bytes = 0, rowBytes = 0;
};

int tilingOf(TIFF *t, Tiling &tiling) {
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tiling.width);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &tiling.length);
    tiling.bytes = uint64_t(TIFFTileSize64(t));
    tiling.rowBytes = uint64_t(TIFFTileRowSize64(t));
    // Tiles may be far larger than the picture: their buffer is held to what the file justifies.
    const uint64_t fileLength = TIFFGetSizeProc(t)(TIFFClientdata(t));
    if (tiling.width == 0 || tiling.length == 0 || tiling.bytes == 0 || tiling.bytes > codec::libtiffMemoryFor(fileLength))
        return IMAGE_ERR_CORRUPT;
    return blockFits(tiling.bytes) ? 0 : IMAGE_ERR_NO_MEMORY;
}

// The row of tiles from picture row `top` (each sample plane of each tile in turn), its rows
// already in the picture.
int readTileRow(const Decode &d, const Tiling &tiling, unsigned char *tile, uint32_t top, int planes) {
    const int32_t width = d.picture.width;
    const uint32_t rows = std::min(tiling.length, uint32_t(d.picture.height) - top);
    for (uint32_t left = 0; left < uint32_t(width); left += tiling.width)
        for (int plane = 0; plane < planes; ++plane) {
            if (TIFFReadTile(d.t(), tile, left, top, 0, uint16_t(plane)) < 0 || d.tiff.dataEnded())
                return IMAGE_ERR_CORRUPT;
            const uint32_t columns = std::min(tiling.width, uint32_t(width) - left);
            for (uint32_t k = 0; k < rows; ++k)
                convertRun(d.shape, tile + k * tiling.rowBytes, d.pixels.row(int32_t(top + k), 0), left, columns, plane);
        }
    if (d.shape.layout == VEK_LAYOUT_BILEVEL)
        for (uint32_t k = 0; k < rows; ++k) finishBilevelRow(d.shape, d.pixels.row(int32_t(top + k), 0), width);
    return 0;
}

// Tiles, a row of them at a time.
int readTiles(const Decode &d, int planes) {
    const int32_t height = d.picture.height;
    Tiling tiling;
    if (int status = tilingOf(d.t(), tiling)) return status;
    Scratch tile = Scratch::tagged(kLineTag, size_t(tiling.bytes));
    if (!tile) return IMAGE_ERR_NO_MEMORY;
    for (uint32_t top = 0; top < uint32_t(height); top += tiling.length) {
        if (d.stop.progress(height, int(top))) return IMAGE_ERR_ABORTED;
        const uint32_t rows = std::min(tiling.length, uint32_t(height) - top);
        if (!d.pixels.row(0, int32_t(top + rows))) return IMAGE_ERR_NO_MEMORY;
        if (int status = readTileRow(d, tiling, tile.data(), top, planes)) return status;
    }
    return 0;
}

int readThroughRgba(const Decode &d, RgbaBands &bands) {
    const int32_t width = d.picture.width, height = d.picture.height;
    const bool alpha = d.shape.layout == VEK_LAYOUT_RGBA;
    const uint32_t band = bands.bandRows();
    for (uint32_t top = 0; top < uint32_t(height); top += band) {
        if (d.stop.progress(height, int(top))) return IMAGE_ERR_ABORTED;
        const uint32_t rows = std::min(band, uint32_t(height) - top);
        if (int status = bands.decode(top, rows)) return status == IMAGE_ERR_READ ? IMAGE_ERR_CORRUPT : status;
        if (d.tiff.dataEnded()) return IMAGE_ERR_CORRUPT;
        if (!d.pixels.row(0, int32_t(top + rows))) return IMAGE_ERR_NO_MEMORY;
        for (uint32_t k = 0; k < rows; ++k) {
            const uint32_t *from = bands.row(k);
            unsigned char *out = d.pixels.row(int32_t(top + k), 0);
            for (int32_t i = 0; i < width; ++i) {
                *out++ = uint8_t(TIFFGetR(from[i]));
                *out++ = uint8_t(TIFFGetG(from[i]));
                *out++ = uint8_t(TIFFGetB(from[i]));
                if (alpha) *out++ = uint8_t(TIFFGetA(from[i]));
            }
        }
    }
    return 0;
}

// The sample planes read: those beyond the picture's channels are not.
int planesRead(const Shape &s) { return s.separate() ? s.channels : 1; }

int decodeRows(const Decode &d, RgbaBands &bands) {
    if (d.shape.rgba) return readThroughRgba(d, bands);
    const int planes = planesRead(d.shape);
    if (TIFFIsTiled(d.t())) return readTiles(d, planes);
    for (int plane = 0; plane < planes; ++plane)
        if (int status = readScanlines(d, plane)) return status;
    return 0;
}

// ---- Strips and tiles on several threads
//
// Each thread decodes whole strips (or rows of tiles) through a libtiff handle of its own, opened
// on the caller's thread over the same source and directory; thread 0, the caller's, uses the
// reader's handle. libtiff takes its working memory from the C library, not from the host; the
// buffers are the host's, allocated before the threads start, and the other handles keep their
// messages until the caller's thread shows them. The bytes are those of the reading on one thread.

// The most a thread's buffer may take; pages of larger tiles are read on one thread.
constexpr uint64_t kBufferLimit = uint64_t(16) << 20;

// Codings libtiff decodes strip by strip in any order (old-style JPEG only in sequence).
bool decodedInAnyOrder(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4:
    case COMPRESSION_JPEG:
    case COMPRESSION_ZSTD:
    case COMPRESSION_LZMA:
    case COMPRESSION_WEBP: return true;
    default: return false;
    }
}

// How a page is shared out: the rows of a band (a strip, or a row of tiles) and each thread's
// buffer (a tile, or a scanline; 0: the strips are decoded straight into the picture).
struct Chunks {
    uint32_t rows = 0;
    uint64_t buffer = 0;
    Tiling tiling;
};

// Whether the page can be shared out, and how.
bool chunksOf(const Decode &d, Chunks &c) {
    TIFF *t = d.t();
    if (!decodedInAnyOrder(field16(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE))) return false;
    if (TIFFIsTiled(t)) {
        // A tiling the reading on one thread refuses is left to it, for its status.
        if (tilingOf(t, c.tiling) != 0) return false;
        c.rows = c.tiling.length;
        c.buffer = c.tiling.bytes;
    } else {
        uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        c.rows = std::clamp<uint32_t>(rowsPerStrip, 1, uint32_t(d.picture.height));
        c.buffer = directRows(d) ? 0 : uint64_t(TIFFScanlineSize64(t));
    }
    return c.buffer <= kBufferLimit && c.rows < uint32_t(d.picture.height);
}

// The strips from picture row `top` (one of each sample plane read), a scanline at a time as on
// one thread, so that even damaged data decode to the same rows.
int readStrip(const Decode &d, unsigned char *line, uint32_t top, uint32_t rowsPerStrip, int planes) {
    const uint32_t end = std::min(top + rowsPerStrip, uint32_t(d.picture.height));
    for (int plane = 0; plane < planes; ++plane)
        for (uint32_t y = top; y < end; ++y)
            if (int status = readScanline(d, line, int32_t(y), plane)) return status;
    return 0;
}

// What the threads beyond the caller's use: handles, messages kept, and every thread's buffer.
struct Helpers {
    TiffHandle handles[kMaxThreads];
    Scratch buffers[kMaxThreads];
    Scratch kept;
    int ready = 1;  // threads with a handle, the caller's included
    codec::KeptMessages *messages() const { return kept.as<codec::KeptMessages>(); }
};

// The buffers, and handles for threads 1 .. threads - 1 over the reader's source and directory;
// a handle that cannot be had leaves its work to the threads before it.
int openHelpers(const Decode &d, const Source &source, int threads, uint64_t buffer, Helpers &h) {
    if (!(h.kept = Scratch::zeroed(tag("TIFk"), sizeof(codec::KeptMessages) * size_t(threads)))) return IMAGE_ERR_NO_MEMORY;
    if (buffer && !(h.buffers[0] = Scratch::tagged(kLineTag, size_t(buffer)))) return IMAGE_ERR_NO_MEMORY;
    const uint64_t directory = TIFFCurrentDirOffset(d.t());
    for (int i = 1; i < threads; ++i) {
        TiffHandle &handle = h.handles[i];
        handle.keepMessagesIn(&h.messages()[i]);
        if (!handle.openForReading(source) || TIFFSetSubDirectory(handle.get(), directory) != 1) break;
        jpegGivesRgb(handle.get());
        h.messages()[i].count = 0;  // what the directory said, the reader's handle has said
        if (buffer && !(h.buffers[i] = Scratch::tagged(kLineTag, size_t(buffer)))) return IMAGE_ERR_NO_MEMORY;
        h.ready = i + 1;
    }
    return 0;
}

int readInParallel(const Decode &d, const Source &source, int threads, const Chunks &c) {
    Helpers helpers;
    if (int status = openHelpers(d, source, threads, c.buffer, helpers)) return status;
    const int planes = planesRead(d.shape);
    std::atomic<bool> failed{false};
    const int status = runBands(helpers.ready, d.picture.height, int32_t(c.rows), d.stop, [&](int thread, int32_t top, int32_t) {
        if (failed.load(std::memory_order_relaxed)) return;
        const Decode mine{thread ? helpers.handles[thread] : d.tiff, d.shape, d.picture, d.pixels, d.stop};
        unsigned char *buffer = helpers.buffers[thread].data();
        const int result = TIFFIsTiled(mine.t()) ? readTileRow(mine, c.tiling, buffer, uint32_t(top), planes)
                                                 : readStrip(mine, buffer, uint32_t(top), c.rows, planes);
        if (result) failed.store(true, std::memory_order_relaxed);
    });
    for (int i = 1; i < helpers.ready; ++i) d.tiff.messages().takeKept(helpers.messages()[i]);
    if (status) return status;
    return failed.load() ? IMAGE_ERR_CORRUPT : 0;
}

// The threads a page is decoded on (1: the reading on the caller's thread alone).
int threadsToDecode(const Decode &d, int requested, Chunks &c) {
    const int32_t height = d.picture.height;
    const int threads = threadsFor(requested, uint64_t(d.picture.width) * uint64_t(height));
    if (threads <= 1 || d.shape.rgba || !chunksOf(d, c)) return 1;
    return int(std::min<int64_t>(threads, (int64_t(height) + c.rows - 1) / c.rows));
}

// Whether the picture grows with its rows rather than being had at once: where the coding bounds
// nothing (fax codes, JPEG), pictures beyond 4096 bytes a stored byte (LZW's largest expansion),
// so that a small file claiming a huge page costs only the rows it delivers. A page within it is
// had whole, and never copied as it grows.
bool growsWithItsRows(uint64_t decodable, uint64_t stored, uint64_t pictureBytes) {
    return unbounded(decodable) && pictureBytes / 4096 >= stored;
}

// The pixels, once the file can hold them (the bounds of the plug-in readers).
int readPixels(TiffHandle &tiff, const Shape &shape, RgbaBands &bands, PictureOwner &picture, const PictureRead &request) {
    TIFF *t = tiff.get();
    const VekPicture &p = *picture;
    uint64_t stored = 0;
    const std::optional<uint64_t> decodable = decodableBytes(t, uint32_t(p.height), &stored);
    if (!decodable) return IMAGE_ERR_READ;
    if (!unbounded(*decodable) && *decodable < uint64_t(TIFFScanlineSize64(t)) * uint64_t(p.height))
        return IMAGE_ERR_CORRUPT;
    const uint64_t bytes = uint64_t(p.stride) * uint64_t(p.height);
    if (!blockFits(bytes)) return IMAGE_ERR_NO_MEMORY;
    Pixels pixels(p);
    const bool growing = growsWithItsRows(*decodable, stored, bytes);
    if (!pixels.start(growing)) return IMAGE_ERR_NO_MEMORY;
    const Decode d{tiff, shape, p, pixels, request.stop};
    Chunks chunks;
    const int threads = growing ? 1 : threadsToDecode(d, request.threads, chunks);
    if (int status = threads > 1 ? readInParallel(d, request.source, threads, chunks) : decodeRows(d, bands)) return status;
    unsigned char *block = pixels.release();
    if (!block) return IMAGE_ERR_NO_MEMORY;
    picture->pixels = block;
    if (shape.premultiplied())
        for (int32_t y = 0; y < p.height; ++y) unpremultiplyRow(picture.row(y), p.width, pictureChannels(shape));
    return 0;
}

// ---- What the file says about the picture

int compressionOf(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return VEK_COMPRESSION_NONE;
    case COMPRESSION_LZW: return VEK_COMPRESSION_LZW;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return VEK_COMPRESSION_DEFLATE;
    case COMPRESSION_PACKBITS: return VEK_COMPRESSION_PACKBITS;
    case COMPRESSION_CCITTFAX3: return VEK_COMPRESSION_GROUP3;
    case COMPRESSION_CCITTFAX4: return VEK_COMPRESSION_GROUP4;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return VEK_COMPRESSION_JPEG;
    default: return VEK_COMPRESSION_DEFAULT;
    }
}

int unitOf(uint16_t unit) {
    return unit == RESUNIT_CENTIMETER ? VEK_UNIT_CENTIMETRE : unit == RESUNIT_NONE ? VEK_UNIT_NONE : VEK_UNIT_INCH;
}

void setResolution(TIFF *t, VekPicture &p) {
    float x = 0, y = 0;
    if (TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) != 1 || !(x > 0)) return;
    if (TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) != 1 || !(y > 0)) y = x;
    p.xResolution = x;
    p.yResolution = y;
    p.resolutionUnit = unitOf(field16(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH));
}

int setMetadata(TIFF *t, PictureOwner &picture) {
    setResolution(t, *picture);
    const uint16_t orientation = field16(t, TIFFTAG_ORIENTATION, 0);
    if (orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT) picture->orientation = orientation;
    picture->bitsPerSample = field16(t, TIFFTAG_BITSPERSAMPLE, 1);
    picture->compression = compressionOf(field16(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
    uint32_t iccBytes = 0;
    void *icc = nullptr;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &iccBytes, &icc) == 1 && icc)
        if (int status = picture.setIcc(icc, iccBytes)) return status;
    char *description = nullptr;
    if (TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &description) == 1 && description)
        return picture.setComment(description);
    return 0;
}

// The ColorMap's high bytes; a map whose values all lie below 256 was written by programs that
// stored 8-bit values, and is taken as it is (as libtiff's RGBA interface and ImageMagick read it).
int setPalette(TIFF *t, const Shape &s, VekPicture &p) {
    const int entries = 1 << s.bits;
    uint16_t *maps[3] = {};
    if (TIFFGetField(t, TIFFTAG_COLORMAP, &maps[0], &maps[1], &maps[2]) != 1 || !maps[0] || !maps[1] || !maps[2])
        return IMAGE_ERR_BAD_FORMAT;
    int shift = 0;
    for (int i = 0; i < entries && shift == 0; ++i)
        if (maps[0][i] > 255 || maps[1][i] > 255 || maps[2][i] > 255) shift = 8;
    for (int i = 0; i < entries; ++i)
        p.palette[i] = VekColor{uint8_t(maps[0][i] >> shift), uint8_t(maps[1][i] >> shift), uint8_t(maps[2][i] >> shift), 255};
    p.paletteCount = entries;
    return 0;
}

// The page asked for, and how many the file holds.
int selectPage(TIFF *t, int index, int32_t &count) {
    count = int32_t(std::min<tdir_t>(TIFFNumberOfDirectories(t), INT32_MAX));
    if (index < 0 || index >= count) return IMAGE_ERR_NO_FRAME;
    return index == 0 || TIFFSetDirectory(t, tdir_t(index)) == 1 ? 0 : IMAGE_ERR_CORRUPT;
}

// Why libtiff would not open the source: no file, not a TIFF at all, or a damaged one.
int whyNotOpened(const Source &source) {
    File in = File::open(source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    unsigned char head[4] = {};
    if (!in.read(head, sizeof head)) return IMAGE_ERR_BAD_FORMAT;
    const bool intel = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool motorola = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return intel || motorola ? IMAGE_ERR_CORRUPT : IMAGE_ERR_BAD_FORMAT;
}

// ---- Reduced-resolution images (shrink on load)

// The most reduced images of one page looked at.
constexpr int kMostLevels = 16;

// Whether an image of this size still holds the target (a side of 0 asks nothing).
bool holdsTarget(const ImageSize &size, const PictureRead &r) {
    return size.x >= std::max(r.targetWidth, 0) && size.y >= std::max(r.targetHeight, 0);
}

// The page's reduced-resolution images: its SubIFDs, then the reduced images that follow it in
// the chain of directories (as pyramids are written). Leaves the handle anywhere.
int reducedImages(TIFF *t, uint64_t offsets[kMostLevels]) {
    int n = 0;
    uint16_t count = 0;
    uint64_t *subIfds = nullptr;
    if (TIFFGetField(t, TIFFTAG_SUBIFD, &count, &subIfds) == 1 && subIfds)
        for (uint16_t i = 0; i < count && n < kMostLevels; ++i) offsets[n++] = subIfds[i];
    uint32_t kind = 0;
    while (n < kMostLevels && TIFFReadDirectory(t) == 1 && TIFFGetField(t, TIFFTAG_SUBFILETYPE, &kind) == 1 &&
           (kind & FILETYPE_REDUCEDIMAGE))
        offsets[n++] = TIFFCurrentDirOffset(t);
    return n;
}

// The directory to decode for the request: the page's own (`level` 0) or, for a target size,
// its smallest reduced-resolution image that still holds the target. The handle is left on the
// page's directory.
int chooseLevel(TIFF *t, const PictureRead &request, const ImageSize &page, uint64_t &level) {
    level = 0;
    if (request.targetWidth <= 0 && request.targetHeight <= 0) return 0;
    const uint64_t pageOffset = TIFFCurrentDirOffset(t);
    uint64_t offsets[kMostLevels];
    const int n = reducedImages(t, offsets);
    uint64_t best = uint64_t(page.x) * uint64_t(page.y);
    for (int i = 0; i < n; ++i) {
        ImageSize size;
        if (TIFFSetSubDirectory(t, offsets[i]) != 1 || !readImageSize(t, size) || !holdsTarget(size, request)) continue;
        const uint64_t pixels = uint64_t(size.x) * uint64_t(size.y);
        if (size.x <= page.x && size.y <= page.y && pixels < best) best = pixels, level = offsets[i];
    }
    return TIFFSetSubDirectory(t, pageOffset) == 1 ? 0 : IMAGE_ERR_CORRUPT;
}

// The picture of the handle's directory (its pixels unless headerOnly).
int readDirectory(TiffHandle &tiff, const PictureRead &request, int32_t count, PictureOwner &out) {
    TIFF *t = tiff.get();
    ImageSize size;
    if (!readImageSize(t, size)) return IMAGE_ERR_BAD_FORMAT;
    Shape shape;
    RgbaBands bands;
    if (int status = describeShape(t, size, shape, bands)) return status;
    PictureOwner picture;
    if (int status = picture.create(size.x, size.y, shape.layout, false, true)) return status;
    picture->index = request.index;
    picture->count = count;
    if (shape.layout == VEK_LAYOUT_INDEXED)
        if (int status = setPalette(t, shape, *picture)) return status;
    if (int status = setMetadata(t, picture)) return status;
    if (!request.headerOnly)
        if (int status = readPixels(tiff, shape, bands, picture, request)) return status;
    out = std::move(picture);
    return 0;
}

// A reduced image of the page, with the page's metadata.
int readLevel(TiffHandle &tiff, const PictureRead &request, int32_t count, uint64_t level, PictureOwner &out) {
    PictureRead header = request;
    header.headerOnly = true;
    PictureOwner page, picture;
    if (int status = readDirectory(tiff, header, count, page)) return status;
    if (TIFFSetSubDirectory(tiff.get(), level) != 1) return IMAGE_ERR_CORRUPT;
    if (int status = readDirectory(tiff, request, count, picture)) return status;
    if (int status = picture.copyMetadata(*page)) return status;
    out = std::move(picture);
    return 0;
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    TiffHandle tiff;
    if (!tiff.openForReading(request.source)) return whyNotOpened(request.source);
    TIFF *t = tiff.get();
    int32_t count = 0;
    if (int status = selectPage(t, request.index, count)) return status;
    ImageSize page;
    if (!readImageSize(t, page)) return IMAGE_ERR_BAD_FORMAT;
    uint64_t level = 0;
    if (int status = chooseLevel(t, request, page, level)) return status;
    return level ? readLevel(tiff, request, count, level, out) : readDirectory(tiff, request, count, out);
}

}  // namespace vek::tiff
