#include <algorithm>
#include <cstring>

#include "codecs/png/png.h"
#include "codecs/png/png_context.h"
#include "core/host.h"
#include "core/memory.h"

namespace vek::png {
namespace {

// Deflate codes at most 258 bytes in a pair of one-bit codes: a stream expands about 1032 times
// at most, so a picture whose filtered rows exceed that multiple of the file is not in it.
constexpr uint64_t kDeflateMostExpansion = 1040;

// How the decoded rows (libspng's SPNG_FMT_PNG: the file's samples, 16-bit ones in host order)
// become the picture's.
struct RowForm {
    int layout = 0;
    int channels = 1;       // samples a pixel in the file
    int depth = 8;          // bits a sample
    bool indices = false;   // palette indices, not scaled
    bool keyed = false;     // a tRNS colour: pixels equal to `key` get alpha 0, the others 255
    uint16_t key[3] = {};
    // The decoded row is the picture's row as it is.
    bool direct() const { return !keyed && (depth == 8 || (depth == 1 && layout == VEK_LAYOUT_BILEVEL)); }
};

RowForm rowForm(const spng_ihdr &ihdr, const spng_trns *trns) {
    RowForm f;
    f.depth = ihdr.bit_depth;
    switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
        f.keyed = trns != nullptr;
        f.key[0] = trns ? trns->gray : 0;
        f.layout = f.keyed ? VEK_LAYOUT_GREY_ALPHA : f.depth == 1 ? VEK_LAYOUT_BILEVEL : VEK_LAYOUT_GREY;
        break;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        f.channels = 3;
        f.keyed = trns != nullptr;
        if (trns) f.key[0] = trns->red, f.key[1] = trns->green, f.key[2] = trns->blue;
        f.layout = f.keyed ? VEK_LAYOUT_RGBA : VEK_LAYOUT_RGB;
        break;
    case SPNG_COLOR_TYPE_INDEXED: f.indices = true, f.layout = VEK_LAYOUT_INDEXED; break;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: f.channels = 2, f.layout = VEK_LAYOUT_GREY_ALPHA; break;
    default: f.channels = 4, f.layout = VEK_LAYOUT_RGBA; break;
    }
    return f;
}

uint32_t sampleAt(const unsigned char *row, size_t i, int depth) {
    if (depth == 8) return row[i];
    if (depth == 16) {
        uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
    }
    const size_t bit = i * size_t(depth);
    return (row[bit >> 3] >> (8 - depth - (bit & 7))) & ((1u << depth) - 1);
}

// A sample of `depth` bits as 8 bits: low depths widened exactly, 16 bits rounded.
uint8_t eightBits(uint32_t v, int depth) {
    if (depth == 16) return uint8_t((v * 255 + 32767) / 65535);
    return uint8_t(v * 255 / ((1u << depth) - 1));
}

void convertRow(const RowForm &f, const unsigned char *raw, unsigned char *out, uint32_t width) {
    size_t i = 0;
    for (uint32_t x = 0; x < width; ++x) {
        bool transparent = f.keyed;
        for (int c = 0; c < f.channels; ++c) {
            const uint32_t s = sampleAt(raw, i++, f.depth);
            transparent = transparent && s == f.key[c];
            *out++ = f.indices ? uint8_t(s) : eightBits(s, f.depth);
        }
        if (f.keyed) *out++ = transparent ? 0 : 255;
    }
}

// Puts the pixels of an Adam7 scanline (samples as the file holds them) in their columns of a
// whole row. libspng's own deinterlacing misplaces pixels of less than 8 bits.
void placePass(const unsigned char *scan, unsigned char *row, const Pass &pass, uint32_t width, uint32_t bits) {
    for (uint32_t x = pass.x0, k = 0; x < width; x += pass.dx, ++k) {
        if (bits >= 8) {
            std::memcpy(row + size_t(x) * bits / 8, scan + size_t(k) * bits / 8, bits / 8);
            continue;
        }
        const size_t bit = size_t(x) * bits;
        const int shift = int(8 - bits - (bit & 7));
        unsigned char &b = row[bit >> 3];
        b = uint8_t((b & ~(((1u << bits) - 1) << shift)) | (sampleAt(scan, k, int(bits)) << shift));
    }
}

struct Decoding {
    const Context &ctx;
    const spng_ihdr &ihdr;
    const RowForm &form;
    size_t rawRowBytes;
    bool interlaced() const { return ihdr.interlace_method == SPNG_INTERLACE_ADAM7; }
    uint32_t bitsPerPixel() const { return uint32_t(form.channels * form.depth); }
};

// Scratch for rows whose decoded form differs from the picture's (one row, or for an interlaced
// file the whole picture, since the passes fill each row several times) and for the scanlines
// of passes.
struct Buffers {
    Scratch scan, whole;
    bool get(const Decoding &d) {
        const bool needScan = d.interlaced() || !d.form.direct(), needWhole = d.interlaced() && !d.form.direct();
        if (needScan) scan = Scratch::tagged(tag("PNGr"), d.rawRowBytes);
        if (needWhole) whole = Scratch::tagged(tag("PNGw"), d.rawRowBytes * d.ihdr.height);
        return (!needScan || scan) && (!needWhole || whole);
    }
};

// One scanline into its row; the row (in the file's form) is `target`.
int decodeScanline(const Decoding &d, const spng_row_info &info, unsigned char *target, const Buffers &b) {
    if (!d.interlaced()) return spng_decode_row(d.ctx.get(), target, d.rawRowBytes);
    const int e = spng_decode_scanline(d.ctx.get(), b.scan.data(), d.rawRowBytes);
    if (e == 0 || e == SPNG_EOI) placePass(b.scan.data(), target, kAdam7[info.pass], d.ihdr.width, d.bitsPerPixel());
    return e;
}

// The rows, each scanline polled before it.
int decodeRows(const Decoding &d, PictureOwner &picture, const StopPoll &stop) {
    const bool direct = d.form.direct();
    Buffers b;
    if (!b.get(d)) return IMAGE_ERR_NO_MEMORY;
    const int total = int(scanlines(d.ihdr));
    for (int i = 0;; ++i) {
        spng_row_info info{};
        if (int e = spng_get_row_info(d.ctx.get(), &info)) return e == SPNG_EOI ? 0 : d.ctx.status(e);
        if (stop.progress(total, i)) return IMAGE_ERR_ABORTED;
        unsigned char *target = direct ? picture.row(int32_t(info.row_num))
                                : d.interlaced() ? b.whole.data() + info.row_num * d.rawRowBytes : b.scan.data();
        const int e = decodeScanline(d, info, target, b);
        if (e != 0 && e != SPNG_EOI) return d.ctx.status(e);
        if (!direct && !d.interlaced()) convertRow(d.form, target, picture.row(int32_t(info.row_num)), d.ihdr.width);
        if (e == SPNG_EOI) break;
    }
    if (!direct && d.interlaced())
        for (uint32_t y = 0; y < d.ihdr.height; ++y)
            convertRow(d.form, b.whole.data() + y * d.rawRowBytes, picture.row(int32_t(y)), d.ihdr.width);
    return 0;
}

// The chunks after the image data (text and EXIF are often there), to the end of the file. A
// file that ends early or has a damaged chunk after complete image data keeps its pixels; only
// a refused allocation fails the read.
int readTrailingChunks(const Context &ctx) {
    const int status = ctx.status(spng_decode_chunks(ctx.get()));
    return status == IMAGE_ERR_NO_MEMORY ? status : 0;
}

void setPalette(const Context &ctx, VekPicture &p) {
    spng_plte plte{};
    spng_trns trns{};
    if (spng_get_plte(ctx.get(), &plte) != 0) return;
    const bool alpha = spng_get_trns(ctx.get(), &trns) == 0;
    p.paletteCount = int32_t(plte.n_entries);
    for (uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
        const auto &e = plte.entries[i];
        const uint8_t a = alpha && i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
        p.palette[i] = VekColor{e.red, e.green, e.blue, a};
        if (a == 0 && p.transparentIndex < 0) p.transparentIndex = int32_t(i);
    }
}

void setResolution(const Context &ctx, VekPicture &p) {
    spng_phys phys{};
    if (spng_get_phys(ctx.get(), &phys) != 0 || !phys.ppu_x || !phys.ppu_y) return;
    const bool metres = phys.unit_specifier == 1;
    p.xResolution = metres ? phys.ppu_x / 100.0 : phys.ppu_x;
    p.yResolution = metres ? phys.ppu_y / 100.0 : phys.ppu_y;
    p.resolutionUnit = metres ? VEK_UNIT_CENTIMETRE : VEK_UNIT_NONE;
}

// Latin-1 text (tEXt, zTXt) as UTF-8, into a scratch block of twice its length.
Scratch utf8FromLatin1(const char *text, size_t n, size_t &length) {
    Scratch out = Scratch::tagged(tag("PNGt"), 2 * n + 1);
    length = 0;
    for (size_t i = 0; out && i < n; ++i) {
        const uint8_t c = uint8_t(text[i]);
        if (c < 0x80) {
            out.data()[length++] = c;
        } else {
            out.data()[length++] = uint8_t(0xC0 | (c >> 6));
            out.data()[length++] = uint8_t(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The comment: the first "Comment" text, else the first "Description".
int setComment(const Context &ctx, PictureOwner &p) {
    uint32_t n = 0;
    if (spng_get_text(ctx.get(), nullptr, &n) != 0 || n == 0) return 0;
    Scratch texts = Scratch::tagged(tag("PNGt"), n * sizeof(spng_text));
    if (!texts) return IMAGE_ERR_NO_MEMORY;
    auto *t = texts.as<spng_text>();
    if (spng_get_text(ctx.get(), t, &n) != 0) return 0;
    for (const char *keyword : {"Comment", "Description"})
        for (uint32_t i = 0; i < n; ++i) {
            if (std::strcmp(t[i].keyword, keyword) != 0) continue;
            if (t[i].type == SPNG_ITXT) return p.setComment(t[i].text, t[i].length);
            size_t length = 0;
            Scratch utf8 = utf8FromLatin1(t[i].text, t[i].length, length);
            return utf8 ? p.setComment(utf8.as<char>(), length) : IMAGE_ERR_NO_MEMORY;
        }
    return 0;
}

int setMetadata(const Context &ctx, PictureOwner &p) {
    setPalette(ctx, *p);
    setResolution(ctx, *p);
    spng_iccp iccp{};
    if (spng_get_iccp(ctx.get(), &iccp) == 0)
        if (int status = p.setIcc(iccp.profile, iccp.profile_len)) return status;
    spng_exif exif{};
    if (spng_get_exif(ctx.get(), &exif) == 0)
        if (int status = p.setExif(exif.data, exif.length)) return status;
    return setComment(ctx, p);
}

struct Input {
    File file;
    uint64_t bytes = 0;
};

// The source set on the decoder: memory as it is, a file through its stream.
int setSource(const Context &ctx, const Source &source, Input &in) {
    if (source.inMemory()) {
        in.bytes = source.size;
        return ctx.status(spng_set_png_buffer(ctx.get(), source.bytes, source.size));
    }
    in.file = File::open(source);
    if (!in.file) return IMAGE_ERR_CANNOT_OPEN;
    const long length = in.file.length();
    if (length < 0) return IMAGE_ERR_READ;
    in.bytes = uint64_t(length);
    return ctx.status(spng_set_png_file(ctx.get(), in.file.get()));
}

// A row of RGBA16 is the widest libspng keeps; chunks (text, profiles, inflated or not) hold no
// more than the file could expand to, nor more than the memory limit.
void setLimits(const Context &ctx, uint64_t fileBytes) {
    const uint64_t largest = host().memory->largestBlock();
    const uint64_t chunk = std::min<uint64_t>({largest, fileBytes * kDeflateMostExpansion + 65536, INT32_MAX});
    const uint64_t width = std::min<uint64_t>(largest / 8, INT32_MAX);
    spng_set_image_limits(ctx.get(), uint32_t(std::max<uint64_t>(width, 1)), INT32_MAX);
    spng_set_chunk_limits(ctx.get(), size_t(chunk), size_t(chunk));
}

int readHeader(const Context &ctx, spng_ihdr &ihdr, RowForm &form) {
    if (int status = ctx.status(spng_get_ihdr(ctx.get(), &ihdr))) return status;
    spng_trns trns{};
    const bool keyed = ihdr.color_type != SPNG_COLOR_TYPE_INDEXED && spng_get_trns(ctx.get(), &trns) == 0;
    form = rowForm(ihdr, keyed ? &trns : nullptr);
    return 0;
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    if (request.index != 0) return request.index < 0 ? IMAGE_ERR_BAD_ARG : IMAGE_ERR_NO_FRAME;
    Context ctx = Context::decoder();
    if (!ctx) return IMAGE_ERR_NO_MEMORY;
    Input in;
    if (int status = setSource(ctx, request.source, in)) return status;
    setLimits(ctx, in.bytes);
    spng_ihdr ihdr{};
    RowForm form;
    if (int status = readHeader(ctx, ihdr, form)) return status;
    size_t imageBytes = 0;
    if (int status = ctx.status(spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &imageBytes))) return status;
    const size_t rawRowBytes = imageBytes / ihdr.height;
    if (!request.headerOnly && (rawRowBytes + 1) * ihdr.height > in.bytes * kDeflateMostExpansion)
        return IMAGE_ERR_CORRUPT;
    PictureOwner picture;
    if (int status = picture.create(int32_t(ihdr.width), int32_t(ihdr.height), form.layout, false, request.headerOnly))
        return status;
    if (!request.headerOnly) {
        if (int status = ctx.status(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE)))
            return status;
        if (int status = decodeRows({ctx, ihdr, form, rawRowBytes}, picture, request.stop)) return status;
        if (int status = readTrailingChunks(ctx)) return status;
    }
    picture->count = 1;
    picture->bitsPerSample = ihdr.bit_depth;
    picture->compression = VEK_COMPRESSION_DEFLATE;
    if (int status = setMetadata(ctx, picture)) return status;
    out = std::move(picture);
    return 0;
}

}  // namespace vek::png
