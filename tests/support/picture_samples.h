// Pictures made in the tests: deterministic sample contents in every layout, pixels read back as
// RGBA (written here again, independently of the library's own row readers), and a memory
// service that measures the peak of the blocks held at once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>

#include "core/codec.h"
#include "core/memory.h"
#include "core/picture.h"
#include "tests/support/test_support.h"

namespace vek::test {

inline const char *layoutName(int layout) {
    static const char *names[] = {"as-file", "bilevel", "grey", "grey-alpha", "indexed", "rgb", "rgba"};
    return layout >= 0 && layout <= VEK_LAYOUT_RGBA ? names[layout] : "?";
}

inline constexpr int kLayouts[] = {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_GREY,  VEK_LAYOUT_GREY_ALPHA,
                                   VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGB,   VEK_LAYOUT_RGBA};

inline uint8_t *pixelRow(const VekPicture &p, int32_t y) { return p.pixels + size_t(y) * size_t(p.stride); }

// Pixel (x, y) as RGBA.
inline std::array<uint8_t, 4> rgbaAt(const VekPicture &p, int32_t x, int32_t y) {
    const uint8_t *row = pixelRow(p, y);
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL: {
        const uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        return {v, v, v, 255};
    }
    case VEK_LAYOUT_GREY: return {row[x], row[x], row[x], 255};
    case VEK_LAYOUT_GREY_ALPHA: return {row[2 * x], row[2 * x], row[2 * x], row[2 * x + 1]};
    case VEK_LAYOUT_INDEXED: {
        const VekColor c = p.palette[row[x]];
        return {c.r, c.g, c.b, row[x] == p.transparentIndex ? uint8_t(0) : c.a};
    }
    case VEK_LAYOUT_RGB: return {row[3 * x], row[3 * x + 1], row[3 * x + 2], 255};
    default: return {row[4 * x], row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]};
    }
}

// Every pixel as RGBA, rows top first.
inline Bytes rgbaOf(const VekPicture &p) {
    Bytes out;
    out.reserve(size_t(p.width) * size_t(p.height) * 4);
    for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
            const auto px = rgbaAt(p, x, y);
            out.insert(out.end(), px.begin(), px.end());
        }
    return out;
}

// The pixel bytes of every row (without the padding of the stride), then the palette when indexed.
inline Bytes contentOf(const VekPicture &p) {
    const size_t rowBytes = *layoutRowBytes(p.width, p.layout);
    Bytes out;
    for (int32_t y = 0; y < p.height; ++y) out.insert(out.end(), pixelRow(p, y), pixelRow(p, y) + rowBytes);
    if (p.layout == VEK_LAYOUT_INDEXED) {
        const auto *palette = reinterpret_cast<const uint8_t *>(p.palette);
        out.insert(out.end(), palette, palette + 4 * size_t(p.paletteCount));
        out.push_back(uint8_t(p.transparentIndex));
    }
    return out;
}

// A picture of deterministic pseudo-random pixels drawn from `colours` colours (grey levels for
// the grey layouts), with alpha 0, partial and 255 in the alpha layouts and an indexed palette
// whose entries have alpha too (the last one transparent). `stride` adds padding bytes to rows.
inline PictureOwner samplePicture(int layout, int32_t width, int32_t height, int colours, uint32_t seed = 1,
                                  int32_t padding = 0) {
    PictureOwner p;
    EXPECT_EQ(p.create(width, height, layout), 0);
    if (padding) {
        // A record with a larger stride: new pixels, the old ones released.
        const int32_t stride = p->stride + padding;
        HostBlock pixels = HostBlock::zeroed(size_t(stride) * size_t(height), 1);
        host().memory->free(p->pixels);
        p->pixels = pixels.as<unsigned char>();
        pixels.release();
        p->stride = stride;
    }
    std::mt19937 random(seed);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    const uint8_t alphas[] = {0, 255, 255, 128, 255, 1, 254, 77};
    VekColor set[256];
    for (int i = 0; i < 256; ++i)
        set[i] = VekColor{uint8_t(random()), uint8_t(random()), uint8_t(random()), alphas[random() % 8]};
    if (layout == VEK_LAYOUT_INDEXED) {
        p->paletteCount = colours;
        for (int i = 0; i < colours; ++i) p->palette[i] = set[i];
        p->palette[colours - 1].a = 0;
        p->transparentIndex = colours - 1;
    }
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *row = pixelRow(*p, y);
        for (int32_t x = 0; x < width; ++x) {
            const VekColor c = set[pick(colours)];
            switch (layout) {
            case VEK_LAYOUT_BILEVEL:
                if (random() & 1) row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8)));
                break;
            case VEK_LAYOUT_GREY: row[x] = c.r; break;
            case VEK_LAYOUT_GREY_ALPHA: row[2 * x] = c.r, row[2 * x + 1] = c.a; break;
            case VEK_LAYOUT_INDEXED: row[x] = uint8_t(pick(colours)); break;
            case VEK_LAYOUT_RGB: row[3 * x] = c.r, row[3 * x + 1] = c.g, row[3 * x + 2] = c.b; break;
            default: row[4 * x] = c.r, row[4 * x + 1] = c.g, row[4 * x + 2] = c.b, row[4 * x + 3] = c.a; break;
            }
        }
    }
    return p;
}

// A smooth photo-like picture: gradients, a few soft shapes and a little noise.
inline PictureOwner photoPicture(int layout, int32_t width, int32_t height, uint32_t seed = 7) {
    PictureOwner p;
    EXPECT_EQ(p.create(width, height, layout), 0);
    std::mt19937 random(seed);
    const int channels = layoutChannels(layout);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double blob = std::exp(-((u - 0.4) * (u - 0.4) + (v - 0.6) * (v - 0.6)) * 12.0);
            const int noise = int(random() % 9) - 4;
            const int s[4] = {std::clamp(int(255 * u * (1 - blob) + 200 * blob) + noise, 0, 255),
                              std::clamp(int(255 * v) + noise, 0, 255),
                              std::clamp(int(128 + 100 * std::sin(8 * u + 5 * v)) + noise, 0, 255),
                              std::clamp(int(255 * (1 - 0.8 * blob)), 0, 255)};
            uint8_t *px = pixelRow(*p, y) + size_t(x) * size_t(channels);
            if (channels == 2) px[0] = uint8_t(s[1]), px[1] = uint8_t(s[3]);
            else
                for (int k = 0; k < channels; ++k) px[k] = uint8_t(s[k]);
        }
    return p;
}

// Mean absolute difference of two byte strings of the same length.
inline double meanAbsoluteDifference(const Bytes &a, const Bytes &b) {
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += std::abs(int(a[i]) - int(b[i]));
    return a.empty() ? 0 : sum / double(a.size());
}

// The samples of every pixel of an RGB or grey picture, interleaved, without stride padding.
inline Bytes samplesOf(const VekPicture &p) {
    const size_t rowBytes = *layoutRowBytes(p.width, p.layout);
    Bytes out;
    for (int32_t y = 0; y < p.height; ++y) out.insert(out.end(), pixelRow(p, y), pixelRow(p, y) + rowBytes);
    return out;
}

// A grey picture as PGM or an RGB one as PPM, for the peers.
inline void writeNetpbm(const VekPicture &p, const std::string &path) {
    const bool grey = p.layout == VEK_LAYOUT_GREY;
    const std::string head = std::string(grey ? "P5 " : "P6 ") + std::to_string(p.width) + " " +
                             std::to_string(p.height) + " 255\n";
    Bytes file(head.begin(), head.end());
    const Bytes samples = samplesOf(p);
    file.insert(file.end(), samples.begin(), samples.end());
    writeFile(path, file);
}

// An RGB picture of a peer's pixels.
inline PictureOwner pictureOf(const PeerImage &peer) {
    PictureOwner p;
    EXPECT_EQ(p.create(peer.width, peer.height, VEK_LAYOUT_RGB), 0);
    if (p) std::memcpy(p->pixels, peer.rgb.data(), peer.rgb.size());
    return p;
}

// Notes the most bytes held at once in blocks taken while it is installed.
class PeakMemory : public ForwardingMemory {
public:
    size_t peak = 0;
    void *malloc(size_t n) override { return note(base().malloc(n), n); }
    void *calloc(size_t c, size_t n) override { return note(base().calloc(c, n), c * n); }
    void *taggedMalloc(size_t n, uint32_t t) override { return note(base().taggedMalloc(n, t), n); }
    void *taggedCalloc(size_t c, size_t n, uint32_t t) override { return note(base().taggedCalloc(c, n, t), c * n); }
    void free(void *b) override { forget(b), base().free(b); }
    void taggedFree(void *b) override { forget(b), base().taggedFree(b); }

private:
    void *note(void *block, size_t n) {
        std::lock_guard lock(mutex_);
        if (block) sizes_[block] = n, held_ += n, peak = std::max(peak, held_);
        return block;
    }
    void forget(void *block) {
        std::lock_guard lock(mutex_);
        auto it = sizes_.find(block);
        if (it != sizes_.end()) held_ -= it->second, sizes_.erase(it);
    }
    std::mutex mutex_;
    std::unordered_map<void *, size_t> sizes_;
    size_t held_ = 0;
};

// The picture make(out) hands over, failing the test when it does not succeed.
template <class F>
PictureOwner madeBy(F &&make) {
    PictureOwner out;
    EXPECT_EQ(make(out), 0);
    return out;
}

// A stop callback that answers "stop" from its `at`-th call (counting from 0) on.
struct StopAt {
    int at;
    int calls = 0;
    static int call(void *context, int, int) {
        auto *self = static_cast<StopAt *>(context);
        return self->calls++ >= self->at;
    }
};

// A codec's picture reader on several threads: the file read on one thread, then on 2, 3 and 8
// from the file at `path` and from its bytes in memory, must give the same bytes every time,
// leak nothing and call the host from this thread alone.
inline void expectTheBytesOfOneThread(PictureReader reader, int type, const std::string &path, const Bytes &file) {
    auto read = [&](const Source &source, int threads, PictureOwner &out) {
        PictureRead request;
        request.source = source;
        request.type = type;
        request.threads = threads;
        return reader(request, out);
    };
    PictureOwner one;
    ASSERT_EQ(read(Source::file(path.c_str()), 1, one), 0);
    const Bytes expected = contentOf(*one);
    HostOnThisThread host;
    for (int threads : {2, 3, 8}) {
        SCOPED_TRACE(threads);
        LeakCheck leaks;
        for (const Source &source : {Source::file(path.c_str()), Source::memory(file.data(), file.size())}) {
            PictureOwner picture;
            ASSERT_EQ(read(source, threads, picture), 0);
            EXPECT_EQ(contentOf(*picture), expected);
        }
    }
    EXPECT_EQ(host.elsewhere(), 0) << "a host service was called from a worker";
}

}  // namespace vek::test
