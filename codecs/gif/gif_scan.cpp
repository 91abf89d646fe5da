// Walking a GIF file's blocks: screen descriptor, extensions, image descriptors and the extent of
// each image's data.
#include "codecs/gif/gif_scan.h"

#include <cstring>

#include "core/bytes.h"
#include "vekimage/types.h"

namespace vek::gif {
namespace {

// What a graphic control extension says about the image after it.
struct Control {
    int16_t transparent = -1;
    uint8_t disposal = kDisposeNone;
    uint16_t delay = 0;
};

// The walk's state besides what it fills in.
struct Walk {
    codec::FileReader &in;
    Scan &scan;
    Control control;
    unsigned char lastTable[3 * 256] = {};  // the previous image's own table
    int lastEntries = 0;
    int32_t lastPalette = 0;
};

bool isAnimationApplication(const unsigned char *id, int length) {
    return length == 11 && (std::memcmp(id, "NETSCAPE2.0", 11) == 0 || std::memcmp(id, "ANIMEXTS1.0", 11) == 0);
}

// Sub-block 1 of the looping application extension: the number of times the animation repeats
// after it was shown, 0 for ever.
void readLoop(Walk &w, const unsigned char *block, int length) {
    if (length >= 3 && block[0] == 1) {
        const int repeats = getLe16(block + 1);
        w.scan.loopCount = repeats == 0 ? 0 : repeats + 1;
    }
}

// The extension whose introducer has been read. 0, 1 when the file ends inside it, or
// IMAGE_ERR_NO_MEMORY.
int readExtension(Walk &w) {
    const int label = w.in.next();
    unsigned char block[255];
    int length = readSubBlock(w.in, block);
    if (label == 0xF9 && length >= 4) {
        w.control.disposal = uint8_t((block[0] >> 2) & 7);
        w.control.delay = getLe16(block + 1);
        w.control.transparent = (block[0] & 1) ? int16_t(block[3]) : int16_t(-1);
    }
    const bool looping = label == 0xFF && isAnimationApplication(block, length);
    // Comment extensions after the first are put on lines of their own.
    if (label == 0xFE && length > 0 && w.scan.comment.size() && !w.scan.comment.push('\n')) return IMAGE_ERR_NO_MEMORY;
    for (bool first = true; length > 0; first = false) {
        if (label == 0xFE && !w.scan.comment.append(reinterpret_cast<char *>(block), size_t(length)))
            return IMAGE_ERR_NO_MEMORY;
        if (looping && !first) readLoop(w, block, length);
        length = readSubBlock(w.in, block);
    }
    return length < 0 || label < 0 ? 1 : 0;
}

// The number that stands for the image's colour table: the global table's (0), the previous
// image's, or a new one.
int32_t paletteNumber(Walk &w, const unsigned char *table, int entries) {
    const size_t bytes = size_t(3) * size_t(entries);
    if (entries == w.scan.globalEntries && std::memcmp(table, w.scan.globalTable, bytes) == 0) return 0;
    if (entries != w.lastEntries || std::memcmp(table, w.lastTable, bytes) != 0) {
        std::memcpy(w.lastTable, table, bytes);
        w.lastEntries = entries;
        w.lastPalette = int32_t(w.scan.images.size()) + 1;
    }
    return w.lastPalette;
}

// The image whose separator has been read: descriptor, local table, the extent of its data.
// 0, 1 when the file ends inside it (the image is kept: its decoding tells what is missing),
// IMAGE_ERR_NO_MEMORY.
int readImage(Walk &w) {
    unsigned char d[9];
    if (!w.in.read(d, sizeof d)) return 1;
    ImageEntry e;
    e.left = getLe16(d);
    e.top = getLe16(d + 2);
    e.width = getLe16(d + 4);
    e.height = getLe16(d + 6);
    e.interlaced = (d[8] & 0x40) != 0;
    e.transparent = w.control.transparent;
    e.disposal = w.control.disposal;
    e.delay = w.control.delay;
    w.control = Control{};
    e.tableEntries = w.scan.globalEntries;
    if (d[8] & 0x80) {
        unsigned char table[3 * 256];
        e.tableEntries = 2 << (d[8] & 7);
        e.tableOffset = w.in.position();
        if (!w.in.read(table, size_t(3) * size_t(e.tableEntries))) return 1;
        e.palette = paletteNumber(w, table, e.tableEntries);
    }
    e.dataOffset = w.in.position();
    e.codeSize = w.in.next();
    const bool whole = e.codeSize >= 0 && skipSubBlocks(w.in, e.dataBytes);
    if (e.codeSize >= 2 && e.codeSize <= kMaxReadCodeSize)
        w.scan.mostPixels += mostPixels(e.dataBytes, e.codeSize);
    if (!w.scan.images.push(e)) return IMAGE_ERR_NO_MEMORY;
    return whole ? 0 : 1;
}

int readScreen(Walk &w) {
    unsigned char s[13];
    if (!w.in.read(s, sizeof s)) return IMAGE_ERR_BAD_FORMAT;
    if (std::memcmp(s, "GIF87a", 6) != 0 && std::memcmp(s, "GIF89a", 6) != 0) return IMAGE_ERR_BAD_FORMAT;
    w.scan.screenWidth = getLe16(s + 6);
    w.scan.screenHeight = getLe16(s + 8);
    w.scan.background = s[11];
    if (s[10] & 0x80) {
        w.scan.globalEntries = 2 << (s[10] & 7);
        if (!w.in.read(w.scan.globalTable, size_t(3) * size_t(w.scan.globalEntries))) return IMAGE_ERR_BAD_FORMAT;
    }
    return 0;
}

}  // namespace

int32_t Scan::frameCount() const {
    int32_t frames = 0;
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].delay > 0 || i + 1 == images.size()) ++frames;
    return frames;
}

size_t Scan::frameEnd(int32_t frame) const {
    size_t i = 0;
    for (;; ++i)
        if ((images[i].delay > 0 || i + 1 == images.size()) && frame-- == 0) return i;
}

int scanFile(codec::FileReader &in, Scan &scan) {
    Walk w{in, scan, {}};
    if (int status = readScreen(w)) return status;
    for (int ended = 0; ended == 0;) {
        const int block = in.next();
        if (block == 0x21)
            ended = readExtension(w);
        else if (block == 0x2C)
            ended = readImage(w);
        else
            break;
        if (ended < 0) return ended;
        if (ended && scan.images.size() == 0) return IMAGE_ERR_READ;
    }
    return scan.images.size() ? 0 : IMAGE_ERR_BAD_FORMAT;
}

}  // namespace vek::gif
