// Helpers shared by the TIFF readers, writers and row back end.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "vekimage/types.h"

namespace vek::tiff {

struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Installs the message handler and opens an existing file for reading.
TiffHandle openForReading(const char *path);
// Installs the message handler and creates (truncates) a file for writing, little-endian. libtiff
// reads the mode letter "b" as big-endian, so the binary-mode letter of stdio must not be passed.
TiffHandle createForWriting(const char *path);
// Flushes what libtiff still holds (the last strip and the directory) and closes the file; false
// when that writing failed.
bool finishWriting(TiffHandle &tiff);

// A 16-bit tag's value, or the fallback when the file does not have it.
uint16_t field16(TIFF *tiff, uint32_t tag, uint16_t fallback);
bool hasField16(TIFF *tiff, uint32_t tag, uint16_t &value);

// ImageWidth and ImageLength when both are present and fit the image size record (1 .. 2^31-1).
bool readImageSize(TIFF *tiff, ImageSize &size);

// The high bytes of the first n ColorMap entries; false when the file has none.
bool colorMapHighBytes(TIFF *tiff, int n, unsigned char *red, unsigned char *green, unsigned char *blue);

// Strips of about 8 KB, counted at three bytes per pixel whatever the sample layout.
inline uint32_t rowsPerStrip(int32_t width) { return uint32_t(std::max<int64_t>(1, 8192 / (3 * int64_t(width)))); }

// The tags of every file the library writes: size, samples, photometric interpretation and
// chunky planes.
void setLayoutTags(TIFF *tiff, const ImageSize &size, int bitsPerSample, int samplesPerPixel, int photometric);
// The tags of files written in strips of about 8 KB: NewSubfileType 0, Orientation top-left and
// RowsPerStrip.
void setStripTags(TIFF *tiff, const ImageSize &size);

// Whether the scanline interface can read the image at all: strips, not tiles, and a compression
// scheme this libtiff decodes.
bool readableByScanline(TIFF *tiff);

}  // namespace vek::tiff
