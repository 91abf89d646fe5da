#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "codecs/bmp/bmp.h"
#include "codecs/common/indexed_image.h"
#include "color/convert.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/memory.h"

namespace vek::bmp {
namespace {

// The stored rows must be in the file, except that the last row may lack its padding (some
// writers leave it out). Checked before anything is allocated, so a short file claiming a huge
// picture costs nothing. The image size field (or the file size standing in for it when it is 0)
// is not consulted: rows are taken at the row length from the pixel data offset, which also reads
// the files whose writers left the padding out of that field.
int checkPixelData(File &in, const Header &h, uint64_t pixelBytes) {
    long length = in.length();
    if (length < 0) return IMAGE_ERR_READ;
    uint64_t required = pixelBytes - (h.rowBytes() - h.dataBytes());
    if (uint64_t(length) < h.dataOffset || uint64_t(length) - h.dataOffset < required) return IMAGE_ERR_READ;
    return 0;
}

// Run-length data may leave pixels unwritten (end of line, end of bitmap and delta moves skip
// them, leaving index 0), so the only bound they give is on the pixels they write: an encoded
// run writes at most 255 pixels for its 2 bytes, in RLE8 and RLE4 alike, and absolute runs write
// fewer per byte. A picture larger than its data could write is refused before it is allocated.
int checkRunLengthData(const Header &h, uint64_t dataBytes) {
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    return pixels <= dataBytes / 2 * 255 ? 0 : IMAGE_ERR_CORRUPT;
}

// Decodes RLE8 or RLE4 data into the picture. Pairs (n, index) are encoded runs of n pixels (in
// RLE4 the two nibbles of the index byte alternate, high first); a 0 introduces an escape: 0 end
// of line, 1 end of bitmap, 2 a move right and down by the next two bytes, 3..255 an absolute run
// of that many pixels in bytes of their own (nibbles in RLE4), padded to a 16-bit word. Runs
// that pass the end of a row or the last row are clipped; pixels never written are index 0.
// Rows are visited in file order, each once, so pack-byte rows are coded as they are left.
class RunLengthDecoder {
public:
    RunLengthDecoder(codec::IndexedImage &out, const Header &h) : out_(out), h_(h) {}

    // 0 at the end-of-bitmap mark, or when the data end once the last row is complete (some
    // writers leave the mark out); IMAGE_ERR_CORRUPT when they end before; the picture's status.
    int decode(const unsigned char *p, size_t n) {
        const unsigned char *end = p + n;
        enterRow();
        for (;;) {
            if (end - p < 2) return finish(complete() ? 0 : IMAGE_ERR_CORRUPT);
            const int count = p[0], value = p[1];
            p += 2;
            if (count > 0) {
                encoded(count, value);
                continue;
            }
            switch (value) {
            case 0:
                if (int status = moveDown(1)) return status;
                column_ = 0;
                break;
            case 1: return finish(0);
            case 2:
                if (end - p < 2) return finish(complete() ? 0 : IMAGE_ERR_CORRUPT);
                column_ = std::min<int64_t>(column_ + p[0], h_.width);
                if (int status = moveDown(p[1])) return status;
                p += 2;
                break;
            default: {
                const size_t bytes = h_.bits == 8 ? size_t(value) : (size_t(value) + 1) / 2;
                if (size_t(end - p) < bytes) return finish(IMAGE_ERR_CORRUPT);
                absolute(p, value);
                // The word padding may be missing at the very end of the data.
                p += std::min((bytes + 1) & ~size_t(1), size_t(end - p));
                break;
            }
            }
        }
    }

private:
    bool complete() const {
        return fileRow_ >= h_.height || (fileRow_ == h_.height - 1 && column_ >= h_.width);
    }
    void enterRow() {
        row_ = nullptr;
        if (fileRow_ >= h_.height) return;
        row_ = out_.row(h_.imageRow(int32_t(fileRow_)));
        // Pack-byte output reuses one row buffer.
        if (row_) std::memset(row_, 0, size_t(h_.width));
    }
    int finish(int status) {
        if (row_) {
            if (int failed = out_.finishRow(h_.imageRow(int32_t(fileRow_)))) return failed;
            row_ = nullptr;
        }
        return status;
    }
    int moveDown(int rows) {
        if (rows == 0) return 0;
        if (int status = finish(0)) return status;
        fileRow_ = std::min<int64_t>(fileRow_ + rows, h_.height);
        enterRow();
        return 0;
    }
    void encoded(int count, int value) {
        const int64_t from = column_, to = std::min<int64_t>(column_ + count, h_.width);
        column_ = to;
        if (!row_) return;
        if (h_.bits == 8) {
            std::memset(row_ + from, value, size_t(to - from));
            return;
        }
        const uint8_t nibbles[2] = {uint8_t(value >> 4), uint8_t(value & 15)};
        for (int64_t c = from; c < to; ++c) row_[c] = nibbles[(c - from) & 1];
    }
    void absolute(const unsigned char *p, int count) {
        const int64_t from = column_, to = std::min<int64_t>(column_ + count, h_.width);
        column_ = to;
        if (!row_) return;
        for (int64_t c = from, i = 0; c < to; ++c, ++i)
            row_[c] = h_.bits == 8 ? p[i] : uint8_t((p[i / 2] >> ((i & 1) ? 0 : 4)) & 15);
    }

    codec::IndexedImage &out_;
    const Header &h_;
    unsigned char *row_ = nullptr;  // the current row, or null past the last row
    int64_t fileRow_ = 0;           // the current row in file order (h_.height: past the last)
    int64_t column_ = 0;            // the current column (h_.width: past the row's end)
};

}  // namespace

int readHeader(File &in, Header &h) {
    unsigned char bytes[kFileHeaderBytes + kInfoHeaderBytes] = {};
    if (!in.seek(0)) return IMAGE_ERR_READ;
    const size_t got = in.readSome(bytes, sizeof bytes);
    ByteReader r(bytes, got);
    h.dataOffset = r.le32(10);
    h.infoSize = r.le32(14);
    int32_t storedHeight = 0;
    if (h.infoSize == kCoreHeaderBytes && got >= kFileHeaderBytes + kCoreHeaderBytes) {
        // 16-bit unsigned sizes, rows always bottom row first, never compressed.
        h.width = r.le16(18);
        storedHeight = r.le16(20);
        h.bits = r.le16(24);
        h.compression = kUncompressed;
    } else {
        if (got != sizeof bytes) return IMAGE_ERR_READ;
        h.width = r.sle32(18);
        storedHeight = r.sle32(22);
        h.bits = r.le16(28);
        h.compression = r.le32(30);
        h.xPelsPerMetre = r.sle32(38);
        h.yPelsPerMetre = r.sle32(42);
        h.colorsUsed = r.le32(46);
        // Other headers shorter than 40 bytes (the 16- and 64-byte OS/2 2 ones) are not read.
        if (h.infoSize < kInfoHeaderBytes) return IMAGE_ERR_BAD_FORMAT;
    }
    if (h.width <= 0 || storedHeight == 0 || storedHeight == INT32_MIN) return IMAGE_ERR_BAD_FORMAT;
    h.topDown = storedHeight < 0;
    h.height = h.topDown ? -storedHeight : storedHeight;
    // The whole information header must be in the file: a size running past its end (up to
    // 4 GiB, past any 32-bit offset) would put the palette nowhere.
    long length = in.length();
    if (length < 0 || uint64_t(length) < h.paletteOffset()) return IMAGE_ERR_READ;
    if (h.bits == 16 || h.bits == 32) {
        // Bit-field masks follow the 40-byte header; the later headers hold them at the same
        // place. Without bit fields the pixels are 5-5-5 or 8-8-8.
        if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
            unsigned char m[16];
            if (!in.seek(long(kFileHeaderBytes + kInfoHeaderBytes))) return IMAGE_ERR_READ;
            const size_t got = in.readSome(m, sizeof m);
            if (got < 12) return IMAGE_ERR_READ;
            for (int c = 0; c < 3; ++c) h.masks[c] = getLe32(m + 4 * c);
            // A fourth mask follows in BI_ALPHABITFIELDS files and inside the later headers; after
            // a 40-byte header with three masks the bytes are the palette's or the pixels'.
            const bool hasAlpha = h.compression == kAlphaBitFields || h.infoSize >= kAlphaMaskHeaderBytes;
            if (hasAlpha && got < sizeof m) return IMAGE_ERR_READ;
            if (hasAlpha) h.alphaMask = getLe32(m + 12);
        } else if (h.bits == 16) {
            h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
        } else {
            h.masks[0] = 0xFF0000, h.masks[1] = 0xFF00, h.masks[2] = 0xFF;
        }
    }
    return 0;
}

int readInfo(const ReadRequest &request, ReadResult &out) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    if (out.size) *out.size = {h.width, h.height};
    if (out.mode) {
        switch (h.bits) {
            case 1: *out.mode = COLORMODE_MONOCHROME; break;
            case 4: *out.mode = COLORMODE_16COLOR; break;
            case 8: *out.mode = COLORMODE_256COLOR; break;
            case 16:
            case 24:
            case 32: *out.mode = COLORMODE_RGB; break;
            default: break;
        }
    }
    return 0;
}

int readPalette(File &in, const Header &h, Palette &palette) {
    const int entries = 1 << h.bits;
    const int entryBytes = h.paletteEntryBytes();
    unsigned char stored[4 * 256] = {};
    if (!in.seek(long(h.paletteOffset()))) return IMAGE_ERR_READ;
    in.readSome(stored, size_t(entryBytes * entries));
    for (int i = 0; i < entries; ++i) {
        palette.blue[i] = stored[entryBytes * i];
        palette.green[i] = stored[entryBytes * i + 1];
        palette.red[i] = stored[entryBytes * i + 2];
    }
    palette.count = entries;
    return 0;
}

int readIndices(File &in, const Header &h, bool packed, codec::IndexedImage &out, Palette &palette,
                const StopPoll &stop) {
    if (!h.indexed()) return IMAGE_ERR_BAD_FORMAT;
    if (h.compression != kUncompressed && !h.runLength()) return IMAGE_ERR_BAD_FORMAT;
    const int32_t x = h.width, y = h.height;
    auto pixelBytes = checkedProduct(int64_t(h.rowBytes()), y);
    if (!pixelBytes || !checkedProduct(x, y)) return IMAGE_ERR_BAD_FORMAT;
    if (h.runLength()) {
        // The coded data run from the pixel data offset to the end of the file; they are what
        // the pixel buffer holds.
        const long length = in.length();
        if (length < 0 || uint64_t(length) < h.dataOffset) return IMAGE_ERR_READ;
        *pixelBytes = uint64_t(length) - h.dataOffset;
        if (int status = checkRunLengthData(h, *pixelBytes)) return status;
    } else if (int status = checkPixelData(in, h, *pixelBytes)) {
        return status;
    }

    if (int status = out.create({x, y}, packed, tag("BMPr"), tag("BMPe"))) return status;
    // Zeroed, so a missing padding at the end of the last row reads as 0.
    Scratch pixels = Scratch::zeroed(tag("BMPi"), *pixelBytes ? *pixelBytes : 1);
    if (!pixels) return IMAGE_ERR_NO_MEMORY;

    if (int status = readPalette(in, h, palette)) return status;
    if (!in.seek(long(h.dataOffset))) return IMAGE_ERR_READ;
    in.readSome(pixels.data(), *pixelBytes);

    if (h.runLength()) {
        if (stop.plain()) return IMAGE_ERR_ABORTED;
        return RunLengthDecoder(out, h).decode(pixels.data(), *pixelBytes);
    }
    const size_t rowBytes = size_t(h.rowBytes());
    for (int32_t k = 0; k < y; ++k) {
        if (stop.progress(y, k)) return IMAGE_ERR_ABORTED;
        const int32_t row = h.imageRow(k);
        unpackValues(out.row(row), pixels.data() + size_t(k) * rowBytes, h.bits, size_t(x));
        if (int status = out.finishRow(row)) return status;
    }
    return 0;
}

int readMap(const ReadRequest &request, ReadResult &out) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    codec::IndexedImage picture;
    Palette palette;
    // The map reader asks no stop function.
    if (int status = readIndices(in, h, request.packed, picture, palette, StopPoll())) return status;
    std::memcpy(out.palette.red, palette.red, size_t(palette.count));
    std::memcpy(out.palette.green, palette.green, size_t(palette.count));
    std::memcpy(out.palette.blue, palette.blue, size_t(palette.count));
    *out.count = palette.count;
    *out.size = {h.width, h.height};
    picture.handTo(out.picture);
    return 0;
}

uint8_t TrueColourReader::Channel::operator()(uint32_t pixel) const {
    const uint32_t v = (pixel & mask) >> shift;
    return bits <= 8 ? scaled[v] : uint8_t(v >> (bits - 8));
}

// One channel of 16- and 32-bit pixels: where it starts and how many bits it has, scaled to 8
// bits by repeating its bits (5 bits abcde give abcdeabc), so that full scale stays full scale.
// False for a mask of bits that are not contiguous or lie outside the pixel.
bool TrueColourReader::makeChannel(int c, uint32_t m, uint64_t pixelMask) {
    if ((m & ~pixelMask) != 0) return false;
    Channel &ch = channels_[c];
    ch.mask = m;
    ch.shift = std::countr_zero(m);
    ch.bits = std::popcount(m);
    if (std::countl_zero(m) + ch.bits + ch.shift != 32) return false;
    if (ch.bits > 8) return true;
    for (uint32_t v = 0; v < (1u << ch.bits); ++v) {
        uint32_t out = 0;
        int have = 0;
        for (; have < 8; have += ch.bits) out = (out << ch.bits) | v;
        ch.scaled[v] = uint8_t(out >> (have - 8));
    }
    return true;
}

int TrueColourReader::check(File &in, const Header &h) {
    if (!h.masked() && (h.bits != 24 || h.compression != kUncompressed)) return IMAGE_ERR_BAD_FORMAT;
    h_ = &h;
    if (h.masked()) {
        // Colour masks may not be 0 nor overlap one another (nor the alpha mask, when there is one).
        const uint64_t pixelMask = h.bits == 32 ? 0xFFFFFFFFu : (uint64_t(1) << h.bits) - 1;
        const uint32_t masks[4] = {h.masks[0], h.masks[1], h.masks[2], h.alphaMask};
        for (int c = 0; c < 4; ++c) {
            if (c < 3 && masks[c] == 0) return IMAGE_ERR_BAD_FORMAT;
            for (int other = c + 1; other < 4; ++other)
                if (masks[c] & masks[other]) return IMAGE_ERR_BAD_FORMAT;
            if (masks[c] && !makeChannel(c, masks[c], pixelMask)) return IMAGE_ERR_BAD_FORMAT;
        }
    }
    auto pixelBytes = checkedProduct(int64_t(h.rowBytes()), h.height);
    if (!pixelBytes || !checkedProduct(h.width, h.height, 3)) return IMAGE_ERR_BAD_FORMAT;
    return checkPixelData(in, h, *pixelBytes);
}

int TrueColourReader::open(File &in, const Header &h) {
    if (int status = check(in, h)) return status;
    in_ = &in;
    row_ = Scratch::tagged(tag("BmpB"), size_t(h.rowBytes()));
    if (!row_) return IMAGE_ERR_NO_MEMORY;
    return in.seek(long(h.dataOffset)) ? 0 : IMAGE_ERR_READ;
}

int TrueColourReader::next(const RowSink &sink) {
    if (in_->readSome(row_.data(), row_.size()) < h_->dataBytes()) return IMAGE_ERR_READ;
    convert(row_.data(), sink);
    return 0;
}

void TrueColourReader::convert(const unsigned char *p, const RowSink &sink) const {
    const Header &h = *h_;
    const size_t x = size_t(h.width), step = sink.step;
    if (!h.masked() && step == 1) {
        // Stored blue, green, red, to planes (byte shuffles where the processor has them).
        splitPixels(p, sink.blue, sink.green, sink.red, x);
        return;
    }
    if (!h.masked() && step == 3 && sink.green == sink.red + 1 && sink.blue == sink.red + 2) {
        swapOuterBytes(p, sink.red, x);  // to red, green, blue pixels
        return;
    }
    if (!h.masked()) {
        for (size_t j = 0; j < x; ++j, p += 3) {
            sink.blue[j * step] = p[0];
            sink.green[j * step] = p[1];
            sink.red[j * step] = p[2];
        }
        return;
    }
    // Whatever the masks leave out (unused bits, and alpha where the sink has no place for it) is
    // ignored.
    const int bytes = h.bits / 8;
    const bool alpha = sink.alpha && h.alphaMask;
    for (size_t j = 0; j < x; ++j, p += bytes) {
        const uint32_t pixel = bytes == 2 ? getLe16(p) : getLe32(p);
        sink.red[j * step] = channels_[0](pixel);
        sink.green[j * step] = channels_[1](pixel);
        sink.blue[j * step] = channels_[2](pixel);
        if (alpha) sink.alpha[j * step] = channels_[3](pixel);
    }
}

int readRgb(const ReadRequest &request, ReadResult &out) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    TrueColourReader rows;
    if (int status = rows.open(in, h)) return status;
    const size_t x = size_t(h.width);
    HostBlock rgb = HostBlock::alloc(*checkedProduct(h.width, h.height, 3));
    if (!rgb) return IMAGE_ERR_NO_MEMORY;
    for (int32_t k = 0; k < h.height; ++k) {
        unsigned char *r = rgb.data() + size_t(h.imageRow(k)) * 3 * x;
        if (int status = rows.next({r, r + x, r + 2 * x, nullptr, 1})) return status;
    }
    if (out.size) *out.size = {h.width, h.height};
    out.picture.hold(rgb.release(), {h.width, h.height}, IMAGEFORMAT_RGB);
    return 0;
}

}  // namespace vek::bmp
