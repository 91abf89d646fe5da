/*
 * Reads, makes, flattens and compares pictures for the tests of the picture API. Pictures from the
 * library go straight into a PicturePtr, which frees them. pictureRows strips what the stride
 * adds, and the comparison, the netpbm output and the RGBA rows build on it, so pictures with
 * different strides can be compared. ImageMagick runs as a separate command to give an outside
 * decoding. Library failures are reported through gtest expectations, after which the helpers go
 * on.
 */
#include "tests/support/picture_support.h"

#include <cstring>

#include "core/picture.h"

namespace vek::test {

PictureRead readPicture(const std::string &path, const VekReadOptions *options) {
    // Starts non-null so that the check below notices a failing read that leaves the pointer
    // alone: the library has to store null itself.
    VekPicture *p = reinterpret_cast<VekPicture *>(1);
    PictureRead r;
    r.status = vekPicture_read(&p, path.c_str(), options);
    r.picture.reset(p);
    EXPECT_EQ(r.status == 0, p != nullptr) << "a picture handed with status " << r.status;
    return r;
}

PictureRead readPictureMemory(const Bytes &bytes, const VekReadOptions *options) {
    VekPicture *p = reinterpret_cast<VekPicture *>(1);
    PictureRead r;
    r.status = vekPicture_readMemory(&p, bytes.data(), bytes.size(), options);
    r.picture.reset(p);
    EXPECT_EQ(r.status == 0, p != nullptr) << "a picture handed with status " << r.status;
    return r;
}

VekReadOptions readOptions(int type) {
    VekReadOptions o;
    // The defaults go in first, since filling them later could overwrite the type.
    vekPicture_initReadOptions(&o);
    o.type = type;
    return o;
}

VekWriteOptions writeOptions(int type, int layout) {
    VekWriteOptions o;
    vekPicture_initWriteOptions(&o);
    o.type = type;
    o.layout = layout;
    return o;
}

PicturePtr makePicture(int32_t width, int32_t height, int layout, const SampleRule &value, int paletteCount,
                       const std::function<VekColor(int)> &palette) {
    VekPicture *made = nullptr;
    EXPECT_EQ(vekPicture_create(&made, width, height, layout), 0);
    PicturePtr p(made);
    // EXPECT_EQ does not stop the function, so a failed create has to leave here before the pixels
    // are touched.
    if (!p) return p;
    const int channels = layoutChannels(layout);
    for (int32_t y = 0; y < height; ++y) {
        unsigned char *row = p->pixels + size_t(y) * size_t(p->stride);
        for (int32_t x = 0; x < width; ++x) {
            if (layout == VEK_LAYOUT_BILEVEL) {
                // Bits are set but not cleared, so the zero ones stay as vekPicture_create left
                // them. Pixel 10 sets 0x20 in byte 1.
                if (value(x, y, 0)) row[x / 8] |= uint8_t(0x80 >> (x % 8));
                continue;
            }
            for (int c = 0; c < channels; ++c) row[x * channels + c] = uint8_t(value(x, y, c));
        }
    }
    if (layout == VEK_LAYOUT_INDEXED) {
        p->paletteCount = paletteCount;
        // The default palette function is empty and would throw if called; only the default count
        // of 0 keeps it unused, so indexed callers pass both.
        for (int i = 0; i < paletteCount; ++i) p->palette[i] = palette(i);
    }
    return p;
}

PicturePtr testPicture(int layout, int32_t width, int32_t height) {
    const auto value = [layout](int x, int y, int c) {
        // Gives 0 to 10, matching the 11 palette entries below. Pixel (2, 1) has k = 17 % 11 = 6,
        // so in RGB it is 138, 199 and 260 % 256 = 4.
        const int k = (x * 7 + y * 3) % 11;
        switch (layout) {
        case VEK_LAYOUT_BILEVEL: return (x + y) % 3 == 0 ? 1 : 0;
        case VEK_LAYOUT_INDEXED: return k;
        case VEK_LAYOUT_GREY_ALPHA:
        case VEK_LAYOUT_RGBA:
            // Alpha is the last channel and varies by position, 89 at (2, 1); the colour channels
            // fall through.
            if (c == layoutChannels(layout) - 1) return (x * 40 + y * 9) % 256;
            [[fallthrough]];
        default: return (k * 23 + c * 61) % 256;
        }
    };
    return makePicture(width, height, layout, value, 11,
                       [](int i) { return VekColor{uint8_t(20 * i), uint8_t(255 - 13 * i), uint8_t(7 * i * i), 255}; });
}

Bytes pictureRows(const VekPicture &p) {
    const size_t rowBytes =
        p.layout == VEK_LAYOUT_BILEVEL ? (size_t(p.width) + 7) / 8 : size_t(p.width) * size_t(layoutChannels(p.layout));
    Bytes rows;
    for (int32_t y = 0; y < p.height; ++y) {
        const unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
        rows.insert(rows.end(), row, row + rowBytes);
        // Width 13 uses 5 bits of its last byte, so the mask is 0xF8. A multiple of 8 must skip
        // this, as a shift by 8 would clear a full byte.
        if (p.layout == VEK_LAYOUT_BILEVEL && p.width % 8) rows.back() &= uint8_t(0xFF << (8 - p.width % 8));
    }
    return rows;
}

Bytes rgbaRows(const VekPicture &p) {
    VekPicture *rgba = nullptr;
    EXPECT_EQ(vekPicture_convert(&rgba, &p, VEK_LAYOUT_RGBA, nullptr), 0);
    const PicturePtr owner(rgba);
    // The rows are copied out before owner frees the converted picture; a failed conversion gives
    // no bytes.
    return rgba ? pictureRows(*rgba) : Bytes();
}

void expectSamePixels(const VekPicture &expected, const VekPicture &actual) {
    // A failed ASSERT leaves only this function, so the calling test goes on.
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    ASSERT_EQ(actual.layout, expected.layout);
    ASSERT_TRUE(actual.pixels);
    if (expected.layout == VEK_LAYOUT_INDEXED) {
        ASSERT_EQ(actual.paletteCount, expected.paletteCount);
        for (int i = 0; i < expected.paletteCount; ++i) {
            EXPECT_EQ(actual.palette[i].r, expected.palette[i].r) << "entry " << i;
            EXPECT_EQ(actual.palette[i].g, expected.palette[i].g) << "entry " << i;
            EXPECT_EQ(actual.palette[i].b, expected.palette[i].b) << "entry " << i;
        }
    }
    EXPECT_EQ(pictureRows(actual), pictureRows(expected));
}

Bytes pnmOf(const VekPicture &p) {
    // Every layout but grey gets the P6 head, so callers must pass grey or RGB for the rows to
    // match it.
    const int channels = p.layout == VEK_LAYOUT_GREY ? 1 : 3;
    const std::string head = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(p.width) + " " +
                             std::to_string(p.height) + "\n255\n";
    Bytes file(head.begin(), head.end());
    const Bytes rows = pictureRows(p);
    file.insert(file.end(), rows.begin(), rows.end());
    return file;
}

Bytes pictureSamples(const VekPicture &p) {
    // These rows already hold plain samples; bits and palette indices have to be expanded first.
    if (p.layout != VEK_LAYOUT_BILEVEL && p.layout != VEK_LAYOUT_INDEXED) return pictureRows(p);
    Bytes rgb;
    for (int32_t y = 0; y < p.height; ++y) {
        const unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
        for (int32_t x = 0; x < p.width; ++x) {
            if (p.layout == VEK_LAYOUT_BILEVEL) {
                const uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                rgb.insert(rgb.end(), {v, v, v});
                continue;
            }
            const VekColor &c = p.palette[row[x]];
            rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
    }
    return rgb;
}

std::string magickIdentify(const std::string &path, const std::string &format) {
    std::string out;
    // The frame suffix is quoted with the path, which keeps the shell from expanding the brackets
    // as a pattern.
    if (run("identify -format " + shellQuote(format) + " " + shellQuote(path + "[0]") + " 2>/dev/null", &out) != 0)
        return "";
    return out;
}

Bytes magickSamples(const std::string &path, const std::string &map, int frame) {
    std::string raw;
    const std::string named = path + "[" + std::to_string(frame) + "]";
    // The map doubles as the output format: "rgb" gives "rgb:-", raw samples on standard output,
    // one byte each at depth 8.
    if (run("convert " + shellQuote(named) + " -depth 8 " + map + ":- 2>/dev/null", &raw) != 0) return {};
    return Bytes(raw.begin(), raw.end());
}

int CountingStop::answer(void *context, int, int) {
    auto *self = static_cast<CountingStop *>(context);
    // Calls count from 0, so stopAt = 2 answers 0, 0, then 1 from there on.
    const int call = self->calls++;
    return self->stopAt >= 0 && call >= self->stopAt ? 1 : 0;
}

}  // namespace vek::test
