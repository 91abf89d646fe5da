// Netpbm streams read: every kind and sample form, comments, several pictures, damaged and
// hostile headers.
#include <gtest/gtest.h>

#include "codecs/pnm/pnm.h"
#include "tests/support/picture_codec.h"

using namespace vek;
using namespace vek::test;

// Feeds small hand-built streams to pnm::codec and checks the picture or the status that comes
// back. The good streams fix how samples, layout, depth, comments and page count are derived; the
// bad ones fix which status each kind of damage gives and that no picture is handed out with it.
// Further tests stop the read at a row, make allocations fail, and compare reading from a file
// with reading from memory. Most reads go through readPictureBytes into a PictureOwner, which must
// stay empty unless the status is 0.
TEST(PnmRead, ReadsEveryKindAndSampleForm) {
    struct Case {
        const char *name;
        Bytes file;
        int layout;
        int32_t width, height;
        // Samples are expected as 8-bit values whatever the file's maxval, one per channel, with
        // bilevel pixels given as 0 or 255.
        Bytes samples;
        // The depth tells of the file, not of the samples handed out: 1 for bilevel, 16 for a
        // maxval above 255, otherwise 8, even for maxval 3 or 15. The compression is ASCII for the
        // plain kinds and NONE for the raw ones.
        int bits, compression;
    };
    // Samples scale as value * 255 / maxval, rounded to nearest: 7 of 15 gives 119, and 500 of
    // 1000 (bytes 01 F4, high byte first) gives 127.5, so 128. A plain sample above maxval is held
    // to 255. A 1 means black in P1 and P4 but white in a PAM BLACKANDWHITE, so the same bit gives
    // 0 in one and 255 in the other. In the P4 case 0xA7 is 10100111, of which only the leading
    // 101 is picture.
    const Case cases[] = {
        {"P1", bytesOf("P1\n3 2\n1 0 1\n0 1 0\n"), VEK_LAYOUT_BILEVEL, 3, 2, {0, 255, 0, 255, 0, 255}, 1,
         VEK_COMPRESSION_ASCII},
        {"P1 without separators", bytesOf("P1 3 2 101010"), VEK_LAYOUT_BILEVEL, 3, 2, {0, 255, 0, 255, 0, 255}, 1,
         VEK_COMPRESSION_ASCII},
        {"P4, padding bits ignored", bytesOf("P4\n3 2\n", {0xA7, 0x5F}), VEK_LAYOUT_BILEVEL, 3, 2,
         {0, 255, 0, 255, 0, 255}, 1, VEK_COMPRESSION_NONE},
        {"P2 maxval 15", bytesOf("P2 2 2 15 0 15 7 8"), VEK_LAYOUT_GREY, 2, 2, {0, 255, 119, 136}, 8,
         VEK_COMPRESSION_ASCII},
        {"P2 sample above maxval", bytesOf("P2 1 1 15 20\n"), VEK_LAYOUT_GREY, 1, 1, {255}, 8, VEK_COMPRESSION_ASCII},
        // Found by fuzzing: a plain sample beyond the range of raw ones read outside the table.
        {"P2 sample above a small maxval's table", bytesOf("P2 2 1 15 300 65535\n"), VEK_LAYOUT_GREY, 2, 1, {255, 255}, 8,
         VEK_COMPRESSION_ASCII},
        {"P2 sample above maxval 255", bytesOf("P2 1 1 255 300\n"), VEK_LAYOUT_GREY, 1, 1, {255}, 8, VEK_COMPRESSION_ASCII},
        {"P5", bytesOf("P5 3 1 255\n", {0, 128, 255}), VEK_LAYOUT_GREY, 3, 1, {0, 128, 255}, 8,
         VEK_COMPRESSION_NONE},
        {"P5 maxval 65535", bytesOf("P5 3 1 65535\n", {0, 0, 0xFF, 0xFF, 0x80, 0}), VEK_LAYOUT_GREY, 3, 1,
         {0, 255, 128}, 16, VEK_COMPRESSION_NONE},
        {"P3", bytesOf("P3\n1 2\n255\n10 20 30\n40 50 60\n"), VEK_LAYOUT_RGB, 1, 2, {10, 20, 30, 40, 50, 60}, 8,
         VEK_COMPRESSION_ASCII},
        {"P6 maxval 1000", bytesOf("P6 1 1 1000\n", {0x01, 0xF4, 0x03, 0xE8, 0, 4}), VEK_LAYOUT_RGB, 1, 1,
         {128, 255, 1}, 16, VEK_COMPRESSION_NONE},
        {"P6", bytesOf("P6 2 1 255\n", {1, 2, 3, 4, 5, 6}), VEK_LAYOUT_RGB, 2, 1, {1, 2, 3, 4, 5, 6}, 8,
         VEK_COMPRESSION_NONE},
        {"P7 BLACKANDWHITE",
         bytesOf("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", {1, 0, 1}),
         VEK_LAYOUT_BILEVEL, 3, 1, {255, 0, 255}, 1, VEK_COMPRESSION_NONE},
        {"P7 GRAYSCALE maxval 3",
         bytesOf("P7\nWIDTH 2\nHEIGHT 1\nDEPTH 1\nMAXVAL 3\nTUPLTYPE GRAYSCALE\nENDHDR\n", {1, 3}), VEK_LAYOUT_GREY,
         2, 1, {85, 255}, 8, VEK_COMPRESSION_NONE},
        {"P7 GRAYSCALE_ALPHA",
         bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {9, 200}),
         VEK_LAYOUT_GREY_ALPHA, 1, 1, {9, 200}, 8, VEK_COMPRESSION_NONE},
        {"P7 BLACKANDWHITE_ALPHA",
         bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n", {1, 0}),
         VEK_LAYOUT_GREY_ALPHA, 1, 1, {255, 0}, 8, VEK_COMPRESSION_NONE},
        {"P7 RGB, comment lines",
         bytesOf("P7\n# made by hand\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", {7, 8, 9}),
         VEK_LAYOUT_RGB, 1, 1, {7, 8, 9}, 8, VEK_COMPRESSION_NONE},
        {"P7 RGB_ALPHA 16-bit",
         bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                    {0xFF, 0xFF, 0, 0, 0x7F, 0xFF, 0x80, 0x00}),
         VEK_LAYOUT_RGBA, 1, 1, {255, 0, 127, 128}, 16, VEK_COMPRESSION_NONE},
        {"P7 without tuple type, by depth", bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nENDHDR\n", {1, 2, 3, 4}),
         VEK_LAYOUT_RGBA, 1, 1, {1, 2, 3, 4}, 8, VEK_COMPRESSION_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the picture, so it is destroyed after it, when the picture has already
        // gone.
        LeakCheck leaks;
        PictureOwner p;
        ASSERT_EQ(readPictureBytes(pnm::codec, c.file, p), 0);
        EXPECT_EQ(p->layout, c.layout);
        EXPECT_EQ(p->width, c.width);
        EXPECT_EQ(p->height, c.height);
        EXPECT_EQ(samplesOf(*p), c.samples);
        EXPECT_EQ(p->bitsPerSample, c.bits);
        EXPECT_EQ(p->compression, c.compression);
        EXPECT_EQ(p->count, 1);
        // The bits past a bilevel row's width are clear.
        if (c.layout == VEK_LAYOUT_BILEVEL) {
            // Each bilevel case is 3 pixels wide, so the first byte holds the whole first row and
            // the mask is 0xFF >> 3 = 0x1F. The padding ones of the P4 case's 0xA7 must not reach
            // these five bits.
            EXPECT_EQ(p->pixels[0] & (0xFF >> c.width), 0);
        }
    }
}

TEST(PnmRead, KeepsHeaderCommentsAsTheComment) {
    PictureOwner p;
    // The second comment begins right after the width, so '#' has to end a number as whitespace
    // does. One space after '#' is dropped if there is one, and the lines are joined by a newline
    // with none at the end.
    ASSERT_EQ(readPictureBytes(pnm::codec, bytesOf("P5\n# first line\n2#second\n1 255\n", {1, 2}), p), 0);
    EXPECT_EQ(p->width, 2);
    ASSERT_NE(p->comment, nullptr);
    EXPECT_STREQ(p->comment, "first line\nsecond");
}

TEST(PnmRead, ReadsEachPictureOfAStreamAsAPage) {
    // Raw and plain pictures of several kinds one after another, as `cat a.pgm b.ppm ...` makes.
    Bytes stream = bytesOf("P5 2 1 255\n", {10, 20});
    // The extra newline at the end has to be skipped before the next magic number is looked for.
    const Bytes second = bytesOf("P3 1 1 255 1 2 3\n\n");
    const Bytes third = bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", {5, 6});
    // The two digits need no space between them: 0 is white and 1 is black, hence 255 and 0 below.
    const Bytes fourth = bytesOf("P1 2 1 01");
    for (const Bytes *part : {&second, &third, &fourth}) stream.insert(stream.end(), part->begin(), part->end());
    const Bytes expected[] = {{10, 20}, {1, 2, 3}, {5, 6}, {255, 0}};
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        // A header-only read must report the same index and count as a full one, so it too has to
        // get past the rasters, raw and plain, to find every picture.
        for (bool headerOnly : {false, true}) {
            PictureOwner p;
            ASSERT_EQ(readPictureBytes(pnm::codec, stream, p, {.index = index, .headerOnly = headerOnly}), 0);
            EXPECT_EQ(p->index, index);
            EXPECT_EQ(p->count, 4);
            if (headerOnly) {
                EXPECT_EQ(p->pixels, nullptr);
            } else {
                EXPECT_EQ(samplesOf(*p), expected[index]);
            }
        }
    }
    PictureOwner none;
    // Index 4 is one past the last picture; it gives its own status and leaves the owner empty.
    EXPECT_EQ(readPictureBytes(pnm::codec, stream, none, {.index = 4}), IMAGE_ERR_NO_FRAME);
    EXPECT_FALSE(none);
    // Something that is not a picture after the first ends the stream there.
    Bytes trailing = bytesOf("P5 2 1 255\n", {10, 20});
    for (char c : std::string("\nend of data\n")) trailing.push_back(uint8_t(c));
    PictureOwner first;
    // Text after the raster is no error: the first picture is still read, and the text is not
    // counted as a page.
    ASSERT_EQ(readPictureBytes(pnm::codec, trailing, first), 0);
    EXPECT_EQ(first->count, 1);
}

TEST(PnmRead, RefusesDamagedAndHostileHeadersWithoutTakingMemory) {
    struct Case {
        const char *name;
        Bytes file;
        int status;
    };
    // The status tells where the stream went wrong. A header with an impossible or missing value
    // gives BAD_FORMAT, as does a stream without a known magic number, the empty one included.
    // Data that ends too early gives READ, in the header or in the raster. A bad plain sample
    // after a good header gives CORRUPT: 65536 is refused, though 300 over a maxval of 15 is only
    // clamped. The huge PAM would need 2000000000 * 2000000000 * 8 bytes, which is more than 64
    // bits can count.
    const Case cases[] = {
        {"not netpbm", bytesOf("GIF89a"), IMAGE_ERR_BAD_FORMAT},
        {"P8", bytesOf("P8 1 1 255\n"), IMAGE_ERR_BAD_FORMAT},
        {"empty", {}, IMAGE_ERR_BAD_FORMAT},
        {"header cut", bytesOf("P6 10"), IMAGE_ERR_READ},
        {"no raster byte after the header", bytesOf("P5 1 1 255"), IMAGE_ERR_READ},
        {"zero width", bytesOf("P5 0 1 255\n"), IMAGE_ERR_BAD_FORMAT},
        {"width beyond 32 bits", bytesOf("P5 99999999999999999999 1 255\n"), IMAGE_ERR_BAD_FORMAT},
        {"maxval 0", bytesOf("P5 1 1 0\n\x01"), IMAGE_ERR_BAD_FORMAT},
        {"maxval 65536", bytesOf("P5 1 1 65536\n\x01\x01"), IMAGE_ERR_BAD_FORMAT},
        {"a letter for a number", bytesOf("P2 1 x 255\n"), IMAGE_ERR_BAD_FORMAT},
        {"huge raw picture over a few bytes", bytesOf("P6 2000000000 2000000000 255\n\x01\x02\x03"), IMAGE_ERR_READ},
        {"huge plain picture over a few bytes", bytesOf("P3 100000 100000 255\n1 2 3"), IMAGE_ERR_READ},
        {"huge bitmap over a few bytes", bytesOf("P4 2147483647 2147483647\n\xFF"), IMAGE_ERR_READ},
        {"raster cut", bytesOf("P5 2 2 255\n", {1, 2, 3}), IMAGE_ERR_READ},
        {"plain raster cut", bytesOf("P2 2 2 255\n1 2 3 "), IMAGE_ERR_READ},
        {"plain sample a letter", bytesOf("P2 2 1 255\n1 z "), IMAGE_ERR_CORRUPT},
        {"plain sample beyond 16 bits", bytesOf("P2 1 1 255\n65536 "), IMAGE_ERR_CORRUPT},
        {"plain bit not 0 or 1", bytesOf("P1 2 1\n0 2"), IMAGE_ERR_CORRUPT},
        {"PAM without ENDHDR", bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"), IMAGE_ERR_READ},
        {"PAM without HEIGHT", bytesOf("P7\nWIDTH 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01"), IMAGE_ERR_BAD_FORMAT},
        {"PAM depth 5", bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\n\x01\x01\x01\x01\x01"),
         IMAGE_ERR_BAD_FORMAT},
        {"PAM tuple type against depth", bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n\x01"),
         IMAGE_ERR_BAD_FORMAT},
        {"PAM unknown tuple type", bytesOf("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n\x01\x01\x01\x01"),
         IMAGE_ERR_BAD_FORMAT},
        {"PAM width with a sign", bytesOf("P7\nWIDTH -1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x01"),
         IMAGE_ERR_BAD_FORMAT},
        {"PAM huge over a few bytes",
         bytesOf("P7\nWIDTH 2000000000\nHEIGHT 2000000000\nDEPTH 4\nMAXVAL 65535\nENDHDR\n\x01"), IMAGE_ERR_READ},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        LargestRequest largest;
        PictureOwner p;
        EXPECT_EQ(readPictureBytes(pnm::codec, c.file, p), c.status);
        EXPECT_FALSE(p);
        // No single request may exceed 128 KiB, so a header's size can't be taken at its word: the
        // reader must find the data missing before it asks for memory for the whole raster.
        EXPECT_LE(largest.largest, size_t(1) << 17);
    }
}

TEST(PnmRead, DamagedStreamsGiveAStatusAndNothingElse) {
    // The raster sizes follow from the headers: 5 * 3 pixels of three 2-byte samples, 3 * 2 pixels
    // of two samples, and for 13 bits a row of 2 bytes, times 3 rows.
    const Bytes files[] = {
        bytesOf("P6\n# note\n5 3\n65535\n", Bytes(5 * 3 * 6, 0x7F)),
        bytesOf("P3 2 2 255 1 2 3 4 5 6 7 8 9 10 11 12\nP1 3 1 101"),
        bytesOf("P7\nWIDTH 3\nHEIGHT 2\nDEPTH 2\nMAXVAL 255\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n", Bytes(12, 9)),
        bytesOf("P4 13 3\n", Bytes(6, 0xA5)),
    };
    // Status 0 is allowed because a changed raster byte can still make a valid picture, only a
    // different one.
    for (const Bytes &file : files)
        expectDamageHandled(pnm::codec, file, {0, IMAGE_ERR_READ, IMAGE_ERR_CORRUPT, IMAGE_ERR_BAD_FORMAT}, 2000, 5);
}

TEST(PnmRead, AStopEndsTheReadAtThatRowAndHandsNothing) {
    const Bytes file = bytesOf("P5 2 4 255\n", {1, 2, 3, 4, 5, 6, 7, 8});
    for (int at = 0; at < 4; ++at) {
        SCOPED_TRACE(at);
        // The poll is made once a row and not again after it has asked to stop: stopping at row 0
        // takes one call, at row 3 four. The total it is given is the height.
        StopAt stop{at};
        LeakCheck leaks;
        PictureOwner p;
        EXPECT_EQ(readPictureBytes(pnm::codec, file, p, {.stop = stop.poll()}), IMAGE_ERR_ABORTED);
        EXPECT_FALSE(p);
        EXPECT_EQ(stop.calls, at + 1);
        EXPECT_EQ(stop.total, 4);
    }
}

TEST(PnmRead, AllocationFailureAtEveryStepHandsNothing) {
    const Bytes files[] = {bytesOf("P5 2 1 65535\n# note\n", {1, 2, 3, 4}), bytesOf("P2 2 1 15 1 2"),
                           bytesOf("P4 9 1\n", {0xFF, 0x80})};
    for (const Bytes &file : files) {
        exhaustAllocations([&] {
            PictureOwner p;
            const int status = readPictureBytes(pnm::codec, file, p);
            // A picture is handed out exactly when the status is 0; a failed allocation must not
            // leave a partial one.
            EXPECT_EQ(status != 0, !p);
            return status;
        });
    }
}

TEST(PnmRead, ReadsFromAFileAsFromMemory) {
    // Index 1 makes both ways of reading pass over a plain picture first.
    expectFileReadsAsMemory(pnm::codec, bytesOf("P2 2 1 255 9 10\nP3 1 1 255 1 2 3"), {.index = 1});
}

TEST(PnmRead, ProbesByTheMagicNumber) {
    struct Case {
        const char *head;
        bool pnm, pam;
    };
    // The magic number counts only when whitespace or '#' follows the digit, so "P6x" is refused.
    // P7 belongs to the PAM probe alone, though pnm::codec reads such streams as well.
    const Case cases[] = {{"P1\n", true, false}, {"P6 ", true, false}, {"P4#", true, false}, {"P7\n", false, true},
                          {"P7 332", false, true}, {"P8\n", false, false}, {"P6x", false, false}, {"P", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head);
        const auto *b = reinterpret_cast<const unsigned char *>(c.head);
        // The length leaves out the terminating zero, so "P" is a head of one byte and the probe
        // must cope with no digit to look at.
        EXPECT_EQ(pnm::looksLikePnm({b, std::strlen(c.head)}), c.pnm);
        EXPECT_EQ(pnm::looksLikePam({b, std::strlen(c.head)}), c.pam);
    }
}
