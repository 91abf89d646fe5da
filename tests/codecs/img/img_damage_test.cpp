// Damaged and cut files through every read entry point, stops at every poll and allocation
// failures at every step, for both formats: a status always, a picture only with status 0 (or
// the pack-byte rows of a stop), and nothing left allocated.
#include <gtest/gtest.h>

#include "codecs/img/img.h"
#include "tests/codecs/img/img_fixture.h"
#include "tests/support/test_support.h"

using namespace vek::test;
using namespace vek::test::img;
using namespace vek::img;

namespace {

// Damaged files may still be readable, so no particular status is demanded here: status 0 must
// bring an RGB picture, and a failed map read must leave the pointer null. leaks is declared first
// and so destroyed last, after the frees below.
void readEverything(const std::string &path, int type, int stop = 0) {
    LeakCheck leaks;
    const char *name = path.c_str();
    ImageSize size{};
    int mode = 0, origin = 0, count = 0;
    imageRUX_readFileInfo(&size, &mode, &origin, name, type);
    vekImage_typeFromFile(name);
    unsigned char *rgb = nullptr;
    if (imageRUX_readFileToRGB(&rgb, &size, name, type, nullptr, stop) == 0) {
        EXPECT_NE(rgb, nullptr);
    }
    ruxSystem_vekFree(rgb);
    unsigned char r[256], g[256], b[256];
    for (int packed : {0, 1}) {
        void *image = nullptr;
        const int status = vekImage_extReadFileToMap(&image, &size, r, g, b, &count, name, type, packed, stop);
        // Status 1 is a stop, which may come with the pack-byte rows read so far, so the pointer
        // is checked for the other failures only.
        if (status != 0 && status != 1) {
            EXPECT_EQ(image, nullptr) << status;
        }
        // The form named here must match the packed flag of the read, and size is what that same
        // read filled in.
        if (image) vekImage_freeImage(image, &size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
    }
}

// A 7 x 4 picture of 5 colours.
Bytes imgFixture() {
    // The default parts already hold a palette and pixels, so both are cleared before being
    // filled. The section sizes follow the data: 5 x 3 = 15 palette bytes and 7 x 4 = 28 indices.
    ImgParts p;
    p.width = "   7";
    p.height = "   4";
    p.colours = "   5";
    p.cmSize = "      15";
    p.palette.clear();
    for (int i = 0; i < 15; ++i) p.palette.push_back(uint8_t(17 * i));
    p.pdSize = "      28";
    p.pixels.clear();
    for (int i = 0; i < 28; ++i) p.pixels.push_back(uint8_t(i % 5));
    return imgFile(p);
}

}  // namespace

TEST(ImgDamage, CutAndFlippedFilesGiveAStatus) {
    TempDir dir;
    const std::string path = dir.path("x.p");
    const Bytes valid = imgFixture();
    forEachTruncation(valid, [&](const Bytes &cut) {
        writeFile(path, cut);
        readEverything(path, IMAGEFILE_IMG);
        void *image = nullptr;
        ImageSize size{};
        unsigned char r[256], g[256], b[256];
        int count = 0;
        // No byte follows the last index, so a cut anywhere loses needed data. This direct call
        // demands IMAGE_ERROR, which readEverything leaves open.
        EXPECT_EQ(img_readFileToMap(&image, &size, r, g, b, &count, path.c_str(), 0, 0), IMAGE_ERROR) << cut.size();
        EXPECT_EQ(image, nullptr);
    });
    forEachByteFlip(valid, 400, 14, [&](const Bytes &damaged) {
        // A flip in the palette or in an index can leave a readable file, so only the general
        // rules of readEverything apply.
        writeFile(path, damaged);
        readEverything(path, IMAGEFILE_IMG);
        readEverything(path, -1);
    });
}

TEST(ImgDamage, CutAndFlippedImg24SetsGiveAStatus) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    Bytes rgb(7 * 4 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 5);
    const ImageSize size{7, 4};
    ASSERT_EQ(img24_createFileFromRGB(path.c_str(), rgb.data(), &size, 0), 0);
    const Bytes header = readFile(path), green = readFile(dir.path("x.g"));
    forEachTruncation(header, [&](const Bytes &cut) {
        writeFile(path, cut);
        readEverything(path, IMAGEFILE_IMG24);
    });
    // With the whole header back, the green plane is the only damaged file in the next loop.
    writeFile(path, header);
    forEachTruncation(green, [&](const Bytes &cut) {
        writeFile(dir.path("x.g"), cut);
        readEverything(path, IMAGEFILE_IMG24);
        unsigned char *image = nullptr;
        ImageSize got{};
        // The plane file exists however short it is, so the status is IMAGE_ERROR and not the one
        // for a file that cannot be opened.
        EXPECT_EQ(img24_readFileToRGB(&image, &got, path.c_str(), 0), IMAGE_ERROR);
        EXPECT_EQ(image, nullptr);
    });
    // Green must be whole again, or the flipped headers would fail on the plane and their own
    // handling would go untested.
    writeFile(dir.path("x.g"), green);
    forEachByteFlip(header, 200, 24, [&](const Bytes &damaged) {
        writeFile(path, damaged);
        readEverything(path, IMAGEFILE_IMG24);
        readEverything(path, -1);
    });
}

TEST(ImgDamage, StopsAtEveryPoll) {
    TempDir dir;
    const std::string img = dir.path("x.p"), img24 = dir.path("y.a");
    writeFile(img, imgFixture());
    Bytes rgb(7 * 4 * 3, 40);
    const ImageSize size{7, 4};
    ASSERT_EQ(img24_createFileFromRGB(img24.c_str(), rgb.data(), &size, 0), 0);
    for (int at = 0; at < 16; ++at) {
        // One stop is shared by all the reads of a round, and readEverything accepts stopped and
        // completed reads alike.
        StopFunction stop(at, 2);
        readEverything(img, IMAGEFILE_IMG, stop.id());
        readEverything(img24, IMAGEFILE_IMG24, stop.id());
    }
    // The writers, through the dispatch: a stop is 1 and nothing stays allocated.
    unsigned char *map = nullptr;
    ImageSize got{};
    unsigned char r[256], g[256], b[256];
    int count = 0;
    // Read once and used as input in every round. It is allocated before the leak checks of the
    // loop and freed after them, so it does not count as a leak.
    ASSERT_EQ(imageRUX_readFileToMap(&map, &got, r, g, b, &count, img.c_str(), IMAGEFILE_IMG, 0), 0);
    for (int at = 0; at < 12; ++at) {
        LeakCheck leaks;
        StopFunction stop(at, 2);
        const std::string out = dir.path("out.p");
        int status = imageRUX_createFileFromMap(out.c_str(), IMAGEFILE_IMG, COLORMODE_256COLOR, &got,
                                                map, r, g, b, count, stop.id());
        EXPECT_TRUE(status == 0 || status == 1) << status;
        // Status 2 is accepted only here, where RGB samples go into a 16-colour file.
        status = imageRUX_createFileFromRGB(out.c_str(), IMAGEFILE_IMG, COLORMODE_16COLOR, &size, rgb.data(), stop.id());
        EXPECT_TRUE(status == 0 || status == 1 || status == 2) << status;
        status = imageRUX_createFileFromRGB(dir.path("out.a").c_str(), IMAGEFILE_IMG24, COLORMODE_RGB, &size,
                                            rgb.data(), stop.id());
        EXPECT_TRUE(status == 0 || status == 1) << status;
    }
    ruxSystem_vekFree(map);
}

TEST(ImgDamage, AllocationFailuresThroughTheDispatch) {
    TempDir dir;
    const std::string img = dir.path("x.p");
    writeFile(img, imgFixture());
    // The lambda keeps no state between runs: it starts from a null pointer, frees what it got and
    // returns the status. The file is written outside, so the failures hit the read alone.
    exhaustAllocations([&] {
        unsigned char *rgb = nullptr;
        ImageSize size{};
        const int status = imageRUX_readFileToRGB(&rgb, &size, img.c_str(), -1, nullptr, 0);
        if (status != 0) {
            EXPECT_EQ(rgb, nullptr);
        }
        ruxSystem_vekFree(rgb);
        return status;
    });
}
