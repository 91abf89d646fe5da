/*
 * Turns the bytes of a Targa file into header fields, a 256-entry colour map and rows of raw file
 * pixels. Callers parse the header, test it with isTarga and decodes, read the preamble, and check
 * the bytes left before they decode pixels. Only RowDecoder keeps state between calls, so
 * run-length rows must come from one decoder, in file order.
 */
#include "codecs/targa/targa_decode.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "core/bytes.h"

namespace vek::targa {
namespace {

bool oneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// A colour map entry of 15, 16, 24 or 32 bits (blue, green, red, alpha).
VekColor entryOf(const unsigned char *p, int bits) {
    if (bits <= 16) return colourOf16(getLe16(p));
    return VekColor{p[2], p[1], p[0], uint8_t(bits == 32 ? p[3] : 255)};
}

}  // namespace

Header parseHeader(const unsigned char *bytes) {
    ByteReader r(bytes, kHeaderBytes);
    Header h;
    h.idLength = r.u8(0);
    h.colourMapType = r.u8(1);
    h.imageType = r.u8(2);
    h.mapFirst = r.le16(3);
    h.mapLength = r.le16(5);
    h.mapEntryBits = r.u8(7);
    h.width = r.le16(12);
    h.height = r.le16(14);
    h.depth = r.u8(16);
    h.descriptor = r.u8(17);
    return h;
}

bool isTarga(const Header &h) {
    if (h.colourMapType > 1 || !oneOf(h.imageType, {1, 2, 3, 9, 10, 11})) return false;
    if (h.colourMapped() && (h.colourMapType != 1 || h.depth != 8)) return false;
    if (h.width == 0 || h.height == 0 || !oneOf(h.depth, {8, 15, 16, 24, 32})) return false;
    // A true-colour or grey file may carry a map too, so the entry size is checked whenever one is
    // declared.
    return h.colourMapType == 0 || oneOf(h.mapEntryBits, {15, 16, 24, 32});
}

bool decodes(const Header &h) {
    if ((h.descriptor & 0xC0) != 0) return false;
    if (h.colourMapped() || h.grey()) return h.depth == 8;
    return oneOf(h.depth, {15, 16, 24, 32});
}

VekColor colourOf16(unsigned v) {
    // Repeating the top three bits at the bottom reaches both ends of the scale: 31 gives 248 | 7
    // = 255, 16 gives 128 | 4 = 132.
    auto widen = [](unsigned five) { return uint8_t((five << 3) | (five >> 2)); };
    return VekColor{widen((v >> 10) & 0x1F), widen((v >> 5) & 0x1F), widen(v & 0x1F), 255};
}

bool readPreamble(codec::FileReader &reader, const Header &h, ColourMap &map, unsigned char id[256]) {
    if (!reader.read(id, h.idLength)) return false;
    if (!h.colourMapped()) return reader.skip(h.colourMapBytes());
    const int entryBytes = (h.mapEntryBits + 7) / 8;
    unsigned char entry[4];
    for (uint32_t i = 0; i < h.mapLength; ++i) {
        if (!reader.read(entry, size_t(entryBytes))) return false;
        // Entries past value 255 are still read, because the pixels follow the last entry. With
        // mapFirst 250 and mapLength 10, values 250 to 255 are stored and count ends at 256.
        const uint32_t value = h.mapFirst + i;
        if (value < 256) map.colours[value] = entryOf(entry, h.mapEntryBits);
        if (value < 256) map.count = int32_t(value + 1);
    }
    return true;
}

int checkData(const Header &h, uint64_t remaining) {
    const uint64_t b = uint64_t(h.pixelBytes()), pixels = uint64_t(h.width) * h.height;
    if (!h.runLength()) return remaining < pixels * b ? IMAGE_ERR_READ : 0;
    // Dividing first counts whole packets: at 3 bytes a pixel, 1003 bytes hold 250 packets, so at
    // most 32000 pixels.
    return pixels > remaining / (1 + b) * 128 ? IMAGE_ERR_CORRUPT : 0;
}

bool RowDecoder::row(File &file, unsigned char *pixels) {
    if (runLength_) return runLengthRow(file, pixels);
    const size_t n = size_t(width_) * bytes_;
    if (file.read(pixels, n)) return true;
    std::memset(pixels, 0, n);
    return false;
}

bool RowDecoder::runLengthRow(File &file, unsigned char *pixels) {
    uint32_t filled = 0;
    while (filled < width_) {
        if (owed_ == Owed::None) {
            const int head = file.getc();
            if (head == EOF) break;
            // The low seven bits hold the count less one: 0x83 is a run of 4 pixels.
            owedPixels_ = uint32_t(head & 0x7F) + 1;
            owed_ = (head & 0x80) ? Owed::Run : Owed::Raw;
            if (owed_ == Owed::Run && !file.read(runPixel_, bytes_)) {
                owed_ = Owed::None;
                break;
            }
        }
        // At width 100, a run of 128 fills this row and leaves 28 owed, which the next call places
        // before it reads another packet head.
        const uint32_t n = std::min(owedPixels_, width_ - filled);
        unsigned char *at = pixels + size_t(filled) * bytes_;
        if (owed_ == Owed::Run) {
            for (uint32_t k = 0; k < n; ++k) std::memcpy(at + k * bytes_, runPixel_, bytes_);
        } else if (!file.read(at, n * bytes_)) {
            // filled stays put, so the clearing below also wipes any part of the packet that did
            // arrive.
            owed_ = Owed::None;
            break;
        }
        filled += n;
        owedPixels_ -= n;
        if (owedPixels_ == 0) owed_ = Owed::None;
    }
    if (filled < width_) std::memset(pixels + size_t(filled) * bytes_, 0, size_t(width_ - filled) * bytes_);
    return filled == width_;
}

}  // namespace vek::targa
