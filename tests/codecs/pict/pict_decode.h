// The tests' own reading of the PICT files we write (the library writes PICT only): the one pixel
// map of an indexed or a direct-colour picture, bounded by the file.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "tests/support/test_support.h"

namespace vek::test::pict {

using Rgb = std::array<unsigned char, 3>;

inline unsigned be16At(const Bytes &b, size_t at) { return at + 1 < b.size() ? unsigned(b[at]) << 8 | b[at + 1] : 0; }

// PackBits from in[at, end) until n bytes are out (missing bytes read as 0).
inline Bytes unpackBits(const Bytes &in, size_t &at, size_t end, size_t n) {
    end = std::min(end, in.size());
    Bytes out;
    while (out.size() < n && at < end) {
        const int c = int8_t(in[at++]);
        if (c >= 0) {
            for (int k = 0; k <= c && at < end; ++k) out.push_back(in[at++]);
        } else if (c != -128 && at < end) {
            out.insert(out.end(), size_t(1 - c), in[at++]);
        }
    }
    out.resize(n);
    return out;
}

// A row's byte count: one byte up to 250 row bytes, else two.
inline size_t rowCount(const Bytes &f, size_t &at, size_t rowBytes) {
    size_t count = at < f.size() ? f[at] : 0;
    ++at;
    if (rowBytes > 250) count = count << 8 | (at < f.size() ? f[at] : 0), ++at;
    return count;
}

// An indexed picture as written: its colour table (8-bit, high bytes) and its index rows.
struct Indexed {
    int width = 0, height = 0;
    std::vector<Rgb> table;
    Bytes indices;
    size_t end = 0;  // where the rows end
};

inline Indexed parseIndexed(const Bytes &f) {
    Indexed p;
    p.height = int(be16At(f, 518));
    p.width = int(be16At(f, 520));
    const size_t n = be16At(f, 620) + 1;
    for (size_t i = 0; i < n; ++i)
        p.table.push_back({uint8_t(be16At(f, 624 + 8 * i) >> 8), uint8_t(be16At(f, 626 + 8 * i) >> 8),
                           uint8_t(be16At(f, 628 + 8 * i) >> 8)});
    size_t at = 640 + 8 * n;
    const size_t w = size_t(p.width);
    for (int y = 0; y < p.height; ++y) {
        if (w < 8) {
            // Rows below 8 bytes are stored as they are.
            for (size_t i = 0; i < w; ++i, ++at) p.indices.push_back(at < f.size() ? f[at] : 0);
            continue;
        }
        const size_t count = rowCount(f, at, w);
        const size_t end = at + count;
        const Bytes row = unpackBits(f, at, end, w);
        p.indices.insert(p.indices.end(), row.begin(), row.end());
        at = end;
    }
    p.end = at;
    return p;
}

inline Bytes coloursOf(const Indexed &p) {
    Bytes out;
    for (unsigned char i : p.indices) {
        const Rgb c = i < p.table.size() ? p.table[i] : Rgb{};
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

// Either kind of picture as row-planar RGB; false when the file holds neither pixel map.
inline bool decodePict(const Bytes &f, int &width, int &height, Bytes &planar) {
    height = int(be16At(f, 518));
    width = int(be16At(f, 520));
    const size_t w = size_t(width);
    planar.clear();
    const unsigned opcode = be16At(f, 566);
    if (opcode == 0x0098) {
        const Indexed p = parseIndexed(f);
        planar = interleavedToPlanar(coloursOf(p), width, height);
        return true;
    }
    if (opcode != 0x009A) return false;
    // Direct pixels: rows of three PackBits planes, or below 8 row bytes (one pixel) the 32-bit
    // pixel as it is: an unused byte, red, green, blue.
    size_t at = 636;
    for (int y = 0; y < height; ++y) {
        if (4 * w < 8) {
            for (size_t c = 1; c < 4; ++c) planar.push_back(at + c < f.size() ? f[at + c] : 0);
            at += 4;
            continue;
        }
        const size_t count = rowCount(f, at, 4 * w);
        const size_t end = at + count;
        const Bytes row = unpackBits(f, at, end, 3 * w);
        planar.insert(planar.end(), row.begin(), row.end());
        at = end;
    }
    return true;
}

}  // namespace vek::test::pict
