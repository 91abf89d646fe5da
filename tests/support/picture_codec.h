// A codec's picture entries called directly (from memory or a file), and pictures as plain bytes
// for comparisons: the helpers of the tests of picture-only codecs (PNG, WebP, PNM).
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/codec.h"
#include "tests/support/test_support.h"

namespace vek::test {

struct PictureReadArgs {
    int type = -1;
    int index = 0;
    bool headerOnly = false;
    StopPoll stop{};
};

// Reads through a codec's picture reader, from memory or from a file: the status, and the
// picture in `out` on success.
inline int readPictureBytes(const Codec &codec, const Bytes &bytes, PictureOwner &out,
                            const PictureReadArgs &args = {}) {
    PictureRead request;
    request.source = Source::memory(bytes.data(), bytes.size());
    request.type = args.type;
    request.index = args.index;
    request.headerOnly = args.headerOnly;
    request.stop = args.stop;
    return codec.readPicture(request, out);
}

inline int readPictureFile(const Codec &codec, const std::string &path, PictureOwner &out,
                           const PictureReadArgs &args = {}) {
    PictureRead request;
    request.source = Source::file(path.c_str());
    request.type = args.type;
    request.index = args.index;
    request.headerOnly = args.headerOnly;
    request.stop = args.stop;
    return codec.readPicture(request, out);
}

inline VekWriteOptions writeOptions() {
    VekWriteOptions options;
    vekPicture_initWriteOptions(&options);
    return options;
}

inline int writePictureFile(const Codec &codec, int type, const VekPicture &picture, const std::string &path,
                            const VekWriteOptions &options = writeOptions(), StopPoll stop = {}) {
    PictureWrite request;
    request.path = path.c_str();
    request.type = type;
    request.options = &options;
    request.stop = stop;
    return codec.writePicture(request, picture);
}

// The samples of a picture's rows without their padding; bilevel pixels as 0 or 255 a byte.
inline Bytes samplesOf(const VekPicture &p) {
    Bytes out;
    for (int32_t y = 0; y < p.height; ++y) {
        const unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
        if (p.layout == VEK_LAYOUT_BILEVEL) {
            for (int32_t x = 0; x < p.width; ++x) out.push_back((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0);
        } else {
            out.insert(out.end(), row, row + size_t(p.width) * size_t(vek::layoutChannels(p.layout)));
        }
    }
    return out;
}

// Every pixel as red, green, blue and alpha: grey widened, indices through the palette (with its
// alpha), bilevel 0 or 255, no alpha 255.
inline Bytes rgbaOf(const VekPicture &p) {
    const Bytes s = samplesOf(p);
    Bytes out;
    const size_t pixels = size_t(p.width) * size_t(p.height);
    for (size_t i = 0; i < pixels; ++i) {
        switch (p.layout) {
        case VEK_LAYOUT_BILEVEL:
        case VEK_LAYOUT_GREY: out.insert(out.end(), {s[i], s[i], s[i], 255}); break;
        case VEK_LAYOUT_GREY_ALPHA: out.insert(out.end(), {s[2 * i], s[2 * i], s[2 * i], s[2 * i + 1]}); break;
        case VEK_LAYOUT_INDEXED: {
            const VekColor &c = p.palette[s[i]];
            out.insert(out.end(), {c.r, c.g, c.b, c.a});
            break;
        }
        case VEK_LAYOUT_RGB: out.insert(out.end(), {s[3 * i], s[3 * i + 1], s[3 * i + 2], 255}); break;
        default: out.insert(out.end(), s.begin() + std::ptrdiff_t(4 * i), s.begin() + std::ptrdiff_t(4 * i + 4)); break;
        }
    }
    return out;
}

// Samples of `channels` a pixel (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA) as RGBA.
inline Bytes rgbaOfSamples(const Bytes &s, int channels) {
    Bytes out;
    for (size_t i = 0; i + size_t(channels) <= s.size(); i += size_t(channels)) {
        const bool grey = channels < 3;
        out.insert(out.end(), {s[i], s[i + (grey ? 0 : 1)], s[i + (grey ? 0 : 2)],
                               uint8_t(channels == 2 ? s[i + 1] : channels == 4 ? s[i + 3] : 255)});
    }
    return out;
}

// A picture of the given layout whose samples are `samples` (bilevel: a byte a pixel, nonzero
// white), as samplesOf gives them.
inline PictureOwner pictureOf(int32_t width, int32_t height, int layout, const Bytes &samples) {
    PictureOwner p;
    EXPECT_EQ(p.create(width, height, layout), 0);
    size_t at = 0;
    for (int32_t y = 0; y < height; ++y) {
        unsigned char *row = p.row(y);
        if (layout == VEK_LAYOUT_BILEVEL) {
            for (int32_t x = 0; x < width; ++x)
                if (samples.at(at++)) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        } else {
            const size_t n = size_t(width) * size_t(vek::layoutChannels(layout));
            std::memcpy(row, samples.data() + at, n);
            at += n;
        }
    }
    return p;
}

// A test picture of a layout with varied samples (bilevel: a pattern of both values).
inline PictureOwner patternPicture(int32_t width, int32_t height, int layout) {
    Bytes samples;
    const int channels = layout == VEK_LAYOUT_BILEVEL ? 1 : vek::layoutChannels(layout);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                samples.push_back(layout == VEK_LAYOUT_BILEVEL ? uint8_t((x * 3 + y) % 5 < 2 ? 255 : 0)
                                                               : uint8_t(x * 23 + y * 41 + c * 71));
    return pictureOf(width, height, layout, samples);
}

inline Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }
// A header's text followed by bytes.
inline Bytes bytesOf(const std::string &head, const Bytes &tail) {
    Bytes b = bytesOf(head);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// A stop callback that answers "stop" at call number `at` (from 0; never when negative) and
// checks that the rows come in order.
struct StopAt {
    int at = -1;
    int calls = 0;
    int total = 0;  // the total of the last call
    static int answer(void *context, int total, int index) {
        auto *self = static_cast<StopAt *>(context);
        EXPECT_EQ(index, self->calls);
        self->total = total;
        return self->calls++ == self->at ? 1 : 0;
    }
    StopPoll poll() { return StopPoll(answer, this); }
};

// Every truncation and `flips` byte flips of a file read with a status among `statuses` (0
// included), a picture handed exactly on success, nothing leaked.
inline void expectDamageHandled(const Codec &codec, const Bytes &file, const std::vector<int> &statuses, int flips,
                                uint32_t seed) {
    auto check = [&](const Bytes &damaged) {
        LeakCheck leaks;
        PictureOwner p;
        const int status = readPictureBytes(codec, damaged, p);
        EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end()) << status;
        EXPECT_EQ(status == 0, bool(p));
    };
    forEachTruncation(file, check);
    forEachByteFlip(file, flips, seed, check);
}

// A file of the bytes reads as the bytes do from memory; a missing file cannot be opened.
inline void expectFileReadsAsMemory(const Codec &codec, const Bytes &bytes, const PictureReadArgs &args = {}) {
    TempDir dir;
    writeFile(dir.path("file"), bytes);
    PictureOwner fromFile, fromMemory;
    ASSERT_EQ(readPictureFile(codec, dir.path("file"), fromFile, args), 0);
    ASSERT_EQ(readPictureBytes(codec, bytes, fromMemory, args), 0);
    EXPECT_EQ(samplesOf(*fromFile), samplesOf(*fromMemory));
    EXPECT_EQ(fromFile->count, fromMemory->count);
    PictureOwner missing;
    EXPECT_EQ(readPictureFile(codec, dir.path("none"), missing), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_FALSE(missing);
}

}  // namespace vek::test
