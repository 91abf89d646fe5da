// GIF files as other programs write them: GIF89a, extension blocks, interlaced images,
// animations, transparency and local colour tables, hand-built and from ImageMagick, gifsicle and
// giflib. The codec test kit runs on the hand-built kinds too (gif_kit_test.cpp).
#include <gtest/gtest.h>

#include <cstring>

#include "tests/codecs/gif/gif_variants.h"
#include "tests/support/reader_checks.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::gif;

namespace {

// The map reader's result (pack-byte rows expanded by the kit's own decoder).
using Read = kit::Image;
// The result holds one byte per pixel for both storage forms, so the tests compare plain and
// packed reads against the same expected bytes.
Read readGif(const std::string &path, bool packed = false, int stop = 0) {
    return kit::readMap(vek::gif::codec, IMAGEFILE_GIF, path, packed, stop);
}

// Each pixel's palette colour, pixel-interleaved as the peers give it.
Bytes colours(const Read &r) {
    Bytes out;
    // Looks each index up in the palette, so two files that number the same colours differently
    // still compare equal.
    for (unsigned char i : r.pixels) out.insert(out.end(), {r.red[i], r.green[i], r.blue[i]});
    return out;
}

int infoStatus(const std::string &path, ImageSize *size = nullptr, int *mode = nullptr) {
    return callInfo(vek::gif::readInfo, size, mode, nullptr, path.c_str(), IMAGEFILE_GIF);
}

Bytes asBytes(const std::vector<int> &v) { return Bytes(v.begin(), v.end()); }

}  // namespace

TEST(GifVariants, ExtensionBlocksOfEveryLabelAreSkipped) {
    struct Case {
        const char *name;
        Bytes before;
    };
    // The 600-character comment is split into sub-blocks of 255, 255 and 90 bytes, so the reader
    // has to follow the length bytes through a chain. The empty chain is the other extreme:
    // introducer, label and at once the zero terminator.
    const Case cases[] = {
        {"graphic control", graphicControl(5)},
        {"comment of several sub-blocks", comment(std::string(600, 'c'))},
        {"application", netscapeLoop()},
        {"plain text", plainText()},
        {"unknown label", extension(0x99, {{1, 2, 3}, {4}})},
        {"empty chain", extension(0xFE, {})},
        {"one of each", [] {
             Bytes b;
             for (const Bytes &e : {comment("x"), netscapeLoop(), graphicControl(-1), plainText()})
                 b.insert(b.end(), e.begin(), e.end());
             return b;
         }()},
    };
    TempDir dir;
    const std::string path = dir.path("x.gif");
    for (const auto &c : cases) {
        // The signature does not decide what is allowed: extension blocks are skipped in a GIF87a
        // file as well.
        for (const char *signature : {"GIF89a", "GIF87a"}) {
            SCOPED_TRACE(std::string(c.name) + " " + signature);
            FileLayout s = gif89Spec(11, 6, 16, c.before);
            s.signature = signature;
            writeFile(path, makeFile(s));
            EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), 0);
            ImageSize size{};
            int mode = 0;
            EXPECT_EQ(infoStatus(path, &size, &mode), 0);
            EXPECT_EQ(size.x, 11);
            EXPECT_EQ(size.y, 6);
            EXPECT_EQ(mode, COLORMODE_16COLOR);
            for (bool packed : {false, true}) {
                Read r = readGif(path, packed);
                ASSERT_EQ(r.status, 0);
                EXPECT_EQ(r.count, 16);
                EXPECT_EQ(r.pixels, asBytes(rowPicture(11, 6, 16)));
            }
        }
    }
}

TEST(GifVariants, TheFirstImageIsThePictureWhateverFollowsIt) {
    TempDir dir;
    const std::string path = dir.path("x.gif");
    const Bytes first = makeFile(gif89Spec(9, 10, 16, netscapeLoop()));
    struct Case {
        const char *name;
        Bytes after;
        bool trailer;
    };
    const Case cases[] = {
        {"a second frame with a local table", secondFrame(3, 2), true},
        {"a comment", comment("after"), true},
        // What follows the first image is never read, however damaged.
        {"a chain cut by the end of the file", Bytes{0x21, 0xFE, 200, 'x'}, false},
        {"garbage", Bytes{0x77, 0x00, 0x2C}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = withAfterImage(first, c.after);
        // The cut chain announces 200 bytes and holds one, and a reader that went on past the
        // first image would fail on it. Taking the trailer off makes the file really end inside
        // that sub-block.
        if (!c.trailer) file.pop_back();
        writeFile(path, file);
        EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), 0);
        Read r = readGif(path);
        ASSERT_EQ(r.status, 0);
        // The second frame is 3 x 2 with a table of 4 entries; 9 x 10 and 16 colours show that
        // neither reached the result.
        EXPECT_EQ(r.size.x, 9);
        EXPECT_EQ(r.size.y, 10);
        EXPECT_EQ(r.count, 16);
        EXPECT_EQ(r.pixels, asBytes(rowPicture(9, 10, 16)));
    }
}

TEST(GifVariants, AnExtensionChainCutByTheEndOfTheFileIsAReadError) {
    const Bytes whole = makeFile(gif89Spec(7, 4, 16, comment("a comment of some length")));
    // 13 bytes of signature and screen descriptor and 16 * 3 = 48 of palette put the introducer at
    // offset 61.
    const size_t start = 13 + 48;  // the introducer, after the screen and its table
    struct Case {
        const char *name;
        size_t keep;  // bytes of the file kept
    };
    // The comment text is 24 bytes: label at start + 1, length at start + 2, text from start + 3
    // and terminator at start + 27. Each keep value is the offset of the first missing byte, so
    // start + 10 leaves 7 bytes of text.
    const Case cases[] = {
        {"after the introducer", start + 1},
        {"after the label", start + 2},
        {"after a length byte", start + 3},
        {"inside a sub-block", start + 10},
        {"before the terminator", start + 3 + 24},
    };
    TempDir dir;
    const std::string path = dir.path("x.gif");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, Bytes(whole.begin(), whole.begin() + ptrdiff_t(c.keep)));
        LeakCheck leaks;
        for (bool packed : {false, true}) {
            Read r = readGif(path, packed);
            // Running out of data inside the chain gives the map reader a read error, not the
            // IMAGE_ERROR it returns for a block it does not know.
            EXPECT_EQ(r.status, IMAGE_ERR_READ);
        }
        // The probe and the information reader answer as for any file they cannot take.
        EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(infoStatus(path), IMAGE_ERR_BAD_FORMAT);
    }
    // A length byte naming more bytes than the file holds, the rest of the file intact.
    Bytes overlong = whole;
    // Replaces the length 24 by 255, so the sub-block would swallow the image and still run past
    // the end of the file.
    overlong[start + 2] = 255;
    writeFile(path, overlong);
    EXPECT_EQ(readGif(path).status, IMAGE_ERR_READ);
}

TEST(GifVariants, OtherBlocksBeforeTheImageAreStillRefused) {
    TempDir dir;
    const std::string path = dir.path("x.gif");
    for (const Bytes &before : {Bytes{0x3B}, Bytes{0x00}, Bytes{0x2D}}) {
        SCOPED_TRACE(int(before[0]));
        writeFile(path, makeFile(gif89Spec(5, 3, 16, before)));
        EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(infoStatus(path), IMAGE_ERR_BAD_FORMAT);
        EXPECT_EQ(readGif(path).status, IMAGE_ERROR);
    }
    // Both versions are matched exactly: a wrong digit, a wrong last letter and lower case are
    // each refused.
    for (const char *signature : {"GIF88a", "GIF89b", "gif89a"}) {
        FileLayout s = gif89Spec(5, 3, 16, {});
        s.signature = signature;
        writeFile(path, makeFile(s));
        EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), IMAGE_ERR_BAD_FORMAT) << signature;
        EXPECT_EQ(readGif(path).status, IMAGE_ERROR) << signature;
    }
}

TEST(GifVariants, InterlacedRowsGoToTheirPlacesAtEveryHeight) {
    TempDir dir;
    const std::string path = dir.path("i.gif");
    // Small heights leave passes empty: the second pass needs 5 rows, the third 3 and the fourth
    // 2, so a height of 1 has only the first. Going up to 19 gives the first pass as many as three
    // rows, 0, 8 and 16.
    for (int height = 1; height <= 19; ++height) {
        SCOPED_TRACE(height);
        FileLayout s = gif89Spec(6, height, 256, {}, true);
        if (height % 2) {  // odd heights with a local table as well
            s.localTable = colorTable(64);
            // gif89Spec coded its data with code size 8 to suit the global table. For a local
            // table of 64 entries the rows are interlaced and coded again with size 6, since
            // indices below 64 need 6 bits.
            s.data = encodePixels(6, interlace(rowPicture(6, height, 64), 6, height)).bytes;
        }
        writeFile(path, makeFile(s));
        EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), 0);
        for (bool packed : {false, true}) {
            Read r = readGif(path, packed);
            ASSERT_EQ(r.status, 0);
            EXPECT_EQ(r.pixels, asBytes(rowPicture(6, height, height % 2 ? 64 : 256)));
        }
    }
}

TEST(GifVariants, InterlacedDataEndingEarlyLeaveTheRowsNotReachedZero) {
    TempDir dir;
    const std::string path = dir.path("i.gif");
    const int width = 4, height = 8;
    const std::vector<int> picture = rowPicture(width, height, 16);
    std::vector<int> stored = interlace(picture, width, height);
    // 12 of the 32 stored pixels remain. The cut falls on a row boundary, so plain and packed maps
    // have to agree; a packed row cut halfway would be dropped whole.
    stored.resize(3 * width);  // rows 0, 4 and 2, then the end code
    FileLayout s = gif89Spec(width, height, 16, {}, true);
    s.data = encodePixels(4, stored).bytes;
    writeFile(path, makeFile(s));
    for (bool packed : {false, true}) {
        Read r = readGif(path, packed);
        ASSERT_EQ(r.status, 0);
        for (int y = 0; y < height; ++y) {
            const bool reached = y == 0 || y == 4 || y == 2;
            for (int x = 0; x < width; ++x)
                EXPECT_EQ(r.pixels[size_t(y * width + x)], reached ? picture[size_t(y * width + x)] : 0)
                    << x << "," << y;
        }
    }
}

TEST(GifVariants, InterlacedImagesPollOncePerRowAndStopWithTheAnswer) {
    TempDir dir;
    const std::string path = dir.path("i.gif");
    writeFile(path, makeFile(gif89Spec(5, 9, 16, graphicControl(2), true)));
    for (bool packed : {false, true}) {
        {
            StopFunction never;
            EXPECT_EQ(readGif(path, packed, never.id()).status, 0);
            EXPECT_EQ(never.calls(), 9);
        }
        for (int stopAt = 0; stopAt < 9; ++stopAt) {
            LeakCheck leaks;
            // The stop function answers 5 on the call with index stopAt, counted from 0. The read
            // must return that 5 as its status and poll no further: with stopAt = 3 there are 4
            // calls. The leak check covers the image given up halfway.
            StopFunction stop(stopAt, 5);
            Read r = readGif(path, packed, stop.id());
            EXPECT_EQ(r.status, 5);
            EXPECT_EQ(stop.calls(), stopAt + 1);
        }
    }
}

TEST(GifVariants, ATransparentIndexStaysTheIndexWithItsColour) {
    TempDir dir;
    const std::string path = dir.path("t.gif");
    writeFile(path, makeFile(gif89Spec(8, 3, 16, graphicControl(4))));
    Read r = readGif(path);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.pixels, asBytes(rowPicture(8, 3, 16)));
    const Bytes table = colorTable(16);
    // Entry 4 starts at byte 3 * 4 = 12 and is (4, 251, 12). Being named transparent changes
    // neither the indices nor this colour.
    EXPECT_EQ(r.red[4], table[12]);
    EXPECT_EQ(r.green[4], table[13]);
    EXPECT_EQ(r.blue[4], table[14]);
}

TEST(GifVariants, TheDispatchFindsAndReadsGif89aFilesByTheirContent) {
    TempDir dir;
    // The name gives no hint of the type, so the content has to. The type -1 passed below leaves
    // the choice to the dispatch in the same way.
    const std::string path = dir.path("no_extension");
    writeFile(path, makeFile(gif89Spec(12, 9, 16, netscapeLoop(), true)));
    EXPECT_EQ(vekImage_typeFromFile(path.c_str()), IMAGEFILE_GIF);
    ImageSize size{};
    int mode = 0;
    EXPECT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, path.c_str(), -1), 0);
    EXPECT_EQ(mode, COLORMODE_16COLOR);
    unsigned char *rgb = nullptr;
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0), 0);
    const std::vector<int> picture = rowPicture(12, 9, 16);
    const Bytes table = colorTable(16);
    // The RGB buffer stores each row as 12 red, 12 green and 12 blue bytes, 36 in all. For x = 3,
    // y = 1 the index is 3 * 1 + 3 / 2 = 4, and its blue at 36 + 24 + 3 = 63 is palette byte 14,
    // value 12.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(rgb[size_t(y) * 36 + size_t(c) * 12 + size_t(x)], table[size_t(3 * picture[size_t(y * 12 + x)] + c)]);
    vekImage_freeImage(rgb, &size, IMAGEFORMAT_RGB);
}

// ---- Files written by other programs.

namespace {

// Takes the peer's decoding as the truth and checks all three readers against it. Colours are
// compared, not indices, because the peer delivers RGB. A failed ASSERT here ends this function
// but not the calling test.
void expectReadsAsImageMagickShowsIt(const std::string &path) {
    PeerImage peer;
    ASSERT_TRUE(magickDecode(path, peer));
    EXPECT_EQ(vek::gif::probe(path.c_str(), IMAGEFILE_GIF), 0);
    ImageSize size{};
    ASSERT_EQ(infoStatus(path, &size), 0);
    EXPECT_EQ(size.x, peer.width);
    EXPECT_EQ(size.y, peer.height);
    for (bool packed : {false, true}) {
        Read r = readGif(path, packed);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.size.x, peer.width);
        EXPECT_EQ(r.size.y, peer.height);
        EXPECT_EQ(colours(r), peer.rgb);
    }
}

std::string signatureOf(const std::string &path) {
    Bytes b = readFile(path);
    return b.size() >= 6 ? std::string(b.begin(), b.begin() + 6) : std::string();
}

}  // namespace

TEST(GifVariants, ReadsWhatImageMagickWrites) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    ASSERT_EQ(run("convert -size 47x31 gradient:red-blue -swirl 90 " + shellQuote(dir.path("in.ppm"))), 0);
    const std::string in = shellQuote(dir.path("in.ppm"));
    struct Case {
        const char *name;
        std::string command;
    };
    // {out} marks where writtenBy puts the output path. The last two cases write several images,
    // of which the map reader delivers the first.
    const Case cases[] = {
        {"still picture", "convert " + in + " -colors 50 {out}"},
        {"16 colours", "convert " + in + " -colors 16 {out}"},
        {"interlaced", "convert " + in + " -colors 100 -interlace GIF {out}"},
        {"transparent", "convert -size 20x11 xc:none -fill '#208040' -draw 'rectangle 2,2 10,8' "
                        "-transparent-color '#3366cc' {out}"},
        {"animated", "convert -size 14x9 xc:orange \\( -size 14x9 gradient:blue-yellow -colors 6 \\) "
                     "\\( -size 14x9 xc:purple \\) -loop 0 -delay 20 {out}"},
        {"interlaced animation", "convert " + in + " -colors 30 \\( " + in +
                                     " -negate -colors 20 \\) -interlace GIF -loop 0 {out}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writtenBy(dir, std::string(c.name) + ".gif", c.command);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(signatureOf(path), "GIF89a");
        expectReadsAsImageMagickShowsIt(path);
    }
}

TEST(GifVariants, ReadsWhatGifsicleInterlaces) {
    VEK_REQUIRE_PEER("gifsicle");
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const std::string plain = writtenBy(dir, "plain.gif", "convert -size 33x21 plasma:fractal -seed 5 -colors 40 {out}");
    ASSERT_FALSE(plain.empty());
    const std::string path = writtenBy(dir, "i.gif", "gifsicle -i " + shellQuote(plain) + " -o {out}");
    ASSERT_FALSE(path.empty());
    Bytes file = readFile(path);
    // gifsicle sets the interlace flag in the image descriptor.
    std::string info;
    ASSERT_EQ(run("gifsicle --info " + shellQuote(path), &info), 0);
    // Without this check the test could pass on a file that was never interlaced.
    EXPECT_NE(info.find("interlaced"), std::string::npos) << info;
    expectReadsAsImageMagickShowsIt(path);
    Read interlaced = readGif(path), original = readGif(plain);
    ASSERT_EQ(interlaced.status, 0);
    ASSERT_EQ(original.status, 0);
    // A rewritten file may number its palette differently, so the comparison goes by colour.
    EXPECT_EQ(colours(interlaced), colours(original));
}

TEST(GifVariants, ReadsGiflibsLocalColourTables) {
    VEK_REQUIRE_PEER("gifbuild");
    TempDir dir;
    // gifbuild's text form: a global map of 2 entries, a first image with a local map of 8.
    const int width = 6, height = 5;
    // The sizes are written out here and again in the image bits line, so they have to change
    // together with width and height. The global map holds only black and white, which makes it
    // plain which table a result came from.
    std::string text =
        "screen width 6\nscreen height 5\nscreen colors 256\nscreen background 0\n\n"
        "screen map\n\trgb 000 000 000 is 0\n\trgb 255 255 255 is 1\nend\n\n"
        "comment\nmade by hand\nend\n\n"
        "image # 1\nimage left 0\nimage top 0\nimage map\n";
    for (int i = 0; i < 8; ++i) {
        char entry[64];
        // The values stay within a byte: at i = 7 the entry is 210, 115 and 539 % 256 = 27.
        std::snprintf(entry, sizeof entry, "\trgb %03d %03d %03d is %d\n", 30 * i, 255 - 20 * i, (77 * i) % 256, i);
        text += entry;
    }
    text += "end\n\nimage bits 6 by 5\n";
    std::vector<int> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Indices stay in 0 to 7, so each pixel is one digit of text and fits the local map:
            // row 0 is 012345, row 1 is 234567.
            pixels.push_back((x + 2 * y) % 8);
            text += char('0' + pixels.back());
        }
        text += '\n';
    }
    writeFile(dir.path("in.txt"), Bytes(text.begin(), text.end()));
    const std::string path = writtenBy(dir, "local.gif", "gifbuild " + shellQuote(dir.path("in.txt")) + " > {out}");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(signatureOf(path), "GIF89a");
    for (bool packed : {false, true}) {
        Read r = readGif(path, packed);
        ASSERT_EQ(r.status, 0);
        // 8 and not 2: the image's own map replaces the screen map for the count as well as the
        // colours.
        EXPECT_EQ(r.count, 8);
        EXPECT_EQ(r.pixels, asBytes(pixels));
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(r.red[i], 30 * i);
            EXPECT_EQ(r.green[i], 255 - 20 * i);
            EXPECT_EQ(r.blue[i], (77 * i) % 256);
        }
    }
}
