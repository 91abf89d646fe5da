/*
 * Runs the codec kit's reads and writes through the picture API and puts the results in the kit's
 * form. A read takes an owned picture from readPicture or readPictureMemory and flattens it with
 * planarColours; a write lays the kit's picture out in a HeldPicture with fill and hands its
 * record to the library. A non-zero stop installs the callback, with the entry's own parameter as
 * context. agreesWithRgb relies on the plane order that planarColours produces.
 */
#include "tests/support/picture_kit.h"

#include <cstring>

#include "core/picture.h"
#include "io/picture_io.h"
#include "tests/support/picture_support.h"
#include "vekimage/vekimage.h"

namespace vek::test::kit {
namespace {

// The kit's stop function, asked from the picture API's callback (its arguments are not looked at).
int askStopFunction(void *context, int, int) { return imageUtil_stopped(*static_cast<const int *>(context)); }

bool hasAlpha(int layout) { return layout == VEK_LAYOUT_GREY_ALPHA || layout == VEK_LAYOUT_RGBA; }

// Whether an indexed picture's palette has an entry that is not opaque.
bool paletteAlpha(const VekPicture &p) {
    for (int i = 0; p.layout == VEK_LAYOUT_INDEXED && i < p.paletteCount; ++i)
        if (p.palette[i].a != 255) return true;
    return false;
}

// Row-planar colours, then the alpha plane where the picture has alpha (its palette's included).
Bytes planarColours(const VekPicture &p) {
    const size_t x = size_t(p.width), y = size_t(p.height), plane = x * y;
    const bool alpha = hasAlpha(p.layout) || paletteAlpha(p);
    // A 4 by 2 picture takes 24 bytes, or 32 with alpha; agreesWithRgb tells the two apart by this
    // size.
    Bytes out(3 * plane + (alpha ? plane : 0));
    const int channels = layoutChannels(p.layout);
    for (size_t row = 0; row < y; ++row) {
        const unsigned char *in = p.pixels + row * size_t(p.stride);
        // Each row holds its reds, then greens, then blues: at width 4, the green of pixel 1 in
        // row 1 is at 12 + 4 + 1 = 17.
        unsigned char *rgb = out.data() + row * 3 * x;
        for (size_t i = 0; i < x; ++i) {
            int c[3];
            if (p.layout == VEK_LAYOUT_BILEVEL) {
                // The leftmost pixel is the top bit, so pixel 10 is bit 5 of byte 1.
                c[0] = c[1] = c[2] = (in[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
            } else if (p.layout == VEK_LAYOUT_INDEXED) {
                const VekColor &e = p.palette[in[i]];
                c[0] = e.r, c[1] = e.g, c[2] = e.b;
                // Without alpha the buffer ends after the colours, and this write would run past
                // it.
                if (alpha) out[3 * plane + row * x + i] = e.a;
            } else {
                const unsigned char *s = in + i * size_t(channels);
                // With two channels the second sample is alpha, so grey repeats sample 0 for all
                // three colours.
                const bool grey = channels < 3;
                c[0] = s[0], c[1] = s[grey ? 0 : 1], c[2] = s[grey ? 0 : 2];
                if (hasAlpha(p.layout)) out[3 * plane + row * x + i] = s[channels - 1];
            }
            for (int k = 0; k < 3; ++k) rgb[size_t(k) * x + i] = uint8_t(c[k]);
        }
    }
    return out;
}

// A picture over memory of the test's own, so that an allocation limit meets only the library.
struct HeldPicture {
    VekPicture record{};
    Bytes pixels;
    HeldPicture(int32_t width, int32_t height, int layout) {
        record.width = width;
        record.height = height;
        record.layout = layout;
        // Bilevel rows round up to whole bytes, so width 13 takes 2.
        record.stride = layout == VEK_LAYOUT_BILEVEL ? (width + 7) / 8 : width * layoutChannels(layout);
        record.transparentIndex = -1;
        record.loopCount = -1;
        record.fileType = -1;
        pixels.assign(size_t(record.stride) * size_t(height), 0);
        // The record borrows the vector's buffer: a copied HeldPicture would still point at the
        // original's bytes.
        record.pixels = pixels.data();
    }
    unsigned char *row(int32_t y) { return pixels.data() + size_t(y) * size_t(record.stride); }
};

// The kit's picture as the mode's layout: RGB, grey (the grey values of its colours), indexed
// (its map and palette) or bilevel (its bitmap, whose set bits are black).
void fill(HeldPicture &p, const Picture &k) {
    const ImageSize s = k.size;
    const size_t x = size_t(s.x);
    const int layout = p.record.layout;
    const Bytes grey = expectedRgb(k, COLORMODE_GREYSCALE);
    for (int32_t y = 0; y < s.y; ++y) {
        unsigned char *row = p.row(y);
        const unsigned char *planes = k.rgb.data() + size_t(y) * 3 * x;
        for (size_t i = 0; i < x; ++i) {
            switch (layout) {
            case VEK_LAYOUT_RGB:
                for (size_t c = 0; c < 3; ++c) row[3 * i + c] = planes[c * x + i];
                break;
            case VEK_LAYOUT_GREY: row[i] = grey[size_t(y) * 3 * x + i]; break;
            case VEK_LAYOUT_INDEXED: row[i] = k.map[size_t(y) * x + i]; break;
            // A set bit is white in the picture but black in the kit, so 0xF0 becomes 0x0F. The
            // whole byte is stored again for each of its pixels, with the same result.
            default: row[i / 8] = uint8_t(~k.bits[size_t(y) * ((x + 7) / 8) + i / 8]); break;
            }
        }
    }
    if (layout != VEK_LAYOUT_INDEXED) return;
    p.record.paletteCount = int32_t(k.red.size());
    for (size_t i = 0; i < k.red.size(); ++i) p.record.palette[i] = VekColor{k.red[i], k.green[i], k.blue[i], 255};
}

}  // namespace

Image readPictureEntry(bool memory, const std::string &path, int type, int stop) {
    VekReadOptions o = readOptions(type);
    if (stop) o.stop = askStopFunction, o.stopContext = &stop;
    // The temporary from readFile lives until the end of this statement, so the bytes outlast the
    // read.
    const PictureRead r = memory ? readPictureMemory(readFile(path), &o) : readPicture(path, &o);
    Image im;
    im.status = r.status;
    if (!r.picture) return im;
    const VekPicture &p = *r.picture;
    im.handed = true;
    im.blocks = 2;  // the record and its pixels
    im.size = {p.width, p.height};
    im.mode = p.layout;
    im.count = p.paletteCount;
    im.pixels = planarColours(p);
    return im;
}

int writePictureEntry(bool memory, const std::string &path, int type, int mode, const Picture &k, int stop) {
    HeldPicture p(k.size.x, k.size.y, pictures::layoutOfMode(mode));
    fill(p, k);
    VekWriteOptions o = writeOptions(type);
    if (stop) o.stop = askStopFunction, o.stopContext = &stop;
    if (!memory) return vekPicture_write(&p.record, path.c_str(), &o);
    unsigned char *bytes = nullptr;
    size_t size = 0;
    const int status = vekPicture_writeMemory(&p.record, &bytes, &size, &o);
    // The file is written only on success and from a copy, so the library's bytes can be freed
    // next whatever the status.
    if (status == 0) writeFile(path, Bytes(bytes, bytes + size));
    vekPicture_freeBytes(bytes);
    return status;
}

bool agreesWithRgb(const Image &picture, const Image &rgb) {
    const size_t plane = size_t(rgb.size.x) * size_t(rgb.size.y);
    // Checked first to keep the indexing of rgb in range; a zero width makes plane 0, so the loop
    // and its division are not reached.
    if (picture.size.x != rgb.size.x || picture.size.y != rgb.size.y || rgb.pixels.size() != 3 * plane) return false;
    const bool alpha = picture.pixels.size() == 4 * plane;
    const size_t x = size_t(rgb.size.x);
    for (size_t i = 0; i < 3 * plane; ++i) {
        // Drops the colour plane from the index: at width 4, i = 17 gives row 1, column 1, pixel
        // 5.
        const size_t pixel = (i / (3 * x)) * x + i % x;
        if (alpha && picture.pixels[3 * plane + pixel] != 255) continue;
        if (picture.pixels[i] != rgb.pixels[i]) return false;
    }
    return true;
}

}  // namespace vek::test::kit
