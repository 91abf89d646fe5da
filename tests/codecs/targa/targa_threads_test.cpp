// Targa pictures of plain rows read on several threads: the rows lie at known places after the
// identification field and the colour map, so bands of them are read with positioned reads (or
// straight from memory) at once, giving the bytes of one thread in every origin and depth, and
// the host called from the caller's thread alone.
#include <gtest/gtest.h>

#include "codecs/targa/targa.h"
#include "tests/codecs/targa/targa_fixture.h"
#include "tests/support/picture_samples.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::targa;

namespace {

// A file of pseudo-random plain pixels after an identification field (and a colour map).
Bytes plainFile(Header h) {
    h.idLength = 7;
    Bytes file = headerBytes(h);
    uint32_t seed = 5;
    const size_t bytes = size_t(h.width) * size_t(h.height) * size_t((h.depth + 7) / 8);
    for (size_t i = 0; i < bytes; ++i) file.push_back(uint8_t((seed = seed * 1664525u + 1013904223u) >> 24));
    return file;
}

struct Case {
    const char *name;
    Header header;
};

const Case kCases[] = {
    {"24-bit, bottom row first", {.width = 401, .height = 330, .descriptor = 0}},
    {"32-bit with alpha, top row first, right to left", {.width = 400, .height = 331, .depth = 32, .descriptor = 0x38}},
    {"16-bit", {.width = 403, .height = 330, .depth = 16, .descriptor = 0x20}},
    {"8-bit grey, bottom row first", {.imageType = 3, .width = 650, .height = 333, .depth = 8, .descriptor = 0}},
    {"colour-mapped, a map of 24-bit entries",
     {.imageType = 1, .width = 640, .height = 337, .depth = 8, .colourMapType = 1, .mapLength = 256, .mapEntryBits = 24}},
};

}  // namespace

TEST(TargaPictureThreads, PlainRowsGiveTheSameBytesOnEveryThreadCountFromFilesAndMemory) {
    TempDir dir;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = plainFile(c.header);
        const std::string path = dir.path("t.tga");
        writeFile(path, file);
        expectTheBytesOfOneThread(vek::targa::readPicture, IMAGEFILE_TARGA, path, file);
    }
}

// A stop asked at the start hands nothing back, whatever the threads.
TEST(TargaPictureThreads, AStopHandsNothingOnEveryThreadCount) {
    const Bytes file = plainFile(kCases[0].header);
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        LeakCheck leaks;
        PictureRead request;
        request.source = Source::memory(file.data(), file.size());
        request.type = IMAGEFILE_TARGA;
        request.threads = threads;
        request.stop = StopPoll([](void *, int, int) { return 1; }, nullptr);
        PictureOwner picture;
        EXPECT_EQ(vek::targa::readPicture(request, picture), IMAGE_ERR_ABORTED);
        EXPECT_FALSE(picture);
    }
}
