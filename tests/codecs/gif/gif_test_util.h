// Building GIF streams and files by hand for the GIF tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codecs/gif/gif.h"
#include "codecs/gif/lzw.h"
#include "tests/support/codec_kit.h"
#include "tests/support/test_support.h"

namespace vek::test::gif {

// A code and the width it is written with.
using Code = std::pair<int, int>;

// Packs codes least significant bit first behind the code size byte, in sub-blocks of 254 bytes,
// with the terminator.
inline Bytes packCodes(int minCodeSize, const std::vector<Code> &codes, bool terminator = true) {
    Bytes data;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) data.push_back(uint8_t(acc));
    Bytes out{uint8_t(minCodeSize)};
    for (size_t at = 0; at < data.size(); at += 254) {
        size_t n = std::min<size_t>(254, data.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

// The codes of the string table coding, modelled with an ordered map instead of the hash table.
inline std::vector<Code> referenceCodes(int m, const std::vector<int> &pixels) {
    const int clear = 1 << m;
    int width = m + 1, next = clear + 2, limit = 1 << width;
    std::vector<std::vector<std::pair<int, int>>> table(4096);  // prefix -> (pixel, code)
    auto find = [&](int prefix, int p) {
        for (auto [pixel, code] : table[size_t(prefix)])
            if (pixel == p) return code;
        return -1;
    };
    std::vector<Code> out{{clear, width}};
    if (pixels.empty()) {
        out.push_back({clear + 1, width});
        return out;
    }
    int prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        int p = pixels[i];
        if (int code = find(prefix, p); code >= 0) {
            prefix = code;
            continue;
        }
        out.push_back({prefix, width});
        int k = next;
        if (k <= 4095) {
            table[size_t(prefix)].push_back({p, k});
            ++next;
        }
        if (k == limit) {
            if (width < 12) {
                ++width;
                limit <<= 1;
            } else {
                out.push_back({clear, width});
                for (auto &entry : table) entry.clear();
                width = m + 1;
                next = clear + 2;
                limit = 1 << width;
            }
        }
        prefix = p;
    }
    out.push_back({prefix, width});
    if (next == limit && width < 12) ++width;
    out.push_back({clear + 1, width});
    return out;
}

struct Encoded {
    int status = 0;
    Bytes bytes;
};

inline Encoded encodePixels(int m, const std::vector<int> &pixels, int failAtByte = -1) {
    struct Context {
        const std::vector<int> *pixels;
        size_t at = 0;
        Bytes out;
        int failAt;
    } c{&pixels, 0, {}, failAtByte};
    Encoded e;
    e.status = vek::gif::lzwEncode(
        m,
        [](void *p) {
            auto *c = static_cast<Context *>(p);
            return c->at < c->pixels->size() ? (*c->pixels)[c->at++] : -1;
        },
        &c,
        [](void *p, int byte) {
            auto *c = static_cast<Context *>(p);
            if (c->failAt >= 0 && int(c->out.size()) == c->failAt) return 77;
            c->out.push_back(uint8_t(byte));
            return 0;
        },
        &c);
    e.bytes = std::move(c.out);
    return e;
}

struct Decoded {
    int status = 0;
    std::vector<int> pixels;
};

// stopAfter >= 0: the sink answers 9 on that pixel.
inline Decoded decodeBytes(const Bytes &bytes, long stopAfter = -1) {
    struct Context {
        const Bytes *in;
        size_t at = 0;
        std::vector<int> pixels;
        long stopAfter;
    } c{&bytes, 0, {}, stopAfter};
    Decoded d;
    d.status = vek::gif::lzwDecode(
        [](void *p) {
            auto *c = static_cast<Context *>(p);
            return c->at < c->in->size() ? int((*c->in)[c->at++]) : -1;
        },
        &c,
        [](void *p, int pixel) {
            auto *c = static_cast<Context *>(p);
            if (c->stopAfter >= 0 && long(c->pixels.size()) == c->stopAfter) return 9;
            c->pixels.push_back(pixel);
            return 0;
        },
        &c);
    d.pixels = std::move(c.pixels);
    return d;
}

// A GIF file around LZW data: screen descriptor with an optional global table (entries given as
// r, g, b triples; its size code is that of the entry count, a power of two), image descriptor
// with optional local table, then `data` and the trailer.
struct FileLayout {
    std::string signature = "GIF87a";
    int width = 0, height = 0;
    Bytes globalTable;  // 3 * 2^k bytes, or empty
    int screenSizeCode = -1;  // -1: from the global table
    Bytes between;      // bytes between the colour table and the image separator
    Bytes localTable;
    bool interlaced = false;
    Bytes data;
};

inline int sizeCode(size_t tableBytes) {
    int code = 0;
    while ((size_t(2) << code) * 3 < tableBytes) ++code;
    return code;
}

inline Bytes makeFile(const FileLayout &s) {
    Bytes f(s.signature.begin(), s.signature.end());
    auto le16 = [&](int v) {
        f.push_back(uint8_t(v));
        f.push_back(uint8_t(v >> 8));
    };
    le16(s.width);
    le16(s.height);
    int code = s.screenSizeCode >= 0 ? s.screenSizeCode : sizeCode(s.globalTable.size());
    f.push_back(uint8_t((s.globalTable.empty() ? 0 : 0x80) | 0x70 | code));
    f.push_back(0);
    f.push_back(0);
    f.insert(f.end(), s.globalTable.begin(), s.globalTable.end());
    f.insert(f.end(), s.between.begin(), s.between.end());
    f.push_back(0x2C);
    le16(0);
    le16(0);
    le16(s.width);
    le16(s.height);
    f.push_back(uint8_t((s.localTable.empty() ? 0 : 0x80 | sizeCode(s.localTable.size())) | (s.interlaced ? 0x40 : 0)));
    f.insert(f.end(), s.localTable.begin(), s.localTable.end());
    f.insert(f.end(), s.data.begin(), s.data.end());
    f.push_back(0x3B);
    return f;
}

// A colour table of n entries, entry i = (i, 255 - i, 3 * i).
inline Bytes colorTable(int n) {
    Bytes t;
    for (int i = 0; i < n; ++i) {
        t.push_back(uint8_t(i));
        t.push_back(uint8_t(255 - i));
        t.push_back(uint8_t(3 * i));
    }
    return t;
}

// Indices of a width x height picture of n colours: runs, steps and a little noise.
inline std::vector<int> gradient(int width, int height, int colors) {
    std::vector<int> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.push_back(((x / 3) + y * 5 + (x * y) % 7) % colors);
    return p;
}

inline std::vector<int> toInts(const Bytes &b) { return std::vector<int>(b.begin(), b.end()); }

// A GIF read back through our map reader: status, size, palette and pixels.
using ReadBack = kit::Image;
inline ReadBack readBack(const std::string &path) { return kit::readMap(vek::gif::codec, IMAGEFILE_GIF, path); }

}  // namespace vek::test::gif
