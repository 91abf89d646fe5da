// Netpbm's own tools against our reader and writer, for every kind, form and depth.
#include <gtest/gtest.h>

#include "codecs/pnm/pnm.h"
#include "tests/support/netpbm.h"
#include "tests/support/picture_codec.h"
#include "tests/support/reader_checks.h"

using namespace vek;
using namespace vek::test;

namespace {

// Sends pictures through netpbm in both directions, so that a mistake shared by our reader and
// writer can't hide. For reading, one PAM built in memory goes through shell pipelines that turn
// it into each kind, and what pnm::codec reads is compared with the samples netpbm gives for the
// same file. For writing, pattern pictures go out through our codecs, and pamfile and netpbm's
// samples judge the result. The width of 23 is no multiple of 8, so each bilevel row ends in a
// partly used byte.
constexpr int kWidth = 23, kHeight = 9;

// The source of the peers' files: colour with alpha, as a PAM built here.
Bytes sourcePam() {
    Bytes samples;
    // The largest values are 22 * 11 = 242, 8 * 28 = 224, 22 * 8 = 176 and 22 * 7 + 8 = 162, so
    // the casts to a byte never wrap.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) samples.insert(samples.end(), {uint8_t(x * 11), uint8_t(y * 28), uint8_t(x * y), uint8_t(x * 7 + y)});
    return pamFile(kWidth, kHeight, 4, "RGB_ALPHA", samples);
}


}  // namespace

TEST(PnmPeers, ReadsWhatNetpbmWritesOfEveryKind) {
    for (const char *tool : {"pamtopnm", "pamdepth", "pamtopam", "ppmtopgm", "pnmtoplainpnm", "pamditherbw", "pamchannel", "pamstack"})
        VEK_REQUIRE_PEER(tool);
    TempDir dir;
    const std::string src = dir.path("src.pam");
    writeFile(src, sourcePam());
    // These prefixes build on each other: the colour PAM becomes grey, then the grey becomes black
    // and white, so a case only adds its last step.
    const std::string in = shellQuote(src), grey = "pamtopnm " + in + " | ppmtopgm", bits = grey + " | pamditherbw -threshold | pamtopnm";
    struct Case {
        const char *name;
        std::string command;
        int layout;
    };
    // GRAYSCALE_ALPHA takes three commands: the grey goes to one file, channel 3 (the alpha,
    // counting from 0) to another, and pamstack joins the two.
    const Case cases[] = {
        {"P6", "pamtopnm " + in, VEK_LAYOUT_RGB},
        {"P3", "pamtopnm " + in + " | pnmtoplainpnm", VEK_LAYOUT_RGB},
        {"P6 maxval 100", "pamtopnm " + in + " | pamdepth 100", VEK_LAYOUT_RGB},
        {"P6 maxval 65535", "pamtopnm " + in + " | pamdepth 65535", VEK_LAYOUT_RGB},
        {"P3 maxval 65535", "pamtopnm " + in + " | pamdepth 65535 | pnmtoplainpnm", VEK_LAYOUT_RGB},
        {"P5", grey, VEK_LAYOUT_GREY},
        {"P2", grey + " | pnmtoplainpnm", VEK_LAYOUT_GREY},
        {"P5 maxval 65535", grey + " | pamdepth 65535", VEK_LAYOUT_GREY},
        {"P5 maxval 7", grey + " | pamdepth 7", VEK_LAYOUT_GREY},
        {"P4", bits, VEK_LAYOUT_BILEVEL},
        {"P1", bits + " | pnmtoplainpnm", VEK_LAYOUT_BILEVEL},
        {"P7 BLACKANDWHITE", bits + " | pamtopam", VEK_LAYOUT_BILEVEL},
        {"P7 GRAYSCALE", grey + " | pamtopam", VEK_LAYOUT_GREY},
        {"P7 GRAYSCALE_ALPHA",
         grey + " > " + shellQuote(dir.path("g.pgm")) + " && pamchannel -infile " + in + " 3 > " + shellQuote(dir.path("a.pam")) +
             " && pamstack -tupletype GRAYSCALE_ALPHA " + shellQuote(dir.path("g.pgm")) + " " + shellQuote(dir.path("a.pam")),
         VEK_LAYOUT_GREY_ALPHA},
        {"P7 RGB", "pamtopnm " + in + " | pamtopam", VEK_LAYOUT_RGB},
        {"P7 RGB_ALPHA maxval 65535", "pamdepth 65535 " + in, VEK_LAYOUT_RGBA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The parentheses make one group of the command, so the redirection takes the output of
        // the whole, be it one tool, a pipeline or the && chain.
        const std::string path = writtenBy(dir, "peer.pnm", "(" + c.command + ") > {out}");
        ASSERT_FALSE(path.empty());
        NetpbmSamples peer;
        ASSERT_TRUE(netpbmSamples(path, peer));
        PictureOwner ours;
        ASSERT_EQ(readPictureFile(pnm::codec, path, ours), 0);
        EXPECT_EQ(ours->layout, c.layout);
        EXPECT_EQ(ours->width, kWidth);
        EXPECT_EQ(ours->height, kHeight);
        // Both sides must agree after scaling too: with maxval 7, for example, a sample of 3
        // stands for 3 * 255 / 7, about 109.
        EXPECT_EQ(samplesOf(*ours), peer.samples);
    }
}

TEST(PnmPeers, NetpbmReadsWhatWeWriteOfEveryKind) {
    VEK_REQUIRE_PEER("pamdepth");
    VEK_REQUIRE_PEER("pamtopam");
    VEK_REQUIRE_PEER("pamfile");
    struct Case {
        const Codec &codec;
        int type;
        int layout;
        bool plain;
        const char *peerKind;  // what pamfile says of the file
    };
    // PAM has no plain rows, since its writer refuses ASCII compression.
    const Case cases[] = {
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_BILEVEL, false, "PBM raw"},
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_BILEVEL, true, "PBM plain"},
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_GREY, false, "PGM raw"},
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_GREY, true, "PGM plain"},
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_RGB, false, "PPM raw"},
        {pnm::codec, IMAGEFILE_PNM, VEK_LAYOUT_RGB, true, "PPM plain"},
        {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_BILEVEL, false, "BLACKANDWHITE"},
        {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_GREY, false, "GRAYSCALE"},
        {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_GREY_ALPHA, false, "GRAYSCALE_ALPHA"},
        {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_RGB, false, "RGB"},
        {pnm::pamCodec, IMAGEFILE_PAM, VEK_LAYOUT_RGBA, false, "RGB_ALPHA"},
    };
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.peerKind);
        const std::string path = dir.path("ours.pnm");
        PictureOwner picture = patternPicture(kWidth, kHeight, c.layout);
        // The comment puts extra lines in the header, which netpbm has to pass over to find the
        // size.
        ASSERT_EQ(picture.setComment("written by the test"), 0);
        VekWriteOptions options = writeOptions();
        if (c.plain) options.compression = VEK_COMPRESSION_ASCII;
        ASSERT_EQ(writePictureFile(c.codec, c.type, *picture, path, options), 0);
        std::string description;
        // Standard error is merged in, so the text printed on a mismatch also holds what the tool
        // complained of.
        ASSERT_EQ(run("pamfile " + shellQuote(path) + " 2>&1", &description), 0);
        EXPECT_NE(description.find(c.peerKind), std::string::npos) << description;
        NetpbmSamples peer;
        ASSERT_TRUE(netpbmSamples(path, peer));
        EXPECT_EQ(peer.width, kWidth);
        EXPECT_EQ(peer.height, kHeight);
        // The comparison is with the picture in memory, not with a file read back by our own
        // reader.
        EXPECT_EQ(peer.samples, samplesOf(*picture));
    }
}
