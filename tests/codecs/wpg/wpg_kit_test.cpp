// WordPerfect graphics through the codec test kit, its files read back by the tests' own reading
// of the records (the library writes WPG only).
#include "codecs/wpg/wpg.h"
#include "color/dither.h"
#include "core/bytes.h"
#include "tests/support/codec_kit.h"

namespace vek::test {
namespace {

// The colour map and the one bitmap of a file as we write it, every field read within the file.
kit::Image readBack(const std::string &path, int) {
    kit::Image im;
    im.status = IMAGE_ERR_BAD_FORMAT;
    const Bytes f = readFile(path);
    auto u16 = [&](size_t at) { return at + 1 < f.size() ? unsigned(vek::getLe16(&f[at])) : 0u; };
    if (f.size() < 16 || f[0] != 0xFF || f[1] != 'W') return im;
    Bytes red(256), green(256), blue(256);
    size_t at = 16;
    while (at + 2 <= f.size()) {
        const unsigned type = f[at];
        size_t length = f[at + 1], data = at + 2;
        if (length == 0xFF) {
            length = u16(data);
            data += 2;
            if (length & 0x8000) {
                length = (length & 0x7FFF) << 16 | u16(data);
                data += 2;
            }
        }
        if (type == 0x0E) {
            const unsigned first = u16(data), count = u16(data + 2);
            for (unsigned i = 0; i < count && first + i < 256 && data + 4 + 3 * i + 2 < f.size(); ++i) {
                red[first + i] = f[data + 4 + 3 * i];
                green[first + i] = f[data + 5 + 3 * i];
                blue[first + i] = f[data + 6 + 3 * i];
            }
        } else if (type == 0x0B) {
            const int w = int(u16(data)), h = int(u16(data + 2)), bits = int(u16(data + 4));
            if (w <= 0 || h <= 0 || (bits != 4 && bits != 8)) return im;
            const size_t rowBytes = bits == 4 ? (size_t(w) + 1) / 2 : size_t(w);
            size_t p = data + 10;
            Bytes indices;
            for (int y = 0; y < h; ++y) {
                // Codes 0x80 | i: i copies of the next byte; k: the k bytes that follow.
                Bytes row;
                while (row.size() < rowBytes && p < f.size()) {
                    const unsigned code = f[p++];
                    if (code & 0x80) {
                        if (p < f.size()) row.insert(row.end(), code & 0x7F, f[p++]);
                    } else {
                        for (unsigned k = 0; k < code && p < f.size(); ++k) row.push_back(f[p++]);
                    }
                }
                if (row.size() != rowBytes) return im;
                for (size_t x = 0; x < size_t(w); ++x) {
                    const unsigned char b = bits == 8 ? row[x] : row[x / 2];
                    indices.push_back(bits == 8 ? b : uint8_t(x % 2 ? b & 15 : b >> 4));
                }
            }
            for (size_t y = 0; y < size_t(h); ++y)
                for (const Bytes *plane : {&red, &green, &blue})
                    for (size_t x = 0; x < size_t(w); ++x) im.pixels.push_back((*plane)[indices[y * size_t(w) + x]]);
            im.size = {w, h};
            im.status = p == data + length ? 0 : IMAGE_ERR_CORRUPT;  // the record's length counts the rows
        } else if (type == 0x10) {
            break;
        }
        at = data + length;
    }
    return im;
}

const kit::Traits kWpg{
    .name = "WPG",
    .codec = &vek::wpg::codec,
    .afterWrite = [] { EXPECT_FALSE(vek::dither::initialized()); },
    .readBack = readBack,
};

}  // namespace
}  // namespace vek::test

VEK_CODEC_KIT(Wpg, vek::test::kWpg);
