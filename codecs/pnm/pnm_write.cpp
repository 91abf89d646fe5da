/*
 * Writes one picture as a PBM, PGM, PPM or PAM file, chosen from its layout, the requested type
 * and the compression option. writePicture settles the P digit first, because the header's shape
 * and the form of raw bilevel rows depend on it. The rows then go out in order of y, as bytes or
 * as text, through one scratch buffer used again for each row. Bad arguments and lack of memory
 * are reported before the file is opened, so neither touches a file already at that path.
 */
#include <cstdio>
#include <cstring>

#include "codecs/pnm/pnm.h"
#include "core/memory.h"

namespace vek::pnm {
namespace {

struct Kind {
    int layout;
    int raw, plain;       // the P digit of each form (0: none)
    const char *tupleType;  // PAM
};
// The two alpha layouts have 0 for both digits, so they can be written as PAM only.
constexpr Kind kKinds[] = {
    {VEK_LAYOUT_BILEVEL, 4, 1, "BLACKANDWHITE"}, {VEK_LAYOUT_GREY, 5, 2, "GRAYSCALE"},
    {VEK_LAYOUT_GREY_ALPHA, 0, 0, "GRAYSCALE_ALPHA"}, {VEK_LAYOUT_RGB, 6, 3, "RGB"},
    {VEK_LAYOUT_RGBA, 0, 0, "RGB_ALPHA"},
};

const Kind *kindOf(int layout) {
    for (const auto &k : kKinds)
        if (k.layout == layout) return &k;
    return nullptr;
}

// Comment lines, each "# " and a line of the text.
bool writeComment(File &out, const char *text) {
    // A null or empty text writes nothing, and a line break at the very end adds no empty comment
    // line, as the loop then stops on the terminator.
    for (const char *line = text; line && *line;) {
        const char *end = std::strchr(line, '\n');
        const size_t n = end ? size_t(end - line) : std::strlen(line);
        if (!out.write("# ", 2) || !out.write(line, n) || !out.putc('\n')) return false;
        line = end ? end + 1 : nullptr;
    }
    return true;
}

bool writeHeader(File &out, const VekPicture &p, const Kind &kind, int magic, const char *comment) {
    char text[160];
    const bool pam = magic == 7;
    std::snprintf(text, sizeof text, "P%d\n", magic);
    // The comment has a write of its own, so its length is not bound by the size of text.
    if (!out.write(text, std::strlen(text)) || !writeComment(out, comment)) return false;
    if (pam)
        std::snprintf(text, sizeof text, "WIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL %d\nTUPLTYPE %s\nENDHDR\n", p.width,
                      p.height, layoutChannels(p.layout), p.layout == VEK_LAYOUT_BILEVEL ? 1 : 255, kind.tupleType);
    else if (p.layout == VEK_LAYOUT_BILEVEL)
        std::snprintf(text, sizeof text, "%d %d\n", p.width, p.height);
    else
        std::snprintf(text, sizeof text, "%d %d\n255\n", p.width, p.height);
    return out.write(text, std::strlen(text));
}

struct Rows {
    const VekPicture &p;
    int magic;
    unsigned char *scratch;  // a converted row, or a plain row's text
};

// The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
bool bitAt(const unsigned char *row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Raw rows: samples as they are; bilevel rows inverted (PBM: 1 black, the padding bits 0) or a
// byte a pixel (PAM: 1 white).
bool writeRawRow(File &out, const Rows &r, const unsigned char *row) {
    const size_t bytes = *layoutRowBytes(r.p.width, r.p.layout);
    if (r.p.layout != VEK_LAYOUT_BILEVEL) return out.write(row, bytes);
    if (r.magic == 7) {
        for (int32_t x = 0; x < r.p.width; ++x) r.scratch[x] = bitAt(row, x);
        return out.write(r.scratch, size_t(r.p.width));
    }
    for (size_t i = 0; i < bytes; ++i) r.scratch[i] = uint8_t(~row[i]);
    // Inversion turns zero padding into ones, so the unused low bits are cleared: a width of 10
    // gives the mask 0xC0, which keeps two pixels of the last byte.
    if (r.p.width % 8) r.scratch[bytes - 1] &= uint8_t(0xFF << (8 - r.p.width % 8));
    return out.write(r.scratch, bytes);
}

// Plain rows: lines of at most 70 characters ("0"/"1" for bits, 1 black; numbers apart by a space).
bool writePlainRow(File &out, const Rows &r, const unsigned char *row) {
    const bool bits = r.p.layout == VEK_LAYOUT_BILEVEL;
    const size_t samples = bits ? size_t(r.p.width) : size_t(r.p.width) * layoutChannels(r.p.layout);
    char *text = reinterpret_cast<char *>(r.scratch);
    size_t length = 0, lineStart = 0;
    for (size_t i = 0; i < samples; ++i) {
        // Room for the longest sample, 255, and the terminator snprintf adds.
        char item[4];
        const int n = bits ? (item[0] = bitAt(row, int32_t(i)) ? '0' : '1', 1) : std::snprintf(item, sizeof item, "%u", row[i]);
        const size_t gap = bits || length == lineStart ? 0 : 1;
        // The separator counts towards the limit. With three-digit samples, 17 fill 67 characters;
        // the next would make 71, so a line break takes the place of its space.
        if (length + gap + size_t(n) - lineStart > 70) {
            text[length++] = '\n';
            lineStart = length;
        } else if (gap) {
            text[length++] = ' ';
        }
        std::memcpy(text + length, item, size_t(n));
        length += size_t(n);
    }
    text[length++] = '\n';
    return out.write(text, length);
}

// Room for a plain row: each sample three digits and a separator, a newline; or a raw row's
// conversion.
size_t scratchBytes(const VekPicture &p, bool plain) {
    // An RGB row 100 pixels wide gets 1202 bytes. Bits use one of their four bytes, which leaves
    // room for their line breaks.
    if (plain) return size_t(p.width) * layoutChannels(p.layout) * 4 + 2;
    return p.layout == VEK_LAYOUT_BILEVEL ? size_t(p.width) + 1 : 1;
}

// Returns 0 where the layout has no such form, which writePicture turns into IMAGE_ERR_BAD_ARG;
// PAM has no plain form at all.
int magicOf(const PictureWrite &request, const Kind &kind, bool plain) {
    if (request.type == IMAGEFILE_PAM) return plain ? 0 : 7;
    return plain ? kind.plain : kind.raw;
}

}  // namespace

int writePicture(const PictureWrite &request, const VekPicture &p) {
    const int compression = request.options->compression;
    const bool plain = compression == VEK_COMPRESSION_ASCII;
    if (compression != VEK_COMPRESSION_DEFAULT && compression != VEK_COMPRESSION_NONE && !plain)
        return IMAGE_ERR_BAD_ARG;
    const Kind *kind = kindOf(p.layout);
    const int magic = kind ? magicOf(request, *kind, plain) : 0;
    if (!magic || !p.pixels) return IMAGE_ERR_BAD_ARG;
    Scratch scratch = Scratch::tagged(tag("PNMw"), scratchBytes(p, plain));
    if (!scratch) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(request.path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    const bool strip = request.options->flags & VEK_WRITE_STRIP_METADATA;
    if (!writeHeader(out, p, *kind, magic, strip ? nullptr : p.comment)) return IMAGE_ERR_WRITE;
    const Rows rows{p, magic, scratch.data()};
    for (int32_t y = 0; y < p.height; ++y) {
        if (request.stop.progress(p.height, y)) return IMAGE_ERR_ABORTED;
        const unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
        if (!(plain ? writePlainRow(out, rows, row) : writeRawRow(out, rows, row))) return IMAGE_ERR_WRITE;
    }
    // Buffered bytes may reach the disk only on closing, so a failure here is a write error too.
    return out.close() ? 0 : IMAGE_ERR_WRITE;
}

}  // namespace vek::pnm
