// Netpbm files written: the bytes of each kind, plain line lengths, comments, refusals, and every
// layout read back as written.
#include <gtest/gtest.h>

#include "codecs/pnm/pnm.h"
#include "tests/support/picture_codec.h"

using namespace vek;
using namespace vek::test;

namespace {

// Writes pictures through the PNM and PAM codecs and checks the files byte for byte, by reading
// them back, or by the status when writing must fail. This helper writes to a temporary folder and
// returns the file's bytes, which lets the tests compare them or pass them straight to
// readPictureBytes. A failed write is recorded here without ending the calling test. The options
// choose between the raw and plain forms, and the remaining tests cover refusals, stops, a file
// that can't grow and failed allocations.
Bytes writeToBytes(const Codec &codec, int type, const VekPicture &p, const VekWriteOptions &options = writeOptions()) {
    TempDir dir;
    const std::string path = dir.path("out");
    EXPECT_EQ(writePictureFile(codec, type, p, path, options), 0);
    return readFile(path);
}

VekWriteOptions plainOptions() {
    VekWriteOptions o = writeOptions();
    // Plain output has no type of its own: ASCII compression is what selects P1, P2 or P3 in place
    // of P4, P5 or P6.
    o.compression = VEK_COMPRESSION_ASCII;
    return o;
}

}  // namespace

TEST(PnmWrite, WritesTheBytesOfEachKind) {
    const PictureOwner bits = pictureOf(3, 2, VEK_LAYOUT_BILEVEL, {0, 255, 0, 255, 0, 255});
    const PictureOwner grey = pictureOf(2, 1, VEK_LAYOUT_GREY, {0, 200});
    const PictureOwner rgb = pictureOf(1, 1, VEK_LAYOUT_RGB, {1, 2, 3});
    const PictureOwner rgba = pictureOf(1, 1, VEK_LAYOUT_RGBA, {1, 2, 3, 4});
    const PictureOwner greyAlpha = pictureOf(1, 1, VEK_LAYOUT_GREY_ALPHA, {9, 8});
    const PictureOwner wide = pictureOf(20, 1, VEK_LAYOUT_GREY, Bytes(20, 255));
    // Seventeen samples of "255" with 16 spaces take 17 * 3 + 16 = 67 characters, and an
    // eighteenth would make 71. The 20 samples therefore break into 17 and 3.
    const std::string line17 = [] {
        std::string s;
        for (int i = 0; i < 17; ++i) s += i ? " 255" : "255";
        return s;
    }();
    struct Case {
        const char *name;
        const Codec &codec;
        int type;
        // A reference only, so the owners above must outlive the table.
        const VekPicture &picture;
        VekWriteOptions options;
        Bytes expected;
    };
    // The top row 0, 255, 0 is black, white, black. P4 packs it as 101 from the high bit and pads
    // with zeros, giving 0xA0, and P1 writes the digits without spaces. PAM spends a whole byte on
    // each pixel and counts 1 as white, so the same row is 0, 1, 0.
    const Case cases[] = {
        {"P4", pnm::codec, IMAGEFILE_PNM, *bits, writeOptions(), bytesOf("P4\n3 2\n", {0xA0, 0x40})},
        {"P1", pnm::codec, IMAGEFILE_PNM, *bits, plainOptions(), bytesOf("P1\n3 2\n101\n010\n")},
        {"P5", pnm::codec, IMAGEFILE_PNM, *grey, writeOptions(), bytesOf("P5\n2 1\n255\n", {0, 200})},
        {"P2", pnm::codec, IMAGEFILE_PNM, *grey, plainOptions(), bytesOf("P2\n2 1\n255\n0 200\n")},
        {"P2, lines of at most 70 characters", pnm::codec, IMAGEFILE_PNM, *wide, plainOptions(),
         bytesOf("P2\n20 1\n255\n" + line17 + "\n255 255 255\n")},
        {"P6", pnm::codec, IMAGEFILE_PNM, *rgb, writeOptions(), bytesOf("P6\n1 1\n255\n", {1, 2, 3})},
        {"P3", pnm::codec, IMAGEFILE_PNM, *rgb, plainOptions(), bytesOf("P3\n1 1\n255\n1 2 3\n")},
        {"P7 BLACKANDWHITE", pnm::pamCodec, IMAGEFILE_PAM, *bits, writeOptions(),
         bytesOf("P7\nWIDTH 3\nHEIGHT 2\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", {0, 1, 0, 1, 0, 1})},
        {"P7 GRAYSCALE", pnm::pamCodec, IMAGEFILE_PAM, *grey, writeOptions(),
         bytesOf("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n", {0, 200})},
        {"P7 GRAYSCALE_ALPHA", pnm::pamCodec, IMAGEFILE_PAM, *greyAlpha, writeOptions(),
         bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {9, 8})},
        {"P7 RGB", pnm::pamCodec, IMAGEFILE_PAM, *rgb, writeOptions(),
         bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", {1, 2, 3})},
        {"P7 RGB_ALPHA", pnm::pamCodec, IMAGEFILE_PAM, *rgba, writeOptions(),
         bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", {1, 2, 3, 4})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writeToBytes(c.codec, c.type, c.picture, c.options), c.expected);
    }
}

TEST(PnmWrite, WritesTheCommentAsCommentLinesUnlessStripped) {
    PictureOwner grey = pictureOf(2, 1, VEK_LAYOUT_GREY, {5, 6});
    ASSERT_EQ(grey.setComment("hello\nworld"), 0);
    // Each line of the comment gets its own "# ", between the magic number and the size.
    EXPECT_EQ(writeToBytes(pnm::codec, IMAGEFILE_PNM, *grey), bytesOf("P5\n# hello\n# world\n2 1\n255\n", {5, 6}));
    VekWriteOptions strip = writeOptions();
    strip.flags = VEK_WRITE_STRIP_METADATA;
    EXPECT_EQ(writeToBytes(pnm::codec, IMAGEFILE_PNM, *grey, strip), bytesOf("P5\n2 1\n255\n", {5, 6}));
    const Bytes pam = writeToBytes(pnm::pamCodec, IMAGEFILE_PAM, *grey);
    PictureOwner back;
    // The PAM is checked by reading it back, which shows that the newline between the two lines
    // survives the round trip.
    ASSERT_EQ(readPictureBytes(pnm::pamCodec, pam, back), 0);
    EXPECT_STREQ(back->comment, "hello\nworld");
}

TEST(PnmWrite, EveryLayoutAndFormReadsBackAsWritten) {
    struct Case {
        const Codec &codec;
        int type;
        int layout;
        bool plain;
    };
    const Case cases[] = {
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_BILEVEL, false}, {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_BILEVEL, true},
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_GREY, false},    {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_GREY, true},
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_RGB, false},     {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_RGB, true},
        {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_BILEVEL, false}, {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_GREY, false},
        {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_GREY_ALPHA, false}, {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_RGB, false},
        {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_RGBA, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " layout " + std::to_string(c.layout) + (c.plain ? " plain" : " raw"));
        // A width of 37 leaves three padding bits in the last of a bilevel row's 5 bytes. In P2
        // and P3 even one-digit samples would need 73 characters for a row, so the reader also
        // meets rows broken over several lines.
        const PictureOwner picture = patternPicture(37, 5, c.layout);
        // The layouts a codec declares must include each one it is shown to write here.
        EXPECT_TRUE(c.codec.pictureLayouts & layoutBit(c.layout));
        PictureOwner back;
        ASSERT_EQ(readPictureBytes(c.codec, writeToBytes(c.codec, c.type, *picture, c.plain ? plainOptions() : writeOptions()), back), 0);
        EXPECT_EQ(back->layout, c.layout);
        EXPECT_EQ(samplesOf(*back), samplesOf(*picture));
    }
}

TEST(PnmWrite, RefusesWhatTheTypeCannotHold) {
    TempDir dir;
    const PictureOwner greyAlpha = patternPicture(2, 2, VEK_LAYOUT_GREY_ALPHA);
    const PictureOwner grey = patternPicture(2, 2, VEK_LAYOUT_GREY);
    PictureOwner indexed;
    ASSERT_EQ(indexed.create(2, 2, VEK_LAYOUT_INDEXED), 0);
    VekWriteOptions lzw = writeOptions();
    lzw.compression = VEK_COMPRESSION_LZW;
    struct Case {
        const char *name;
        const Codec &codec;
        int type;
        const VekPicture &picture;
        VekWriteOptions options;
        std::string path;
        int status;
    };
    // A layout or compression the type can't hold gives BAD_ARG, while a sound request for a
    // folder that doesn't exist gives CANNOT_OPEN.
    const Case cases[] = {
        {"alpha in PNM", pnm::codec, IMAGEFILE_PNM, *greyAlpha, writeOptions(), dir.path("a.pgm"), IMAGE_ERR_BAD_ARG},
        {"indexed", pnm::pamCodec, IMAGEFILE_PAM, *indexed, writeOptions(), dir.path("b.pam"), IMAGE_ERR_BAD_ARG},
        {"plain PAM", pnm::pamCodec, IMAGEFILE_PAM, *grey, plainOptions(), dir.path("c.pam"), IMAGE_ERR_BAD_ARG},
        {"LZW", pnm::codec, IMAGEFILE_PNM, *grey, lzw, dir.path("d.pgm"), IMAGE_ERR_BAD_ARG},
        {"no such folder", pnm::codec, IMAGEFILE_PNM, *grey, writeOptions(), dir.path("none/e.pgm"), IMAGE_ERR_CANNOT_OPEN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        EXPECT_EQ(writePictureFile(c.codec, c.type, c.picture, c.path, c.options), c.status);
    }
}

TEST(PnmWrite, StopsAtTheRowAskedAndReportsAFullDisk) {
    TempDir dir;
    // The raw raster is 300 * 3 * 40 = 36000 bytes and the plain one is larger still, so both go
    // far beyond the 4096 bytes allowed below.
    const PictureOwner rgb = patternPicture(300, 40, VEK_LAYOUT_RGB);
    StopAt stop{2};
    EXPECT_EQ(writePictureFile(pnm::codec, IMAGEFILE_PNM, *rgb, dir.path("s.ppm"), writeOptions(), stop.poll()),
              IMAGE_ERR_ABORTED);
    // The polls for rows 0 and 1 let the write go on and the third ends it, with no further call.
    EXPECT_EQ(stop.calls, 3);
    EXPECT_EQ(stop.total, 40);
    for (const VekWriteOptions &options : {writeOptions(), plainOptions()}) {
        // The limit stands in for a full disk and is set anew for each form, as it lives only for
        // one pass of the loop.
        FileSizeLimit limit(4096);
        EXPECT_EQ(writePictureFile(pnm::codec, IMAGEFILE_PNM, *rgb, dir.path("f.ppm"), options), IMAGE_ERR_WRITE);
    }
}

TEST(PnmWrite, AllocationFailureLeavesNothingBehind) {
    TempDir dir;
    // Nine pixels need a second byte in each row, of which only one bit is used.
    const PictureOwner bits = patternPicture(9, 3, VEK_LAYOUT_BILEVEL);
    // The status goes back to the helper, which needs it to tell a failed write from a finished
    // one. The raw and plain forms are each run in full.
    exhaustAllocations([&] { return writePictureFile(pnm::codec, IMAGEFILE_PNM, *bits, dir.path("a.pbm")); });
    exhaustAllocations([&] { return writePictureFile(pnm::codec, IMAGEFILE_PNM, *bits, dir.path("b.pbm"), plainOptions()); });
}
