// What the row-file back end and the picture reader share: the header, the ID field and colour
// map after it, the check that the data can hold the pixels, and rows of the file's pixels
// (run-length packets may run on from one row into the next).
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/common/file_reader.h"
#include "codecs/targa/targa.h"
#include "core/file.h"
#include "vekimage/picture.h"

namespace vek::targa {

struct Header {
    uint8_t idLength = 0, colourMapType = 0, imageType = 0;
    uint16_t mapFirst = 0, mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0, height = 0;
    uint8_t depth = 0, descriptor = 0;

    int pixelBytes() const { return (depth + 7) / 8; }
    uint64_t colourMapBytes() const { return (uint64_t(mapLength) * mapEntryBits + 7) / 8; }
    bool colourMapped() const { return imageType == 1 || imageType == 9; }
    bool grey() const { return imageType == 3 || imageType == 11; }
    bool runLength() const { return imageType >= 9; }
    // Descriptor bits 0-3: the attribute (alpha) bits of a pixel; bits 4-5: the origin.
    bool alpha() const { return depth == 32 && (descriptor & 0x0F) == 8; }
    bool rightToLeft() const { return descriptor & 0x10; }
    bool topToBottom() const { return descriptor & 0x20; }
};

Header parseHeader(const unsigned char *bytes);

// The header has no signature, so a file counts as Targa only when every field holds what a
// Targa writer can produce.
bool isTarga(const Header &h);

// Whether the readers decode it: true colour of 15, 16, 24 or 32 bits, 8-bit indices into a
// colour map, 8-bit grey; plain or run-length; rows not interleaved (descriptor bits 6-7).
bool decodes(const Header &h);

// The colour map as the colours of pixel values 0..255: entry i of the file's map is the colour
// of value first + i; values it does not cover are black.
struct ColourMap {
    VekColor colours[256] = {};
    int32_t count = 0;  // the values up to the last the map covers
};

// The ID field (up to 255 bytes) and the colour map, from the position after the header; false
// when the file ends inside them.
bool readPreamble(codec::FileReader &reader, const Header &h, ColourMap &map, unsigned char id[256]);

// Whether the rest of the file can hold the pixels: plain pixels must all be there (otherwise
// IMAGE_ERR_READ), and a run-length packet of 1 + b bytes gives at most 128 pixels (otherwise
// IMAGE_ERR_CORRUPT).
int checkData(const Header &h, uint64_t remaining);

// Rows of the file's pixels from its current position.
class RowDecoder {
public:
    explicit RowDecoder(const Header &h) : runLength_(h.runLength()), bytes_(size_t(h.pixelBytes())), width_(h.width) {}
    // One row; false when the data end first (the rest of the row then 0).
    bool row(File &file, unsigned char *pixels);

private:
    bool runLengthRow(File &file, unsigned char *pixels);

    bool runLength_;
    size_t bytes_;
    uint32_t width_;
    // A run-length packet may run on into the next row: what it still owes.
    enum class Owed : uint8_t { None, Raw, Run } owed_ = Owed::None;
    uint32_t owedPixels_ = 0;
    unsigned char runPixel_[4] = {};
};

// A 16-bit pixel (five bits a channel, the top bit an attribute) as RGB, each channel widened
// to full scale (31 is 255).
VekColor colourOf16(unsigned v);

}  // namespace vek::targa
