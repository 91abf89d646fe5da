// Movies built in the tests: pictures in memory, movies from them, composed pictures.
#pragma once

#include <cstring>
#include <vector>

#include "tests/support/test_support.h"

namespace vek::test::movie {

// A row-planar RGB picture that differs from frame to frame in a few places.
inline Bytes rgbPicture(int w, int h, int k) {
    Bytes p(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                p[(size_t(y) * 3 + size_t(c)) * size_t(w) + size_t(x)] =
                    uint8_t((x * 20 + y * 7 + c * 50 + ((x + y) % 5 == k % 5 ? 90 * k : 0)) % 256);
    return p;
}

// A host block holding a copy of the bytes (an RGB movie takes its pictures over).
inline unsigned char *hostCopy(const Bytes &b) {
    auto *p = static_cast<unsigned char *>(ruxSystem_vekMalloc(b.size()));
    std::memcpy(p, b.data(), b.size());
    return p;
}

// An RGB movie (colours = 0) or a map movie on a palette of `colours` greys, of whole pictures.
inline Movie makeMovie(int w, int h, const std::vector<Bytes> &pictures, int colours = 0) {
    Movie m{};
    m.size = {w, h};
    m.speed = 5;
    m.gamma = 1.0;
    m.colorCount = colours;
    for (int i = 0; i < colours; ++i) m.red[i] = m.green[i] = m.blue[i] = uint8_t(i * 255 / std::max(colours - 1, 1));
    for (const auto &p : pictures) {
        unsigned char *block = colours ? const_cast<unsigned char *>(p.data()) : hostCopy(p);
        EXPECT_EQ(imageRUX_insertMovieFrame(&m, nullptr, block, 0), 0);
    }
    return m;
}

inline size_t pictureBytes(const Movie &m) {
    return size_t(m.size.x) * size_t(m.size.y) * (m.colorCount ? 1 : 3);
}

// The composed picture of frame index.
inline Bytes compose(const Movie &m, int index) {
    Bytes p(pictureBytes(m), 0);
    EXPECT_EQ(imageRUX_getMovieFrame(p.data(), nullptr, &m, index), 0);
    return p;
}

inline std::vector<Bytes> allPictures(const Movie &m) {
    std::vector<Bytes> out;
    for (int i = 0; i < m.frameCount; ++i) out.push_back(compose(m, i));
    return out;
}

inline std::vector<MovieFrame *> frames(const Movie &m) {
    std::vector<MovieFrame *> out;
    for (MovieFrame *f = m.firstFrame; f; f = f->next) out.push_back(f);
    return out;
}

inline bool isFull(const Movie &m, const MovieFrame *f) {
    return f->image && f->x0 == 0 && f->y0 == 0 && f->x1 == m.size.x - 1 && f->y1 == m.size.y - 1;
}

}  // namespace vek::test::movie
