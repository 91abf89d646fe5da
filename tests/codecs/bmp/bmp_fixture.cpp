#include "tests/codecs/bmp/bmp_fixture.h"

#include "codecs/bmp/bmp.h"
#include "core/bytes.h"

namespace vek::test::bmp {

Bytes makeBmp(const Fixture &f) {
    const size_t entries = f.palette.size();
    const uint32_t offset = uint32_t(14 + f.infoSize + 4 * entries + f.gapAfterPalette);
    Bytes data;
    for (const Bytes &row : f.fileRows) {
        data.insert(data.end(), row.begin(), row.end());
        data.resize((data.size() + 3) / 4 * 4, 0);  // each row padded separately
    }
    ByteWriter w;
    w.u8('B').u8('M').le32(uint32_t(offset + data.size())).le32(0).le32(offset);
    w.le32(f.infoSize).le32(uint32_t(f.width)).le32(uint32_t(f.storedHeight)).le16(1).le16(f.bits);
    w.le32(f.compression).le32(f.imageSizeZero ? 0 : uint32_t(data.size())).le32(2835).le32(2835);
    w.le32(uint32_t(entries)).le32(0);
    if (f.infoSize > 40) w.fill(0, f.infoSize - 40);
    for (const auto &e : f.palette) w.u8(e[2]).u8(e[1]).u8(e[0]).u8(0);
    w.fill(0, f.gapAfterPalette);
    w.bytes(data.data(), data.size());
    return w.data();
}

Bytes unpackByteRow(const unsigned char *coded, size_t width) {
    Bytes out;
    while (out.size() < width) {
        auto c = int8_t(*coded++);
        if (c > 0) {
            out.insert(out.end(), coded, coded + c);
            coded += c;
        } else if (c < 0) {
            out.insert(out.end(), size_t(-c), *coded++);
        }
    }
    out.resize(width);
    return out;
}

MapRead readMap(const std::string &path, int packed) {
    MapRead m;
    void *image = &m;  // anything but null, to see the reader clear it
    m.status = vek::bmp::bmp_readFileToMap(&image, &m.size, m.red.data(), m.green.data(), m.blue.data(), &m.count,
                                           path.c_str(), packed, 0);
    m.imageNull = image == nullptr;
    if (m.status != 0 || !image) return m;
    const size_t x = size_t(m.size.x), y = size_t(m.size.y);
    if (packed) {
        auto **rows = static_cast<unsigned char **>(image);
        for (size_t i = 0; i < y; ++i) {
            Bytes row = rows[i] ? unpackByteRow(rows[i], x) : Bytes(x, 0);
            m.pixels.insert(m.pixels.end(), row.begin(), row.end());
        }
        vekImage_freeImage(image, &m.size, IMAGEFORMAT_PACKBYTE);
    } else {
        auto *p = static_cast<unsigned char *>(image);
        m.pixels.assign(p, p + x * y);
        vekImage_freeImage(image, &m.size, IMAGEFORMAT_BYTEMAP);
    }
    return m;
}

RgbRead readRgb(const std::string &path) {
    RgbRead r;
    unsigned char *image = reinterpret_cast<unsigned char *>(&r);
    r.status = vek::bmp::bmp_readFileToRGB(&image, &r.size, path.c_str(), 0);
    r.imageNull = image == nullptr;
    if (r.status != 0 || !image) return r;
    r.rgb.assign(image, image + size_t(r.size.x) * size_t(r.size.y) * 3);
    vekImage_freeImage(image, &r.size, IMAGEFORMAT_RGB);
    return r;
}

}  // namespace vek::test::bmp
