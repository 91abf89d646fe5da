// Windows BMP. Written: uncompressed files with a palette of 16 or 256 entries, or 24-bit true
// colour, under the 40-byte information header. Read besides: 1- and 2-bit palettes, run-length
// coded 4- and 8-bit palettes (RLE4, RLE8), 16- and 32-bit true colour with bit-field masks, the
// later information headers and the 12-byte header of OS/2 and Windows 2 files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/common/indexed_image.h"
#include "core/codec.h"
#include "core/format.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stop.h"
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
constexpr uint32_t kAlphaBitFields = 6;  // four masks after the 40-byte header: red, green, blue, alpha
// The information header from which a fourth mask, alpha, follows the three colour masks.
constexpr size_t kAlphaMaskHeaderBytes = 56;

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
    // The alpha mask of bit fields (BI_ALPHABITFIELDS, or a header of 56 bytes or more); 0 for none.
    uint32_t alphaMask = 0;
    // Pixels per metre (0 when the file says nothing) and the palette entries used (0: all).
    int32_t xPelsPerMetre = 0, yPelsPerMetre = 0;
    uint32_t colorsUsed = 0;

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
    // Palette indices, plain or run-length coded.
    bool indexed() const { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }
    bool runLength() const { return (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4); }
    // 16- and 32-bit pixels of bit-field channels (the default masks included).
    bool masked() const {
        return (bits == 16 || bits == 32) &&
               (compression == kUncompressed || compression == kBitFields || compression == kAlphaBitFields);
    }
};

// The palette of an indexed file: 2^bits entries, those past the file's end black.
struct Palette {
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
};

// Reads and checks both headers (the information header, and the masks of bit fields, must lie
// wholly in the file); the file position is then undefined.
int readHeader(File &in, Header &h);

// The palette of an indexed file (2^bits entries).
int readPalette(File &in, const Header &h, Palette &palette);
// The indices of an indexed file into `out` (a plain map or pack-byte rows) and its palette; the
// file is checked to hold the data first. The stop is asked before each row (before the decoding
// of run-length data): IMAGE_ERR_ABORTED.
int readIndices(File &in, const Header &h, bool packed, codec::IndexedImage &out, Palette &palette,
                const StopPoll &stop);

// The rows of a true-colour file (24 bits, or 16 and 32 bits through bit fields), each channel
// widened to 8 bits by repeating its bits. A row's samples go where its sink says: pixel j's red
// at red[j * step], and so on; alpha only when the sink has a place for it.
struct RowSink {
    unsigned char *red, *green, *blue, *alpha;
    size_t step;
};
class TrueColourReader {
public:
    // IMAGE_ERR_BAD_FORMAT for a kind of file it does not read, IMAGE_ERR_READ when the file is
    // too short for its rows. The header is kept by reference.
    int check(File &in, const Header &h);
    // check, and the file positioned at the rows for next(); IMAGE_ERR_NO_MEMORY.
    int open(File &in, const Header &h);
    // The next file row (file row k holds image row h.imageRow(k)); IMAGE_ERR_READ when it is
    // missing.
    int next(const RowSink &sink);
    // One stored row's pixels into the sink (after check; any thread).
    void convert(const unsigned char *stored, const RowSink &sink) const;

private:
    struct Channel {
        uint32_t mask = 0;
        int shift = 0;
        int bits = 0;
        uint8_t scaled[256] = {};
        uint8_t operator()(uint32_t pixel) const;
    };
    bool makeChannel(int c, uint32_t mask, uint64_t pixelMask);
    File *in_ = nullptr;
    const Header *h_ = nullptr;
    Channel channels_[4];
    Scratch row_;
};

// The codec's entries. BMP knows no origin (its readers turn bottom-up rows themselves) and has
// one coding: the type code and the quality are not consulted.
ReadFunction readInfo, readMap, readRgb;
WriteFunction writeMap, writeRgb;

// The picture entries (bmp_picture.cpp): indexed files as indexed pictures (bilevel or grey for
// black-and-white palettes and grey ramps), true colour as RGB, with alpha as RGBA where the bit
// fields have an alpha mask; resolution from the pixels per metre. Written: bilevel (1 bit), grey
// (8 bits with the grey ramp), indexed (1, 4 or 8 bits), RGB (24 bits) and RGBA (32 bits under
// a 108-byte header with its masks).
int readPicture(const PictureRead &request, PictureOwner &out);
int writePicture(const PictureWrite &request, const VekPicture &picture);
constexpr uint32_t kPictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) |
                                     layoutBit(VEK_LAYOUT_INDEXED) | layoutBit(VEK_LAYOUT_RGB) |
                                     layoutBit(VEK_LAYOUT_RGBA);

}  // namespace vek::bmp
