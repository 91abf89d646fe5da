/*
 * Checks the IMG24 format, a picture kept as a small text header file plus one raw file for each
 * of red, green and blue. Tests write pictures with write24, inspect the files on disk and read
 * them back through read24 into an RgbRead, which frees the pixels. Others swap in host services
 * for file names or memory to watch what the codec asks for. The failure tests share one rule:
 * after a stopped or failed write, neither the probe nor the reader may accept what is left.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "codecs/img/img.h"
#include "core/host.h"
#include "tests/codecs/img/img_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::img;
using namespace vek::img;

namespace {

// 2 x 1: (1, 2, 3) and (4, 5, 6), row-planar.
const Bytes kTwoByOne = {1, 4, 2, 5, 3, 6};

// Frees the image on leaving scope. Where a LeakCheck is declared before it, the image is released
// first, because locals are destroyed in reverse order.
struct RgbRead {
    int status = 0;
    unsigned char *image = nullptr;
    ImageSize size{};
    ~RgbRead() { ruxSystem_vekFree(image); }
};

// Overwrites r.image without freeing it, so reuse an RgbRead only after a read that handed back no
// image.
void read24(RgbRead &r, const std::string &path, int stop = 0) {
    r.status = callRgb(img24_readFileToRGB, &r.image, &r.size, path.c_str(), IMAGEFILE_IMG24, stop);
}

int write24(const std::string &path, const Bytes &rgb, ImageSize size, int stop = 0) {
    return callWriteRgb(img24_createFileFromRGB, path.c_str(), IMAGEFILE_IMG24, rgb.data(), &size, COLORMODE_RGB, 0, stop);
}

// A 5 x 3 picture whose samples all differ.
Bytes ramp() {
    // 45 bytes are 5 x 3 pixels times 3 channels. The largest value is 3 * 44 + 1 = 133, so
    // nothing wraps and a misplaced sample is detected.
    Bytes rgb(45);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(3 * i + 1);
    return rgb;
}

}  // namespace

TEST(Img24Writer, AHeaderFileAndThreePlanes) {
    TempDir dir;
    ASSERT_EQ(write24(dir.path("x.a"), kTwoByOne, {2, 1}), 0);
    // The header is 12 characters: width and height right-aligned in four each, then four spaces.
    // Each plane file is bare samples with no header of its own.
    EXPECT_EQ(readFile(dir.path("x.a")), bytesOf("   2   1    "));
    EXPECT_EQ(readFile(dir.path("x.r")), (Bytes{1, 4}));
    EXPECT_EQ(readFile(dir.path("x.g")), (Bytes{2, 5}));
    EXPECT_EQ(readFile(dir.path("x.b")), (Bytes{3, 6}));
}

TEST(Img24, ReadsBackWhatItWrote) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    ASSERT_EQ(write24(path, ramp(), {5, 3}), 0);
    // The probe answers 0 for a match, so it must not be read as a boolean.
    EXPECT_EQ(img24_isImg24File(path.c_str()), 0);
    ImageSize size{};
    int mode = 0;
    ASSERT_EQ(callInfo(img24_readFileInfo, &size, &mode, nullptr, path.c_str(), IMAGEFILE_IMG24), 0);
    EXPECT_EQ(size.x, 5);
    EXPECT_EQ(size.y, 3);
    EXPECT_EQ(mode, COLORMODE_RGB);
    LeakCheck leaks;
    RgbRead r;
    read24(r, path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(Bytes(r.image, r.image + 45), ramp());
}

TEST(Img24, PlaneNamesComeFromTheHostsFileNameServices) {
    // A host that keeps plane files in a folder of their own.
    class PlaneFolder final : public ForwardingFileNames {
    public:
        std::string folder;
        int built = 0;
        std::string buildName(const char *device, const char *, const char *name, const char *ext) override {
            // Counts the names requested and replaces the folder the codec passed with its own;
            // the header's path does not come through here.
            ++built;
            return base().buildName(device, folder.c_str(), name, ext);
        }
    };
    TempDir dir;
    std::filesystem::create_directory(dir.path("planes"));
    // Creating the object is enough to put it in use; no separate registration call follows. It
    // must outlive the write and the read below.
    PlaneFolder names;
    names.folder = dir.path("planes");
    ASSERT_EQ(write24(dir.path("x.a"), kTwoByOne, {2, 1}), 0);
    // One name per plane for the write; the read below asks for three more, making 6. Reading must
    // build the names the same way, or it would look beside the header and find no planes.
    EXPECT_EQ(names.built, 3);
    EXPECT_EQ(readFile(dir.path("planes/x.g")), (Bytes{2, 5}));
    RgbRead r;
    read24(r, dir.path("x.a"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(names.built, 6);
}

TEST(Img24Reader, AMissingPlaneCannotBeOpened) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    ASSERT_EQ(write24(path, ramp(), {5, 3}), 0);
    std::filesystem::remove(dir.path("x.b"));
    LeakCheck leaks;
    RgbRead r;
    read24(r, path);
    EXPECT_EQ(r.status, IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(r.image, nullptr);
    // A missing header gives the same status as a missing plane. Reusing r loses nothing, since
    // its image is null.
    read24(r, dir.path("missing.a"));
    EXPECT_EQ(r.status, IMAGE_ERR_CANNOT_OPEN);
}

TEST(Img24Reader, APlaneShorterThanThePictureIsRefusedBeforeAllocating) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    // The header promises 9999 * 999 = 9989001 bytes per plane. Red and green have them and blue
    // has 10, so the reader must check the last plane's length too before asking for memory.
    writeFile(path, bytesOf("9999 999    "));
    for (const char *plane : {"x.r", "x.g"}) writeFile(dir.path(plane), Bytes(9999 * 999, 1));
    writeFile(dir.path("x.b"), Bytes(10, 1));
    class Counting final : public ForwardingMemory {
    public:
        int blocks = 0;
        // Counts requests made through the host's malloc, and is put in place after the files are
        // prepared.
        void *malloc(size_t n) override { return ++blocks, base().malloc(n); }
    } memory;
    RgbRead r;
    read24(r, path);
    EXPECT_EQ(r.status, IMAGE_ERROR);
    EXPECT_EQ(r.image, nullptr);
    EXPECT_EQ(memory.blocks, 0);
}

TEST(Img24Reader, MalformedHeaders) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    // Four bytes per plane suit a 2 x 2 picture, so the refusals below come from the header and
    // not from short planes.
    for (const char *plane : {"x.r", "x.g", "x.b"}) writeFile(dir.path(plane), Bytes(4, 1));
    struct Case {
        std::string header;
        int probe, read;
    };
    // The fields are judged by column. In the sixth case the first field is a 2 followed by three
    // spaces, which is refused although both numbers could be picked out by skipping blanks.
    const Case cases[] = {
        {"   2   2    ", 0, 0},
        {"   2   2xxxx", 0, 0},  // the four characters after the fields are not examined
        {"   0   2    ", IMAGE_ERROR, IMAGE_ERROR},
        {"   2    ", IMAGE_ERROR, IMAGE_ERROR},
        {"   2  -2    ", IMAGE_ERROR, IMAGE_ERROR},
        {"2      2    ", IMAGE_ERROR, IMAGE_ERROR},
        {"", IMAGE_ERROR, IMAGE_ERROR},
    };
    for (const Case &c : cases) {
        writeFile(path, bytesOf(c.header));
        EXPECT_EQ(img24_isImg24File(path.c_str()), c.probe) << c.header;
        RgbRead r;
        read24(r, path);
        EXPECT_EQ(r.status, c.read) << c.header;
        EXPECT_EQ(r.image != nullptr, c.read == 0);
    }
    EXPECT_NE(img24_isImg24File(dir.path("missing.a").c_str()), 0);
}

TEST(Img24Reader, AStopIsOneAndHandsNothing) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    ASSERT_EQ(write24(path, ramp(), {5, 3}), 0);
    // Three planes of three rows give polls 0 to 8, so these stop at the first, middle and last.
    // Poll 4 is row 1 of the green plane and reports {3, 1}. The stop function returns 9, but the
    // reader's status is 1.
    for (int at : {0, 4, 8}) {
        LeakCheck leaks;
        StopFunction stop(at, 9);
        RgbRead r;
        read24(r, path, stop.id());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.image, nullptr);
        // Progress polling row by row, plane after plane.
        EXPECT_EQ(stop.args()[size_t(at)], (std::vector<int>{3, at % 3}));
    }
}

// A write that ends early must not leave a set of files that reads as a picture: not the new
// planes cut short, and not old planes beside a new header.
TEST(Img24Writer, AStoppedWriteLeavesNoPicture) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    for (int at = 0; at < 9; ++at) {
        // Rewritten on each pass because the stopped write spoils it. With a stop at 0 no new row
        // is out yet, so the old header must already be unusable by then.
        ASSERT_EQ(write24(path, ramp(), {5, 3}), 0);  // an older picture of the same size
        StopFunction stop(at, 3);
        EXPECT_EQ(write24(path, Bytes(45, 9), {5, 3}, stop.id()), 1) << at;
        EXPECT_EQ(stop.calls(), at + 1);
        EXPECT_EQ(stop.args()[0], (std::vector<int>{0, 0}));
        EXPECT_NE(img24_isImg24File(path.c_str()), 0) << at;
        RgbRead r;
        read24(r, path);
        EXPECT_NE(r.status, 0) << at;
        EXPECT_EQ(r.image, nullptr);
    }
}

TEST(Img24Writer, AFailedWriteLeavesNoPicture) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    ASSERT_EQ(write24(path, ramp(), {5, 3}), 0);
    // The green plane cannot be made: a folder stands in its place.
    std::filesystem::remove(dir.path("x.g"));
    // Red can still be created before green fails, which would mix a new plane with old ones if
    // the header stayed valid.
    std::filesystem::create_directory(dir.path("x.g"));
    EXPECT_EQ(write24(path, Bytes(45, 9), {5, 3}), IMAGE_ERR_CANNOT_OPEN);
    RgbRead r;
    read24(r, path);
    EXPECT_NE(r.status, 0);
    std::filesystem::remove(dir.path("x.g"));

    // Planes that do not fit on the disk.
    const ImageSize size{900, 900};
    const Bytes big(3 * 900 * 900, 7);
    {
        // Each plane needs 810000 bytes, so the limit is hit partway through writing and not when
        // opening. The block lifts it before the checks that follow.
        FileSizeLimit limit(100000);
        EXPECT_EQ(write24(path, big, size), IMAGE_ERROR);
    }
    EXPECT_NE(img24_isImg24File(path.c_str()), 0);
    read24(r, path);
    EXPECT_NE(r.status, 0);
}

TEST(Img24Writer, RefusedPictures) {
    TempDir dir;
    const std::string path = dir.path("x.a");
    const Bytes row(3 * 10000, 0);
    // The header's fields hold four digits.
    EXPECT_EQ(write24(path, row, {10000, 1}), IMAGE_ERROR);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(write24(path, row, {0, 1}), IMAGE_ERR_BAD_ARG);
    // A header named like its own red plane would be overwritten by it.
    EXPECT_EQ(write24(dir.path("x.r"), kTwoByOne, {2, 1}), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(write24(dir.path("no/such/x.a"), kTwoByOne, {2, 1}), IMAGE_ERR_CANNOT_OPEN);
}
