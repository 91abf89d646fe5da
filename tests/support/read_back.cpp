/*
 * Reads a file through the library's public entry points and copies what they hand into plain
 * vectors, so that tests can compare pixels after the host block has been released. The two
 * single-format functions follow one path: call the reader, return early on a nonzero status,
 * decode or copy row by row, then free the image with the size and format it was read with. The
 * every-entry-point loop compares no pixels; it checks which pointers come back and that the
 * host's block count is unchanged.
 */
#include "tests/support/read_back.h"

#include <cstring>

#include "color/rows.h"

namespace vek::test {

MapRead readMapOf(const std::string &path, int type, int packed) {
    MapRead m;
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    // A non-null start value shows that a failing reader really clears the pointer; starting from
    // null would let an untouched pointer pass.
    void *image = reinterpret_cast<void *>(16);
    m.status = vekImage_extReadFileToMap(&image, &m.size, r, g, b, &m.count, path.c_str(), type, packed, 0);
    if (m.status != 0) {
        EXPECT_EQ(image, nullptr);
        return m;
    }
    const size_t x = size_t(m.size.x);
    m.pixels.resize(x * size_t(m.size.y));
    for (int y = 0; y < m.size.y; ++y) {
        // A packed image is a table of row pointers, each decoded to x bytes, while a plain one is
        // a single block with row y at offset y * x.
        if (packed) packByteDecode(m.pixels.data() + y * x, x, static_cast<unsigned char **>(image)[y]);
        else std::memcpy(m.pixels.data() + y * x, static_cast<unsigned char *>(image) + y * x, x);
    }
    vekImage_freeImage(image, &m.size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
    m.red.assign(r, r + m.count);
    m.green.assign(g, g + m.count);
    m.blue.assign(b, b + m.count);
    return m;
}

BitmapRead readBitmapOf(const std::string &path, int type, int rle) {
    BitmapRead out;
    void *image = reinterpret_cast<void *>(16);
    out.status = vekImage_readFileToBitMap(&image, &out.size, path.c_str(), type, rle, 0);
    if (out.status != 0) {
        EXPECT_EQ(image, nullptr);
        return out;
    }
    // Rows are padded to whole bytes: a width of 11 gives (11 + 7) / 8 = 2.
    const size_t rowBytes = (size_t(out.size.x) + 7) / 8;
    out.bits.assign(rowBytes * size_t(out.size.y), 0);
    if (rle) {
        auto **rows = static_cast<uint16_t **>(image);
        for (int y = 0; y < out.size.y; ++y) runLengthDecodeRow(out.bits.data() + y * rowBytes, rows[y], out.size.x);
    } else {
        std::memcpy(out.bits.data(), image, out.bits.size());
    }
    vekImage_freeImage(image, &out.size, rle ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP);
    return out;
}

Bytes bitsToBytes(const Bytes &bits, int width, int rows, unsigned char one) {
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Bytes out(size_t(width) * size_t(rows));
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            out[size_t(y) * width + x] = (bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? one : 0;
    return out;
}

void readEveryWay(const std::string &path, int type, int stop) {
    // Declared first, so its count is compared after everything below has been released.
    LeakCheck leaks;
    const char *name = path.c_str();
    ImageSize size{};
    int mode = 0, origin = 0, count = 0;
    imageRUX_readFileInfo(&size, &mode, &origin, name, type);
    unsigned char r[256], g[256], b[256];
    for (int packed : {0, 1}) {
        void *image = &size;
        if (vekImage_extReadFileToMap(&image, &size, r, g, b, &count, name, type, packed, stop) == 0)
            vekImage_freeImage(image, &size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
        else
            EXPECT_EQ(image, nullptr);
    }
    for (int rle : {0, 1}) {
        void *image = &size;
        if (vekImage_readFileToBitMap(&image, &size, name, type, rle, stop) == 0)
            vekImage_freeImage(image, &size, rle ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP);
        else
            EXPECT_EQ(image, nullptr);
    }
    unsigned char *rgb = r;
    const int status = imageRUX_readFileToRGB(&rgb, &size, name, type, nullptr, stop);
    // The row-file read hands the rows it made with status 1 when it is stopped.
    if (status == 0 || (status == 1 && rgb)) ruxSystem_vekFree(rgb);
    else EXPECT_EQ(rgb, nullptr);
    int opened = 0;
    if (ImageFile *file = imageRUX_openFile(&opened, nullptr, name)) {
        ImageSize fileSize{};
        imageRUX_getImageSize(&fileSize, file);
        // One row's three components lie side by side, x bytes each, and every row overwrites the
        // one before.
        Bytes planes(3 * size_t(fileSize.x));
        unsigned char *p = planes.data();
        for (int32_t i = 0; i < fileSize.y; ++i)
            if (imageRUX_getRow(file, p, p + fileSize.x, p + 2 * fileSize.x) != 0) break;
        imageRUX_closeFile(file);
    }
}

}  // namespace vek::test
