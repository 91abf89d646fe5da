/*
 * Turns colour-index and RGB images into BMP files of 4, 8 or 24 bits a pixel. Both entry points
 * check mode and size, prepare indexed rows first where the output has a palette, and then give
 * writeBmp a callback that produces one file row at a time. writeBmp owns the file and the row
 * buffer; it writes a blank file header, the info header, the palette and the rows, then goes back
 * to fill in the file header.
 */
#include <algorithm>
#include <cstring>

#include "codecs/bmp/bmp.h"
#include "codecs/common/index_rows.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::bmp {
namespace {

// Writes a whole file: the headers with 2^bits palette entries (none for 24 bits), then the
// rows bottom row first. fillRow(i, row) builds file row i (image row y-1-i) into a zeroed
// buffer of the padded row length, or answers nonzero to stop; the file is then finished with
// the rows written so far and that answer is returned.
template <class FillRow>
int writeBmp(const char *name, const ImageSize &size, int bits, const PaletteView &palette, FillRow &&fillRow) {
    const int32_t x = size.x, y = size.y;
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) /
    // 32 gives 4 words, so 16 bytes for 15 of data.
    const uint64_t rowBytes = (uint64_t(x) * uint64_t(bits) + 31) / 32 * 4;
    const int entries = bits <= 8 ? 1 << bits : 0;
    const uint32_t dataOffset = uint32_t(kFileHeaderBytes + kInfoHeaderBytes + 4 * entries);
    // The file size field is 32 bits wide.
    auto pixelBytes = checkedProduct(int64_t(rowBytes), y);
    // Refused before the file is opened, so an oversized picture leaves an existing file of that
    // name untouched.
    if (!pixelBytes || *pixelBytes > UINT32_MAX - dataOffset) return IMAGE_ERR_BAD_ARG;

    // The padded output row ("BMPw"; the RGB writer's indices are "BMPd").
    Scratch row = Scratch::tagged(tag("BMPw"), size_t(rowBytes));
    if (!row) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(name, "wb+");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;

    ByteWriter head;
    head.fill(0, kFileHeaderBytes);  // completed once the length is known
    head.le32(kInfoHeaderBytes).le32(uint32_t(x)).le32(uint32_t(y)).le16(1).le16(uint32_t(bits));
    // Six zero fields, among them the compression (none) and the number of colours used, where 0
    // means all 2^bits; the palette is therefore padded to its full length below.
    head.fill(0, 6 * 4);
    const int used = std::clamp(palette.count, 0, entries);
    for (int i = 0; i < used; ++i) head.u8(palette.blue[i]).u8(palette.green[i]).u8(palette.red[i]).u8(0);
    head.fill(0, size_t(4 * (entries - used)));
    if (!out.write(head.data().data(), head.size())) return IMAGE_ERROR;

    int answer = 0;
    for (int32_t i = 0; i < y; ++i) {
        std::memset(row.data(), 0, row.size());
        // Leaves the loop, not the function, so that the file header is still completed for a
        // stopped file.
        if ((answer = fillRow(i, row.data())) != 0) break;
        if (!out.write(row.data(), row.size())) return IMAGE_ERROR;
    }

    long length = out.tell();
    ByteWriter fileHeader;
    fileHeader.u8('B').u8('M').le32(uint32_t(length)).le32(0).le32(dataOffset);
    // The placeholder at offset 0 is overwritten; a negative length from tell is caught here
    // before it reaches the file.
    if (length < 0 || !out.seek(0) || !out.write(fileHeader.data().data(), fileHeader.size())) return IMAGE_ERROR;
    if (!out.close()) return IMAGE_ERROR;
    return answer;
}

bool validSize(const ImageSize *size) { return size && size->x > 0 && size->y > 0; }

}  // namespace

int writeMap(const char *name, int, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop) {
    int bits;
    if (mode == COLORMODE_16COLOR)
        bits = 4;
    else if (mode == COLORMODE_256COLOR)
        bits = 8;
    else
        return IMAGE_ERR_BAD_ARG;
    if (!validSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    codec::IndexRows rows;
    if (int status = rows.fromMap(image, *size, packed != 0, {red, green, blue, count}, tag("BMPc"))) return status;
    StopPoll poll(stop);
    return writeBmp(name, *size, bits, rows.palette(), [&](int32_t i, unsigned char *out) {
        if (int answer = poll.progress(y, i)) return answer;
        packIndices(out, rows.row(y - 1 - i), bits, size_t(x));
        return 0;
    });
}

int writeRgb(const char *name, int, const unsigned char *image, const ImageSize *size, int mode, int, int stop) {
    if (mode < COLORMODE_RGB || mode > COLORMODE_GREYSCALE) return IMAGE_ERR_BAD_ARG;
    if (!validSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    StopPoll poll(stop);
    if (mode == COLORMODE_RGB) {
        return writeBmp(name, *size, 24, {}, [&](int32_t i, unsigned char *out) {
            if (int answer = poll.plain()) return answer;
            // An image row holds x red, x green and x blue bytes in turn: with x = 4, y = 3 and i
            // = 0 the red starts at 2 * 3 * 4 = 24, the green at 28 and the blue at 32.
            const unsigned char *r = image + size_t(y - 1 - i) * 3 * size_t(x);
            const unsigned char *g = r + x, *b = g + x;
            for (int32_t j = 0; j < x; ++j, out += 3) {
                out[0] = b[j];
                out[1] = g[j];
                out[2] = r[j];
            }
            return 0;
        });
    }
    codec::IndexRows rows;
    const int bits = mode == COLORMODE_16COLOR ? 4 : 8;
    // Only the colour reduction is given the stop; a nonzero status ends the call before the file
    // is created.
    const int status = mode == COLORMODE_GREYSCALE ? rows.fromRgbGrey(image, *size, tag("BMPd"))
                                                   : rows.fromRgb(image, *size, 1 << bits, tag("BMPd"), stop);
    if (status != 0) return status;
    return writeBmp(name, *size, bits, rows.palette(), [&](int32_t i, unsigned char *out) {
        if (int answer = poll.plain()) return answer;
        packIndices(out, rows.row(y - 1 - i), bits, size_t(x));
        return 0;
    });
}

}  // namespace vek::bmp
