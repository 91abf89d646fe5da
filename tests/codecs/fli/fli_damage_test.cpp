// Damaged FLI/FLC files and failing resources: truncations at every length, byte flips,
// allocation failure at every step, stops at every poll. Every reader answers with a status,
// hands nothing over on failure, and leaks nothing.
#include <gtest/gtest.h>

#include "tests/codecs/fli/fli_test_util.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::fli;
using namespace vek::fli;

namespace {

struct Fixture {
    // Shown in the failure trace, to tell which file was being damaged.
    std::string name;
    Bytes bytes;
};

// Writes a movie with our own writer and returns the finished file's bytes, which the tests then
// damage in memory.
Bytes writeOurs(const std::string &path, int w, int h, int frames, bool flc) {
    Palette pal;
    FliFile *f = nullptr;
    const ImageSize size{w, h};
    EXPECT_EQ(imageRUX_createFli(&f, &size, 5, path.c_str(), flc), 0);
    for (int k = 0; k < frames; ++k) {
        const Bytes m = picture(w, h, k);
        imageRUX_appendFliFromMap(f, m.data(), pal.red.data(), pal.green.data(), pal.blue.data(), 200, 0);
    }
    // Completing the movie has to come before the file is read back, or the bytes would be those
    // of an unfinished movie.
    imageRUX_completeFli(f);
    return readFile(path);
}

std::vector<Fixture> fixtures(const TempDir &dir) {
    std::vector<Fixture> out;
    out.push_back({"ours FLC 10x10", writeOurs(dir.path("a.flc"), 10, 10, 3, true)});
    // 64 x 70 is 4480 pixels, so with the 10 x 10 movie the fixtures lie on both sides of 4000
    // pixels.
    out.push_back({"ours FLI 64x70", writeOurs(dir.path("b.fli"), 64, 70, 3, false)});
    out.push_back({"other chunk kinds", otherChunkKinds(true)});
    return out;
}

// Every reader on the file at path.
void readEverything(const std::string &path) {
    // Declared first and so destroyed last, after the movies and buffers below are gone.
    LeakCheck leaks;
    const char *name = path.c_str();
    ImageSize size{};
    int mode = 0, count = 0;
    // The status is dropped: a damaged file may still be readable, and what counts is that the
    // call returns and leaks nothing.
    callInfo(fli_readFileInfo, &size, &mode, nullptr, name, IMAGEFILE_FLI);
    fli_isFliFile(name, IMAGEFILE_FLC);
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    for (int packed : {0, 1}) {
        // Points at a real object beforehand, so a reader that fails without clearing the pointer
        // is caught.
        void *image = &size;
        if (callMap(fli_readFileToMap, &image, &size, r, g, b, &count, name, IMAGEFILE_FLI, packed, 0) == 0)
            vekImage_freeImage(image, &size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
        else
            EXPECT_EQ(image, nullptr);
    }
    unsigned char *rgb = r;
    if (imageRUX_readFileToRGB(&rgb, &size, name, IMAGEFILE_FLC, nullptr, 0) == 0) ruxSystem_vekFree(rgb);
    else EXPECT_EQ(rgb, nullptr);
    // 0 asks for true colour at three bytes per pixel, 16 for a mapped movie at one byte; the
    // frame buffer below is sized to match.
    for (int colours : {0, 16}) {
        Movie movie;
        imageRUX_readMovie(&movie, name, IMAGEFILE_FLC, r, g, b, colours, 1.0, 0, 0, 0);
        // Frames are judged by the count, not by the status. The last one counted must be
        // retrievable, even from a damaged file.
        if (movie.frameCount > 0) {
            Bytes picture(size_t(movie.size.x) * size_t(movie.size.y) * (colours ? 1 : 3));
            EXPECT_EQ(imageRUX_getMovieFrame(picture.data(), nullptr, &movie, movie.frameCount - 1), 0);
        }
        // Runs whether or not the read succeeded, so a failed read must leave a movie that can be
        // freed.
        imageRUX_freeMovie(&movie);
    }
    decodeAll(path);
}

}  // namespace

TEST(FliDamage, TruncationsAndByteFlips) {
    TempDir dir;
    const std::string path = dir.path("damaged.flc");
    for (const auto &f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        // The damaged copy replaces the file at one path, and the readers open it anew for each
        // length.
        forEachTruncation(f.bytes, [&](const Bytes &b) {
            writeFile(path, b);
            readEverything(path);
        });
        forEachByteFlip(f.bytes, 400, 15, [&](const Bytes &b) {
            writeFile(path, b);
            readEverything(path);
        });
    }
}

TEST(FliDamage, AllocationFailureAtEveryStep) {
    TempDir dir;
    const std::string path = dir.path("f.flc");
    for (const auto &f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        writeFile(path, f.bytes);
        unsigned char r[256] = {}, g[256] = {}, b[256] = {};
        for (int packed : {0, 1})
            exhaustAllocations([&] {
                // Fresh variables for each attempt, so that nothing from a failed round reaches
                // the next.
                void *image = nullptr;
                ImageSize size{};
                int count = 0;
                const int status = callMap(fli_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_FLI, packed, 0);
                // A successful round has to give its image back in the form it was asked for, or
                // it would count as a leak.
                if (status == 0) vekImage_freeImage(image, &size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
                else EXPECT_EQ(image, nullptr);
                return status;
            });
        for (int colours : {0, 16})
            exhaustAllocations([&] {
                Movie movie;
                const int status = imageRUX_readMovie(&movie, path.c_str(), IMAGEFILE_FLC, r, g, b, colours, 1.0, 0, 0, 0);
                imageRUX_freeMovie(&movie);
                return status;
            });
    }
    // The writer, from true colour through its own ditherer.
    exhaustAllocations([&] {
        FliFile *f = nullptr;
        const ImageSize size{12, 9};
        // Without a file there is nothing to append to or complete.
        if (int status = imageRUX_createFli(&f, &size, 5, dir.path("w.flc").c_str(), 1)) return status;
        Palette pal;
        Bytes rgb(12 * 9 * 3, 77);
        int status = 0;
        for (int k = 0; k < 3 && status == 0; ++k)
            status = imageRUX_appendFliFromRGB(f, pal.red.data(), pal.green.data(), pal.blue.data(), 256, rgb.data(), 0);
        // Reached after a failed append too, since the open movie still has to be closed and
        // released.
        imageRUX_completeFli(f);
        return status;
    });
}

TEST(FliDamage, StopAtEveryPoll) {
    TempDir dir;
    const std::string path = dir.path("f.flc");
    for (const auto &f : fixtures(dir)) {
        SCOPED_TRACE(f.name);
        writeFile(path, f.bytes);
        unsigned char r[256] = {}, g[256] = {}, b[256] = {};
        // The stop moves one poll later per round until the read finishes before reaching it,
        // which ends the loop.
        for (int at = 0;; ++at) {
            LeakCheck leaks;
            StopFunction stop(at);
            Movie movie;
            const int status = imageRUX_readMovie(&movie, path.c_str(), IMAGEFILE_FLC, r, g, b, 0, 1.0, 0, stop.id(), 0);
            // Taken before the movie is freed, as the count is needed afterwards.
            const int frames = movie.frameCount;
            imageRUX_freeMovie(&movie);
            if (status == 0) break;
            EXPECT_EQ(status, 1);
            // At most one frame is added between two polls: a stop at poll 0 may leave one frame,
            // a stop at poll 4 up to five.
            EXPECT_LE(frames, at + 1);
            // Bounds the loop, so a reader that reports a stop without end fails the test instead
            // of hanging it.
            ASSERT_LT(at, 1000);
        }
        for (int at = 0;; ++at) {
            LeakCheck leaks;
            StopFunction stop(at);
            void *image = nullptr;
            ImageSize size{};
            int count = 0;
            const int status = callMap(fli_readFileToMap, &image, &size, r, g, b, &count, path.c_str(), IMAGEFILE_FLI, 0, stop.id());
            // Freed before the status is looked at, because a stopped first-frame read returns 1
            // and may still hand over the frame decoded so far.
            ruxSystem_vekFree(image);
            if (status == 0) break;
            EXPECT_EQ(status, 1);
            ASSERT_LT(at, 100);
        }
    }
}
