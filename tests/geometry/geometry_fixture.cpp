/*
 * Turns pictures, which hold one 32-bit value per pixel, into images of a given format and back,
 * so that tests compare pixels instead of storage. Both directions pass through plain rows, which
 * are coded or decoded for the run-length and pack-byte formats. Raw bytes and padding have checks
 * of their own, since the pixel comparison does not see padding. The allocation sweep runs an
 * operation on a fresh image for each limit and balances the host's block count around it.
 */
#include "tests/geometry/geometry_fixture.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "color/rows.h"

namespace vek::test::geometry {

std::string formatName(int format) {
    static const char *const names[] = {"?", "bitmap", "run-length", "byte map", "greyscale",
                                        "planar RGB", "interleaved RGB", "RGBA", "pack-byte"};
    return format >= 1 && format <= 8 ? names[format] : "format " + std::to_string(format);
}

bool isBilevel(int format) { return format == IMAGEFORMAT_BITMAP || format == IMAGEFORMAT_RLEBITMAP; }
bool isCoded(int format) { return format == IMAGEFORMAT_RLEBITMAP || format == IMAGEFORMAT_PACKBYTE; }

namespace {

// Pixels are cut to these bits so that a picture survives a trip through an image unchanged: 0x1FF
// in a byte format becomes 0xFF, and 2 in a bilevel one becomes 0, not 1.
uint32_t valueMask(int format) {
    if (isBilevel(format)) return 1;
    if (format == IMAGEFORMAT_RGB || format == IMAGEFORMAT_RGBINTERLEAVED) return 0xFFFFFF;
    if (format == IMAGEFORMAT_RGBA) return 0xFFFFFFFF;
    return 0xFF;
}

// Bytes in one decoded row, which is why run-length shares the bitmap case and pack-byte falls to
// the default. A bitmap row of 10 pixels takes (10 + 7) / 8 = 2 bytes.
size_t rowBytesOf(int format, int32_t x) {
    switch (format) {
    case IMAGEFORMAT_BITMAP:
    case IMAGEFORMAT_RLEBITMAP: return (size_t(x) + 7) / 8;
    case IMAGEFORMAT_RGB:
    case IMAGEFORMAT_RGBINTERLEAVED: return 3 * size_t(x);
    case IMAGEFORMAT_RGBA: return 4 * size_t(x);
    default: return size_t(x);
    }
}

// Plain rows of a picture (bitmap rows for the bilevel formats, bytes for pack-byte).
Bytes plainRows(const Picture &p, int format, bool padWithOnes) {
    const int32_t x = p.size.x;
    const size_t rowBytes = rowBytesOf(format, x);
    Bytes out(rowBytes * size_t(p.size.y), 0);
    for (int32_t r = 0; r < p.size.y; ++r) {
        unsigned char *row = out.data() + size_t(r) * rowBytes;
        // Done before the pixels are written, so that just the padding keeps its ones: at width 10
        // the last byte starts as 0xFF, columns 8 and 9 overwrite its top two bits and the low six
        // stay set. Width 0 has no last byte.
        if (isBilevel(format) && padWithOnes && rowBytes) row[rowBytes - 1] = 0xFF;
        for (int32_t c = 0; c < x; ++c) {
            const uint32_t v = p.at(r, c);
            switch (format) {
            case IMAGEFORMAT_BITMAP:
            case IMAGEFORMAT_RLEBITMAP: {
                const uint8_t mask = uint8_t(0x80 >> (c % 8));
                row[c / 8] = v ? uint8_t(row[c / 8] | mask) : uint8_t(row[c / 8] & ~mask);
                break;
            }
            case IMAGEFORMAT_RGB:
                // The three planes alternate within each row: at width 4, column 1 has its red at
                // byte 1, green at 5 and blue at 9.
                for (int k = 0; k < 3; ++k) row[size_t(k) * x + c] = uint8_t(v >> (8 * k));
                break;
            case IMAGEFORMAT_RGBINTERLEAVED:
            case IMAGEFORMAT_RGBA: {
                const int n = format == IMAGEFORMAT_RGBA ? 4 : 3;
                for (int k = 0; k < n; ++k) row[size_t(n) * c + k] = uint8_t(v >> (8 * k));
                break;
            }
            default: row[c] = uint8_t(v); break;
            }
        }
    }
    return out;
}

// Inverse of plainRows. Padding bits are not read, so images that differ only there give equal
// pictures; paddingClear covers that part.
Picture fromPlainRows(const unsigned char *rows, ImageSize size, int format) {
    Picture p{size, std::vector<uint32_t>(size_t(size.x) * size_t(size.y))};
    const size_t rowBytes = rowBytesOf(format, size.x);
    for (int32_t r = 0; r < size.y; ++r) {
        const unsigned char *row = rows + size_t(r) * rowBytes;
        for (int32_t c = 0; c < size.x; ++c) {
            uint32_t v = 0;
            switch (format) {
            case IMAGEFORMAT_BITMAP:
            case IMAGEFORMAT_RLEBITMAP: v = (row[c / 8] >> (7 - c % 8)) & 1; break;
            case IMAGEFORMAT_RGB:
                for (int k = 0; k < 3; ++k) v |= uint32_t(row[size_t(k) * size.x + c]) << (8 * k);
                break;
            case IMAGEFORMAT_RGBINTERLEAVED:
            case IMAGEFORMAT_RGBA: {
                const int n = format == IMAGEFORMAT_RGBA ? 4 : 3;
                for (int k = 0; k < n; ++k) v |= uint32_t(row[size_t(n) * c + k]) << (8 * k);
                break;
            }
            default: v = row[c]; break;
            }
            p.at(r, c) = v;
        }
    }
    return p;
}

// Length in bytes, 0 for an absent row. Run-length rows are counted in 16-bit runs, hence the
// doubling: 5 runs are 10 bytes. The row must be a valid coding for width x.
size_t codedLength(const unsigned char *row, int32_t x, int format) {
    if (!row) return 0;
    if (format == IMAGEFORMAT_PACKBYTE) return *vek::packByteRowLength(row, size_t(x));
    return 2 * *vek::runLengthRowRuns(reinterpret_cast<const uint16_t *>(row), x);
}

}  // namespace

void PrintTo(const Picture &p, std::ostream *os) {
    *os << p.size.x << " x " << p.size.y << " [";
    for (int32_t r = 0; r < p.size.y && r < 12; ++r) {
        *os << (r ? " / " : "");
        for (int32_t c = 0; c < p.size.x && c < 16; ++c) *os << (c ? " " : "") << std::hex << p.at(r, c) << std::dec;
    }
    *os << "]";
}

Picture makePicture(ImageSize size, int format, const std::function<uint32_t(int32_t, int32_t)> &value) {
    Picture p{size, std::vector<uint32_t>(size_t(size.x) * size_t(size.y))};
    for (int32_t r = 0; r < size.y; ++r)
        for (int32_t c = 0; c < size.x; ++c) p.at(r, c) = value(r, c) & valueMask(format);
    return p;
}

// The same seed gives the same picture. makePicture masks the palette values afterwards, so
// distinct is an upper limit: two entries can coincide in a bilevel picture.
Picture randomPicture(ImageSize size, int format, uint32_t seed, int distinct) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> palette;
    for (int i = 0; i < distinct; ++i) palette.push_back(rng());
    return makePicture(size, format, [&](int32_t, int32_t) {
        return distinct > 0 ? palette[rng() % unsigned(distinct)] : uint32_t(rng());
    });
}

Picture mapped(const Picture &p, ImageSize size, const std::function<std::pair<int32_t, int32_t>(int32_t, int32_t)> &from) {
    Picture out{size, std::vector<uint32_t>(size_t(size.x) * size_t(size.y))};
    for (int32_t r = 0; r < size.y; ++r)
        for (int32_t c = 0; c < size.x; ++c) {
            auto [sr, sc] = from(r, c);
            out.at(r, c) = p.at(sr, sc);
        }
    return out;
}

void *makeImage(const Picture &p, int format) {
    const Bytes rows = plainRows(p, format, true);
    if (format == IMAGEFORMAT_RLEBITMAP) {
        unsigned short **image = nullptr;
        EXPECT_EQ(vekImage_runLengthEncodeBitMap(&image, rows.data(), &p.size), 0);
        return image;
    }
    if (format == IMAGEFORMAT_PACKBYTE) {
        unsigned char **image = nullptr;
        EXPECT_EQ(vek::mapToPackByte(&image, rows.data(), p.size), 0);
        return image;
    }
    // An empty picture still asks for one byte, and the copy is skipped because memcpy must not be
    // given a null pointer even for length 0.
    void *image = ruxSystem_vekMalloc(std::max<size_t>(rows.size(), 1));
    if (!rows.empty()) std::memcpy(image, rows.data(), rows.size());
    return image;
}

Picture readImage(const void *image, ImageSize size, int format) {
    if (!isCoded(format)) return fromPlainRows(static_cast<const unsigned char *>(image), size, format);
    const size_t rowBytes = rowBytesOf(format, size.x);
    Bytes plain(rowBytes * size_t(size.y), 0);
    auto *rows = static_cast<unsigned char *const *>(image);
    for (int32_t r = 0; r < size.y; ++r) {
        unsigned char *out = plain.data() + size_t(r) * rowBytes;
        if (format == IMAGEFORMAT_PACKBYTE)
            vekImage_unpackByteBuffer(out, rows[r], size.x);
        else
            vekImage_runLengthDecodeBitMapRow(out, reinterpret_cast<const unsigned short *>(rows[r]), size.x);
    }
    return fromPlainRows(plain.data(), size, format);
}

Bytes imageBytes(const void *image, ImageSize size, int format) {
    if (!isCoded(format)) {
        auto *b = static_cast<const unsigned char *>(image);
        return Bytes(b, b + rowBytesOf(format, size.x) * size_t(size.y));
    }
    Bytes out;
    auto *rows = static_cast<unsigned char *const *>(image);
    for (int32_t r = 0; r < size.y; ++r) {
        // The pointer's own bytes are included, so a row moved to another block shows as a change
        // even with equal contents. This suits comparing one image before and after a call, not
        // two separate images.
        const auto *pointer = reinterpret_cast<const unsigned char *>(&rows[r]);
        out.insert(out.end(), pointer, pointer + sizeof(rows[r]));
        if (rows[r]) out.insert(out.end(), rows[r], rows[r] + codedLength(rows[r], size.x, format));
    }
    return out;
}

bool paddingClear(const void *image, ImageSize size, int format) {
    if (size.x == 0) return true;
    // A run-length image goes on even at a multiple of 8 pixels: it has no padding then, but its
    // coding must still match the encoder's.
    if (!isBilevel(format) || (size.x % 8 == 0 && format == IMAGEFORMAT_BITMAP)) return true;
    const size_t rowBytes = rowBytesOf(format, size.x);
    if (format == IMAGEFORMAT_BITMAP) {
        auto *b = static_cast<const unsigned char *>(image);
        const uint8_t padding = uint8_t(0xFF >> (size.x % 8));
        for (int32_t r = 0; r < size.y; ++r)
            if (b[size_t(r) * rowBytes + rowBytes - 1] & padding) return false;
        return true;
    }
    auto *rows = static_cast<unsigned char *const *>(image);
    for (int32_t r = 0; r < size.y; ++r) {
        if (!rows[r]) continue;
        // The whole coded row, padding included, against the encoder's coding of the row with
        // its padding cleared.
        const int32_t all = int32_t(8 * rowBytes);
        // Decoded at the full byte width, 16 for a width of 10, so that runs reaching into the
        // padding are included.
        Bytes bits(rowBytes, 0);
        vekImage_runLengthDecodeBitMapRow(bits.data(), reinterpret_cast<const unsigned short *>(rows[r]), all);
        const Bytes coded(rows[r], rows[r] + codedLength(rows[r], all, format));
        // Keeps the bits of real pixels: at width 10 the mask is 0xFF << 6 cut to a byte, 0xC0.
        if (size.x % 8) bits.back() &= uint8_t(0xFF << (8 - size.x % 8));
        std::vector<unsigned short> runs(vek::maxBitmapRuns(size.x));
        const int length = vekImage_runLengthEncodeBitMapRow(runs.data(), nullptr, bits.data(), size.x);
        const auto *expected = reinterpret_cast<const unsigned char *>(runs.data());
        if (Bytes(expected, expected + length) != coded) return false;
    }
    return true;
}

namespace {

// Host blocks an image holds. A coded image has its pointer array plus one block for each row
// present, so 12 rows of which 2 are absent count as 11.
long blocksOf(const Image &image) {
    if (!image.get()) return 0;
    if (!isCoded(image.format())) return 1;
    auto *rows = static_cast<unsigned char *const *>(image.get());
    return 1 + std::count_if(rows, rows + image.size().y, [](const unsigned char *row) { return row != nullptr; });
}

}  // namespace

void sweepAllocations(const Picture &p, int format, const std::function<int(Image &)> &op,
                      const std::function<void(const Image &, long limit)> &check) {
    for (long limit = 0; limit < 500; ++limit) {
        Image image(p, format);
        // The image's own blocks are subtracted here and again after op, so op may add or drop
        // rows: filling an absent row raises both the host's count and blocksOf by one, and the
        // difference stays the same.
        const long before = vekHost_outstandingAllocations() - blocksOf(image);
        int status;
        {
            // The limit covers op alone; it ends with this scope, before check reads the image.
            AllocationLimit guard(limit);
            status = op(image);
        }
        EXPECT_EQ(vekHost_outstandingAllocations() - blocksOf(image), before) << "leak with allocation limit " << limit;
        if (status == 0) return;
        ASSERT_EQ(status, IMAGE_ERR_NO_MEMORY) << "allocation limit " << limit;
        check(image, limit);
    }
    ADD_FAILURE() << "no success within 500 allocations";
}

// Size and format must still describe the block when it is freed. Clearing the pointer lets the
// destructor follow an explicit reset without a second free.
void Image::reset() {
    if (data_) vekImage_freeImage(data_, &size_, format_);
    data_ = nullptr;
}

}  // namespace vek::test::geometry
