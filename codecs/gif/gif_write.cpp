// Writing GIF87a files: the map writer and the true-colour writer.

#include <span>

#include "codecs/common/index_rows.h"
#include "codecs/gif/gif.h"
#include "codecs/gif/lzw.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::gif {
namespace {

// GIF stores sizes in 16 bits.
bool sizeFits(const ImageSize *size) {
    return size && size->x >= 1 && size->y >= 1 && size->x <= 0xFFFF && size->y <= 0xFFFF;
}

// Screen descriptor with a global colour table of 2^bits entries (entries from count on are
// black), then the image descriptor: no local table, not interlaced.
// Out of line: inlined into the writer, GCC 12 takes the first append to the empty header for an
// overflow (-Wstringop-overflow) that cannot happen.
[[gnu::noinline]] bool writeHeader(File &f, const ImageSize &size, int bits, const PaletteView &palette) {
    ByteWriter w;
    w.bytes("GIF87a", 6).le16(uint32_t(size.x)).le16(uint32_t(size.y)).u8(0xF0 | (bits - 1)).u8(0).u8(0);
    for (int i = 0; i < (1 << bits); ++i) {
        if (i < palette.count)
            w.u8(palette.red[i]).u8(palette.green[i]).u8(palette.blue[i]);
        else
            w.fill(0, 3);
    }
    w.u8(0x2C).le16(0).le16(0).le16(uint32_t(size.x)).le16(uint32_t(size.y)).u8(0);
    return f.write(w.data().data(), w.size());
}

// The pixel source of the writers: the rows' indices in order. Before each row it polls the
// stop function (plain polling); a nonzero answer ends the pixels, and the file is completed.
class PixelFeed {
public:
    PixelFeed(codec::IndexRows &rows, const ImageSize &size, const StopPoll &stop)
        : rows_(rows), width_(size.x), height_(size.y), poll_(stop) {}

    // The next row's indices; empty at the end.
    std::span<const unsigned char> next() {
        if (!startRow()) return {};
        return {row_, size_t(width_)};
    }
    int stopAnswer() const { return stopAnswer_; }

private:
    bool startRow() {
        if (rowIndex_ == height_) return false;
        if ((stopAnswer_ = poll_.plain())) return false;
        row_ = rows_.row(rowIndex_++);
        return true;
    }

    codec::IndexRows &rows_;
    int32_t width_, height_;
    int32_t rowIndex_ = 0;
    const unsigned char *row_ = nullptr;
    StopPoll poll_;
    int stopAnswer_ = 0;
};

// Header, pixels, trailer. The status is the encoder's failure (no table, a byte not written), a
// failed header, trailer or close, or else the stop function's last answer.
int writeFile(const char *name, const ImageSize &size, int bits, codec::IndexRows &rows, const StopPoll &stop) {
    File f = File::open(name, "wb");
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    // The coded data go out in sub-blocks of 255 bytes; a larger stream buffer than stdio's
    // default means fewer, larger writes to the system.
    std::setvbuf(f.get(), nullptr, _IOFBF, size_t(1) << 16);
    if (!writeHeader(f, size, bits, rows.palette())) return IMAGE_ERROR;
    PixelFeed feed(rows, size, stop);
    std::FILE *file = f.get();
    LzwEncoder encoder;
    const int status = encoder.encode(
        bits, [&feed] { return feed.next(); },
        [file](const uint8_t *bytes, size_t n) { return std::fwrite(bytes, 1, n, file) == n ? 0 : IMAGE_ERROR; });
    if (status != 0 && status != kSourceEmpty) return status;
    if (!f.putc(0x3B) || !f.close()) return IMAGE_ERROR;
    return feed.stopAnswer();
}

}  // namespace

int writeMap(const WriteRequest &w) {
    int bits;
    if (w.mode == COLORMODE_16COLOR && w.palette.count <= 16)
        bits = 4;
    else if (w.mode == COLORMODE_256COLOR && w.palette.count <= 256)
        bits = 8;
    else
        return IMAGE_ERR_BAD_ARG;
    if (!sizeFits(w.size)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromMap(w, tag("GIFc"))) return status;
    return writeFile(w.name, *w.size, bits, rows, w.stop);
}

int writeRgb(const WriteRequest &w) {
    if (w.mode != COLORMODE_16COLOR && w.mode != COLORMODE_256COLOR && w.mode != COLORMODE_GREYSCALE)
        return IMAGE_ERR_BAD_ARG;
    if (!sizeFits(w.size)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    const int bits = w.mode == COLORMODE_16COLOR ? 4 : 8;
    if (int status = rows.fromRgb(w, 1 << bits, tag("GIFc"))) return status;
    return writeFile(w.name, *w.size, bits, rows, w.stop);
}

}  // namespace vek::gif
