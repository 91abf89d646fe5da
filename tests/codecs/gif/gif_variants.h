// GIF files of the kinds other programs write, built by hand for the GIF tests: the 1989 revision
// with extension blocks before and after the first image, interlaced images, animations.
#pragma once

#include <string>
#include <vector>

#include "tests/codecs/gif/gif_test_util.h"

namespace vek::test::gif {

// Pixel (x, y) of a picture whose rows all differ: (3y + x/2) mod colours.
inline std::vector<int> rowPicture(int width, int height, int colors) {
    std::vector<int> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.push_back((3 * y + x / 2) % colors);
    return p;
}

// The image rows in the order an interlaced image stores them: every 8th row from 0, every 8th
// from 4, every 4th from 2, every 2nd from 1.
inline std::vector<int> interlacedRows(int height) {
    std::vector<int> rows;
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) rows.push_back(y);
    return rows;
}

// A picture's pixels in the order an interlaced image stores them.
inline std::vector<int> interlace(const std::vector<int> &picture, int width, int height) {
    std::vector<int> stored;
    for (int y : interlacedRows(height))
        stored.insert(stored.end(), picture.begin() + ptrdiff_t(y) * width, picture.begin() + ptrdiff_t(y + 1) * width);
    return stored;
}

// Extension blocks: introducer, label, the sub-blocks given, terminator.
inline Bytes extension(int label, const std::vector<Bytes> &subBlocks) {
    Bytes b{0x21, uint8_t(label)};
    for (const Bytes &s : subBlocks) {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
    }
    b.push_back(0);
    return b;
}
inline Bytes graphicControl(int transparentIndex) {
    return extension(0xF9, {{uint8_t(transparentIndex >= 0 ? 1 : 0), 10, 0, uint8_t(transparentIndex >= 0 ? transparentIndex : 0)}});
}
inline Bytes comment(const std::string &text) {
    std::vector<Bytes> blocks;
    for (size_t at = 0; at < text.size(); at += 255)
        blocks.emplace_back(text.begin() + ptrdiff_t(at), text.begin() + ptrdiff_t(std::min(text.size(), at + 255)));
    return extension(0xFE, blocks);
}
inline Bytes netscapeLoop() {
    const std::string id = "NETSCAPE2.0";
    return extension(0xFF, {Bytes(id.begin(), id.end()), {1, 0, 0}});
}
inline Bytes plainText() {
    return extension(0x01, {{0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0}, {'h', 'i'}});
}

// A GIF89a file of the row picture with the given extension blocks before the image, and with
// `after` between the image data and the trailer (a second frame, more extensions).
inline FileLayout gif89Spec(int width, int height, int colors, const Bytes &before, bool interlaced = false) {
    FileLayout s;
    s.signature = "GIF89a";
    s.width = width;
    s.height = height;
    s.globalTable = colorTable(colors);
    s.between = before;
    s.interlaced = interlaced;
    const std::vector<int> picture = rowPicture(width, height, colors);
    s.data = encodePixels(colors <= 16 ? 4 : 8, interlaced ? interlace(picture, width, height) : picture).bytes;
    return s;
}
inline Bytes withAfterImage(Bytes file, const Bytes &after) {
    file.insert(file.end() - 1, after.begin(), after.end());
    return file;
}

// A second frame of w x h pixels at (1, 1), all index 1, with a local table of 4 entries.
inline Bytes secondFrame(int w, int h) {
    Bytes f = graphicControl(-1);
    f.insert(f.end(), {0x2C, 1, 0, 1, 0, uint8_t(w), 0, uint8_t(h), 0, 0x81});
    Bytes table = colorTable(4);
    f.insert(f.end(), table.begin(), table.end());
    Bytes data = encodePixels(2, std::vector<int>(size_t(w) * size_t(h), 1)).bytes;
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// The hand-built files of the kinds above, for the damage and memory checks.
struct VariantFile {
    std::string name;
    Bytes bytes;
};
inline std::vector<VariantFile> variantFiles() {
    const Bytes extensions = [] {
        Bytes b = graphicControl(3);
        for (const Bytes &e : {comment("made by hand"), netscapeLoop(), plainText(), extension(0x99, {{1, 2, 3}})})
            b.insert(b.end(), e.begin(), e.end());
        return b;
    }();
    return {
        {"GIF89a with extensions", makeFile(gif89Spec(21, 11, 16, extensions))},
        {"interlaced", makeFile(gif89Spec(19, 13, 256, graphicControl(-1), true))},
        {"animation", withAfterImage(makeFile(gif89Spec(9, 10, 16, netscapeLoop())), secondFrame(3, 2))},
    };
}

}  // namespace vek::test::gif
