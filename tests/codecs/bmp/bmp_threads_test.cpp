// BMP pictures of true colour read on several threads: the rows lie at known places, so bands of
// them are read with positioned reads (or straight from memory) and converted at once, giving the
// bytes of one thread and the host called from the caller's thread alone.
#include <gtest/gtest.h>

#include "codecs/bmp/bmp.h"
#include "tests/codecs/bmp/bmp_variants.h"
#include "tests/support/picture_samples.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::bmp;

namespace {

struct Read {
    int status = 0;
    PictureOwner picture;
};

Read readBmp(const Source &source, int threads) {
    PictureRead request;
    request.source = source;
    request.type = IMAGEFILE_BMP;
    request.threads = threads;
    Read r;
    r.status = vek::bmp::readPicture(request, r.picture);
    return r;
}

// Rows of pseudo-random pixels of `bits` bits, each padded to 4 bytes.
VariantLayout trueColour(int bits, int32_t width, int32_t storedHeight, std::vector<uint32_t> masks = {},
                         uint32_t infoSize = 40) {
    const int32_t height = storedHeight < 0 ? -storedHeight : storedHeight;
    std::vector<std::vector<uint32_t>> rows(size_t(height), std::vector<uint32_t>(size_t(width), 0));
    uint32_t seed = 9;
    for (auto &row : rows)
        for (uint32_t &p : row) p = seed = seed * 1664525u + 1013904223u;
    VariantLayout s = masked(bits == 24 ? 32 : bits, width, rows, std::move(masks), infoSize);
    if (bits == 24) {
        // The same pixels as three bytes each.
        s.bits = 24;
        s.data.clear();
        for (const auto &row : rows) {
            for (uint32_t p : row) s.data.insert(s.data.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)});
            s.data.resize((s.data.size() + 3) / 4 * 4, 0);
        }
    }
    s.storedHeight = storedHeight;
    return s;
}

struct Case {
    const char *name;
    VariantLayout layout;
};

std::vector<Case> cases() {
    return {
        {"24-bit, bottom row first", trueColour(24, 400, 330)},
        {"24-bit, top row first, padded rows", trueColour(24, 401, -330)},
        {"16-bit 5-6-5", trueColour(16, 403, 330, {0xF800, 0x07E0, 0x001F})},
        {"32-bit with alpha", trueColour(32, 400, 331, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 124)},
    };
}

}  // namespace

TEST(BmpPictureThreads, ThreadsGiveTheSameBytesFromFilesAndMemory) {
    TempDir dir;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Bytes file = makeVariant(c.layout);
        const std::string path = dir.path("t.bmp");
        writeFile(path, file);
        expectTheBytesOfOneThread(vek::bmp::readPicture, IMAGEFILE_BMP, path, file);
    }
}

// The last row may lack its padding; a byte less is a missing row on every thread count.
TEST(BmpPictureThreads, AMissingRowIsAReadErrorOnEveryThreadCount) {
    const Bytes file = makeVariant(trueColour(24, 401, 330));
    const size_t padding = 4 - (401 * 3) % 4;
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        LeakCheck leaks;
        EXPECT_EQ(readBmp(Source::memory(file.data(), file.size() - padding), threads).status, 0);
        Read r = readBmp(Source::memory(file.data(), file.size() - padding - 1), threads);
        EXPECT_EQ(r.status, IMAGE_ERR_READ);
        EXPECT_FALSE(r.picture);
    }
}
