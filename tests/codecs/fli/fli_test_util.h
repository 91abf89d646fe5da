// Building FLI/FLC files by hand, taking written files apart, and decoding them frame by frame
// for the FLI tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/fli/fli.h"
#include "tests/support/test_support.h"

namespace vek::test::fli {

inline void le16(Bytes &b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void le32(Bytes &b, uint32_t v) {
    le16(b, v);
    le16(b, v >> 16);
}
inline uint32_t at16(const Bytes &b, size_t i) { return uint32_t(b.at(i) | (b.at(i + 1) << 8)); }
inline uint32_t at32(const Bytes &b, size_t i) { return at16(b, i) | (at16(b, i + 2) << 16); }

inline Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A chunk: its size (6 + data unless given), type and data.
inline Bytes chunk(uint16_t type, const Bytes &data, int64_t size = -1) {
    Bytes b;
    le32(b, uint32_t(size < 0 ? int64_t(data.size()) + 6 : size));
    le16(b, type);
    return b + data;
}

inline Bytes frame(const std::vector<Bytes> &chunks, int64_t size = -1) {
    Bytes data;
    for (const auto &c : chunks) data = data + c;
    Bytes b;
    le32(b, uint32_t(size < 0 ? int64_t(data.size()) + 16 : size));
    le16(b, 0xF1FA);
    le16(b, uint32_t(chunks.size()));
    b.resize(16, 0);
    return b + data;
}

// A 128-byte header and the frames; frameCount -1: the number of frames less the ring frame.
inline Bytes file(bool flc, int w, int h, const std::vector<Bytes> &frames, int frameCount = -1, uint32_t speed = 5,
                  uint32_t frame1 = 128) {
    Bytes b;
    Bytes body;
    for (const auto &f : frames) body = body + f;
    le32(b, uint32_t(128 + body.size()));
    le16(b, flc ? 0xAF12 : 0xAF11);
    le16(b, uint32_t(frameCount < 0 ? int(frames.size()) - 1 : frameCount));
    le16(b, uint32_t(w));
    le16(b, uint32_t(h));
    le16(b, 8);
    le16(b, 3);
    le32(b, speed);
    b.resize(80, 0);
    le32(b, frame1);
    b.resize(128, 0);
    return b + body;
}

// A colour chunk's data: one packet of the entries after `skip` entries.
inline Bytes colorData(const std::vector<std::array<uint8_t, 3>> &entries, int skip = 0) {
    Bytes b;
    le16(b, 1);
    b.push_back(uint8_t(skip));
    b.push_back(uint8_t(entries.size()));
    for (const auto &e : entries) b.insert(b.end(), e.begin(), e.end());
    return b;
}

// A 5 x 4 file of the chunk kinds other programs write: a palette (256 levels for FLC, 64 for
// FLI) and a byte-run picture, a word delta with a line skip and a last-pixel word, a black chunk
// and a line delta, and a frame with a 64-level palette change.
inline Bytes otherChunkKinds(bool flc) {
    using namespace vek::fli;
    Bytes wd;
    le16(wd, 1);
    le16(wd, 0xFFFF);
    le16(wd, 0x8000 | 3);
    le16(wd, 2);
    wd = wd + Bytes{0, 1, 4, 5, 0, uint8_t(-1), 6, 7};
    Bytes lc;
    le16(lc, 1);
    le16(lc, 2);
    lc = lc + Bytes{2, 1, 2, 9, 9, 0, uint8_t(-1), 3, 0, 0};
    const Bytes runs{1, 5, 1, 1, uint8_t(-5), 1, 2, 1, 2, 1, 1, 5, 2, 1, 5, 0};
    return file(flc, 5, 4,
                {frame({chunk(flc ? kColor256 : kColor64, colorData({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}})),
                        chunk(kByteRun, runs)}),
                 frame({chunk(kWordDelta, wd), chunk(18, Bytes(4, 1))}), frame({chunk(kBlack, {}), chunk(kLineDelta, lc)}),
                 frame({chunk(kColor64, colorData({{63, 0, 0}}, 2))})});
}

// A file's frames and chunks as they stand.
struct Chunk {
    uint32_t size = 0;
    uint16_t type = 0;
    Bytes data;
};
struct Frame {
    uint32_t offset = 0, size = 0;
    int chunkCount = 0;
    std::vector<Chunk> chunks;
};
struct Parsed {
    Bytes header;
    std::vector<Frame> frames;
};
inline Parsed parse(const Bytes &f) {
    Parsed p;
    p.header.assign(f.begin(), f.begin() + 128);
    for (size_t at = 128; at + 16 <= f.size();) {
        Frame fr;
        fr.offset = uint32_t(at);
        fr.size = at32(f, at);
        fr.chunkCount = int(at16(f, at + 6));
        for (size_t c = at + 16; c + 6 <= at + fr.size;) {
            Chunk ch;
            ch.size = at32(f, c);
            ch.type = uint16_t(at16(f, c + 4));
            ch.data.assign(f.begin() + std::ptrdiff_t(c + 6), f.begin() + std::ptrdiff_t(c + ch.size));
            fr.chunks.push_back(ch);
            c += ch.size;
        }
        p.frames.push_back(fr);
        at += fr.size;
    }
    return p;
}

// Every frame of a file as our frame reader decodes it: the pictures (ring frame included) with
// the palette after each, and each frame's rectangle.
struct Decoded {
    int width = 0, height = 0, speed = 0, frameCount = 0;
    std::vector<Bytes> pictures;
    std::vector<std::array<Bytes, 3>> palettes;
    std::vector<FliRect> rects;
    int status = 0;
};
inline Decoded decodeAll(const std::string &path) {
    Decoded d;
    FliFile *f = nullptr;
    ImageSize size{};
    d.status = vek::fli::fli_openFile(&f, &size, &d.speed, &d.frameCount, path.c_str());
    if (d.status) return d;
    d.width = size.x;
    d.height = size.y;
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    int count = 0;
    for (;;) {
        const int chunks = vek::fli::fli_readFrame(f);
        if (chunks < 0) {
            if (chunks != IMAGE_ERR_READ) d.status = chunks;
            break;
        }
        FliRect rect = vek::fli::kEmptyRect;
        size_t cursor = 0;
        for (int c = 0; c < chunks && vek::fli::fli_chunkLeft(f, cursor); ++c) {
            const int s = vek::fli::fli_decodeChunk({r, g, b, &count}, &rect, &cursor, f);
            if (s < -1) d.status = s;
        }
        d.pictures.emplace_back(f->frameBuffer, f->frameBuffer + f->pixelCount);
        d.palettes.push_back({Bytes(r, r + 256), Bytes(g, g + 256), Bytes(b, b + 256)});
        d.rects.push_back(rect);
        if (d.status) break;
    }
    vek::fli::fli_closeFile(f);
    return d;
}

// A palette that tells its entries apart.
struct Palette {
    Bytes red, green, blue;
    Palette() : red(256), green(256), blue(256) {
        for (int i = 0; i < 256; ++i) {
            red[size_t(i)] = uint8_t(i);
            green[size_t(i)] = uint8_t(255 - i);
            blue[size_t(i)] = uint8_t(i * 7);
        }
    }
};

// Pictures that change between frames in a few rows and columns.
inline Bytes picture(int w, int h, int k) {
    Bytes p(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[size_t(y) * size_t(w) + size_t(x)] =
                uint8_t((x + y) % 7 == k % 7 ? 200 + k : (x / 3 + y / 2 * 5) % 97);
    return p;
}

}  // namespace vek::test::fli
