// PNG against its peers both ways: netpbm's pnmtopng and pngtopam (on libpng) and ImageMagick,
// for every colour type and depth, interlaced files and palettes with tRNS; pngcheck on ours.
#include <gtest/gtest.h>

#include "codecs/png/png.h"
#include "tests/support/netpbm.h"
#include "tests/support/picture_codec.h"
#include "tests/support/reader_checks.h"

using namespace vek;
using namespace vek::test;

namespace {

// 40 x 30 gives 1200 pixels, enough for sourcePam to exceed 256 colours, and neither side is a
// multiple of 8 in both directions, so the last Adam7 cells are cut short.
constexpr int kWidth = 40, kHeight = 30;

// Colour with alpha, more than 256 colours; and a picture of 12 colours for the palettes.
Bytes sourcePam(bool fewColours) {
    // Samples are interleaved R, G, B, A, in the order the RGB_ALPHA tuple type asks for.
    Bytes samples;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Blocks of 4 x 5 pixels share one colour and c stays within 0 to 11. At x = 9, y = 12
            // it is (2 + 2 * 3) % 12 = 8, which gives the colour 168, 119, 40. Only c = 3 is
            // transparent. In the other branch red and green alone already differ for each pixel,
            // while x * y passes 255 and wraps.
            const int c = (x / 4 + y / 5 * 3) % 12;
            if (fewColours)
                samples.insert(samples.end(), {uint8_t(c * 21), uint8_t(255 - c * 17), uint8_t(c * 5), uint8_t(c == 3 ? 0 : 255)});
            else
                samples.insert(samples.end(), {uint8_t(x * 6), uint8_t(y * 8), uint8_t(x * y), uint8_t(x * 3 + y * 4)});
        }
    return pamFile(kWidth, kHeight, 4, "RGB_ALPHA", samples);
}

// What libpng decodes a file to, through netpbm: every pixel as RGBA.
Bytes peerRgba(const std::string &path) {
    // The checks here are EXPECT and not ASSERT because googletest's ASSERT macros need a function
    // that returns void. After a failure the caller still gets bytes to compare, and that
    // comparison fails in its turn.
    NetpbmSamples peer;
    const std::string pam = path + ".pam";
    // -alphapam makes pngtopam put out an alpha channel even for a file that has none, so an
    // opaque file also compares as RGBA.
    EXPECT_EQ(run("pngtopam -alphapam " + shellQuote(path) + " > " + shellQuote(pam) + " 2>/dev/null"), 0);
    EXPECT_TRUE(netpbmSamples(pam, peer));
    return rgbaOfSamples(peer.samples, peer.depth);
}

// Colour channels only: ImageMagick's rgb: leaves alpha out.
Bytes colourOf(const Bytes &rgba) {
    Bytes out;
    // Takes three bytes of every four. The bound i + 4 <= size leaves out an incomplete last
    // pixel, so the copy cannot run past the end.
    for (size_t i = 0; i + 4 <= rgba.size(); i += 4) out.insert(out.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i + 3));
    return out;
}


}  // namespace

// Each file is made by another program, read by our codec, then decoded again by libpng and
// ImageMagick. The three results must agree, so a mistake in our reader cannot hide behind the
// same mistake in our writer.
TEST(PngPeers, ReadsWhatLibpngAndImageMagickWriteOfEveryKind) {
    for (const char *tool : {"pnmtopng", "pngtopam", "pamtopnm", "pamchannel", "pamdepth", "ppmtopgm", "pamditherbw", "convert"})
        VEK_REQUIRE_PEER(tool);
    TempDir dir;
    // These names are quoted for the shell commands only. writeFile takes the plain path, since
    // quotes would become part of the file name there.
    const std::string rich = shellQuote(dir.path("rich.pam")), few = shellQuote(dir.path("few.pam"));
    writeFile(dir.path("rich.pam"), sourcePam(false));
    writeFile(dir.path("few.pam"), sourcePam(true));
    const std::string alpha = shellQuote(dir.path("alpha.pgm")), alpha16 = shellQuote(dir.path("alpha16.pgm"));
    // Channel 3, counted from 0, is alpha. It is relabelled GRAYSCALE so that pamtopnm can turn it
    // into a PGM, the form in which pnmtopng takes its mask.
    ASSERT_EQ(run("pamchannel -infile " + rich + " -tupletype GRAYSCALE 3 | pamtopnm > " + alpha), 0);
    // The same mask at maxval 65535 goes with the images that pamdepth brings to 65535.
    ASSERT_EQ(run("pamdepth 65535 " + alpha + " > " + alpha16), 0);
    // Each string is the front part of a pipeline and extends the one before it: colour without
    // alpha, then grey, then two levels. The cases add the depth and the PNG writer.
    const std::string rgb = "pamtopnm " + rich, grey = rgb + " | ppmtopgm", bits = grey + " | pamditherbw -threshold | pamtopnm";
    struct Case {
        const char *name;
        std::string command;  // writes the PNG to standard output
        // The layout our reader must choose. A tRNS colour adds alpha to grey and RGB, but an
        // indexed file stays indexed because its palette holds the alpha.
        int layout;
    };
    // -force keeps pnmtopng from choosing a smaller form, such as a palette, than its input
    // suggests. The pnmtopng palette rows leave it out on purpose: the 12 colours of few.pam need
    // 4-bit indices, as 2 bits reach only 4.
    const Case cases[] = {
        {"1-bit grey", bits + " | pnmtopng -force", VEK_LAYOUT_BILEVEL},
        {"2-bit grey", grey + " | pamdepth 3 | pnmtopng -force", VEK_LAYOUT_GREY},
        {"4-bit grey", grey + " | pamdepth 15 | pnmtopng -force", VEK_LAYOUT_GREY},
        {"8-bit grey", grey + " | pnmtopng -force", VEK_LAYOUT_GREY},
        {"16-bit grey", grey + " | pamdepth 65535 | pnmtopng -force", VEK_LAYOUT_GREY},
        {"8-bit grey with a tRNS grey", grey + " | pnmtopng -force -transparent =rgb:78/78/78", VEK_LAYOUT_GREY_ALPHA},
        {"8-bit RGB", rgb + " | pnmtopng -force", VEK_LAYOUT_RGB},
        {"16-bit RGB", rgb + " | pamdepth 65535 | pnmtopng -force", VEK_LAYOUT_RGB},
        {"8-bit RGB with a tRNS colour", rgb + " | pnmtopng -force -transparent =rgb:00/00/00", VEK_LAYOUT_RGBA},
        {"grey and alpha", grey + " | pnmtopng -force -alpha=" + alpha, VEK_LAYOUT_GREY_ALPHA},
        {"16-bit grey and alpha", grey + " | pamdepth 65535 | pnmtopng -force -alpha=" + alpha16, VEK_LAYOUT_GREY_ALPHA},
        {"RGBA", rgb + " | pnmtopng -force -alpha=" + alpha, VEK_LAYOUT_RGBA},
        {"16-bit RGBA", rgb + " | pamdepth 65535 | pnmtopng -force -alpha=" + alpha16, VEK_LAYOUT_RGBA},
        {"4-bit palette", "pamtopnm " + few + " | pnmtopng", VEK_LAYOUT_INDEXED},
        {"palette with tRNS", "pamtopnm " + few + " | pnmtopng -transparent =rgb:3f/ce/0f", VEK_LAYOUT_INDEXED},
        {"interlaced 1-bit grey", bits + " | pnmtopng -force -interlace", VEK_LAYOUT_BILEVEL},
        {"interlaced 2-bit grey", grey + " | pamdepth 3 | pnmtopng -force -interlace", VEK_LAYOUT_GREY},
        {"interlaced palette with tRNS", "pamtopnm " + few + " | pnmtopng -interlace -transparent =rgb:3f/ce/0f",
         VEK_LAYOUT_INDEXED},
        {"interlaced 16-bit RGBA", rgb + " | pamdepth 65535 | pnmtopng -force -interlace -alpha=" + alpha16, VEK_LAYOUT_RGBA},
        {"ImageMagick PNG8 with alpha", "convert " + few + " PNG8:-", VEK_LAYOUT_INDEXED},
        {"ImageMagick PNG24", "convert " + rich + " -alpha off PNG24:-", VEK_LAYOUT_RGB},
        {"ImageMagick PNG32", "convert " + rich + " PNG32:-", VEK_LAYOUT_RGBA},
        {"ImageMagick PNG48", "convert " + rich + " -alpha off PNG48:-", VEK_LAYOUT_RGB},
        {"ImageMagick PNG64, interlaced", "convert " + rich + " -interlace PNG PNG64:-", VEK_LAYOUT_RGBA},
        {"ImageMagick 16-bit grey", grey + " | pamdepth 65535 | convert - PNG:-", VEK_LAYOUT_GREY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The parentheses make the whole pipeline one command whose output goes to the file that
        // replaces {out}.
        const std::string path = writtenBy(dir, "peer.png", "(" + c.command + ") > {out}");
        ASSERT_FALSE(path.empty());
        PictureOwner ours;
        ASSERT_EQ(readPictureFile(vek::png::codec, path, ours), 0);
        EXPECT_EQ(ours->layout, c.layout);
        // Grey, indexed and RGB pictures are all expanded to RGBA, so one comparison serves every
        // layout.
        const Bytes rgba = rgbaOf(*ours);
        EXPECT_EQ(rgba, peerRgba(path));
        PeerImage magick;
        ASSERT_TRUE(magickDecode(path, magick));
        // magick.rgb carries no alpha. The comparison with libpng above is the one that covers it.
        EXPECT_EQ(colourOf(rgba), magick.rgb);
    }
}

// The expected pixels come from the picture in memory and not from reading the file back, so our
// reader plays no part in the result.
TEST(PngPeers, LibpngAndImageMagickReadWhatWeWrite) {
    for (const char *tool : {"pngtopam", "pamdepth", "pngcheck", "convert"}) VEK_REQUIRE_PEER(tool);
    struct Case {
        const char *name;
        int layout;
        int32_t paletteCount;  // indexed: its entries (a palette with alpha)
    };
    // The palette sizes 2, 4, 13 and 200 need indices of 1, 2, 4 and 8 bits, the four depths PNG
    // has for palettes.
    const Case cases[] = {
        {"bilevel", VEK_LAYOUT_BILEVEL, 0},        {"grey", VEK_LAYOUT_GREY, 0},
        {"grey and alpha", VEK_LAYOUT_GREY_ALPHA, 0}, {"RGB", VEK_LAYOUT_RGB, 0},
        {"RGBA", VEK_LAYOUT_RGBA, 0},              {"palette of 2", VEK_LAYOUT_INDEXED, 2},
        {"palette of 4", VEK_LAYOUT_INDEXED, 4},   {"palette of 13", VEK_LAYOUT_INDEXED, 13},
        {"palette of 200", VEK_LAYOUT_INDEXED, 200},
    };
    TempDir dir;
    for (const auto &c : cases) {
        for (int interlace : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + (interlace ? ", interlaced" : ""));
            PictureOwner picture = patternPicture(kWidth, kHeight, c.layout);
            if (c.paletteCount) {
                picture->paletteCount = c.paletteCount;
                // Every third entry takes its own index as alpha: entry 0 is fully transparent,
                // entry 3 has alpha 3, entries 1 and 2 are opaque. Even the palette of 2 therefore
                // has alpha.
                for (int32_t i = 0; i < c.paletteCount; ++i)
                    picture->palette[i] = VekColor{uint8_t(i), uint8_t(i * 5), uint8_t(255 - i), uint8_t(i % 3 ? 255 : i)};
                // The remainder keeps each index below paletteCount. The sums run without gaps
                // from 0 to 302, so even the palette of 200 has every entry used.
                for (int32_t y = 0; y < kHeight; ++y)
                    for (int32_t x = 0; x < kWidth; ++x) picture.row(y)[x] = uint8_t((x * 7 + y) % c.paletteCount);
            }
            VekWriteOptions options = writeOptions();
            options.interlace = interlace;
            const std::string path = dir.path("ours.png");
            ASSERT_EQ(writePictureFile(vek::png::codec, IMAGEFILE_PNG, *picture, path, options), 0);
            std::string report;
            // Standard error joins the captured output, so a failure prints what pngcheck said.
            EXPECT_EQ(run("pngcheck " + shellQuote(path) + " 2>&1", &report), 0) << report;
            const Bytes rgba = rgbaOf(*picture);
            EXPECT_EQ(peerRgba(path), rgba);
            PeerImage magick;
            ASSERT_TRUE(magickDecode(path, magick));
            EXPECT_EQ(magick.rgb, colourOf(rgba));
        }
    }
}
