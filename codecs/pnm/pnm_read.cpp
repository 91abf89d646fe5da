#include <algorithm>
#include <cstring>

#include "codecs/pnm/pnm.h"
#include "codecs/pnm/pnm_stream.h"
#include "core/memory.h"

namespace vek::pnm {
namespace {

// 8-bit values of every sample a file can hold: v * 255 / maxval rounded, values above maxval
// taken as maxval. The table covers the raw samples' range (256 or 65536 values).
class Scale {
public:
    explicit Scale(uint32_t maxval) : maxval_(maxval) {
        if (maxval == 255) return;
        const uint32_t entries = maxval > 255 ? 65536 : 256;
        table_ = Scratch::tagged(tag("PNMt"), entries);
        if (!table_) return;
        for (uint32_t v = 0; v < entries; ++v) table_.data()[v] = uint8_t((std::min(v, maxval) * 255 + maxval / 2) / maxval);
    }
    bool ready() const { return maxval_ == 255 || table_; }
    // Plain samples may hold any number up to 65535, whatever the maxval.
    uint8_t operator()(uint32_t v) const {
        if (v >= maxval_) return 255;
        return maxval_ == 255 ? uint8_t(v) : table_.data()[v];
    }

private:
    uint32_t maxval_;
    Scratch table_;
};

// Sets bit x of a bilevel row (1 white).
void putBit(unsigned char *row, uint32_t x, bool white) {
    if (white) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

struct Raster {
    Input &in;
    const Header &h;
    const Scale &scale;
    unsigned char *row;      // the picture's row being filled
    unsigned char *scratch;  // a raw row where it needs converting
};

// P4: a bit a pixel, 1 black; the bits past the width cleared.
int rawBitRow(Raster &r) {
    const size_t n = size_t(r.h.rowBytes());
    if (!r.in.read(r.row, n)) return IMAGE_ERR_READ;
    for (size_t i = 0; i < n; ++i) r.row[i] = uint8_t(~r.row[i]);
    if (r.h.width % 8) r.row[n - 1] &= uint8_t(0xFF << (8 - r.h.width % 8));
    return 0;
}

// P1: '0' white and '1' black, white space and comments between them optional.
int plainBitRow(Raster &r) {
    std::memset(r.row, 0, size_t(r.h.rowBytes()));
    for (uint32_t x = 0; x < r.h.width; ++x) {
        const int c = skipSpace(r.in);
        if (c != '0' && c != '1') return c < 0 ? IMAGE_ERR_READ : IMAGE_ERR_CORRUPT;
        putBit(r.row, x, r.in.get() == '0');
    }
    return 0;
}

// P2, P3: decimal samples.
int plainSampleRow(Raster &r) {
    const size_t n = size_t(r.h.width) * r.h.depth;
    for (size_t i = 0; i < n; ++i) {
        const int c = skipSpace(r.in);
        const int64_t v = readNumber(r.in, 65535);
        if (v < 0) return c < 0 ? IMAGE_ERR_READ : IMAGE_ERR_CORRUPT;
        r.row[i] = r.scale(uint32_t(v));
    }
    return 0;
}

// P5, P6, P7: samples of one byte (scaled in place) or two (big-endian, scaled from scratch);
// PAM's black and white samples packed to bits.
int rawSampleRow(Raster &r) {
    const size_t n = size_t(r.h.width) * r.h.depth;
    const bool direct = r.h.sampleBytes() == 1 && r.h.layout != VEK_LAYOUT_BILEVEL;
    unsigned char *raw = direct ? r.row : r.scratch;
    if (!r.in.read(raw, size_t(r.h.rowBytes()))) return IMAGE_ERR_READ;
    if (r.h.layout == VEK_LAYOUT_BILEVEL) {
        std::memset(r.row, 0, (n + 7) / 8);
        for (size_t x = 0; x < n; ++x) putBit(r.row, uint32_t(x), raw[x] != 0);
    } else if (r.h.sampleBytes() == 2) {
        for (size_t i = 0; i < n; ++i) r.row[i] = r.scale(uint32_t(raw[2 * i] << 8 | raw[2 * i + 1]));
    } else if (r.h.maxval != 255) {
        for (size_t i = 0; i < n; ++i) r.row[i] = r.scale(raw[i]);
    }
    return 0;
}

using RowReader = int (*)(Raster &);
RowReader rowReader(const Header &h) {
    return h.kind == 4 ? rawBitRow : h.kind == 1 ? plainBitRow : h.plain() ? plainSampleRow : rawSampleRow;
}

// Whether the rest of the stream can hold the raster: raw rows in full, a plain sample at least
// a byte (bits) or a digit and a separator.
bool rasterFits(Input &in, const Header &h) {
    if (!h.plain()) return h.height <= in.remaining() / h.rowBytes();
    const uint64_t left = in.remaining();
    return h.bits() ? h.samples() <= left : h.samples() <= left / 2 + 1;
}

int readRaster(Input &in, const Header &h, PictureOwner &picture, const StopPoll &stop) {
    Scale scale(h.maxval);
    const bool needsScratch = !h.plain() && (h.sampleBytes() == 2 || h.layout == VEK_LAYOUT_BILEVEL);
    Scratch scratch = needsScratch ? Scratch::tagged(tag("PNMr"), size_t(h.rowBytes())) : Scratch();
    if (!scale.ready() || (needsScratch && !scratch)) return IMAGE_ERR_NO_MEMORY;
    Raster r{in, h, scale, nullptr, scratch.data()};
    const RowReader readRow = rowReader(h);
    for (int32_t y = 0; y < picture->height; ++y) {
        if (stop.progress(picture->height, y)) return IMAGE_ERR_ABORTED;
        r.row = picture.row(y);
        if (int status = readRow(r)) return status;
    }
    return 0;
}

// The pictures after the one read (a stream that goes on with something else ends there).
int32_t countRest(Input &in) {
    int32_t more = 0;
    Header h;
    while (more < INT32_MAX - 1 && atAnotherPicture(in) && readHeader(in, h, nullptr) == 0) {
        ++more;
        if (!skipRaster(in, h)) break;
    }
    return more;
}

// To the header of picture `index`: IMAGE_ERR_NO_FRAME when the stream holds fewer.
int findPicture(Input &in, int index, Header &h, Comment &comment) {
    if (int status = readHeader(in, h, &comment)) return status;
    for (int i = 0; i < index; ++i) {
        comment = Comment{};
        if (!skipRaster(in, h) || !atAnotherPicture(in) || readHeader(in, h, &comment) != 0) return IMAGE_ERR_NO_FRAME;
    }
    return 0;
}

int describe(PictureOwner &picture, const Header &h, const Comment &comment, int index, int32_t rest) {
    picture->index = index;
    picture->count = index + 1 + rest;
    picture->bitsPerSample = h.bits() || h.layout == VEK_LAYOUT_BILEVEL ? 1 : h.sampleBytes() * 8;
    picture->compression = h.plain() ? VEK_COMPRESSION_ASCII : VEK_COMPRESSION_NONE;
    return picture.setComment(comment.text, comment.length);
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    if (request.index < 0) return IMAGE_ERR_BAD_ARG;
    File file = File::open(request.source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    Input in(file);
    if (!in.buffered()) return IMAGE_ERR_NO_MEMORY;
    if (!in.measured()) return IMAGE_ERR_READ;
    Header h;
    Comment comment;
    if (int status = findPicture(in, request.index, h, comment)) return status;
    if (!request.headerOnly && !rasterFits(in, h)) return IMAGE_ERR_READ;
    PictureOwner picture;
    if (int status = picture.create(int32_t(h.width), int32_t(h.height), h.layout, false, request.headerOnly))
        return status;
    if (!request.headerOnly)
        if (int status = readRaster(in, h, picture, request.stop)) return status;
    const bool past = !request.headerOnly || skipRaster(in, h);
    if (int status = describe(picture, h, comment, request.index, past ? countRest(in) : 0)) return status;
    out = std::move(picture);
    return 0;
}

}  // namespace vek::pnm
