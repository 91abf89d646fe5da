// Windows BMP. Written: uncompressed files with a palette of 16 or 256 entries, or 24-bit true
// colour, under the 40-byte information header. Read besides: 1- and 2-bit palettes, run-length
// coded 4- and 8-bit palettes (RLE4, RLE8), 16- and 32-bit true colour with bit-field masks, the
// later information headers and the 12-byte header of OS/2 and Windows 2 files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "core/file.h"
#include "vekimage/types.h"

namespace vek::bmp {

extern const Codec codec;
extern const FormatList formats;  // type 9

// The two headers at the start of every BMP file: the 14-byte file header and the information
// header that follows it (40 bytes in the classic layout, 52 to 124 in the later ones, all of
// which begin with the same 40 bytes; 12 bytes with 16-bit sizes and 3-byte palette entries in
// the OS/2 and Windows 2 layout).
constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kCoreHeaderBytes = 12;

// Compression field values read.
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;

struct Header {
    uint32_t dataOffset = 0;
    uint32_t infoSize = 0;
    int32_t width = 0;
    int32_t height = 0;    // the number of rows, whatever the order they are stored in
    bool topDown = false;  // a negative stored height: the top row comes first
    int bits = 0;
    uint32_t compression = 0;
    // Red, green and blue masks of 16- and 32-bit pixels: the file's for bit fields (after the
    // 40-byte header, or inside the later ones), otherwise 5-5-5 or 8-8-8; 0 for other depths.
    uint32_t masks[3] = {};

    // A 12-byte header: its palette entries are 3 bytes, not 4.
    bool core() const { return infoSize == kCoreHeaderBytes; }
    int paletteEntryBytes() const { return core() ? 3 : 4; }
    // Where the palette starts: right after the information header, whatever its size.
    uint64_t paletteOffset() const { return uint64_t(kFileHeaderBytes) + infoSize; }
    // Bytes of one stored row: the pixel bits rounded up to whole 32-bit words.
    uint64_t rowBytes() const { return (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4; }
    // Bytes of one stored row without its padding.
    uint64_t dataBytes() const { return (uint64_t(width) * uint64_t(bits) + 7) / 8; }
    // The image row that file row k holds.
    int32_t imageRow(int32_t k) const { return topDown ? k : height - 1 - k; }
};

// Reads and checks both headers (the information header, and the masks of bit fields, must lie
// wholly in the file); the file position is then undefined.
int readHeader(File &in, Header &h);

// The codec's operations in the shapes of core/codec.h. BMP knows no origin (its readers turn
// bottom-up rows themselves) and has one coding: the type code and the quality are not consulted.
int readInfo(ImageSize *size, int *mode, int *origin, const char *name, int type);
int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int type, int packed, int stop);
int readRgb(unsigned char **image, ImageSize *size, const char *name, int type, int stop);

int writeMap(const char *name, int type, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop);
int writeRgb(const char *name, int type, const unsigned char *image, const ImageSize *size, int mode, int quality,
             int stop);

}  // namespace vek::bmp
