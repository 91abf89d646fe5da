// Reading GIF87a files: the probe, the information reader and the map reader.

#include <cstring>

#include "codecs/gif/gif.h"
#include "codecs/gif/lzw.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::gif {
namespace {

struct Header {
    int32_t width = 0;
    int32_t height = 0;
    int count = 0;  // entries of the last colour table described
    bool interlaced = false;
};

struct Palette {
    unsigned char *red, *green, *blue;  // each may be null
};

// Reads a colour table of `entries` entries and copies it into the palette arrays given.
bool readColorTable(File &f, int entries, const Palette &out) {
    unsigned char table[3 * 256];
    if (!f.read(table, size_t(3) * size_t(entries))) return false;
    for (int i = 0; i < entries; ++i) {
        if (out.red) out.red[i] = table[3 * i];
        if (out.green) out.green[i] = table[3 * i + 1];
        if (out.blue) out.blue[i] = table[3 * i + 2];
    }
    return true;
}

// Signature, screen descriptor, global colour table, image separator, image descriptor and local
// colour table; the file is left at the code size byte. False for anything else, extension
// blocks and the 1989 revision included.
bool readHeader(File &f, Header &h, const Palette &palette) {
    unsigned char screen[13];
    if (!f.read(screen, sizeof screen) || std::memcmp(screen, "GIF87a", 6) != 0) return false;
    uint8_t screenFlags = screen[10];
    h.count = 2 << (screenFlags & 7);
    if ((screenFlags & 0x80) && !readColorTable(f, h.count, palette)) return false;
    unsigned char image[10];
    if (!f.read(image, sizeof image) || image[0] != 0x2C) return false;
    h.width = getLe16(image + 5);
    h.height = getLe16(image + 7);
    uint8_t imageFlags = image[9];
    h.interlaced = (imageFlags & 0x40) != 0;
    if (imageFlags & 0x80) {
        h.count = 2 << (imageFlags & 7);
        if (!readColorTable(f, h.count, palette)) return false;
    }
    return true;
}

int probeHeader(const char *name, Header &h) {
    File f = File::open(name, "rb");
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    if (!readHeader(f, h, Palette{nullptr, nullptr, nullptr}) || h.interlaced) return IMAGE_ERR_BAD_FORMAT;
    return 0;
}

// Pixel sinks: pixel number k goes to position k of the map, or to column k mod x of the row
// buffer, which is packed at the end of each row. Rows are finished with a plain stop poll.
[[gnu::always_inline]] inline int storeMapPixel(int pixel) {
    CoderState &s = state;
    if (s.pixel >= s.pixelCount || pixel > 255) return IMAGE_ERR_CORRUPT;
    s.map[s.pixel++] = uint8_t(pixel);
    if (++s.column < s.width) return 0;
    s.column = 0;
    ++s.row;
    return s.stopAnswer = StopPoll(s.stop).plain();
}

inline int storePackedPixel(int pixel) {
    CoderState &s = state;
    if (s.pixel >= s.pixelCount || pixel > 255) return IMAGE_ERR_CORRUPT;
    ++s.pixel;
    s.rowBuffer[s.column] = uint8_t(pixel);
    if (++s.column < s.width) return 0;
    s.column = 0;
    if ((s.stopAnswer = StopPoll(s.stop).plain())) return s.stopAnswer;
    return packRowIntoImage(s.packedRows, s.row++, s.packBuffer, s.rowBuffer, s.width);
}

int decodeFile(bool packed) {
    // Lambdas rather than function pointers, so that the per-pixel calls inline.
    auto nextByte = [] { return getc_unlocked(state.file); };
    if (packed) return decode(nextByte, [](int pixel) { return storePackedPixel(pixel); });
    return decode(nextByte, [](int pixel) { return storeMapPixel(pixel); });
}

}  // namespace

int probe(const char *name, int) {
    Header h;
    return probeHeader(name, h);
}

int readInfo(ImageSize *size, int *mode, int *, const char *name, int) {
    Header h;
    if (int status = probeHeader(name, h)) return status;
    if (size) *size = ImageSize{h.width, h.height};
    if (mode) *mode = h.count <= 16 ? COLORMODE_16COLOR : COLORMODE_256COLOR;
    return 0;
}

int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int, int packed, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    File f = File::open(name, "rb");
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (!readHeader(f, h, Palette{red, green, blue})) return IMAGE_ERROR;
    if (size) *size = ImageSize{h.width, h.height};
    if (count) *count = h.count;

    auto pixels = checkedProduct(h.width, h.height);
    auto packBytes = checkedProduct(h.width, 2);
    if (!pixels || !packBytes) return IMAGE_ERR_NO_MEMORY;
    // Zero-sized images still get a block, so that only a failed allocation reads as one.
    HostBlock map;
    RowArray rows;
    Scratch rowBuffer, packBuffer;
    if (packed) {
        rows = RowArray::zeroed(h.height);
        rowBuffer = Scratch::tagged(tag("BMPr"), h.width ? size_t(h.width) : 1);
        packBuffer = Scratch::tagged(tag("BMPe"), *packBytes ? *packBytes : 1);
        if (!rows || !rowBuffer || !packBuffer) return IMAGE_ERR_NO_MEMORY;
    } else {
        // Zeroed, so that pixels the data does not deliver read as index 0 rather than stale
        // memory; large blocks come zeroed from the system without being touched.
        map = HostBlock::zeroed(*pixels ? *pixels : 1, 1);
        if (!map) return IMAGE_ERR_NO_MEMORY;
    }

    resetState();
    CoderState &s = state;
    s.file = f.get();
    s.map = map.data();
    s.packedRows = rows.rows();
    s.rowBuffer = rowBuffer.data();
    s.packBuffer = packBuffer.data();
    s.width = h.width;
    s.height = h.height;
    s.pixelCount = *pixels;
    s.stop = stop;
    int status = decodeFile(packed != 0);
    resetState();
    if (status != 0) return status;
    *image = packed ? static_cast<void *>(rows.release()) : map.release();
    return 0;
}

}  // namespace vek::gif
