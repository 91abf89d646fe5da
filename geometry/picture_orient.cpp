// The eight orientations of pictures, mirrors, crops and the EXIF upright: pixels are moved, never
// resampled, so every layout keeps its bytes (bilevel rows are moved bit by bit, by shifts and
// 8 x 8 bit transposes, without widening).
#include <algorithm>
#include <cstring>

#include "color/picture_rows.h"
#include "core/bytes.h"
#include "geometry/picture_common.h"
#include "geometry/transpose.h"

namespace vek {
namespace geo {

int createLike(PictureOwner &out, const VekPicture &in, int32_t width, int32_t height, int layout) {
    PictureOwner made;
    if (int status = made.create(width, height, layout, false)) return status;
    if (int status = made.copyMetadata(in)) return status;
    if (layout == in.layout) {
        made->paletteCount = in.paletteCount;
        made->transparentIndex = in.transparentIndex;
        std::memcpy(made->palette, in.palette, sizeof in.palette);
    }
    out = std::move(made);
    return 0;
}

}  // namespace geo

namespace {

constexpr auto bitReversal = [] {
    struct Table {
        uint8_t v[256];
    } t{};
    for (int i = 0; i < 256; ++i)
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) t.v[i] = uint8_t(t.v[i] | (0x80 >> b));
    return t;
}();

// Bits [x, x + width) of a bilevel row of `inBytes` bytes, from the first bit of `out` on; the
// bits past `width` in the last byte are cleared.
void copyBits(const uint8_t *in, size_t inBytes, int64_t x, int32_t width, uint8_t *out) {
    const size_t first = size_t(x >> 3), bytes = (size_t(width) + 7) / 8;
    const int shift = int(x & 7);
    for (size_t i = 0; i < bytes; ++i) {
        const unsigned next = first + i + 1 < inBytes ? in[first + i + 1] : 0;
        out[i] = shift ? uint8_t(in[first + i] << shift | next >> (8 - shift)) : in[first + i];
    }
    if (width & 7) out[bytes - 1] &= uint8_t(0xFF << (8 - (width & 7)));
}

// A bilevel row of `width` pixels in reverse order. Read from the right, the row's padding bits
// come first: they are shifted out.
void reverseBits(const uint8_t *in, int32_t width, uint8_t *out) {
    const size_t bytes = (size_t(width) + 7) / 8;
    const int padding = int(8 * bytes - size_t(width));
    auto reversed = [&](size_t i) { return i < bytes ? unsigned(bitReversal.v[in[bytes - 1 - i]]) : 0u; };
    for (size_t i = 0; i < bytes; ++i)
        out[i] = padding ? uint8_t(reversed(i) << padding | reversed(i + 1) >> (8 - padding)) : uint8_t(reversed(i));
}

void reversePixels(const uint8_t *in, int32_t width, size_t pixelBytes, uint8_t *out) {
    for (int32_t x = 0; x < width; ++x)
        std::memcpy(out + size_t(width - 1 - x) * pixelBytes, in + size_t(x) * pixelBytes, pixelBytes);
}

// Orientations that keep the axes: each output row is an input row, mirrored or not.
int mirror(const VekPicture &in, Orientation o, const GeometrySettings &settings, VekPicture &out) {
    const size_t rowBytes = *layoutRowBytes(in.width, in.layout);
    const size_t pixelBytes = size_t(layoutChannels(in.layout));
    return geo::eachBand(settings, geo::pixelsOf(in), in.height, 32, [&](int, int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) {
            const uint8_t *src = pix::rowOf(in, o.mirrorY ? in.height - 1 - y : y);
            uint8_t *dst = pix::rowOf(out, y);
            if (!o.mirrorX)
                std::memcpy(dst, src, rowBytes);
            else if (in.layout == VEK_LAYOUT_BILEVEL)
                reverseBits(src, in.width, dst);
            else
                reversePixels(src, in.width, pixelBytes, dst);
        }
    });
}

// Transposes of byte pixels by square blocks: input pixel (c, r) goes to output row c (or
// width - 1 - c), column r (or height - 1 - r). Bands are columns of blocks of the input, so that
// each thread writes whole output rows of its own.
template <size_t E>
int transposeBytes(const VekPicture &in, Orientation o, const GeometrySettings &settings, VekPicture &out) {
    const size_t inStride = size_t(in.stride), outStride = size_t(out.stride);
    const ptrdiff_t perRow = o.mirrorY ? -ptrdiff_t(E) : ptrdiff_t(E);
    const ptrdiff_t perColumn = o.mirrorX ? -ptrdiff_t(outStride) : ptrdiff_t(outStride);
    uint8_t *origin = out.pixels + (o.mirrorX ? size_t(in.width - 1) * outStride : 0) +
                      (o.mirrorY ? size_t(in.height - 1) * E : 0);
    // Units of 16 columns of blocks: each reads 256 pixels of every input row at a time.
    const int32_t blockColumns = (in.width + geo::blockSide - 1) / geo::blockSide, unit = 16;
    return geo::eachBand(settings, geo::pixelsOf(in), (blockColumns + unit - 1) / unit, 1, [&](int, int32_t from, int32_t to) {
        for (int32_t r0 = 0; r0 < in.height; r0 += geo::blockSide)
            for (int32_t b = from * unit; b < std::min(to * unit, blockColumns); ++b) {
                const int32_t c0 = b * geo::blockSide;
                geo::turnBlock<E>(pix::rowOf(in, r0) + size_t(c0) * E, inStride, origin + r0 * perRow + c0 * perColumn,
                                  perRow, perColumn, std::min(geo::blockSide, in.height - r0),
                                  std::min(geo::blockSide, in.width - c0));
            }
    });
}

// The 8 x 8 bit matrix of eight bytes (row 0 in the high byte, column 0 in each byte's high bit),
// transposed by three rounds of swapping its off-diagonal quarters.
inline uint64_t transposeBitBlock(uint64_t x) {
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    return x ^ t ^ (t << 28);
}

// Bilevel transposes: output bits 8 ob .. 8 ob + 7 of eight output rows come from one byte of
// eight input rows. Bands are bytes of the input rows (eight output rows each), so that each
// thread writes whole output rows of its own.
int transposeBits(const VekPicture &in, Orientation o, const GeometrySettings &settings, VekPicture &out) {
    const int32_t outBytes = (in.height + 7) / 8, inBytes = (in.width + 7) / 8;
    return geo::eachBand(settings, geo::pixelsOf(in) / 8, inBytes, 4, [&](int, int32_t from, int32_t to) {
        const uint8_t *rows[8];
        for (int32_t ob = 0; ob < outBytes; ++ob) {
            for (int k = 0; k < 8; ++k) {
                const int32_t x = 8 * ob + k;
                rows[k] = x < in.height ? pix::rowOf(in, o.mirrorY ? in.height - 1 - x : x) : nullptr;
            }
            for (int32_t ib = from; ib < to; ++ib) {
                uint64_t block = 0;
                for (int k = 0; k < 8; ++k) block = block << 8 | (rows[k] ? rows[k][ib] : 0);
                block = transposeBitBlock(block);
                for (int j = 0; j < 8 && 8 * ib + j < in.width; ++j) {
                    const int32_t c = 8 * ib + j;
                    pix::rowOf(out, o.mirrorX ? in.width - 1 - c : c)[ob] = uint8_t(block >> (56 - 8 * j));
                }
            }
        }
    });
}

int transpose(const VekPicture &in, Orientation o, const GeometrySettings &settings, VekPicture &out) {
    switch (in.layout) {
    case VEK_LAYOUT_BILEVEL: return transposeBits(in, o, settings, out);
    case VEK_LAYOUT_GREY_ALPHA: return transposeBytes<2>(in, o, settings, out);
    case VEK_LAYOUT_RGB: return transposeBytes<3>(in, o, settings, out);
    case VEK_LAYOUT_RGBA: return transposeBytes<4>(in, o, settings, out);
    default: return transposeBytes<1>(in, o, settings, out);
    }
}

// The EXIF orientation entry (a short) of the first image directory set to 1, where there is one.
void uprightExif(unsigned char *exif, size_t size) {
    if (!exif) return;
    ByteReader r(exif, size);
    const bool little = r.u8(0) == 'I';
    auto u16 = [&](size_t at) { return little ? r.le16(at) : r.be16(at); };
    const size_t ifd = little ? r.le32(4) : r.be32(4);
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries && r; ++i) {
        const size_t at = ifd + 2 + 12 * size_t(i);
        const bool orientation = u16(at) == 0x0112 && u16(at + 2) == 3;
        u16(at + 8);  // the value itself lies inside the block
        if (orientation && r) {
            (little ? putLe16 : putBe16)(exif + at + 8, 1);
            return;
        }
    }
}

}  // namespace

int orientPicture(const VekPicture &in, Orientation o, const GeometrySettings &settings, PictureOwner &out) {
    if (!pix::validPicture(in)) return IMAGE_ERR_BAD_ARG;
    PictureOwner made;
    const int32_t width = o.transpose ? in.height : in.width, height = o.transpose ? in.width : in.height;
    if (int status = geo::createLike(made, in, width, height, in.layout)) return status;
    if (o.transpose) std::swap(made->xResolution, made->yResolution);
    if (int status = o.transpose ? transpose(in, o, settings, *made) : mirror(in, o, settings, *made)) return status;
    out = std::move(made);
    return 0;
}

int autoOrientPicture(const VekPicture &in, const GeometrySettings &settings, PictureOwner &out) {
    // Orientation n is undone by entry n: 2 mirrored, 3 upside down, 4 flipped, 5 transposed,
    // 6 turned a quarter anticlockwise, 7 transversed, 8 turned a quarter clockwise.
    static const Orientation undo[9] = {{},           {},           {false, true, false}, {false, true, true},
                                        {false, false, true}, {true, false, false}, {true, false, true},
                                        {true, true, true},   {true, true, false}};
    const int orientation = in.orientation >= 1 && in.orientation <= 8 ? in.orientation : 1;
    PictureOwner made;
    if (int status = orientPicture(in, undo[orientation], settings, made)) return status;
    made->orientation = 1;
    uprightExif(made->exif, made->exifSize);
    out = std::move(made);
    return 0;
}

int cropPicture(const VekPicture &in, int32_t x, int32_t y, int32_t width, int32_t height,
                const GeometrySettings &settings, PictureOwner &out) {
    if (!pix::validPicture(in) || width < 1 || height < 1) return IMAGE_ERR_BAD_ARG;
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, in.width), y1 = std::min<int64_t>(int64_t(y) + height, in.height);
    if (x0 >= x1 || y0 >= y1) return IMAGE_ERR_BAD_ARG;
    PictureOwner made;
    if (int status = geo::createLike(made, in, int32_t(x1 - x0), int32_t(y1 - y0), in.layout)) return status;
    const size_t inBytes = *layoutRowBytes(in.width, in.layout), rowBytes = size_t(made->stride);
    const size_t offset = size_t(x0) * size_t(layoutChannels(in.layout));
    VekPicture &o = *made;
    const int status = geo::eachBand(settings, geo::pixelsOf(o), o.height, 32, [&](int, int32_t from, int32_t to) {
        for (int32_t r = from; r < to; ++r) {
            const uint8_t *src = pix::rowOf(in, int32_t(y0) + r);
            if (in.layout == VEK_LAYOUT_BILEVEL)
                copyBits(src, inBytes, x0, o.width, pix::rowOf(o, r));
            else
                std::memcpy(pix::rowOf(o, r), src + offset, rowBytes);
        }
    });
    if (status) return status;
    out = std::move(made);
    return 0;
}

}  // namespace vek
