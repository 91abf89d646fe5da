#include <cmath>
#include <cstring>

#include "codecs/png/png.h"
#include "codecs/png/png_context.h"
#include "codecs/png/png_stream.h"
#include "core/memory.h"

namespace vek::png {
namespace {

// The defaults. Photos and other filtered rows: zlib's level 3 with every row Paeth-filtered codes
// a photo in about the time libvips takes at its default (level 6 on unfiltered rows, 45 % larger
// files) and within 10 % of ImageMagick's size (level 7, each row's filter chosen by trial, three
// to four times our time). Palette and bilevel rows are not filtered, and level 7 finds the most
// in them (level 9 finds no more).
constexpr int kDefaultLevel = 3;
constexpr int kDefaultUnfilteredLevel = 7;

// The smallest palette depth that holds the entries.
uint8_t paletteDepth(int32_t count) { return count <= 2 ? 1 : count <= 4 ? 2 : count <= 16 ? 4 : 8; }

spng_ihdr headerOf(const VekPicture &p, bool interlace) {
    spng_ihdr h{};
    h.width = uint32_t(p.width);
    h.height = uint32_t(p.height);
    h.bit_depth = 8;
    h.interlace_method = interlace ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL: h.color_type = SPNG_COLOR_TYPE_GRAYSCALE, h.bit_depth = 1; break;
    case VEK_LAYOUT_GREY: h.color_type = SPNG_COLOR_TYPE_GRAYSCALE; break;
    case VEK_LAYOUT_GREY_ALPHA: h.color_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA; break;
    case VEK_LAYOUT_INDEXED: h.color_type = SPNG_COLOR_TYPE_INDEXED, h.bit_depth = paletteDepth(p.paletteCount); break;
    case VEK_LAYOUT_RGB: h.color_type = SPNG_COLOR_TYPE_TRUECOLOR; break;
    default: h.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA; break;
    }
    return h;
}

// The palette, and tRNS up to the last entry that is not opaque (the transparent index counts as
// transparent whatever its alpha says).
void setPalette(const Context &ctx, const VekPicture &p) {
    spng_plte plte{};
    spng_trns trns{};
    plte.n_entries = uint32_t(p.paletteCount);
    for (int32_t i = 0; i < p.paletteCount; ++i) {
        const VekColor &c = p.palette[i];
        plte.entries[i] = spng_plte_entry{c.r, c.g, c.b, 255};
        trns.type3_alpha[i] = i == p.transparentIndex ? 0 : c.a;
        if (trns.type3_alpha[i] != 255) trns.n_type3_entries = uint32_t(i + 1);
    }
    spng_set_plte(ctx.get(), &plte);
    if (trns.n_type3_entries) spng_set_trns(ctx.get(), &trns);
}

// What libspng keeps pointers to until the file is written.
struct Chunks {
    spng_iccp iccp{};
    spng_exif exif{};
    spng_text text{};
};

bool asciiOnly(const char *s) {
    for (; *s; ++s)
        if (uint8_t(*s) >= 0x80) return false;
    return true;
}

void setResolution(const Context &ctx, const VekPicture &p) {
    if (p.xResolution <= 0 || p.yResolution <= 0) return;
    // pHYs counts pixels a metre, or gives the aspect only.
    const double toMetre = p.resolutionUnit == VEK_UNIT_INCH ? 1 / 0.0254 : p.resolutionUnit == VEK_UNIT_CENTIMETRE ? 100 : 1;
    const double x = std::round(p.xResolution * toMetre), y = std::round(p.yResolution * toMetre);
    if (x < 1 || y < 1 || x > INT32_MAX || y > INT32_MAX) return;
    spng_phys phys{uint32_t(x), uint32_t(y), uint8_t(p.resolutionUnit == VEK_UNIT_NONE ? 0 : 1)};
    spng_set_phys(ctx.get(), &phys);
}

// EXIF as libspng takes it: from a TIFF header in either byte order.
bool validExif(const VekPicture &p) {
    return p.exif && p.exifSize >= 4 &&
           (std::memcmp(p.exif, "II\x2A\0", 4) == 0 || std::memcmp(p.exif, "MM\0\x2A", 4) == 0);
}

void setMetadata(const Context &ctx, const VekPicture &p, Chunks &chunks) {
    setResolution(ctx, p);
    if (p.icc && p.iccSize) {
        std::strcpy(chunks.iccp.profile_name, "ICC profile");
        chunks.iccp.profile_len = p.iccSize;
        chunks.iccp.profile = reinterpret_cast<char *>(p.icc);
        spng_set_iccp(ctx.get(), &chunks.iccp);
    }
    if (validExif(p)) {
        chunks.exif = spng_exif{p.exifSize, reinterpret_cast<char *>(p.exif)};
        spng_set_exif(ctx.get(), &chunks.exif);
    }
    if (p.comment && *p.comment) {
        // tEXt holds Latin-1; other text goes as UTF-8 in iTXt.
        std::strcpy(chunks.text.keyword, "Comment");
        chunks.text.type = asciiOnly(p.comment) ? SPNG_TEXT : SPNG_ITXT;
        chunks.text.length = std::strlen(p.comment);
        chunks.text.text = p.comment;
        chunks.text.language_tag = const_cast<char *>("");
        chunks.text.translated_keyword = const_cast<char *>("");
        spng_set_text(ctx.get(), &chunks.text, 1);
    }
}

// Where each row comes from: the picture's own row; a bilevel row with the bits past the width
// cleared (a picture leaves them undefined, a file should not depend on them); or palette
// indices packed to the file's depth (every index checked against the palette).
struct RowSource {
    const VekPicture &p;
    int depth;
    unsigned char *packed;

    const unsigned char *row(uint32_t y) const {
        const unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
        if (p.layout == VEK_LAYOUT_BILEVEL && p.width % 8) {
            const size_t bytes = (size_t(p.width) + 7) / 8;
            std::memcpy(packed, row, bytes);
            packed[bytes - 1] &= uint8_t(0xFF << (8 - p.width % 8));
            return packed;
        }
        if (p.layout != VEK_LAYOUT_INDEXED) return row;
        for (int32_t x = 0; x < p.width; ++x)
            if (row[x] >= p.paletteCount) return nullptr;
        if (depth == 8) return row;
        const size_t bytes = (size_t(p.width) * size_t(depth) + 7) / 8;
        std::memset(packed, 0, bytes);
        for (int32_t x = 0; x < p.width; ++x) {
            const size_t bit = size_t(x) * size_t(depth);
            packed[bit >> 3] |= uint8_t(row[x] << (8 - depth - (bit & 7)));
        }
        return packed;
    }
};

int encodeRows(const Context &ctx, const RowSource &source, size_t rowBytes, const StopPoll &stop, int total) {
    for (int i = 0;; ++i) {
        spng_row_info info{};
        if (int e = spng_get_row_info(ctx.get(), &info)) return e == SPNG_EOI ? 0 : ctx.status(e);
        if (stop.progress(total, i)) return IMAGE_ERR_ABORTED;
        const unsigned char *row = source.row(info.row_num);
        if (!row) return IMAGE_ERR_BAD_ARG;
        const int e = spng_encode_row(ctx.get(), row, rowBytes);
        if (e == SPNG_EOI) return 0;
        if (e) return ctx.status(e);
    }
}

int checkOptions(const VekWriteOptions &o, const VekPicture &p) {
    const bool deflate = o.compression == VEK_COMPRESSION_DEFAULT || o.compression == VEK_COMPRESSION_DEFLATE ||
                         o.compression == VEK_COMPRESSION_NONE;
    const bool palette = p.layout != VEK_LAYOUT_INDEXED || (p.paletteCount >= 1 && p.paletteCount <= 256);
    const bool level = o.level >= -1 && o.level <= 9;
    return deflate && palette && level && validLayout(p.layout) && p.pixels ? 0 : IMAGE_ERR_BAD_ARG;
}

bool filtered(const spng_ihdr &ihdr) { return ihdr.color_type != SPNG_COLOR_TYPE_INDEXED && ihdr.bit_depth == 8; }

int levelOf(const VekWriteOptions &o, const spng_ihdr &ihdr) {
    if (o.compression == VEK_COMPRESSION_NONE) return 0;
    return o.level >= 0 ? o.level : filtered(ihdr) ? kDefaultLevel : kDefaultUnfilteredLevel;
}

// Paeth on every row makes files as small as choosing each row's filter by trial, in a third of
// the time; libspng leaves palette and bilevel rows unfiltered by itself.
void setCompression(const Context &ctx, const VekWriteOptions &o, const spng_ihdr &ihdr) {
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, levelOf(o, ihdr));
    // zlib's largest hash table finds a little more in unfiltered rows at level 7 (0.07 % of a
    // 256-colour photo); in Paeth rows at level 3 it gains as little and costs 3 % of the time.
    spng_set_option(ctx.get(), SPNG_IMG_MEM_LEVEL, filtered(ihdr) ? 8 : 9);
    if (filtered(ihdr)) spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_PAETH);
}

}  // namespace

int writePicture(const PictureWrite &request, const VekPicture &p) {
    const VekWriteOptions &o = *request.options;
    if (int status = checkOptions(o, p)) return status;
    spng_ihdr ihdr = headerOf(p, o.interlace == 1);
    const size_t rowBytes = (size_t(p.width) * size_t(ihdr.bit_depth) * size_t(layoutChannels(p.layout)) + 7) / 8;
    Scratch packed = Scratch::tagged(tag("PNGp"), rowBytes);
    if (!packed) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(request.path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    ChunkJoiner joiner(out);
    Context ctx = Context::encoder();
    if (!ctx || !joiner.ready()) return IMAGE_ERR_NO_MEMORY;
    Chunks chunks;
    if (int status = ctx.status(spng_set_png_stream(ctx.get(), ChunkJoiner::write, &joiner))) return status;
    if (int status = ctx.status(spng_set_ihdr(ctx.get(), &ihdr))) return status;
    if (p.layout == VEK_LAYOUT_INDEXED) setPalette(ctx, p);
    if (!(o.flags & VEK_WRITE_STRIP_METADATA)) setMetadata(ctx, p, chunks);
    setCompression(ctx, o, ihdr);
    const int flags = SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE;
    if (int status = ctx.status(spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, flags))) return status;
    const RowSource source{p, ihdr.bit_depth, packed.data()};
    if (int status = encodeRows(ctx, source, rowBytes, request.stop, int(scanlines(ihdr)))) return status;
    return out.close() ? 0 : IMAGE_ERR_WRITE;
}

}  // namespace vek::png
