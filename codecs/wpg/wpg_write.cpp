/*
 * Writes a palette bitmap as a file of records, from a map image or from RGB reduced to indices.
 * Both entry points check mode and size, let IndexRows supply the palette and index rows, and give
 * writeWpg a callback that polls for a stop before it yields a row. The coded size is known only
 * after the last row, so writeWpg leaves a blank for the bitmap's length and fields, then seeks
 * back to fill it. A stop ends the row loop early but still goes through that last step.
 */
#include <algorithm>
#include <cstring>

#include "codecs/common/index_rows.h"
#include "codecs/wpg/wpg.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::wpg {
namespace {

constexpr OnStop kOnStop = OnStop::Answer;
constexpr size_t kBitmapFields = 10;  // width, height, bits, two resolutions
constexpr uint32_t kResolution = 76;  // pixels an inch
constexpr uint64_t kMaxLength = 0x7FFFFFFF;  // the bitmap length's two words keep the top bit as a flag

bool validSize(const ImageSize *size) {
    return size && size->x > 0 && size->y > 0 && size->x <= kMaxSide && size->y <= kMaxSide;
}

// A side in 1/1200 inch. Past 54 inches the 16-bit field cannot say it; the largest value it
// holds stands in, rather than a wrapped one that would describe a tiny picture.
uint32_t wpUnits(int32_t pixels) { return uint32_t(std::min<int64_t>(int64_t(pixels) * 1200 / kResolution, 0xFFFF)); }

// Header, bitmap record, rows, end record; then the bitmap's length and fields are filled in.
// row(j, &answer) gives row j's indices, or null once the stop function answered nonzero.
template <class Row>
int writeWpg(const char *path, const ImageSize &size, int bits, const PaletteView &palette, Row &&row) {
    const size_t x = size_t(size.x);
    // At 4 bits two indices share a byte and an odd last one takes a byte of its own: 5 pixels
    // make 3 bytes.
    const size_t rowBytes = bits == 4 ? (x + 1) / 2 : x;
    Scratch nibbles;
    if (bits == 4 && !(nibbles = Scratch::tagged(tag("WPGn"), rowBytes))) return IMAGE_ERR_NO_MEMORY;
    // Both buffers are taken before the file is opened, so a lack of memory does not truncate a
    // file already there.
    Scratch codes = Scratch::tagged(tag("WPGe"), 2 * rowBytes);
    if (!codes) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(path, "wb+");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;

    const unsigned char start[2] = {0x0B, 0xFF};
    const unsigned char blank[4 + kBitmapFields] = {};
    if (!wpg_writeHeader(out, size, 1 << bits, palette) || !out.write(start, sizeof start)) return IMAGE_ERROR;
    // With 16 colours this is offset 80: 16 bytes of file header, 8 of start record, 54 of colour
    // map and the 2 just written.
    const long fieldsAt = out.tell();
    if (fieldsAt < 0 || !out.write(blank, sizeof blank)) return IMAGE_ERROR;

    // The record's length counts its ten bytes of fields as well as the coded rows.
    uint64_t length = kBitmapFields;
    int answer = 0;
    for (int32_t j = 0; j < size.y; ++j) {
        const unsigned char *indices = row(j, &answer);
        if (!indices) break;
        if (bits == 4) {
            std::memset(nibbles.data(), 0, rowBytes);
            packIndices(nibbles.data(), indices, 4, x);
            indices = nibbles.data();
        }
        const long written = wpg_encodeRow(out, indices, rowBytes, codes.data());
        if (written < 0) return IMAGE_ERROR;
        length += uint64_t(written);
    }
    if (length > kMaxLength) return IMAGE_ERROR;

    const unsigned char end[2] = {0x10, 0x00};
    ByteWriter fields;
    // The 0xFF written before the blank announces a long length, high word first with its top bit
    // set: 70000 (0x11170) becomes 0x8001, 0x1170.
    fields.le16(0x8000 | uint32_t(length >> 16)).le16(uint32_t(length & 0xFFFF));
    fields.le16(uint32_t(size.x)).le16(uint32_t(size.y)).le16(uint32_t(bits)).le16(kResolution).le16(kResolution);
    if (!out.write(end, sizeof end) || !out.seek(fieldsAt) || !out.write(fields.data().data(), fields.size()) ||
        !out.close())
        return IMAGE_ERROR;
    return answer ? stopStatus(kOnStop, answer) : 0;
}

int bitsFor(int mode) { return mode == COLORMODE_16COLOR ? 4 : mode == COLORMODE_256COLOR ? 8 : 0; }

}  // namespace

bool wpg_writeHeader(File &out, const ImageSize &size, int colours, const PaletteView &palette) {
    ByteWriter w;
    // The 16 is the length of this file header, and so the offset of the first record.
    w.u8(0xFF).bytes("WPC", 3).le32(16).u8(1).u8(0x16).u8(1).u8(0).le16(0).le16(0);
    w.u8(0x0F).u8(6).u8(1).u8(0).le16(wpUnits(size.x)).le16(wpUnits(size.y));
    // A length below 0xFF takes one byte: 4 + 48 = 52 fits, while 4 + 768 = 772 needs the 0xFF
    // escape and 16 bits. The 4 covers the two words that follow.
    if (colours == 16)
        w.u8(0x0E).u8(4 + 3 * 16);
    else
        w.u8(0x0E).u8(0xFF).le16(4 + 3 * 256);
    w.le16(0).le16(uint32_t(colours));
    for (int i = 0; i < colours; ++i) {
        if (i < palette.count)
            w.u8(palette.red[i]).u8(palette.green[i]).u8(palette.blue[i]);
        else
            w.fill(0, 3);
    }
    return out.write(w.data().data(), w.size());
}

// 5 5 5 7 becomes 82 05 02 05 07: two copies, then two literals that begin with the third 5. Pairs
// are the worst case: a a b b becomes 81 a 01 a 81 b 01 b, eight bytes for four.
size_t encodeRow(unsigned char *out, const unsigned char *row, size_t n) {
    size_t p = 0, o = 0;
    while (p < n) {
        size_t i = 0;
        while (i < 127 && p + i + 1 < n && row[p + i + 1] == row[p + i]) ++i;
        if (i > 0) {
            out[o++] = uint8_t(0x80 | i);
            out[o++] = row[p];
            p += i;
            continue;
        }
        // The row's last byte counts as unequal to what follows it.
        size_t k = 0;
        while (k < 127 && p + k < n && (p + k + 1 == n || row[p + k + 1] != row[p + k])) ++k;
        // k is at least 1 here, as i == 0 means the next byte differs or there is none; so the
        // outer loop advances.
        out[o++] = uint8_t(k);
        std::memcpy(out + o, row + p, k);
        o += k;
        p += k;
    }
    return o;
}

long wpg_encodeRow(File &out, const unsigned char *row, size_t n, unsigned char *codes) {
    const size_t length = encodeRow(codes, row, n);
    return out.write(codes, length) ? long(length) : -1;
}

int wpg_createFileFromMap(const WriteRequest &w) {
    const int bits = bitsFor(w.mode);
    if (bits == 0 || !validSize(w.size)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromMap(w, tag("WPGc"))) return status;
    const int32_t y = w.size->y;
    return writeWpg(w.name, *w.size, bits, rows.palette(), [&](int32_t j, int *answer) -> const unsigned char * {
        *answer = w.stop.progress(y, j);
        return *answer ? nullptr : rows.row(j);
    });
}

int wpg_createFileFromRGB(const WriteRequest &w) {
    if ((bitsFor(w.mode) == 0 && w.mode != COLORMODE_GREYSCALE) || !validSize(w.size)) return IMAGE_ERR_BAD_ARG;
    // bitsFor gives greyscale no depth, so the check above names it separately and it is coded
    // with 8 bits.
    const int bits = w.mode == COLORMODE_16COLOR ? 4 : 8;
    codec::IndexRows rows;
    if (int status = rows.fromRgb(w, 1 << bits, tag("WPGd"))) return status;
    return writeWpg(w.name, *w.size, bits, rows.palette(), [&](int32_t j, int *answer) -> const unsigned char * {
        *answer = w.stop.plain();
        return *answer ? nullptr : rows.row(j);
    });
}

const Codec codec = {
    .name = "wpg",
    .writeRgb = wpg_createFileFromRGB,
    .writeMap = wpg_createFileFromMap,
};

namespace {

using namespace routes;

// Greyscale is among the export modes although the map writer rejects it; the RGB writer is the
// one that accepts it.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_WPG,
     .extension = "wpg",
     .osType = tag("TEXT"),
     .title = "WordPerfect (WPG)",
     .names = "wpg",
     .extensions = "wpg",
     .defaultMode = COLORMODE_256COLOR,
     .exportModes = modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_16COLOR) | modeBit(COLORMODE_GREYSCALE),
     .route = {.fromRgb = FromRgb::Codec, .mapModes = kPaletteModes},
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::wpg
