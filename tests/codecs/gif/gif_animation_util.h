// GIF files of several images built by hand, frames read through the GIF codec's picture reader,
// and frames as ImageMagick and ffmpeg compose them.
#pragma once

#include <map>
#include <sstream>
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
            } else if (p.layout == VEK_LAYOUT_BILEVEL) {
                const uint8_t v = (s[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
                out.insert(out.end(), {v, v, v, 255});
            } else if (p.layout == VEK_LAYOUT_GREY) {
                out.insert(out.end(), {s[x], s[x], s[x], 255});
            } else if (p.layout == VEK_LAYOUT_GREY_ALPHA) {
                out.insert(out.end(), {s[2 * x], s[2 * x], s[2 * x], s[2 * x + 1]});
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

namespace vek::test::gif {

// An image of a GIF file as giflib's `gifbuild -d` dumps it.
struct DumpedImage {
    int left = 0, top = 0, width = 0, height = 0;
    int disposal = 0, transparent = -1;
    std::vector<uint32_t> table;  // its own colour map (0xRRGGBB), or none
    std::vector<int> indices;
};

struct Dump {
    int width = 0, height = 0;
    std::vector<uint32_t> table;
    std::vector<DumpedImage> images;
};

// A colour map's lines up to its "end": entries, and the key characters that stand for them.
inline void readMap(std::istream &in, std::vector<uint32_t> &table, std::map<char, int> &keys) {
    std::string line;
    while (std::getline(in, line) && line.find("end") == std::string::npos) {
        std::istringstream words(line);
        std::string rgb, is, key;
        uint32_t r = 0, g = 0, b = 0;
        if (!(words >> rgb >> r >> g >> b) || rgb != "rgb") continue;
        if (words >> is >> key && key.size() == 1) keys[key[0]] = int(table.size());
        table.push_back(r << 16 | g << 8 | b);
    }
}

inline bool readRows(std::istream &in, DumpedImage &im, bool hex, const std::map<char, int> &keys) {
    std::string line;
    for (int y = 0; y < im.height; ++y) {
        if (!std::getline(in, line) || line.size() < size_t(im.width) * (hex ? 2 : 1)) return false;
        for (int x = 0; x < im.width; ++x) {
            if (hex) {
                im.indices.push_back(std::stoi(line.substr(size_t(2 * x), 2), nullptr, 16));
            } else {
                auto key = keys.find(line[size_t(x)]);
                if (key == keys.end()) return false;
                im.indices.push_back(key->second);
            }
        }
    }
    return true;
}

// Every image of the file through giflib; false when giflib refuses it.
inline bool giflibImages(const std::string &path, Dump &out) {
    std::string text;
    if (run("gifbuild -d " + shellQuote(path) + " 2>/dev/null", &text) != 0) return false;
    std::istringstream in(text);
    std::string line;
    std::map<char, int> screenKeys, keys;
    DumpedImage next;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string a, b;
        words >> a >> b;
        if (a == "screen" && b == "width") words >> out.width;
        if (a == "screen" && b == "height") words >> out.height;
        if (a == "screen" && b == "map") readMap(in, out.table, screenKeys);
        if (a == "disposal") words >> next.disposal;
        if (a == "transparent") words >> next.transparent;
        if (a == "image" && b == "left") words >> next.left;
        if (a == "image" && b == "top") words >> next.top;
        if (a == "image" && b == "map") {
            keys.clear();
            readMap(in, next.table, keys);
        }
        if (a == "image" && b == "bits") {
            std::string by, hex;
            words >> next.width >> by >> next.height >> hex;
            if (!readRows(in, next, hex == "hex", next.table.empty() ? screenKeys : keys)) return false;
            out.images.push_back(next);
            next = DumpedImage{};
        }
    }
    return !out.images.empty();
}

// The frames the dumped images make, one an image: each drawn after the disposal of the one
// before it, as r, g, b, a with transparent pixels all 0.
inline std::vector<Bytes> composeDump(const Dump &d) {
    std::vector<Bytes> frames;
    Bytes screen(size_t(d.width) * size_t(d.height) * 4, 0), saved;
    auto each = [&](const DumpedImage &im, auto f) {
        for (int y = 0; y < im.height; ++y)
            for (int x = 0; x < im.width; ++x)
                if (im.left + x < d.width && im.top + y < d.height)
                    f(&screen[(size_t(im.top + y) * size_t(d.width) + size_t(im.left + x)) * 4], im.indices[size_t(y * im.width + x)]);
    };
    for (size_t k = 0; k < d.images.size(); ++k) {
        const DumpedImage &im = d.images[k];
        if (k > 0 && d.images[k - 1].disposal == 2) each(d.images[k - 1], [](unsigned char *p, int) { std::fill(p, p + 4, 0); });
        if (k > 0 && d.images[k - 1].disposal == 3) screen = saved;
        saved = screen;
        const std::vector<uint32_t> &table = im.table.empty() ? d.table : im.table;
        each(im, [&](unsigned char *p, int i) {
            if (i == im.transparent) return;
            const uint32_t c = size_t(i) < table.size() ? table[size_t(i)] : 0;
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 255;
        });
        frames.push_back(screen);
    }
    return frames;
}

}  // namespace vek::test::gif
