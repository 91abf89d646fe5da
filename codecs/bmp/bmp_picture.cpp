// BMP pictures: read in their natural form with their alpha and resolution, written in every
// layout but grey with alpha.
#include <cmath>
#include <utility>

#include "codecs/bmp/bmp.h"
#include "codecs/bmp/bmp_writer.h"
#include "codecs/common/natural_picture.h"
#include "codecs/common/stored_rows.h"
#include "color/convert.h"
#include "color/rows.h"
#include "core/workers.h"

namespace vek::bmp {
namespace {

// The palette entries a picture keeps: those the file says it uses, else all 2^bits.
int entriesUsed(const Header &h) {
    // Called for indexed files only, so this is at most 256 and the result fits the 256-entry
    // arrays of the callers. With 8 bits, a field of 20 gives 20, while 0 or 300 gives 256.
    const uint32_t all = 1u << h.bits;
    return int(h.colorsUsed > 0 && h.colorsUsed < all ? h.colorsUsed : all);
}

void setMetadata(const Header &h, VekPicture &p) {
    // Both directions must be positive, or the picture keeps the resolution it was created with.
    // 2835 pixels per metre become 28.35 per centimetre.
    if (h.xPelsPerMetre > 0 && h.yPelsPerMetre > 0) {
        p.xResolution = h.xPelsPerMetre / 100.0;
        p.yResolution = h.yPelsPerMetre / 100.0;
        p.resolutionUnit = VEK_UNIT_CENTIMETRE;
    }
    p.count = 1;
    // True colour reports 8 whatever the file's depth, because TrueColourReader scales each
    // channel to 8 bits.
    p.bitsPerSample = h.indexed() ? h.bits : 8;
    p.compression = h.runLength() ? VEK_COMPRESSION_RLE : VEK_COMPRESSION_NONE;
}

// Answers a header-only request: the palette alone decides the layout, and the indices are never
// read.
int indexedHeader(File &in, const Header &h, PictureOwner &out) {
    Palette palette;
    if (int status = readPalette(in, h, palette)) return status;
    const int count = entriesUsed(h);
    VekColor colors[256];
    for (int i = 0; i < count; ++i) colors[i] = VekColor{palette.red[i], palette.green[i], palette.blue[i], 255};
    const int layout = codec::naturalLayout(colors, count, false, count - 1);
    if (int status = out.create(h.width, h.height, layout, false, true)) return status;
    // Only an indexed picture carries a palette; for the other layouts the pixel values themselves
    // give the shade.
    if (layout != VEK_LAYOUT_INDEXED) return 0;
    out->paletteCount = count;
    std::copy(colors, colors + count, out->palette);
    return 0;
}

int readIndexed(File &in, const Header &h, const PictureRead &request, PictureOwner &out) {
    if (request.headerOnly) return indexedHeader(in, h, out);
    codec::IndexedImage map;
    Palette palette;
    if (int status = readIndices(in, h, false, map, palette, request.stop)) return status;
    // The map's block changes owner here and moves on into the picture below.
    HostBlock block = HostBlock::adopt(map.release());
    if (!block) return IMAGE_ERR_NO_MEMORY;
    codec::PaletteMap found{std::move(block), {h.width, h.height}, palette.red, palette.green, palette.blue,
                            entriesUsed(h)};
    return codec::pictureFromMap(out, std::move(found));
}

// The rows lie at known places: they are read on as many threads as the request allows.
int readTrueColour(File &in, const Header &h, const PictureRead &request, PictureOwner &out) {
    TrueColourReader rows;
    // Uses check rather than open: rows are fetched by position, so the reader needs neither its
    // own row buffer nor a file position. It must precede convert, which relies on the channels
    // and header it sets up.
    if (int status = rows.check(in, h)) return status;
    // 24-bit files are never masked, so they always become RGB.
    const bool alpha = h.masked() && h.alphaMask != 0;
    PictureOwner picture;
    if (int status = picture.create(h.width, h.height, alpha ? VEK_LAYOUT_RGBA : VEK_LAYOUT_RGB, false,
                                    request.headerOnly))
        return status;
    const size_t step = alpha ? 4 : 3;
    // Rows are spaced by their padded length, but only the data bytes are needed: a 24-bit row of
    // 5 pixels has 15 data bytes in a 16-byte row.
    const codec::StoredRows stored{h.dataOffset, h.rowBytes(), h.dataBytes(), h.height};
    const int threads = threadsFor(request.threads, uint64_t(h.width) * uint64_t(h.height));
    if (!request.headerOnly)
        if (int status = codec::readStoredRows(request.source, stored, threads, request.stop,
                                               [&](int32_t k, const unsigned char *bytes) {
                                                   // Each file row maps to a different image row, so
                                                   // threads never write to the same one. In a
                                                   // bottom-up file of 10 rows, file row 0 goes to row
                                                   // 9.
                                                   unsigned char *row = picture.row(h.imageRow(k));
                                                   rows.convert(bytes, {row, row + 1, row + 2, alpha ? row + 3 : nullptr, step});
                                               }))
            return status;
    // Handed over only after every row has been read, so a failure or a stop leaves out untouched.
    out = std::move(picture);
    return 0;
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    // A BMP file holds one picture, so only index 0 exists. The header is checked first, and a
    // damaged file reports its own error whatever the index.
    if (request.index != 0) return IMAGE_ERR_NO_FRAME;
    PictureOwner picture;
    const int status = h.indexed() ? readIndexed(in, h, request, picture) : readTrueColour(in, h, request, picture);
    if (status) return status;
    setMetadata(h, *picture);
    out = std::move(picture);
    return 0;
}

// ---- Writing

namespace {

// A palette in the three arrays the file writer takes.
struct PaletteArrays {
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    // The view points into this object's arrays, so the object must outlive it.
    PaletteView view() const { return {red, green, blue, count}; }
};

PaletteArrays paletteOf(const VekPicture &p) {
    PaletteArrays a;
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL: a.count = 2; break;
    case VEK_LAYOUT_GREY: a.count = 256; break;
    case VEK_LAYOUT_INDEXED: a.count = p.paletteCount; break;
    // True colour has no palette and leaves with a count of 0.
    default: return a;
    }
    if (p.layout != VEK_LAYOUT_INDEXED) {
        greyRampPalette(a.red, a.green, a.blue, a.count);
        return a;
    }
    for (int i = 0; i < a.count; ++i) a.red[i] = p.palette[i].r, a.green[i] = p.palette[i].g, a.blue[i] = p.palette[i].b;
    return a;
}

int bitsOf(const VekPicture &p) {
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL: return 1;
    // The smallest written depth that holds the indices: 2 entries take 1 bit, 3 to 16 take 4, and
    // 17 or more take 8.
    case VEK_LAYOUT_INDEXED: return p.paletteCount <= 2 ? 1 : p.paletteCount <= 16 ? 4 : 8;
    case VEK_LAYOUT_RGB: return 24;
    case VEK_LAYOUT_RGBA: return 32;
    default: return 8;
    }
}

// Pixels per metre of a resolution (0 for none, or one that gives only the aspect).
int32_t pelsPerMetre(double resolution, int unit) {
    // 72 pixels per inch are 72 / 0.0254 = 2834.6 per metre, which rounds to 2835.
    const double perMetre = unit == VEK_UNIT_INCH ? resolution / 0.0254 : unit == VEK_UNIT_CENTIMETRE ? resolution * 100 : 0;
    // The comparisons also fail for a NaN, and the upper bound keeps the rounded value within 32
    // bits.
    return perMetre > 0 && perMetre < INT32_MAX ? int32_t(std::lround(perMetre)) : 0;
}

// File row i's bytes from a picture row.
void fillRow(const VekPicture &p, int bits, const unsigned char *in, unsigned char *out) {
    const size_t x = size_t(p.width);
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL:
        std::memcpy(out, in, (x + 7) / 8);
        // The last byte may have bits beyond the width: 10 pixels fill 2 bytes and leave 6 bits,
        // which are cleared so that they do not depend on the picture's memory.
        clearPaddingBits(out, p.width);
        return;
    // Grey values serve directly as indices, since the palette written for them is the 256-step
    // ramp.
    case VEK_LAYOUT_GREY: std::memcpy(out, in, x); return;
    case VEK_LAYOUT_INDEXED: packIndices(out, in, bits, x); return;
    default: break;
    }
    const size_t step = p.layout == VEK_LAYOUT_RGBA ? 4 : 3;
    for (size_t j = 0; j < x; ++j, in += step, out += step) {
        // BMP stores blue first, so red and blue change places; alpha stays fourth.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (step == 4) out[3] = in[3];
    }
}

}  // namespace

int writePicture(const PictureWrite &request, const VekPicture &picture) {
    // Must live until writeBmp returns, because the layout holds only a view of it.
    const PaletteArrays palette = paletteOf(picture);
    FileLayout layout;
    layout.bits = bitsOf(picture);
    layout.palette = palette.view();
    layout.alpha = picture.layout == VEK_LAYOUT_RGBA;
    // Set only when the palette does not fill the depth: 20 colours at 8 bits record 20, while 16
    // colours at 4 bits leave the field at its default.
    if (picture.layout == VEK_LAYOUT_INDEXED && picture.paletteCount < 1 << layout.bits)
        layout.colorsUsed = picture.paletteCount;
    // When metadata is stripped, the resolution fields keep their defaults.
    if (!(request.options->flags & VEK_WRITE_STRIP_METADATA)) {
        layout.xPelsPerMetre = pelsPerMetre(picture.xResolution, picture.resolutionUnit);
        layout.yPelsPerMetre = pelsPerMetre(picture.yResolution, picture.resolutionUnit);
    }
    const int32_t y = picture.height;
    return writeBmp(request.path, {picture.width, y}, layout, [&](int32_t i, unsigned char *out) {
        if (request.stop.progress(y, i)) return IMAGE_ERR_ABORTED;
        // Rows are stored bottom first: with a height of 10, file row 0 comes from picture row 9.
        fillRow(picture, layout.bits, picture.pixels + size_t(y - 1 - i) * size_t(picture.stride), out);
        return 0;
    });
}

}  // namespace vek::bmp
