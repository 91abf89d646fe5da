#include "codecs/tiff/tiff_support.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "codecs/tiff/tiff.h"
#include "color/convert.h"
#include "core/host.h"

namespace vek::tiff {
namespace {

void printMessage(const char *text) {
    try {
        host().messages->messagePrint(text);
    } catch (...) {
        // The handler is called from C code; nothing may escape into libtiff.
    }
}

// libtiff passes the calling module's name first; only the message itself is shown.
void showMessage(const char *, const char *format, va_list args) {
    // Longer messages are cut to 255 characters; vsnprintf still ends them with a zero.
    char text[256];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    printMessage(text);
}

// libtiff's own allocations for one file, from the file's length.
uint64_t allocationLimitFor(const char *path) {
    // Stays 0 when the file cannot be opened or measured; the limit is then the one for an empty
    // file, and reporting the failure is left to the open that follows.
    uint64_t length = 0;
    if (std::FILE *f = std::fopen(path, "rb")) {
        if (std::fseek(f, 0, SEEK_END) == 0) {
            const long end = std::ftell(f);
            if (end > 0) length = uint64_t(end);
        }
        std::fclose(f);
    }
    return codec::libtiffMemoryFor(length);
}

}  // namespace

void tiff_installHandlers() {
    TIFFSetErrorHandler(showMessage);
    TIFFSetWarningHandler(showMessage);
}

bool TiffHandle::open(const char *path, const char *mode, uint64_t allocationLimit) {
    tiff_installHandlers();
    if (!path) return false;
    TIFFOpenOptions *options = codec::libtiffOptions(&messages_, allocationLimit);
    if (!options) return false;
    tiff_ = memory_.view ? codec::openMemoryTiff(path, mode, memory_, options) : TIFFOpenExt(path, mode, options);
    TIFFOpenOptionsFree(options);
    if (!tiff_) messages_.finish();
    return tiff_ != nullptr;
}

bool TiffHandle::openForReading(const char *path) {
    reset();
    memory_ = {};
    return path && open(path, "r", allocationLimitFor(path));
}

bool TiffHandle::openForReading(const Source &source) {
    if (!source.inMemory()) return openForReading(source.path);
    reset();
    // Nothing in memory is no TIFF (and no view would name a file instead).
    if (!source.bytes || source.size == 0) return false;
    memory_ = {};
    memory_.view = source.bytes;
    memory_.size = source.size;
    return open("memory", "r", codec::libtiffMemoryFor(source.size));
}

bool TiffHandle::createForWriting(const char *path, bool big) {
    reset();
    memory_ = {};
    return open(path, big ? "wl8" : "wl", host().memory->largestBlock());
}

// The flush comes before the close because TIFFClose returns nothing and could not report a failed
// write. The file is closed either way, and a second call returns false.
bool TiffHandle::finishWriting() {
    tiff_installHandlers();
    const bool ok = tiff_ && TIFFFlush(tiff_) == 1;
    reset();
    return ok;
}

// TIFFClose may still write and report, so the messages end after it. Clearing the pointer makes
// repeated calls harmless.
void TiffHandle::reset() {
    if (!tiff_) return;
    TIFFClose(tiff_);
    tiff_ = nullptr;
    messages_.finish();
}

// Only for tags that libtiff returns as one 16-bit value: TIFFGetField is variadic, and a 32-bit
// tag would write past v. value is left alone when the tag is absent.
bool hasField16(TIFF *tiff, uint32_t tag, uint16_t &value) {
    uint16_t v = 0;
    if (TIFFGetField(tiff, tag, &v) != 1) return false;
    value = v;
    return true;
}

// An absent tag looks the same as one holding the fallback; callers that must tell them apart use
// hasField16.
uint16_t field16(TIFF *tiff, uint32_t tag, uint16_t fallback) {
    uint16_t v = fallback;
    return hasField16(tiff, tag, v) ? v : fallback;
}

bool readImageSize(TIFF *tiff, ImageSize &size) {
    uint32_t width = 0, length = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length) != 1)
        return false;
    // Sizes are kept as int32_t, where 4294967295 would turn into -1. Refusing zero too lets
    // callers divide by the width.
    constexpr uint32_t most = uint32_t(std::numeric_limits<int32_t>::max());
    if (width == 0 || length == 0 || width > most || length > most) return false;
    size = {int32_t(width), int32_t(length)};
    return true;
}

// Keeps the high byte of each 16-bit entry: 0xFFFF gives 255, 0x80FF gives 128. The source tables
// belong to libtiff and are not freed; the output arrays need room for n entries.
bool colorMapHighBytes(TIFF *tiff, int n, unsigned char *red, unsigned char *green, unsigned char *blue) {
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &r, &g, &b) != 1 || !r || !g || !b) return false;
    // libtiff holds 2^BitsPerSample entries per table; n never exceeds that.
    for (int i = 0; i < n; ++i) {
        red[i] = static_cast<unsigned char>(r[i] >> 8);
        green[i] = static_cast<unsigned char>(g[i] >> 8);
        blue[i] = static_cast<unsigned char>(b[i] >> 8);
    }
    return true;
}

// Must run before TIFFScanlineSize64 is asked, which works from these tags: 300 pixels of three
// 8-bit samples give 900 bytes. The contiguous layout is what lets tiff_putRow interleave red,
// green and blue.
void setLayoutTags(TIFF *tiff, const ImageSize &size, int bitsPerSample, int samplesPerPixel, int photometric) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.x));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.y));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// Call this before the first row is written; libtiff refuses to change the strip height
// afterwards.
void setStripTags(TIFF *tiff, const ImageSize &size) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip(size.x));
}

namespace {

// Bytes of decoded data one stored byte can give at most; 0 where no useful bound exists.
uint64_t largestExpansion(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;  // a 2-byte run gives 128 bytes
    case COMPRESSION_LZW: return 4096;     // a code of at least 8 bits names a string of at most 4096
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return 1032;  // Deflate's own limit
    // Zero makes decodableBytes answer UINT64_MAX, and the whole-file readers then grow their
    // buffers row by row or band by band.
    default: return 0;
    }
}

}  // namespace

std::optional<uint64_t> decodableBytes(TIFF *t, uint32_t height, uint64_t *stored) {
    const uint16_t compression = field16(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Old-style JPEG data is found by other means; libtiff alone can tell.
    if (compression == COMPRESSION_OJPEG) return UINT64_MAX;
    const uint64_t fileLength = TIFFGetSizeProc(t)(TIFFClientdata(t));
    const bool tiled = TIFFIsTiled(t);
    const uint32_t count = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    // Every strip needs a byte of its own: a count beyond the file's length is a damaged directory.
    if (count == 0 || count > fileLength) return std::nullopt;
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, std::max<uint32_t>(height, 1));
    const uint32_t stripsPerPlane = uint32_t((uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip);
    const uint64_t factor = largestExpansion(compression);
    uint64_t total = 0;
    for (uint32_t s = 0; s < count; ++s) {
        const uint64_t offset = TIFFGetStrileOffset(t, s), bytes = TIFFGetStrileByteCount(t, s);
        if (bytes == 0 || bytes > fileLength || offset > fileLength - bytes) return std::nullopt;
        if (compression == COMPRESSION_NONE) {
            const uint32_t first = stripsPerPlane ? (s % stripsPerPlane) * rowsPerStrip : 0;
            const uint64_t needed =
                tiled ? TIFFTileSize64(t) : TIFFVStripSize64(t, std::min(rowsPerStrip, height - std::min(first, height)));
            if (bytes < needed) return std::nullopt;
        }
        total = std::min(total + bytes, UINT64_MAX / 2);
    }
    if (stored) *stored = total;
    if (factor == 0) return UINT64_MAX;
    return total > UINT64_MAX / factor ? UINT64_MAX - 1 : total * factor;
}

// Tells a damaged strip table (IMAGE_ERR_READ) from sound strips that hold too little
// (IMAGE_ERR_CORRUPT).
int checkDecodable(TIFF *t, uint32_t height, uint64_t needed) {
    const std::optional<uint64_t> decodable = decodableBytes(t, height);
    if (!decodable) return IMAGE_ERR_READ;
    return unbounded(*decodable) || *decodable >= needed ? 0 : IMAGE_ERR_CORRUPT;
}

// Members are filled in along the way, so after a nonzero status the layout is only partly set and
// must not reach toRgb.
int ScanlineLayout::describe(TIFF *t, const ImageSize &size) {
    photometric = field16(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    samplesPerPixel = field16(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    bitsPerSample = field16(t, TIFFTAG_BITSPERSAMPLE, 1);
    const uint16_t planar = field16(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Rows are taken whole from one scanline: RGB needs three or more interleaved 8-bit samples,
    // grey and palette pixels must be 1, 2, 4 or 8 bits so that whole pixels fill each byte.
    const int pixelBits = bitsPerSample * samplesPerPixel;
    uint64_t needed;
    if (photometric == PHOTOMETRIC_RGB) {
        if (bitsPerSample != 8 || samplesPerPixel < 3 || planar != PLANARCONFIG_CONTIG) return ROWFILE_UNSUPPORTED;
        needed = uint64_t(size.x) * samplesPerPixel;
    } else if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK ||
               photometric == PHOTOMETRIC_PALETTE) {
        if (pixelBits != 1 && pixelBits != 2 && pixelBits != 4 && pixelBits != 8) return ROWFILE_UNSUPPORTED;
        if (samplesPerPixel > 1 && planar != PLANARCONFIG_CONTIG) return ROWFILE_UNSUPPORTED;
        // Rounded up to whole bytes: 10 pixels of 4 bits need 5 bytes, 11 need 6.
        needed = (uint64_t(size.x) * pixelBits + 7) / 8;
    } else {
        return ROWFILE_UNSUPPORTED;
    }
    if (!readableByScanline(t)) return ROWFILE_UNSUPPORTED;
    scanline = TIFFScanlineSize64(t);
    // toRgb reads without a length check, so a scanline too short for the width has to be refused
    // here.
    if (scanline < needed) return ROWFILE_UNSUPPORTED;
    // At most 256, since the checks above leave no sample wider than 8 bits.
    const int entries = 1 << bitsPerSample;
    if (photometric == PHOTOMETRIC_PALETTE) {
        if (!colorMapHighBytes(t, entries, red, green, blue)) return ROWFILE_UNSUPPORTED;
    } else if (photometric != PHOTOMETRIC_RGB) {
        greyRampPalette(red, green, blue, entries, photometric == PHOTOMETRIC_MINISWHITE);
    }
    return 0;
}

// Needs a describe that returned 0, a line of at least scanline bytes and room for x bytes in each
// output.
void ScanlineLayout::toRgb(const unsigned char *line, unsigned char *r, unsigned char *g, unsigned char *b,
                           int32_t x) const {
    const int pixelBits = bitsPerSample * samplesPerPixel;
    if (photometric == PHOTOMETRIC_RGB) {
        // Extra samples are stepped over: four 8-bit samples give a step of 4, and the fourth is
        // never read.
        const size_t step = size_t(pixelBits + 7) / 8;
        for (int32_t i = 0; i < x; ++i) {
            const unsigned char *pixel = line + size_t(i) * step;
            r[i] = pixel[0];
            g[i] = pixel[1];
            b[i] = pixel[2];
        }
        return;
    }
    // Pixels most significant field first, a byte at a time.
    const unsigned mask = (1u << pixelBits) - 1;
    // Both loops share i, so the last byte is left as soon as x pixels are out and its padding
    // bits are not taken for pixels.
    int32_t i = 0;
    for (const unsigned char *p = line; i < x; ++p)
        for (int shift = 8 - pixelBits; shift >= 0 && i < x; shift -= pixelBits, ++i) {
            // With 4-bit pixels the byte 0xA3 gives index 10 at shift 4, then 3 at shift 0.
            const unsigned index = (*p >> shift) & mask;
            r[i] = red[index];
            g[i] = green[index];
            b[i] = blue[index];
        }
}

namespace {

// Orientations whose first stored row is the bottom of the picture; the RGBA interface turns them
// upright, so a band of file rows lands at the mirrored picture rows.
bool storedBottomUp(uint16_t orientation) {
    return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
           orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}

}  // namespace

uint32_t rgbaBandRows(TIFF *t, const ImageSize &size) {
    uint32_t band = 0;
    if (TIFFIsTiled(t)) TIFFGetField(t, TIFFTAG_TILELENGTH, &band);
    else TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &band);
    const uint32_t mostRows = uint32_t(std::max<uint64_t>(1, (uint64_t(1) << 20) / (4 * uint64_t(size.x))));
    return std::clamp<uint32_t>(band, 1, std::min(uint32_t(size.y), mostRows));
}

RgbaBands::~RgbaBands() {
    if (begun_) TIFFRGBAImageEnd(&image_);
}

int RgbaBands::begin(TIFF *t, const ImageSize &size, bool upright) {
    width_ = uint32_t(size.x);
    height_ = uint32_t(size.y);
    band_ = rgbaBandRows(t, size);
    char message[1024] = "";
    if (!TIFFRGBAImageOK(t, message) || !TIFFRGBAImageBegin(&image_, t, 0, message)) {
        TIFFErrorExtR(t, TIFFFileName(t), "%s", message);
        return IMAGE_ERR_READ;
    }
    begun_ = true;
    image_.req_orientation = upright ? ORIENTATION_TOPLEFT : image_.orientation;
    flipped_ = upright && storedBottomUp(image_.orientation);
    return 0;
}

int RgbaBands::decode(uint32_t top, uint32_t rows) {
    // The raster is had at the first band, once the caller has checked that the file can fill the
    // picture.
    if (!raster_) {
        auto rasterBytes = checkedProduct(width_, band_, 4);
        if (!rasterBytes || !(raster_ = HostBlock::alloc(*rasterBytes))) return IMAGE_ERR_NO_MEMORY;
    }
    // Picture rows top.. come from the file rows at the mirrored place when it is stored from the
    // bottom and turned upright.
    image_.row_offset = int(flipped_ ? height_ - top - rows : top);
    image_.col_offset = 0;
    std::memset(raster_.data(), 0, size_t(width_) * rows * 4);
    return TIFFRGBAImageGet(&image_, raster_.as<uint32_t>(), width_, rows) ? 0 : IMAGE_ERR_READ;
}

// libtiff reads tiled files only by tile, and a known compression may still have no decoder in the
// libtiff build in use.
bool readableByScanline(TIFF *tiff) {
    return !TIFFIsTiled(tiff) && TIFFIsCODECConfigured(field16(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
}

}  // namespace vek::tiff
