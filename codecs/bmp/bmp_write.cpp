#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "codecs/bmp/bmp.h"
#include "color/dither.h"
#include "color/palette_optimizer.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::bmp {
namespace {

struct Palette {
    const unsigned char *red, *green, *blue;
    int count;
};

// Two indices per byte, the left pixel in the high nibble; an odd width leaves the last low
// nibble 0. Indices are masked so a stray value cannot spill into its neighbour.
void packNibbles(unsigned char *out, const unsigned char *indices, int32_t width) {
    for (int32_t j = 0; 2 * j < width; ++j) {
        unsigned high = indices[2 * j] & 0x0F;
        unsigned low = 2 * j + 1 < width ? indices[2 * j + 1] & 0x0F : 0;
        out[j] = uint8_t(high << 4 | low);
    }
}

// Writes a whole file: the headers with 2^bits palette entries (none for 24 bits), then the
// rows bottom row first. fillRow(i, row) builds file row i (image row y-1-i) into a zeroed
// buffer of the padded row length, or answers nonzero to stop; the file is then finished with
// the rows written so far and that answer is returned.
int writeBmp(const char *name, const ImageSize &size, int bits, const Palette &palette,
             const std::function<int(int32_t, unsigned char *)> &fillRow) {
    const int32_t x = size.x, y = size.y;
    const uint64_t rowBytes = (uint64_t(x) * uint64_t(bits) + 31) / 32 * 4;
    const int entries = bits <= 8 ? 1 << bits : 0;
    const uint32_t dataOffset = uint32_t(kFileHeaderBytes + kInfoHeaderBytes + 4 * entries);
    // The file size field is 32 bits wide.
    auto pixelBytes = checkedProduct(int64_t(rowBytes), y);
    if (!pixelBytes || *pixelBytes > UINT32_MAX - dataOffset) return IMAGE_ERR_BAD_ARG;

    std::vector<unsigned char> row(static_cast<size_t>(rowBytes));
    File out = File::open(name, "wb+");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;

    ByteWriter head;
    head.fill(0, kFileHeaderBytes);  // completed once the length is known
    head.le32(kInfoHeaderBytes).le32(uint32_t(x)).le32(uint32_t(y)).le16(1).le16(uint32_t(bits));
    head.fill(0, 6 * 4);
    const int used = std::clamp(palette.count, 0, entries);
    for (int i = 0; i < used; ++i) head.u8(palette.blue[i]).u8(palette.green[i]).u8(palette.red[i]).u8(0);
    head.fill(0, size_t(4 * (entries - used)));
    if (!out.write(head.data().data(), head.size())) return IMAGE_ERROR;

    int answer = 0;
    for (int32_t i = 0; i < y; ++i) {
        std::fill(row.begin(), row.end(), 0);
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

bool validSize(const ImageSize *size) { return size && size->x > 0 && size->y > 0; }

}  // namespace

int bmp_createFileFromMap(const char *name, const void *image, const unsigned char *red,
                          const unsigned char *green, const unsigned char *blue, int count,
                          const ImageSize *size, int mode, int packed, int stop) {
    int bits;
    if (mode == COLORMODE_16COLOR)
        bits = 4;
    else if (mode == COLORMODE_256COLOR)
        bits = 8;
    else
        return IMAGE_ERR_BAD_ARG;
    if (!validSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    Scratch unpacked;
    if (packed) {
        unpacked = Scratch::tagged(tag("BMPc"), size_t(x));
        if (!unpacked) return IMAGE_ERR_NO_MEMORY;
    }
    StopPoll poll(stop);
    return writeBmp(name, *size, bits, {red, green, blue, count}, [&](int32_t i, unsigned char *out) {
        if (int answer = poll.progress(y, i)) return answer;
        const int32_t row = y - 1 - i;
        const unsigned char *indices;
        if (packed) {
            // A null row of a pack-byte image is an absent row: all index 0.
            packByteDecode(unpacked.data(), size_t(x), static_cast<unsigned char *const *>(image)[row]);
            indices = unpacked.data();
        } else {
            indices = static_cast<const unsigned char *>(image) + size_t(row) * size_t(x);
        }
        if (bits == 4)
            packNibbles(out, indices, x);
        else
            std::memcpy(out, indices, size_t(x));
        return 0;
    });
}

int bmp_createFileFromRGB(const char *name, const unsigned char *image, const ImageSize *size, int mode,
                          int stop) {
    if (mode < COLORMODE_RGB || mode > COLORMODE_GREYSCALE) return IMAGE_ERR_BAD_ARG;
    if (!validSize(size)) return IMAGE_ERR_BAD_ARG;
    const int32_t x = size->x, y = size->y;
    const bool dithered = mode == COLORMODE_16COLOR || mode == COLORMODE_256COLOR;
    const int bits = mode == COLORMODE_RGB ? 24 : mode == COLORMODE_16COLOR ? 4 : 8;

    unsigned char red[256], green[256], blue[256];
    int count = 0;
    if (dithered) {
        if (int status = palette::optimize(red, green, blue, &count, mode == COLORMODE_16COLOR ? 16 : 256, image,
                                           *size, stop))
            return status;
        // An image with pixels always has a colour; none means the optimiser ran out of memory.
        if (count == 0) return IMAGE_ERR_NO_MEMORY;
    } else if (mode == COLORMODE_GREYSCALE) {
        for (int i = 0; i < 256; ++i) red[i] = green[i] = blue[i] = uint8_t(i);
        count = 256;
    }
    std::optional<Ditherer> session;
    if (dithered) {
        session.emplace(count, red, green, blue, x);
        if (!*session) return IMAGE_ERR_NO_MEMORY;
    }
    std::vector<unsigned char> indices(dithered ? size_t(x) : 0);

    StopPoll poll(stop);
    return writeBmp(name, *size, bits, {red, green, blue, count}, [&](int32_t i, unsigned char *out) {
        if (int answer = poll.plain()) return answer;
        const unsigned char *r = image + size_t(y - 1 - i) * 3 * size_t(x);
        const unsigned char *g = r + x, *b = g + x;
        switch (mode) {
            case COLORMODE_RGB:
                for (int32_t j = 0; j < x; ++j, out += 3) {
                    out[0] = b[j];
                    out[1] = g[j];
                    out[2] = r[j];
                }
                break;
            case COLORMODE_GREYSCALE:
                for (int32_t j = 0; j < x; ++j) out[j] = uint8_t(greyValue(r[j], g[j], b[j]));
                break;
            default:
                session->row(indices.data(), r, g, b, x);
                if (bits == 4)
                    packNibbles(out, indices.data(), x);
                else
                    std::memcpy(out, indices.data(), size_t(x));
                break;
        }
        return 0;
    });
}

}  // namespace vek::bmp
