// GIF files of several images built by hand, frames read through the GIF codec's picture reader,
// and frames as ImageMagick and ffmpeg compose them.
#pragma once

#include <string>
#include <vector>

#include "codecs/gif/gif.h"
#include "core/picture.h"
#include "tests/codecs/gif/gif_test_util.h"

namespace vek::test::gif {

struct GifImage {
    int left = 0, top = 0, width = 1, height = 1;
    std::vector<int> pixels;  // rows top first (stored interlaced when asked)
    Bytes localTable;         // r, g, b triples (a power of two of them), or none
    bool interlaced = false;
    bool control = false;     // a graphic control extension before it (implied by the three below)
    int disposal = 0;
    int delay = 0;            // centiseconds
    int transparent = -1;
    Bytes data;               // the LZW data when given, else coded from `pixels`
};

struct GifAnimation {
    int width = 1, height = 1;
    Bytes globalTable;
    int background = 0;
    int loop = -1;            // the looping extension's repeat count, -1 for none
    std::vector<std::string> comments;
    std::vector<GifImage> images;
};

inline int codeSizeFor(size_t tableBytes) { return std::max(2, sizeCode(tableBytes) + 1); }

// The data rows in stored order: as given, or the four interlace passes.
inline std::vector<int> storedRows(const GifImage &im) {
    if (!im.interlaced) return im.pixels;
    std::vector<int> out;
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < im.height; y += steps[pass])
            out.insert(out.end(), im.pixels.begin() + y * im.width, im.pixels.begin() + (y + 1) * im.width);
    return out;
}

inline void appendLe16(Bytes &f, int v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
}

inline void appendImage(Bytes &f, const GifImage &im, const Bytes &globalTable) {
    if (im.control || im.disposal || im.delay || im.transparent >= 0) {
        f.insert(f.end(), {0x21, 0xF9, 0x04, uint8_t(im.disposal << 2 | (im.transparent >= 0 ? 1 : 0))});
        appendLe16(f, im.delay);
        f.insert(f.end(), {uint8_t(std::max(im.transparent, 0)), 0x00});
    }
    f.push_back(0x2C);
    for (int v : {im.left, im.top, im.width, im.height}) appendLe16(f, v);
    f.push_back(uint8_t((im.localTable.empty() ? 0 : 0x80 | sizeCode(im.localTable.size())) | (im.interlaced ? 0x40 : 0)));
    f.insert(f.end(), im.localTable.begin(), im.localTable.end());
    const Bytes &table = im.localTable.empty() ? globalTable : im.localTable;
    const Bytes data = im.data.empty() ? encodePixels(codeSizeFor(table.size()), storedRows(im)).bytes : im.data;
    f.insert(f.end(), data.begin(), data.end());
}

inline Bytes makeAnimation(const GifAnimation &a) {
    Bytes f{'G', 'I', 'F', '8', '9', 'a'};
    appendLe16(f, a.width);
    appendLe16(f, a.height);
    f.push_back(uint8_t((a.globalTable.empty() ? 0 : 0x80 | sizeCode(a.globalTable.size())) | 0x70));
    f.push_back(uint8_t(a.background));
    f.push_back(0);
    f.insert(f.end(), a.globalTable.begin(), a.globalTable.end());
    if (a.loop >= 0) {
        const char *id = "NETSCAPE2.0";
        f.insert(f.end(), {0x21, 0xFF, 0x0B});
        f.insert(f.end(), id, id + 11);
        f.insert(f.end(), {0x03, 0x01});
        appendLe16(f, a.loop);
        f.push_back(0);
    }
    for (const std::string &c : a.comments) {
        f.insert(f.end(), {0x21, 0xFE, uint8_t(c.size())});
        f.insert(f.end(), c.begin(), c.end());
        f.push_back(0);
    }
    for (const GifImage &im : a.images) appendImage(f, im, a.globalTable);
    f.push_back(0x3B);
    return f;
}

// The table of n entries given as 0xRRGGBB values.
inline Bytes table(std::initializer_list<uint32_t> colours) {
    Bytes t;
    for (uint32_t c : colours) t.insert(t.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    return t;
}

// Frame `index` through the codec's picture reader, from a file or from memory.
inline int readFrame(const Source &source, int index, PictureOwner &out, bool headerOnly = false, StopPoll stop = {}) {
    PictureRead request;
    request.source = source;
    request.type = IMAGEFILE_GIF;
    request.index = index;
    request.headerOnly = headerOnly;
    request.stop = stop;
    return vek::gif::readPicture(request, out);
}

// Pixels as r, g, b, a bytes, whatever the layout (indexed through its palette).
inline Bytes rgbaOf(const VekPicture &p) {
    Bytes out;
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const unsigned char *s = p.pixels + size_t(y) * size_t(p.stride);
            if (p.layout == VEK_LAYOUT_INDEXED) {
                const VekColor c = p.palette[s[x]];
                out.insert(out.end(), {c.r, c.g, c.b, c.a});
            } else if (p.layout == VEK_LAYOUT_RGB) {
                out.insert(out.end(), {s[3 * x], s[3 * x + 1], s[3 * x + 2], 255});
            } else {
                out.insert(out.end(), s + 4 * x, s + 4 * x + 4);
            }
        }
    return out;
}

// Transparent pixels as the colour given, the others opaque.
inline Bytes flattened(const Bytes &rgba, uint32_t colour) {
    Bytes out = rgba;
    for (size_t i = 0; i < out.size(); i += 4)
        if (out[i + 3] == 0) {
            out[i] = uint8_t(colour >> 16);
            out[i + 1] = uint8_t(colour >> 8);
            out[i + 2] = uint8_t(colour);
        }
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    return out;
}

// Every image of the file as one screen-sized RGBA frame, as a peer composes them; false when
// the peer fails.
inline bool peerFrames(const std::string &command, int width, int height, std::vector<Bytes> &frames) {
    std::string raw;
    if (run(command, &raw) != 0) return false;
    const size_t frameBytes = size_t(width) * size_t(height) * 4;
    if (raw.empty() || raw.size() % frameBytes != 0) return false;
    for (size_t at = 0; at < raw.size(); at += frameBytes) frames.emplace_back(raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + frameBytes));
    return true;
}

inline bool magickFrames(const std::string &path, int width, int height, std::vector<Bytes> &frames) {
    return peerFrames("convert " + shellQuote(path) + " -coalesce rgba:- 2>/dev/null", width, height, frames);
}

inline bool ffmpegFrames(const std::string &path, int width, int height, std::vector<Bytes> &frames) {
    return peerFrames("ffmpeg -v error -i " + shellQuote(path) + " -fps_mode passthrough -f rawvideo -pix_fmt rgba - 2>/dev/null",
                      width, height, frames);
}

// The images that end our frames: each with a delay, and the last.
inline std::vector<size_t> frameEnds(const GifAnimation &a) {
    std::vector<size_t> ends;
    for (size_t i = 0; i < a.images.size(); ++i)
        if (a.images[i].delay > 0 || i + 1 == a.images.size()) ends.push_back(i);
    return ends;
}

}  // namespace vek::test::gif
