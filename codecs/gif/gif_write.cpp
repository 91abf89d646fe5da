// Writing GIF87a files: the map writer and the true-colour writer.

#include <optional>

#include "codecs/gif/gif.h"
#include "codecs/gif/lzw.h"
#include "color/convert.h"
#include "color/dither.h"
#include "color/palette_optimizer.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/file.h"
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
bool writeHeader(File &f, const ImageSize &size, int bits, const unsigned char *red, const unsigned char *green,
                 const unsigned char *blue, int count) {
    ByteWriter w;
    w.bytes("GIF87a", 6).le16(uint32_t(size.x)).le16(uint32_t(size.y)).u8(0xF0 | (bits - 1)).u8(0).u8(0);
    for (int i = 0; i < (1 << bits); ++i) {
        if (i < count)
            w.u8(red[i]).u8(green[i]).u8(blue[i]);
        else
            w.fill(0, 3);
    }
    w.u8(0x2C).le16(0).le16(0).le16(uint32_t(size.x)).le16(uint32_t(size.y)).u8(0);
    return f.write(w.data().data(), w.size());
}

int putFileByte(int byte) { return putc_unlocked(byte, state.file) == EOF ? IMAGE_ERROR : 0; }

// Starts the next row for a pixel source: false when the rows are done or the stop function
// (plain polling, before each row) asks to stop.
bool startRow() {
    CoderState &s = state;
    if (s.row == s.height) return false;
    if ((s.stopAnswer = StopPoll(s.stop).plain())) return false;
    s.column = 0;
    ++s.row;
    return true;
}

[[gnu::always_inline]] inline int nextMapPixel() {
    CoderState &s = state;
    if (s.column == s.width && !startRow()) return -1;
    return s.source[size_t(s.row - 1) * size_t(s.width) + size_t(s.column++)];
}

int nextPackedPixel() {
    CoderState &s = state;
    if (s.column == s.width) {
        if (!startRow()) return -1;
        packByteDecode(s.rowBuffer, size_t(s.width), s.rows[s.row - 1]);
    }
    return s.rowBuffer[s.column++];
}

int nextDitheredPixel() {
    CoderState &s = state;
    if (s.column == s.width) {
        if (!startRow()) return -1;
        const uint8_t *rgb = s.source + size_t(s.row - 1) * 3 * size_t(s.width);
        dither::row(s.rowBuffer, rgb, rgb + s.width, rgb + 2 * s.width, s.width, 1);
    }
    return s.rowBuffer[s.column++];
}

int nextGreyPixel() {
    CoderState &s = state;
    if (s.column == s.width) {
        if (!startRow()) return -1;
        const uint8_t *rgb = s.source + size_t(s.row - 1) * 3 * size_t(s.width);
        for (int32_t i = 0; i < s.width; ++i)
            s.rowBuffer[i] = uint8_t(0.30 * rgb[i] + 0.59 * rgb[s.width + i] + 0.11 * rgb[2 * s.width + i] + 0.5);
    }
    return s.rowBuffer[s.column++];
}

// Header, pixels through `nextPixel` (a lambda, so that it inlines), trailer. The status is the encoder's failure (no table, a
// byte not written), a failed header, trailer or close, or else the stop function's last answer.
template <class Source>
int writeFile(const char *name, const ImageSize &size, int bits, const unsigned char *red,
              const unsigned char *green, const unsigned char *blue, int count, Source nextPixel) {
    File f = File::open(name, "wb");
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    if (!writeHeader(f, size, bits, red, green, blue, count)) return IMAGE_ERROR;
    state.file = f.get();
    state.width = size.x;
    state.height = size.y;
    state.column = size.x;  // the first pixel starts a row
    int status = encode(bits, nextPixel, [](int byte) { return putFileByte(byte); });
    int stopAnswer = state.stopAnswer;
    state.file = nullptr;
    if (status != 0 && status != kSourceEmpty) return status;
    if (!f.putc(0x3B) || !f.close()) return IMAGE_ERROR;
    return stopAnswer;
}

// Clears the coder state when a write ends, whichever way it ends.
struct WriteSession {
    WriteSession() { resetState(); }
    ~WriteSession() { resetState(); }
};

}  // namespace

int writeMap(const char *name, int, const void *image, const unsigned char *red, const unsigned char *green,
             const unsigned char *blue, int count, const ImageSize *size, int mode, int packed, int stop) {
    int bits;
    if (mode == COLORMODE_16COLOR && count <= 16)
        bits = 4;
    else if (mode == COLORMODE_256COLOR && count <= 256)
        bits = 8;
    else
        return IMAGE_ERR_BAD_ARG;
    if (!image || !sizeFits(size) || (count > 0 && (!red || !green || !blue))) return IMAGE_ERR_BAD_ARG;

    Scratch rowBuffer;
    if (packed) {
        rowBuffer = Scratch::tagged(tag("GIFc"), size_t(size->x));
        if (!rowBuffer) return IMAGE_ERR_NO_MEMORY;
    }
    WriteSession session;
    state.stop = stop;
    if (packed) {
        state.rows = static_cast<uint8_t *const *>(image);
        state.rowBuffer = rowBuffer.data();
        return writeFile(name, *size, bits, red, green, blue, count, [] { return nextPackedPixel(); });
    }
    state.source = static_cast<const uint8_t *>(image);
    return writeFile(name, *size, bits, red, green, blue, count, [] { return nextMapPixel(); });
}

int writeRgb(const char *name, int, const unsigned char *image, const ImageSize *size, int mode, int, int stop) {
    if (mode != COLORMODE_16COLOR && mode != COLORMODE_256COLOR && mode != COLORMODE_GREYSCALE)
        return IMAGE_ERR_BAD_ARG;
    if (!image || !sizeFits(size)) return IMAGE_ERR_BAD_ARG;

    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    int bits = 8;
    std::optional<DitherSession> ditherer;
    if (mode == COLORMODE_GREYSCALE) {
        greyRampPalette(red, green, blue, 256);
        count = 256;
    } else {
        bits = mode == COLORMODE_16COLOR ? 4 : 8;
        if (int answer = palette::optimize(red, green, blue, &count, 1 << bits, image, *size, stop)) return answer;
        ditherer.emplace(count, red, green, blue, size->x);
        // Without its error rows the ditherer writes nothing, which would leave the rows unset.
        if (!*ditherer) return IMAGE_ERR_NO_MEMORY;
    }
    Scratch rowBuffer = Scratch::tagged(tag("GIFc"), size_t(size->x));
    if (!rowBuffer) return IMAGE_ERR_NO_MEMORY;

    WriteSession session;
    state.stop = stop;
    state.source = image;
    state.rowBuffer = rowBuffer.data();
    if (mode == COLORMODE_GREYSCALE)
        return writeFile(name, *size, bits, red, green, blue, count, [] { return nextGreyPixel(); });
    return writeFile(name, *size, bits, red, green, blue, count, [] { return nextDitheredPixel(); });
}

}  // namespace vek::gif
