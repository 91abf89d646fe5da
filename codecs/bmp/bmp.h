// Windows BMP: uncompressed files with a palette of 2, 4, 16 or 256 entries, or 24-bit true colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec.h"
#include "core/file.h"
#include "vekimage/types.h"

namespace vek::bmp {

extern const Codec codec;

// The two headers at the start of every BMP file: the 14-byte file header and the information
// header that follows it (40 bytes in the classic layout, 108 or 124 in the later ones, all of
// which begin with the same 40 bytes).
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;

struct Header {
    uint32_t dataOffset = 0;
    uint32_t infoSize = 0;
    int32_t width = 0;
    int32_t height = 0;    // the number of rows, whatever the order they are stored in
    bool topDown = false;  // a negative stored height: the top row comes first
    int bits = 0;
    uint32_t compression = 0;

    // Where the palette starts: right after the information header, whatever its size.
    uint64_t paletteOffset() const { return uint64_t(kFileHeaderBytes) + infoSize; }
    // Bytes of one stored row: the pixel bits rounded up to whole 32-bit words.
    uint64_t rowBytes() const { return (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4; }
    // Bytes of one stored row without its padding.
    uint64_t dataBytes() const { return (uint64_t(width) * uint64_t(bits) + 7) / 8; }
    // The image row that file row k holds.
    int32_t imageRow(int32_t k) const { return topDown ? k : height - 1 - k; }
};

// Reads and checks both headers (the information header must lie wholly in the file); the file
// position is then undefined.
int bmp_readHeader(File &in, Header &h);

int bmp_readFileInfo(ImageSize *size, int *mode, const char *name);
int bmp_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                      unsigned char *blue, int *count, const char *name, int packed, int stop);
int bmp_readFileToRGB(unsigned char **image, ImageSize *size, const char *name, int stop);

int bmp_createFileFromMap(const char *name, const void *image, const unsigned char *red,
                          const unsigned char *green, const unsigned char *blue, int count,
                          const ImageSize *size, int mode, int packed, int stop);
int bmp_createFileFromRGB(const char *name, const unsigned char *image, const ImageSize *size, int mode,
                          int stop);

}  // namespace vek::bmp
