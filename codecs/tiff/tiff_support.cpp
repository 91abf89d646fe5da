#include "codecs/tiff/tiff_support.h"

#include <cstdarg>
#include <cstdio>
#include <limits>

#include "codecs/tiff/tiff.h"
#include "core/host.h"

namespace vek::tiff {
namespace {

// libtiff passes the calling module's name first; only the message itself is shown.
void showMessage(const char *, const char *format, va_list args) {
    char text[256];
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    try {
        host().messages->messagePrint(text);
    } catch (...) {
        // The handler is called from C code; nothing may escape into libtiff.
    }
}

}  // namespace

void tiff_installHandlers() {
    TIFFSetErrorHandler(showMessage);
    TIFFSetWarningHandler(showMessage);
}

TiffHandle openForReading(const char *path) {
    tiff_installHandlers();
    if (!path) return nullptr;
    return TiffHandle(TIFFOpen(path, "r"));
}

TiffHandle createForWriting(const char *path) {
    tiff_installHandlers();
    if (!path) return nullptr;
    return TiffHandle(TIFFOpen(path, "wl"));
}

bool finishWriting(TiffHandle &tiff) {
    bool ok = TIFFFlush(tiff.get()) == 1;
    tiff.reset();
    return ok;
}

bool hasField16(TIFF *tiff, uint32_t tag, uint16_t &value) {
    uint16_t v = 0;
    if (TIFFGetField(tiff, tag, &v) != 1) return false;
    value = v;
    return true;
}

uint16_t field16(TIFF *tiff, uint32_t tag, uint16_t fallback) {
    uint16_t v = fallback;
    return hasField16(tiff, tag, v) ? v : fallback;
}

bool readImageSize(TIFF *tiff, ImageSize &size) {
    uint32_t width = 0, length = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length) != 1)
        return false;
    constexpr uint32_t most = uint32_t(std::numeric_limits<int32_t>::max());
    if (width == 0 || length == 0 || width > most || length > most) return false;
    size = {int32_t(width), int32_t(length)};
    return true;
}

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

void setLayoutTags(TIFF *tiff, const ImageSize &size, int bitsPerSample, int samplesPerPixel, int photometric) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(size.x));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(size.y));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

void setStripTags(TIFF *tiff, const ImageSize &size) {
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip(size.x));
}

bool readableByScanline(TIFF *tiff) {
    return !TIFFIsTiled(tiff) && TIFFIsCODECConfigured(field16(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE));
}

}  // namespace vek::tiff
