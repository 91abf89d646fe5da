// Reading and writing through the picture API: the natural layout of every plug-in format, memory
// and file reads agreeing, the limits, stops, the type found, and writes that read back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include "tests/support/picture_support.h"
#include "tests/support/test_support.h"
#include "vekimage/vekimage.h"

using namespace vek::test;

namespace {

// A file written by a plug-in writer for the read cases.
struct PluginFile {
    // Serves as the file's name in the case's directory and, with its dot made an underscore, as
    // the test's name. Two cases may therefore not share a name.
    const char *name;
    int type;
    // The layout a read must give when the caller asks for none, so it depends on how `write`
    // stores the picture: a GIF is indexed in one case and grey in another.
    int expectedLayout;
    // Gives the writer's status, 0 for success. The type is passed in and not captured, so that
    // one writer such as `writeBits` serves several types.
    std::function<int(const std::string &path, int type)> write;
};

// The width is no multiple of 8, so a bilevel row takes (13 + 7) / 8 = 2 bytes with three bits
// left over, and unequal sides show up a swap of width and height.
constexpr ImageSize kSize{13, 7};

// With `colours` above 0 the picture repeats that many colours, few enough for a palette to hold
// without loss. With 0 it is a gradient over x and y.
Bytes planarRgb(int colours) {
    Bytes rgb(3 * size_t(kSize.x) * size_t(kSize.y));
    for (int32_t y = 0; y < kSize.y; ++y)
        for (int32_t x = 0; x < kSize.x; ++x)
            for (int c = 0; c < 3; ++c) {
                // The red factor 37 is odd, so values of k below 256 give different reds and a
                // palette case has exactly `colours` colours. For k = 8 the pixel is (40, 115,
                // 190), each sum taken modulo 256.
                const int k = colours ? (x + 2 * y) % colours : x * 19 + y * 31;
                // Row-planar: each row holds its 13 reds, then its greens, then its blues. Blue at
                // x = 4, y = 1 is at 39 + 26 + 4 = 69.
                rgb[size_t(y) * 3 * kSize.x + size_t(c) * kSize.x + x] = uint8_t(k * (37 + 40 * c) + 11 * c);
            }
    return rgb;
}

// The colour count must fit the mode: a 16-colour file given more colours would have to be
// reduced, and the pixels would depend on that reduction.
int writeRgb(const std::string &path, int type, int mode, int colours) {
    const Bytes rgb = planarRgb(colours);
    return imageRUX_createFileFromRGB(path.c_str(), type, mode, &kSize, rgb.data(), 0);
}

int writeBits(const std::string &path, int type) {
    Bytes bits(size_t((kSize.x + 7) / 8) * kSize.y);
    // The pattern does not clear the three spare bits of a row's second byte: byte 1 is 42, or
    // 00101010. A reader that took them for pixels would give a different picture.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37 + 5);
    return vekImage_createFileFromBitMap(path.c_str(), type, &kSize, bits.data(), 0, nullptr, nullptr, 0);
}

std::vector<PluginFile> pluginFiles() {
    using namespace std::placeholders;
    // The inner function is kept in the case list long after this call has returned, so it holds
    // `mode` and `colours` by value. References would dangle.
    const auto rgb = [](int mode, int colours) {
        return [=](const std::string &path, int type) { return writeRgb(path, type, mode, colours); };
    };
    return {
        {"a.gif", IMAGEFILE_GIF, VEK_LAYOUT_INDEXED, rgb(COLORMODE_256COLOR, 9)},
        {"grey.gif", IMAGEFILE_GIF, VEK_LAYOUT_GREY, rgb(COLORMODE_GREYSCALE, 0)},
        {"a.pcx", IMAGEFILE_PCX, VEK_LAYOUT_INDEXED, rgb(COLORMODE_16COLOR, 5)},
        {"grey.pcx", IMAGEFILE_PCX, VEK_LAYOUT_GREY, rgb(COLORMODE_GREYSCALE, 0)},
        {"a.rs", IMAGEFILE_SUNRASTER, VEK_LAYOUT_INDEXED, rgb(COLORMODE_256COLOR, 7)},
        {"a.p", IMAGEFILE_IMG, VEK_LAYOUT_INDEXED, rgb(COLORMODE_16COLOR, 6)},
        {"a.tga", IMAGEFILE_TARGA, VEK_LAYOUT_RGB, rgb(COLORMODE_RGB, 0)},
        {"a.rgb", IMAGEFILE_INGR_RGB, VEK_LAYOUT_RGB, rgb(COLORMODE_RGB, 0)},
        {"a.cot", IMAGEFILE_INGR_COT, VEK_LAYOUT_GREY, rgb(COLORMODE_GREYSCALE, 0)},
        {"a.tif", IMAGEFILE_TIFF_COMPRESSED, VEK_LAYOUT_RGB, rgb(COLORMODE_RGB, 0)},
        {"mono.tif", IMAGEFILE_TIFF, VEK_LAYOUT_BILEVEL, writeBits},
        {"a.cit", IMAGEFILE_INGR_CIT, VEK_LAYOUT_BILEVEL, writeBits},
        {"a.rle", IMAGEFILE_INGR_RLE, VEK_LAYOUT_BILEVEL, writeBits},
        {"a.bmp", IMAGEFILE_BMP, VEK_LAYOUT_INDEXED, rgb(COLORMODE_256COLOR, 9)},
        {"rgb.bmp", IMAGEFILE_BMP, VEK_LAYOUT_RGB, rgb(COLORMODE_RGB, 0)},
        {"grey.bmp", IMAGEFILE_BMP, VEK_LAYOUT_GREY, rgb(COLORMODE_GREYSCALE, 0)},
        {"a.jpg", IMAGEFILE_JPEG, VEK_LAYOUT_RGB, rgb(COLORMODE_RGB, 0)},
        {"grey.jpg", IMAGEFILE_JPEG, VEK_LAYOUT_GREY, rgb(COLORMODE_GREYSCALE, 0)},
    };
}

// The colour of pixel (x, y) of a picture (alpha left out).
std::array<int, 3> colourAt(const VekPicture &p, int32_t x, int32_t y) {
    // Rows are found by the stride and not the width, as a row may end in padding. The product is
    // taken in size_t so that it does not overflow an int.
    const unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL: {
        // The leftmost pixel is the highest bit and a set bit is white. Pixel 10 is in byte 1,
        // shifted down by 7 - 2 = 5.
        const int v = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
        return {v, v, v};
    }
    case VEK_LAYOUT_GREY: return {row[x], row[x], row[x]};
    case VEK_LAYOUT_INDEXED: {
        const VekColor &c = p.palette[row[x]];
        return {c.r, c.g, c.b};
    }
    // Holds for RGB and RGBA, whose bytes lie pixel by pixel. Grey with alpha has no case here and
    // needs one before such a picture is passed in.
    default: {
        const int step = p.layout == VEK_LAYOUT_RGBA ? 4 : 3;
        return {row[step * x], row[step * x + 1], row[step * x + 2]};
    }
    }
}

// Pictures are compared by colour, so they may differ in layout, in stride or in the order of
// their palettes.
void expectSameColours(const VekPicture &expected, const VekPicture &actual) {
    // The sizes must agree before the loops, which walk both pictures by the expected size. A
    // failed assertion leaves this helper but not the test that called it.
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);
    // Differences are counted and judged once, so a wrong picture gives one failure and not one
    // for each pixel.
    int differences = 0;
    for (int32_t y = 0; y < expected.height; ++y)
        for (int32_t x = 0; x < expected.width; ++x) differences += colourAt(expected, x, y) != colourAt(actual, x, y);
    EXPECT_EQ(differences, 0);
}

// Every pixel as the plug-in RGB reader gives it.
void expectAgreesWithPluginRead(const VekPicture &p, const std::string &path, int type) {
    // The plug-in reader allocates this block and leaves it to the caller. It has to go back
    // through `ruxSystem_vekFree`, not free or delete.
    unsigned char *rgb = nullptr;
    ImageSize size{};
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), type, nullptr, 0), 0);
    ASSERT_EQ(size.x, p.width);
    ASSERT_EQ(size.y, p.height);
    int differences = 0;
    for (int32_t y = 0; y < size.y; ++y)
        for (int32_t x = 0; x < size.x; ++x) {
            const auto c = colourAt(p, x, y);
            // The two sides are laid out differently: `colourAt` gives one pixel's three values
            // together, while the plug-in's RGB keeps them a whole row width apart. The count here
            // is of channels, not pixels.
            for (int k = 0; k < 3; ++k)
                differences += c[size_t(k)] != rgb[size_t(y) * 3 * size.x + size_t(k) * size.x + x];
        }
    ruxSystem_vekFree(rgb);
    EXPECT_EQ(differences, 0);
}

// Everything but the pixels and how the type was found.
void expectSameRecord(const VekPicture &a, const VekPicture &b) {
    // The page index is not compared here either; tests that read several frames check it
    // themselves.
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.layout, b.layout);
    EXPECT_EQ(a.stride, b.stride);
    EXPECT_EQ(a.paletteCount, b.paletteCount);
    // The whole array is compared, not just the first `paletteCount` entries, so the two reads
    // must also leave the unused entries alike.
    EXPECT_EQ(std::memcmp(a.palette, b.palette, sizeof a.palette), 0);
    EXPECT_EQ(a.transparentIndex, b.transparentIndex);
    EXPECT_EQ(a.xResolution, b.xResolution);
    EXPECT_EQ(a.resolutionUnit, b.resolutionUnit);
    EXPECT_EQ(a.orientation, b.orientation);
    // For the profile and the Exif data the sizes are compared, not the bytes.
    EXPECT_EQ(a.iccSize, b.iccSize);
    EXPECT_EQ(a.exifSize, b.exifSize);
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.fileType, b.fileType);
    EXPECT_EQ(a.bitsPerSample, b.bitsPerSample);
    EXPECT_EQ(a.compression, b.compression);
}

// The test framework makes a new fixture for each test and each parameter, so every case writes
// into a directory of its own and cannot find a file left by another.
class PluginFormats : public ::testing::TestWithParam<PluginFile> {
protected:
    // The case's file, written by its plug-in writer.
    std::string written() {
        // The write is checked with EXPECT because the fatal assertions work only in functions
        // returning void. After a failed write the path is still returned, and the read that
        // follows fails as well.
        const PluginFile &f = GetParam();
        const std::string path = dir_.path(f.name);
        EXPECT_EQ(f.write(path, f.type), 0);
        return path;
    }
    // A member and not a local of `written`, so that the directory outlasts that call and the
    // returned path stays usable for the rest of the test.
    TempDir dir_;
};
// The test framework finds this by argument lookup and prints a failing case by its name;
// otherwise it would show the bytes of the struct.
void PrintTo(const PluginFile &f, std::ostream *out) { *out << f.name; }

}  // namespace

TEST_P(PluginFormats, ReadInTheirNaturalLayoutWithThePixelsThePluginReaderGives) {
    const PluginFile &f = GetParam();
    const std::string path = written();
    // Declared before the picture that is read, so it is destroyed after it: the picture has been
    // released by the time the check ends. The other tests keep the same order.
    LeakCheck leaks;
    const PictureRead r = readPicture(path);
    ASSERT_EQ(r.status, 0);
    const VekPicture &p = *r.picture;
    EXPECT_EQ(p.layout, f.expectedLayout);
    // A TIFF written under either code is reported under the compressed one, so the plain code has
    // to be translated before comparing. The other types come back as they were written.
    EXPECT_EQ(p.fileType, f.type == IMAGEFILE_TIFF ? IMAGEFILE_TIFF_COMPRESSED : f.type);
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(p.count, 1);
    expectAgreesWithPluginRead(p, path, f.type);
}

TEST_P(PluginFormats, MemoryReadsEqualFileReads) {
    const PluginFile &f = GetParam();
    const std::string path = written();
    LeakCheck leaks;
    // Both reads are told the type, so the comparison does not depend on how each would find it. A
    // read from memory has no file name to fall back on.
    const VekReadOptions typed = readOptions(f.type);
    const PictureRead file = readPicture(path, &typed);
    const PictureRead memory = readPictureMemory(readFile(path), &typed);
    ASSERT_EQ(file.status, 0);
    ASSERT_EQ(memory.status, 0);
    expectSameRecord(*file.picture, *memory.picture);
    expectSamePixels(*file.picture, *memory.picture);
}

TEST_P(PluginFormats, HeaderOnlyReadsDescribeTheWholeRead) {
    const std::string path = written();
    LeakCheck leaks;
    VekReadOptions header = readOptions();
    header.flags = VEK_READ_HEADER_ONLY;
    const PictureRead described = readPicture(path, &header);
    const PictureRead whole = readPicture(path);
    ASSERT_EQ(described.status, 0);
    ASSERT_EQ(whole.status, 0);
    // The absence of pixels is the one difference allowed. Stride, layout and palette must already
    // be those of the full read, so that a caller can plan for the pixels from the header.
    EXPECT_EQ(described.picture->pixels, nullptr);
    expectSameRecord(*whole.picture, *described.picture);
}

TEST_P(PluginFormats, AStopAtEveryPollEndsTheReadAbortedWithNothingHanded) {
    const std::string path = written();
    // The first run lets the read finish and counts its polls. The loop then stops at each of them
    // in turn: with 5 polls, `at` runs from 0 to 4. This needs a read that polls equally often
    // each time.
    CountingStop counter;
    VekReadOptions o = readOptions();
    counter.install(o);
    ASSERT_EQ(readPicture(path, &o).status, 0);
    const int polls = counter.calls;
    for (int at = 0; at < polls; ++at) {
        SCOPED_TRACE(at);
        LeakCheck leaks;
        CountingStop stop{at};
        // The options are shared by the runs, and the stop of the previous run is gone by now.
        // Installing the new one replaces it before the next read.
        stop.install(o);
        EXPECT_EQ(readPicture(path, &o).status, IMAGE_ERR_ABORTED);
        // Polls count from 0, so a stop at poll `at` has been asked at + 1 times. A higher count
        // means the answer was not obeyed at once.
        EXPECT_EQ(stop.calls, at + 1) << "polled again after the stop";
    }
}

INSTANTIATE_TEST_SUITE_P(Picture, PluginFormats, ::testing::ValuesIn(pluginFiles()),
                         [](const auto &info) {
                             // Names of parameterised tests may hold only letters, digits and
                             // underscores, so "a.gif" becomes "a_gif".
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

TEST(PictureRead, TheLimitsRefuseAPictureBeforeItsPixelsAreTaken) {
    TempDir dir;
    const std::string bmp = dir.path("a.bmp"), pcx = dir.path("a.pcx");
    const PicturePtr picture = testPicture(VEK_LAYOUT_RGB, 200, 100);
    ASSERT_EQ(vekPicture_write(picture.get(), bmp.c_str(), nullptr), 0);
    // The picture has 20000 pixels and takes 60000 bytes as RGB. The cases stand exactly at these
    // limits and one below, where a wrong comparison would show.
    const int64_t pixels = 200 * 100, rgbBytes = 3 * pixels;
    struct Case {
        const char *name;
        // A 0 sets no limit, so each case tries one limit with the other out of the way.
        int64_t pixelLimit, memoryLimit;
        int layout;
        int status;
    };
    const Case cases[] = {
        {"pixels at the limit", pixels, 0, VEK_LAYOUT_AS_FILE, 0},
        {"one pixel over", pixels - 1, 0, VEK_LAYOUT_AS_FILE, IMAGE_ERR_NO_MEMORY},
        {"bytes at the limit", 0, rgbBytes, VEK_LAYOUT_AS_FILE, 0},
        {"one byte over", 0, rgbBytes - 1, VEK_LAYOUT_AS_FILE, IMAGE_ERR_NO_MEMORY},
        {"the wanted layout over", 0, rgbBytes, VEK_LAYOUT_RGBA, IMAGE_ERR_NO_MEMORY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        LargestRequest largest;
        VekReadOptions o = readOptions();
        o.pixelLimit = c.pixelLimit;
        o.memoryLimit = c.memoryLimit;
        // The memory limit counts the layout asked for, not only the file's own: as RGBA the
        // picture needs 80000 bytes and is refused at the 60000 that suffice for RGB.
        o.layout = c.layout;
        EXPECT_EQ(readPicture(bmp, &o).status, c.status);
        if (c.status != 0) {
            // A refusal must come from the header alone. Even one byte for each pixel would be a
            // request of 20000, so anything below that cannot have been the whole picture.
            EXPECT_LT(largest.largest, size_t(pixels)) << "pixels taken before the refusal";
        }
    }
    // A palette file through the plug-in readers is refused from its header too.
    const PicturePtr indexed = testPicture(VEK_LAYOUT_INDEXED, 200, 100);
    ASSERT_EQ(vekPicture_write(indexed.get(), pcx.c_str(), nullptr), 0);
    LeakCheck leaks;
    LargestRequest largest;
    VekReadOptions o = readOptions();
    // An indexed picture takes one byte for each pixel: 19999 bytes are refused and 20000 are
    // enough, so the palette does not count towards the limit.
    o.memoryLimit = pixels - 1;
    EXPECT_EQ(readPicture(pcx, &o).status, IMAGE_ERR_NO_MEMORY);
    // Checked before the limit is raised, as the read that then succeeds has to take the pixels.
    EXPECT_LT(largest.largest, size_t(pixels));
    o.memoryLimit = pixels;
    EXPECT_EQ(readPicture(pcx, &o).status, 0);
}

TEST(PictureRead, TheTypeIsTheCallersElseTheContentsElseTheNames) {
    TempDir dir;
    const std::string gif = dir.path("a.gif"), gifNamedBmp = dir.path("gif.bmp");
    ASSERT_EQ(writeRgb(gif, IMAGEFILE_GIF, COLORMODE_256COLOR, 4), 0);
    // The contents say GIF and the name says BMP, so the type found shows which of the two was
    // believed.
    writeFile(gifNamedBmp, readFile(gif));
    const std::string damagedPng = dir.path("damaged.png");
    // These bytes match no known format, which leaves the name to decide. The read then fails as a
    // damaged PNG with IMAGE_ERR_READ, where a file of no known type would give
    // IMAGE_ERR_BAD_FORMAT.
    writeFile(damagedPng, {'n', 'o', 't', ' ', 'P', 'N', 'G'});
    struct Case {
        const char *name;
        std::string path;
        // A type of -1 leaves the choice to the reader. 99 is no type at all and is refused,
        // although the contents could have been recognised.
        int type;
        int status, fileType, foundBy;
    };
    const Case cases[] = {
        {"named by the caller", gifNamedBmp, IMAGEFILE_GIF, 0, IMAGEFILE_GIF, VEK_FOUND_BY_TYPE},
        {"a GIF named .bmp", gifNamedBmp, -1, 0, IMAGEFILE_GIF, VEK_FOUND_BY_CONTENT},
        {"the caller's type wins", gif, IMAGEFILE_BMP, IMAGE_ERR_READ, 0, 0},
        {"a missing file", dir.path("none.gif"), -1, IMAGE_ERR_CANNOT_OPEN, 0, 0},
        {"an unknown type", gif, 99, IMAGE_ERR_BAD_FORMAT, 0, 0},
        {"no content known, read as its name says", damagedPng, -1, IMAGE_ERR_READ, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VekReadOptions o = readOptions(c.type);
        const PictureRead r = readPicture(c.path, &o);
        EXPECT_EQ(r.status, c.status);
        // After a failure there is no picture to look at, and the zeros those cases give for
        // `fileType` and `foundBy` are not used.
        if (r.status != 0) continue;
        EXPECT_EQ(r.picture->fileType, c.fileType);
        EXPECT_EQ(r.picture->foundBy, c.foundBy);
    }
    const PictureRead memory = readPictureMemory(readFile(gif));
    ASSERT_EQ(memory.status, 0);
    EXPECT_EQ(memory.picture->foundBy, VEK_FOUND_BY_CONTENT);
}

TEST(PictureRead, BadArgumentsAndPagesBeyondTheFile) {
    TempDir dir;
    const std::string path = dir.path("a.pcx");
    ASSERT_EQ(writeRgb(path, IMAGEFILE_PCX, COLORMODE_256COLOR, 3), 0);
    LeakCheck leaks;
    VekPicture *p = nullptr;
    EXPECT_EQ(vekPicture_read(nullptr, path.c_str(), nullptr), IMAGE_ERR_BAD_ARG);
    // A missing path counts as a file that cannot be opened, while a missing place for the result
    // is a bad argument. Callers can tell the two apart.
    EXPECT_EQ(vekPicture_read(&p, nullptr, nullptr), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(vekPicture_readMemory(&p, nullptr, 5, nullptr), IMAGE_ERR_BAD_ARG);
    // No bytes at all is not a bad argument but a picture of no known format, unlike the null
    // pointer with a length of 5 above.
    EXPECT_EQ(readPictureMemory({}).status, IMAGE_ERR_BAD_FORMAT);
    struct Case {
        const char *name;
        std::function<void(VekReadOptions &)> set;
        int status;
    };
    const Case cases[] = {
        {"the second page", [](VekReadOptions &o) { o.index = 1; }, IMAGE_ERR_NO_FRAME},
        {"a negative index", [](VekReadOptions &o) { o.index = -1; }, IMAGE_ERR_BAD_ARG},
        {"an unknown layout", [](VekReadOptions &o) { o.layout = 7; }, IMAGE_ERR_BAD_ARG},
        {"a negative limit", [](VekReadOptions &o) { o.pixelLimit = -1; }, IMAGE_ERR_BAD_ARG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh options, so the one field it sets is the only reason for a
        // refusal.
        VekReadOptions o = readOptions(IMAGEFILE_PCX);
        c.set(o);
        EXPECT_EQ(readPicture(path, &o).status, c.status);
    }
}

namespace {

// A picture written in a layout the type takes reads back with the same pixels.
struct WriteCase {
    // Also the file name, and its extension chooses the format where a test gives no type. It has
    // to agree with `type`, by which the plug-in reader opens the same file.
    const char *name;
    int type;
    int layout;
};

// No state is shared: the tests build their own directory and picture.
class PictureWrites : public ::testing::TestWithParam<WriteCase> {};
void PrintTo(const WriteCase &c, std::ostream *out) { *out << c.name; }

}  // namespace

TEST_P(PictureWrites, ReadBackAsWritten) {
    const WriteCase &c = GetParam();
    TempDir dir;
    const std::string path = dir.path(c.name);
    const PicturePtr picture = testPicture(c.layout);
    LeakCheck leaks;
    ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
    const PictureRead back = readPicture(path);
    ASSERT_EQ(back.status, 0);
    EXPECT_EQ(back.picture->layout, c.layout);
    // The plug-in writers may give a palette more entries than it had.
    expectSameColours(*picture, *back.picture);
    // The original picture is compared with what the plug-in reader finds in the file. This does
    // not go through the picture reader, so an error made alike by the picture writer and reader
    // would still show.
    expectAgreesWithPluginRead(*picture, path, c.type);
}

TEST_P(PictureWrites, WritesToMemoryEqualWritesToFiles) {
    const WriteCase &c = GetParam();
    TempDir dir;
    const std::string path = dir.path(c.name);
    const PicturePtr picture = testPicture(c.layout);
    LeakCheck leaks;
    // The type is given because memory has no name to take it from. The file is written with the
    // same options, so that both outputs come from the same choices.
    const VekWriteOptions o = writeOptions(c.type);
    ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), &o), 0);
    unsigned char *bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(vekPicture_writeMemory(picture.get(), &bytes, &size, &o), 0);
    // The outputs must agree byte for byte, not just show the same picture. The bytes are copied
    // for the comparison, and the block itself goes back through `vekPicture_freeBytes`.
    EXPECT_EQ(Bytes(bytes, bytes + size), readFile(path));
    vekPicture_freeBytes(bytes);
}

TEST_P(PictureWrites, AStopAtEveryPollEndsTheWriteAbortedWithNoFileLeft) {
    const WriteCase &c = GetParam();
    TempDir dir;
    const std::string path = dir.path(c.name);
    const PicturePtr picture = testPicture(c.layout);
    CountingStop counter;
    VekWriteOptions o = writeOptions();
    counter.install(o);
    ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), &o), 0);
    // The counting run leaves a finished file. It must go, or the check after the first stopped
    // write would find it and report an unfinished one.
    std::remove(path.c_str());
    const int polls = counter.calls;
    // A writer that did not poll at all would leave the loop below with nothing to do, and the
    // test would pass without having stopped anything.
    ASSERT_GT(polls, 0);
    for (int at = 0; at < polls; ++at) {
        SCOPED_TRACE(at);
        LeakCheck leaks;
        CountingStop stop{at};
        stop.install(o);
        EXPECT_EQ(vekPicture_write(picture.get(), path.c_str(), &o), IMAGE_ERR_ABORTED);
        EXPECT_EQ(stop.calls, at + 1) << "polled again after the stop";
        struct stat s {};
        // Only the result of `stat` matters: it is 0 when the file exists, so anything else means
        // the stopped write left none.
        EXPECT_NE(stat(path.c_str(), &s), 0) << "the unfinished file was left";
    }
}

// The tests want no pixel to differ, so the types here must keep the given layout without loss.
// JPEG, which changes pixels, has no place in this list.
INSTANTIATE_TEST_SUITE_P(Picture, PictureWrites,
                         ::testing::Values(WriteCase{"bilevel.bmp", IMAGEFILE_BMP, VEK_LAYOUT_BILEVEL},
                                           WriteCase{"grey.bmp", IMAGEFILE_BMP, VEK_LAYOUT_GREY},
                                           WriteCase{"indexed.bmp", IMAGEFILE_BMP, VEK_LAYOUT_INDEXED},
                                           WriteCase{"rgb.bmp", IMAGEFILE_BMP, VEK_LAYOUT_RGB},
                                           WriteCase{"rgba.bmp", IMAGEFILE_BMP, VEK_LAYOUT_RGBA},
                                           WriteCase{"indexed.gif", IMAGEFILE_GIF, VEK_LAYOUT_INDEXED},
                                           WriteCase{"grey.gif", IMAGEFILE_GIF, VEK_LAYOUT_GREY},
                                           WriteCase{"indexed.pcx", IMAGEFILE_PCX, VEK_LAYOUT_INDEXED},
                                           WriteCase{"grey.pcx", IMAGEFILE_PCX, VEK_LAYOUT_GREY},
                                           WriteCase{"indexed.rs", IMAGEFILE_SUNRASTER, VEK_LAYOUT_INDEXED},
                                           WriteCase{"indexed.p", IMAGEFILE_IMG, VEK_LAYOUT_INDEXED},
                                           WriteCase{"rgb.tga", IMAGEFILE_TARGA, VEK_LAYOUT_RGB},
                                           WriteCase{"rgb.rgb", IMAGEFILE_INGR_RGB, VEK_LAYOUT_RGB},
                                           WriteCase{"grey.cot", IMAGEFILE_INGR_COT, VEK_LAYOUT_GREY},
                                           WriteCase{"rgb.tif", IMAGEFILE_TIFF_COMPRESSED, VEK_LAYOUT_RGB},
                                           WriteCase{"grey.tif", IMAGEFILE_TIFF_COMPRESSED, VEK_LAYOUT_GREY},
                                           WriteCase{"bilevel.tif", IMAGEFILE_TIFF_COMPRESSED, VEK_LAYOUT_BILEVEL},
                                           WriteCase{"bilevel.cit", IMAGEFILE_INGR_CIT, VEK_LAYOUT_BILEVEL},
                                           WriteCase{"bilevel.rle", IMAGEFILE_INGR_RLE, VEK_LAYOUT_BILEVEL}),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             for (char &c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

TEST(PictureWrite, FailuresLeaveNoFileOfTheirOwnAndKeepOneThatWasThere) {
    TempDir dir;
    const PicturePtr picture = testPicture(VEK_LAYOUT_RGB);
    LeakCheck leaks;
    const std::string fax = dir.path("a.fax"), kept = dir.path("kept.fax");
    // With no options the type comes from the name, and this write is refused. The test asks what
    // such a refusal leaves on the disk.
    EXPECT_EQ(vekPicture_write(picture.get(), fax.c_str(), nullptr), IMAGE_ERR_BAD_FORMAT);
    struct stat s {};
    EXPECT_NE(stat(fax.c_str(), &s), 0);
    // Here the name is already taken. A writer that opened its target before finding that it could
    // not write would have emptied these three bytes.
    writeFile(kept, {1, 2, 3});
    EXPECT_EQ(vekPicture_write(picture.get(), kept.c_str(), nullptr), IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(readFile(kept), (Bytes{1, 2, 3}));
}

// Types the plug-in interface's extension table leaves out are found by their records' extensions,
// in either case; the table's own answers stay first (.tif is the compressed TIFF code).
TEST(PictureWrite, TheTypeComesFromTheNamesExtensionOfEveryRecord) {
    TempDir dir;
    const PicturePtr picture = testPicture(VEK_LAYOUT_RGB);
    struct Case {
        const char *name;
        int fileType;
    };
    const Case cases[] = {
        {"a.png", IMAGEFILE_PNG},  {"a.WEBP", IMAGEFILE_WEBP}, {"a.pgm", IMAGEFILE_PNM}, {"a.pnm", IMAGEFILE_PNM},
        {"a.Pam", IMAGEFILE_PAM},  {"a.gif", IMAGEFILE_GIF},   {"a.tif", IMAGEFILE_TIFF_COMPRESSED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
        // Read back without a type, so the contents are asked first and the result tells more than
        // which name was used.
        VekReadOptions o = readOptions(-1);
        const PictureRead r = readPicture(path, &o);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.picture->fileType, c.fileType);
    }
    // The wider search by extension belongs to the picture functions. Callers of the plug-in
    // interface must still be told that it has no entry for PNG.
    EXPECT_EQ(imageRUX_typeFromExtension("a.png"), IMAGE_ERR_BAD_ARG) << "the plug-in table stays as it is";
}

TEST(PictureWrite, BadPicturesAndOptionsAreRefused) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    const PicturePtr good = testPicture(VEK_LAYOUT_INDEXED);
    struct Case {
        const char *name;
        std::function<void(VekPicture &, VekWriteOptions &)> spoil;
        int status;
    };
    const Case cases[] = {
        {"no pixels", [](VekPicture &p, VekWriteOptions &) { p.pixels = nullptr; }, IMAGE_ERR_BAD_ARG},
        {"a short stride", [](VekPicture &p, VekWriteOptions &) { p.stride = p.width - 1; }, IMAGE_ERR_BAD_ARG},
        {"no palette", [](VekPicture &p, VekWriteOptions &) { p.paletteCount = 0; }, IMAGE_ERR_BAD_ARG},
        {"an unknown layout", [](VekPicture &p, VekWriteOptions &) { p.layout = 9; }, IMAGE_ERR_BAD_ARG},
        {"quality above 100", [](VekPicture &, VekWriteOptions &o) { o.quality = 101; }, IMAGE_ERR_BAD_ARG},
        {"an unknown extension", [](VekPicture &, VekWriteOptions &o) { o.type = -1; }, IMAGE_ERR_BAD_FORMAT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy of the record alone: it points at the same pixels as `good`, which still owns
        // them. The cases may change its fields, but it must not be freed.
        VekPicture p = *good;
        VekWriteOptions o = writeOptions(IMAGEFILE_BMP);
        c.spoil(p, o);
        // The case that gives no type needs a name that tells nothing either. With "a.bmp" the
        // type would be found and the write would succeed.
        const std::string target = o.type < 0 ? dir.path("a.unknown") : path;
        EXPECT_EQ(vekPicture_write(&p, target.c_str(), &o), c.status);
    }
    // Both results start with values that are not empty, so the checks below prove that the
    // failing call cleared them and that a caller would not free a stray pointer.
    unsigned char *bytes = reinterpret_cast<unsigned char *>(1);
    size_t size = 1;
    EXPECT_EQ(vekPicture_writeMemory(good.get(), &bytes, &size, nullptr), IMAGE_ERR_BAD_ARG)
        << "memory has no name to take the type from";
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(vekPicture_write(nullptr, path.c_str(), nullptr), IMAGE_ERR_BAD_ARG);
}

TEST(PictureWrite, ALayoutTheTypeHasNotIsWrittenInTheNearestOneItHas) {
    struct Case {
        const char *name;
        int layout;
        // What the reader finds shows which layout the writer chose. JPEG has no alpha or palette
        // and gives RGB, but a bilevel picture needs no colour and becomes grey. BMP can hold
        // alpha, so grey with alpha becomes RGBA there.
        int readBack;
    };
    const Case cases[] = {
        {"rgba.jpg", VEK_LAYOUT_RGBA, VEK_LAYOUT_RGB},         {"indexed.jpg", VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGB},
        {"bilevel.jpg", VEK_LAYOUT_BILEVEL, VEK_LAYOUT_GREY},  {"greyalpha.bmp", VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_RGBA},
        {"bilevel.gif", VEK_LAYOUT_BILEVEL, VEK_LAYOUT_BILEVEL}, {"rgb.gif", VEK_LAYOUT_RGB, VEK_LAYOUT_INDEXED},
        {"rgba.pcx", VEK_LAYOUT_RGBA, VEK_LAYOUT_RGB},     {"indexed.tga", VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGB},
        {"grey.cit", VEK_LAYOUT_GREY, VEK_LAYOUT_BILEVEL},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        const std::string path = dir.path(c.name);
        const PicturePtr picture = testPicture(c.layout);
        ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), nullptr), 0);
        const PictureRead back = readPicture(path);
        ASSERT_EQ(back.status, 0);
        // Pixels are not compared, as several of these conversions lose some: RGB to a palette,
        // for one, or grey to bilevel.
        EXPECT_EQ(back.picture->layout, c.readBack);
    }
}

TEST(PictureWrite, TheColoursAskedForChooseThePaletteModeOfAPluginWriter) {
    // An indexed picture of `entries` entries written with `colors`: the colour mode the file
    // is in, and whether it holds exactly the picture's colours.
    struct Case {
        const char *name;
        // With `colors` at 0 the palette decides: 3 entries go into a 16-colour file and 40 into a
        // 256-colour one. Another value asks for a mode, even a larger one than needed.
        int entries, colors;
        int mode;
        bool exact;
    };
    const Case cases[] = {
        {"few.pcx", 3, 0, COLORMODE_16COLOR, true},  // the palette fits 16 entries
        {"asked256.pcx", 3, 256, COLORMODE_256COLOR, true},
        {"asked16.pcx", 12, 16, COLORMODE_16COLOR, true},
        {"plain.pcx", 40, 0, COLORMODE_256COLOR, true},
        {"reduced.pcx", 40, 16, COLORMODE_16COLOR, false},  // more entries than asked: reduced
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        const std::string path = dir.path(c.name);
        // x + 5y runs from 0 to 36 without a gap, so the picture with 40 entries uses 37 of them,
        // more than 16 can hold. Red is 6 times the index and at most 234, so no two entries share
        // a colour.
        const PicturePtr picture = makePicture(
            17, 5, VEK_LAYOUT_INDEXED, [&](int x, int y, int) { return (x + 5 * y) % c.entries; }, c.entries,
            [](int i) { return VekColor{uint8_t(i * 6), uint8_t(255 - i * 5), uint8_t(i * i), 255}; });
        VekWriteOptions o = writeOptions();
        o.colors = c.colors;
        ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), &o), 0);
        ImageSize size{};
        int mode = 0;
        // The picture record does not tell the colour mode asked about here, so it is read through
        // the plug-in interface.
        ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, path.c_str(), -1), 0);
        EXPECT_EQ(mode, c.mode);
        const PictureRead back = readPicture(path);
        ASSERT_EQ(back.status, 0);
        // Compared as RGBA, so extra palette entries or another order do not matter. The reduced
        // case must differ: 37 colours cannot all survive in 16 entries.
        EXPECT_EQ(rgbaRows(*back.picture) == rgbaRows(*picture), c.exact);
    }
}

TEST(PictureWrite, AlphaIsLaidOverTheBackgroundOfTheOptionsWhereTheTypeHasNone) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    // Two pixels of colour 200, the left one opaque and the right one wholly transparent. Nothing
    // is mixed in part, so the expected bytes are exact.
    const PicturePtr picture = makePicture(2, 1, VEK_LAYOUT_RGBA, [](int x, int, int c) {
        return c == 3 ? (x ? 0 : 255) : 200;
    });
    // White and black alone would not show swapped channels; 10, 20, 30 does.
    for (const VekColor background : {VekColor{255, 255, 255, 255}, VekColor{0, 0, 0, 255}, VekColor{10, 20, 30, 255}}) {
        SCOPED_TRACE(int(background.b));
        // RGB is asked for because BMP can store alpha, and an RGBA picture would otherwise keep
        // it and need no background.
        VekWriteOptions o = writeOptions(-1, VEK_LAYOUT_RGB);
        o.background = background;
        ASSERT_EQ(vekPicture_write(picture.get(), path.c_str(), &o), 0);
        const PictureRead back = readPicture(path);
        ASSERT_EQ(back.status, 0);
        ASSERT_EQ(back.picture->layout, VEK_LAYOUT_RGB);
        const unsigned char *p = back.picture->pixels;
        // One row of two pixels is 6 bytes. The left keeps its 200s and the right is the
        // background itself.
        EXPECT_EQ(Bytes(p, p + 6), (Bytes{200, 200, 200, background.r, background.g, background.b}));
    }
}

TEST(PictureRead, TheWantedLayoutIsMadeFromTheFilesOwn) {
    TempDir dir;
    const std::string path = dir.path("a.bmp");
    const PicturePtr indexed = testPicture(VEK_LAYOUT_INDEXED);
    ASSERT_EQ(vekPicture_write(indexed.get(), path.c_str(), nullptr), 0);
    LeakCheck leaks;
    for (int layout : {VEK_LAYOUT_RGB, VEK_LAYOUT_RGBA, VEK_LAYOUT_GREY, VEK_LAYOUT_BILEVEL}) {
        SCOPED_TRACE(layout);
        VekReadOptions o = readOptions();
        o.layout = layout;
        const PictureRead read = readPicture(path, &o);
        ASSERT_EQ(read.status, 0);
        EXPECT_EQ(read.picture->layout, layout);
        EXPECT_EQ(read.picture->fileType, IMAGEFILE_BMP);
        // Grey and bilevel cannot keep a palette's colours, so only the RGB read is compared with
        // the original.
        if (layout == VEK_LAYOUT_RGB) expectSameColours(*indexed, *read.picture);
        // The header must describe the picture as converted, not as stored, so that its stride
        // agrees with the full read.
        o.flags = VEK_READ_HEADER_ONLY;
        const PictureRead header = readPicture(path, &o);
        ASSERT_EQ(header.status, 0);
        EXPECT_EQ(header.picture->layout, layout);
        EXPECT_EQ(header.picture->stride, read.picture->stride);
    }
}

TEST(PictureRead, ThreadsReadAndWriteAtOnceAsOneDoes) {
    TempDir dir;
    struct Job {
        // The jobs are filled before any thread starts and only read afterwards, so the threads
        // share them without a lock.
        int type;
        Bytes file;
        Bytes pixels;     // the file read by one thread alone
        Bytes rewritten;  // and that picture written again
    };
    std::vector<Job> jobs;
    for (int type : {IMAGEFILE_BMP, IMAGEFILE_GIF, IMAGEFILE_JPEG, IMAGEFILE_PCX, IMAGEFILE_TIFF_COMPRESSED}) {
        // JPEG takes no palette, so it is given RGB where the other types are given an indexed
        // picture.
        const PicturePtr picture = testPicture(type == IMAGEFILE_JPEG ? VEK_LAYOUT_RGB : VEK_LAYOUT_INDEXED, 64, 48);
        unsigned char *bytes = nullptr;
        size_t size = 0;
        const VekWriteOptions o = writeOptions(type);
        ASSERT_EQ(vekPicture_writeMemory(picture.get(), &bytes, &size, &o), 0);
        Job job{type, Bytes(bytes, bytes + size), {}, {}};
        vekPicture_freeBytes(bytes);
        const VekReadOptions r = readOptions(type);
        const PictureRead read = readPictureMemory(job.file, &r);
        ASSERT_EQ(read.status, 0);
        // The standard is what one thread reads, not the picture first made. JPEG changes pixels,
        // so the original would differ even with no thread at fault.
        job.pixels = pictureRows(*read.picture);
        ASSERT_EQ(vekPicture_writeMemory(read.picture.get(), &bytes, &size, &o), 0);
        job.rewritten.assign(bytes, bytes + size);
        vekPicture_freeBytes(bytes);
        jobs.push_back(std::move(job));
    }
    LeakCheck leaks;
    // The threads only count, and the sum is judged once after they have ended. It is atomic
    // because several may add to it at the same time.
    std::atomic<int> differences{0};
    std::vector<std::thread> threads;
    // Each thread takes its own copy of `t`, as the loop goes on changing the variable. Eight
    // threads of 20 rounds make 160 reads, each followed by a write if it succeeds.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // Threads start at different jobs, so different formats run side by side, while
                // threads 0 and 5 meet on the same one. In 20 rounds a thread takes each of the
                // five jobs four times.
                const Job &job = jobs[size_t(t + round) % jobs.size()];
                VekReadOptions r;
                vekPicture_initReadOptions(&r);
                r.type = job.type;
                // 1 MiB is far above the 64 x 48 x 3 = 9216 bytes of the largest picture, so the
                // limit is in force but refuses nothing.
                r.memoryLimit = int64_t(1) << 20;
                VekPicture *p = nullptr;
                if (vekPicture_readMemory(&p, job.file.data(), job.file.size(), &r) != 0) {
                    ++differences;
                    continue;
                }
                unsigned char *bytes = nullptr;
                size_t size = 0;
                VekWriteOptions w;
                vekPicture_initWriteOptions(&w);
                w.type = job.type;
                // The bytes are looked at only if the write succeeded, as the second half of the
                // condition is skipped otherwise.
                if (vekPicture_writeMemory(p, &bytes, &size, &w) != 0 || Bytes(bytes, bytes + size) != job.rewritten)
                    ++differences;
                // Takes the pixels as one run, which matches only while rows follow each other
                // without padding. A width that brings padding would need the rows gathered one by
                // one.
                const Bytes rows(p->pixels, p->pixels + job.pixels.size());
                if (rows != job.pixels) ++differences;
                vekPicture_freeBytes(bytes);
                vekPicture_free(p);
            }
        });
    // The threads use `jobs` and `differences` by reference, so they must have ended before the
    // count is read and before either goes out of scope.
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(differences.load(), 0);
}

namespace {

// Lets a test leave early on a failed assertion and still close the frames. A null pointer is not
// passed to it, as unique_ptr calls its deleter for owned objects only.
struct FramesDeleter {
    void operator()(VekFrames *f) const { vekPicture_closeFrames(f); }
};
using FramesPtr = std::unique_ptr<VekFrames, FramesDeleter>;

// Three frames of 16 x 12, each of its own colours and transparent pixels.
Bytes animatedGif() {
    std::vector<PicturePtr> pictures;
    // Borrowed pointers in the form the writer takes, while `pictures` owns the frames. They stay
    // valid as that vector grows, since its owners move but the pictures do not.
    std::vector<const VekPicture *> frames;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(makePicture(16, 12, VEK_LAYOUT_RGBA, [i](int x, int y, int c) {
            // The colour depends on (x(i + 1) + 7y) % 4, so a frame has four colours and its
            // transparent pixels, which a GIF palette holds without loss. In frame 0, pixel (1, 0)
            // is (60, 180, 60) and opaque. Every fifth diagonal is transparent, one further along
            // in each frame.
            return c == 3 ? ((x + y + i) % 5 ? 255 : 0) : ((x * (i + 1) + y * 7 + c * 50) % 4) * 60;
        }));
        pictures.back()->delay = 100;
        frames.push_back(pictures.back().get());
    }
    unsigned char *bytes = nullptr;
    size_t size = 0;
    const VekWriteOptions o = writeOptions(IMAGEFILE_GIF);
    EXPECT_EQ(vekPicture_writeAnimationMemory(frames.data(), 3, &bytes, &size, &o), 0);
    Bytes file(bytes, bytes + size);
    vekPicture_freeBytes(bytes);
    return file;
}

Bytes onePage(int type) {
    unsigned char *bytes = nullptr;
    size_t size = 0;
    const VekWriteOptions o = writeOptions(type);
    // The temporary picture lives until the end of the whole expression, so the pointer is good
    // for the duration of the call.
    EXPECT_EQ(vekPicture_writeMemory(testPicture(VEK_LAYOUT_INDEXED).get(), &bytes, &size, &o), 0);
    Bytes file(bytes, bytes + size);
    vekPicture_freeBytes(bytes);
    return file;
}

// Every frame through vekPicture_readNextFrame; the status that ended them, which stays.
int readFrames(const FramesPtr &frames, std::vector<PicturePtr> &out) {
    for (;;) {
        // Starts as a pointer that is not null, so the check after a failure proves that the call
        // cleared it.
        VekPicture *p = reinterpret_cast<VekPicture *>(1);
        if (int status = vekPicture_readNextFrame(frames.get(), &p)) {
            EXPECT_EQ(p, nullptr);
            // The end is final: asking again must repeat the same status, whether the frames ran
            // out, a limit refused them or a stop ended them.
            EXPECT_EQ(vekPicture_readNextFrame(frames.get(), &p), status);
            return status;
        }
        // Takes ownership and adds to what `out` already holds, so a caller that counts frames has
        // to empty it first.
        out.emplace_back(p);
    }
}

FramesPtr openFrames(const Bytes &file, const std::string &path, const VekReadOptions &o) {
    VekFrames *frames = nullptr;
    // An empty path chooses the read from memory. With a path the bytes are not used, so the
    // caller must have written them there.
    const int status = path.empty() ? vekPicture_openFramesMemory(&frames, file.data(), file.size(), &o)
                                    : vekPicture_openFrames(&frames, path.c_str(), &o);
    EXPECT_EQ(status, 0);
    return FramesPtr(frames);
}

}  // namespace

// In order, from a file or from memory, in the file's layout or another, from the first frame or a
// later one: the frames read by their index, then IMAGE_ERR_NO_FRAME for good.
TEST(PictureFrames, InOrderAreTheFramesAndPagesReadByTheirIndex) {
    TempDir dir;
    struct Case {
        const char *name;
        Bytes file;
        size_t frames;
    };
    const Case cases[] = {
        {"an animated GIF", animatedGif(), 3},
        {"a picture of one page", onePage(IMAGEFILE_PCX), 1},
    };
    for (const Case &c : cases) {
        // The name has no extension, so the type can be found from the contents alone.
        const std::string path = dir.path("f");
        writeFile(path, c.file);
        for (const std::string &from : {std::string(), path})
            for (int layout : {VEK_LAYOUT_AS_FILE, VEK_LAYOUT_RGBA})
                for (int32_t first : {0, 1}) {
                    SCOPED_TRACE(testing::Message() << c.name << (from.empty() ? " in memory" : " in a file") << ", layout "
                                                    << layout << ", from frame " << first);
                    LeakCheck leaks;
                    VekReadOptions o = readOptions();
                    o.layout = layout;
                    o.index = first;
                    std::vector<PicturePtr> frames;
                    // The opened frames are a temporary and are closed when this statement ends.
                    // The pictures are compared after that, so they must not depend on their
                    // reader.
                    ASSERT_EQ(readFrames(openFrames(c.file, from, o), frames), IMAGE_ERR_NO_FRAME);
                    // From frame 1 the GIF leaves 3 - 1 = 2 frames and the one-page file 1 - 1 =
                    // 0. In the latter case opening still succeeds, and the first read says there
                    // is no frame.
                    ASSERT_EQ(frames.size(), c.frames - size_t(std::min<int32_t>(first, int32_t(c.frames))));
                    for (size_t i = 0; i < frames.size(); ++i) {
                        o.index = first + int32_t(i);
                        // Read from memory even when the frames came from a file, so the two
                        // sources are compared with each other as well.
                        const PictureRead byIndex = readPictureMemory(c.file, &o);
                        ASSERT_EQ(byIndex.status, 0);
                        expectSameRecord(*frames[i], *byIndex.picture);
                        EXPECT_EQ(frames[i]->index, o.index);
                        EXPECT_EQ(frames[i]->foundBy, VEK_FOUND_BY_CONTENT);
                        EXPECT_EQ(pictureRows(*frames[i]), pictureRows(*byIndex.picture));
                    }
                }
    }
}

TEST(PictureFrames, BadArgumentsLimitsStopsAndFailedAllocations) {
    const Bytes gif = animatedGif();
    LeakCheck leaks;
    // Not null at the start, so the check two calls below shows that a failed opening clears it.
    VekFrames *frames = reinterpret_cast<VekFrames *>(1);
    EXPECT_EQ(vekPicture_openFrames(nullptr, "x.gif", nullptr), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekPicture_openFrames(&frames, nullptr, nullptr), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(frames, nullptr);
    EXPECT_EQ(vekPicture_openFrames(&frames, "/nonexistent/x.gif", nullptr), IMAGE_ERR_CANNOT_OPEN);
    EXPECT_EQ(vekPicture_openFramesMemory(&frames, nullptr, 5, nullptr), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(vekPicture_openFramesMemory(&frames, "not a picture", 13, nullptr), IMAGE_ERR_BAD_FORMAT);
    VekReadOptions o = readOptions();
    o.flags = VEK_READ_HEADER_ONLY;
    // Frames are read one after another with their pixels, so a header-only opening is refused and
    // not quietly ignored.
    EXPECT_EQ(vekPicture_openFramesMemory(&frames, gif.data(), gif.size(), &o), IMAGE_ERR_BAD_ARG);
    o = readOptions();
    o.index = -1;
    EXPECT_EQ(vekPicture_openFramesMemory(&frames, gif.data(), gif.size(), &o), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(frames, nullptr);
    VekPicture *p = nullptr;
    EXPECT_EQ(vekPicture_readNextFrame(nullptr, &p), IMAGE_ERR_BAD_ARG);
    // Closing nothing is allowed and must simply return, which lets callers clean up without a
    // test.
    vekPicture_closeFrames(nullptr);

    std::vector<PicturePtr> read;
    o = readOptions();
    // A frame has 192 pixels and the limit is 191. `openFrames` expects success, so the refusal
    // must come with the first frame and not from opening.
    o.pixelLimit = 16 * 12 - 1;
    EXPECT_EQ(readFrames(openFrames(gif, "", o), read), IMAGE_ERR_NO_MEMORY);
    EXPECT_TRUE(read.empty());
    const FramesPtr some = openFrames(gif, "", readOptions());
    EXPECT_EQ(vekPicture_readNextFrame(some.get(), nullptr), IMAGE_ERR_BAD_ARG);

    CountingStop polls;
    o = readOptions();
    // Set by hand, since the runs below keep the function and exchange only its context.
    o.stop = CountingStop::answer;
    o.stopContext = &polls;
    ASSERT_EQ(readFrames(openFrames(gif, "", o), read), IMAGE_ERR_NO_FRAME);
    // The first, a middle and the last poll stand for all of them. Even with a stop at the first,
    // `openFrames` expects the opening to succeed, so the abort must come from reading a frame.
    for (int at : {0, polls.calls / 2, polls.calls - 1}) {
        SCOPED_TRACE(at);
        CountingStop stop{at};
        o.stopContext = &stop;
        read.clear();
        EXPECT_EQ(readFrames(openFrames(gif, "", o), read), IMAGE_ERR_ABORTED);
        // A stop at the last poll must still hold back the third frame; two at most have been
        // handed over.
        EXPECT_LT(read.size(), 3u);
    }
    for (const Bytes &file : {gif, onePage(IMAGEFILE_BMP)})
        exhaustAllocations([&] {
            VekFrames *opened = nullptr;
            // Returning here leaks nothing only if a failed opening hands out no frames, as
            // nothing owns `opened` yet.
            if (int status = vekPicture_openFramesMemory(&opened, file.data(), file.size(), nullptr)) return status;
            const FramesPtr owned(opened);
            std::vector<PicturePtr> all;
            const int status = readFrames(owned, all);
            // Running out of frames is the proper end of this loop and counts as success. Any
            // other status is passed on as the failure it is.
            return status == IMAGE_ERR_NO_FRAME ? 0 : status;
        });
}
