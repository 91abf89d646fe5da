// The file writer every BMP writer goes through.
#pragma once

#include <algorithm>
#include <cstring>

#include "codecs/bmp/bmp.h"
#include "core/bytes.h"
#include "core/image.h"
#include "core/memory.h"

namespace vek::bmp {

// What a file holds besides its rows: 2^bits palette entries for 1 to 8 bits (none for 24 and 32),
// or as many as the picture uses, the resolution, and for 32 bits with alpha a 108-byte header whose bit fields name the alpha
// byte (the plug-in writers' files have the 40-byte header and neither).
struct FileLayout {
    int bits = 24;
    PaletteView palette{};
    int32_t xPelsPerMetre = 0, yPelsPerMetre = 0;
    bool alpha = false;
    int colorsUsed = 0;  // the palette entries written, 0 for all 2^bits
};

constexpr size_t kV4HeaderBytes = 108;
constexpr uint32_t kSrgbSpace = 0x73524742;  // "sRGB"

inline void writeInfoHeader(ByteWriter &head, const ImageSize &size, const FileLayout &f, uint64_t pixelBytes) {
    head.le32(uint32_t(f.alpha ? kV4HeaderBytes : kInfoHeaderBytes)).le32(uint32_t(size.x)).le32(uint32_t(size.y));
    head.le16(1).le16(uint32_t(f.bits));
    head.le32(f.alpha ? kBitFields : kUncompressed).le32(f.alpha ? uint32_t(pixelBytes) : 0);
    head.le32(uint32_t(f.xPelsPerMetre)).le32(uint32_t(f.yPelsPerMetre)).le32(uint32_t(f.colorsUsed)).le32(0);
    if (!f.alpha) return;
    // Masks of red, green, blue and alpha over stored blue, green, red, alpha; the sRGB space, so
    // the endpoints and gammas that follow are unused.
    head.le32(0x00FF0000).le32(0x0000FF00).le32(0x000000FF).le32(0xFF000000).le32(kSrgbSpace);
    head.fill(0, 36 + 12);
}

// Writes a whole file: the headers and the palette, then the rows bottom row first.
// fillRow(i, row) builds file row i (image row y-1-i) into a zeroed buffer of the padded row
// length, or answers nonzero to stop; the file is then finished with the rows written so far and
// that answer is returned.
template <class FillRow>
int writeBmp(const char *name, const ImageSize &size, const FileLayout &layout, FillRow &&fillRow) {
    const int32_t x = size.x, y = size.y;
    const int bits = layout.bits;
    const uint64_t rowBytes = (uint64_t(x) * uint64_t(bits) + 31) / 32 * 4;
    const int entries = bits > 8 ? 0 : layout.colorsUsed > 0 ? std::min(layout.colorsUsed, 1 << bits) : 1 << bits;
    const size_t infoBytes = layout.alpha ? kV4HeaderBytes : kInfoHeaderBytes;
    const uint32_t dataOffset = uint32_t(kFileHeaderBytes + infoBytes + 4 * entries);
    // The file size field is 32 bits wide.
    auto pixelBytes = checkedProduct(int64_t(rowBytes), y);
    if (!pixelBytes || *pixelBytes > UINT32_MAX - dataOffset) return IMAGE_ERR_BAD_ARG;

    // The padded output row ("BMPw"; the RGB writer's indices are "BMPd").
    Scratch row = Scratch::tagged(tag("BMPw"), size_t(rowBytes));
    if (!row) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(name, "wb+");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;

    ByteWriter head;
    head.fill(0, kFileHeaderBytes);  // completed once the length is known
    writeInfoHeader(head, size, layout, *pixelBytes);
    const PaletteView &palette = layout.palette;
    const int used = std::clamp(palette.count, 0, entries);
    for (int i = 0; i < used; ++i) head.u8(palette.blue[i]).u8(palette.green[i]).u8(palette.red[i]).u8(0);
    head.fill(0, size_t(4 * (entries - used)));
    if (!out.write(head.data().data(), head.size())) return IMAGE_ERROR;

    int answer = 0;
    for (int32_t i = 0; i < y; ++i) {
        std::memset(row.data(), 0, row.size());
        if ((answer = fillRow(i, row.data())) != 0) break;
        if (!out.write(row.data(), row.size())) return IMAGE_ERROR;
    }

    long length = out.tell();
    ByteWriter fileHeader;
    fileHeader.u8('B').u8('M').le32(uint32_t(length)).le32(0).le32(dataOffset);
    if (length < 0 || !out.seek(0) || !out.write(fileHeader.data().data(), fileHeader.size())) return IMAGE_ERROR;
    if (!out.close()) return IMAGE_ERROR;
    return answer;
}

}  // namespace vek::bmp
