// ffmpeg reads every FLI and FLC file we write to exactly the frames we appended, the ring frame
// included (it shows it as one more frame). ffmpeg has no FLI/FLC encoder, so files made by other
// programs are built by hand in the reader tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/codecs/fli/fli_test_util.h"
#include "tests/support/picture_support.h"
#include "vekimage/vekimage.h"

using namespace vek::test;
using namespace vek::test::fli;

namespace {

// Every frame ffmpeg decodes, as 8-bit RGB, one after another.
bool ffmpegFrames(const std::string &path, Bytes &out) {
    std::string text;
    const std::string raw = path + ".rgb";
    if (run("ffmpeg -v error -y -f flic -i " + shellQuote(path) + " -f rawvideo -pix_fmt rgb24 -fps_mode passthrough " +
                shellQuote(raw) + " 2>&1",
            &text) != 0)
        return false;
    out = readFile(raw);
    std::remove(raw.c_str());
    return true;
}

// The colours of the indices as ffmpeg shows them: FLI stores 6-bit intensities, which ffmpeg
// widens by repeating their top bits.
Bytes expectedRgb(const std::vector<Bytes> &maps, const Palette &pal, bool flc) {
    auto level = [flc](uint8_t v) {
        if (flc) return v;
        const uint8_t six = uint8_t(v >> 2);
        return uint8_t(six << 2 | six >> 4);
    };
    Bytes out;
    for (const auto &m : maps)
        for (uint8_t i : m) {
            out.push_back(level(pal.red[i]));
            out.push_back(level(pal.green[i]));
            out.push_back(level(pal.blue[i]));
        }
    return out;
}

// A picture's RGB samples as ffmpeg shows them: the 64 levels of FLI colour chunks (read as v << 2)
// widened by repeating their top bits; colours of 256 levels are kept.
Bytes shownAsFfmpeg(const VekPicture &p, bool sixBit) {
    Bytes rgb = pictureSamples(p);
    if (sixBit)
        for (auto &v : rgb) v = uint8_t(v | v >> 6);
    return rgb;
}

}  // namespace

TEST(FliPeers, FfmpegDecodesOurMovies) {
    VEK_REQUIRE_PEER("ffmpeg");
    TempDir dir;
    Palette pal;
    struct Case {
        int w, h, frames;
    };
    // Tiny, odd and tall sizes, sizes below and above 4000 pixels, widths that are and are not
    // multiples of 4, and a wide one whose rows pass 255 packets.
    for (const Case c : {Case{1, 1, 3}, Case{10, 10, 4}, Case{7, 3, 3}, Case{64, 50, 5}, Case{320, 200, 4},
                         Case{100, 5000, 3}, Case{1001, 9, 3}}) {
        std::vector<Bytes> maps;
        for (int k = 0; k < c.frames; ++k) maps.push_back(picture(c.w, c.h, k));
        maps.push_back(maps.back());  // an unchanged frame
        maps.push_back(maps[0]);
        if (c.w == 1001) {
            // Single pixels between runs of 5: more than 255 packets as runs and literals.
            for (int x = 0; x < c.w; ++x) maps[1][size_t(4 * c.w + x)] = x % 6 == 0 ? uint8_t(x / 6) : 250;
        }
        for (bool flc : {false, true}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (flc ? " FLC" : " FLI"));
            const std::string path = dir.path(flc ? "m.flc" : "m.fli");
            FliFile *f = nullptr;
            const ImageSize size{c.w, c.h};
            ASSERT_EQ(imageRUX_createFli(&f, &size, 5, path.c_str(), flc), 0);
            for (const auto &m : maps)
                ASSERT_EQ(imageRUX_appendFliFromMap(f, m.data(), pal.red.data(), pal.green.data(), pal.blue.data(), 256, 0), 0);
            imageRUX_completeFli(f);
            Bytes got;
            ASSERT_TRUE(ffmpegFrames(path, got));
            std::vector<Bytes> shown = maps;
            shown.push_back(maps[0]);  // the ring frame
            EXPECT_TRUE(got == expectedRgb(shown, pal, flc)) << "ffmpeg frames differ (" << got.size() << " bytes)";
        }
    }
}

TEST(FliPeers, FfmpegDecodesOurOneFrameFiles) {
    VEK_REQUIRE_PEER("ffmpeg");
    TempDir dir;
    Palette pal;
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{1, 1}, Case{9, 5}, Case{64, 64}, Case{33, 200}}) {
        const Bytes map = picture(c.w, c.h, 2);
        const ImageSize size{c.w, c.h};
        for (int type : {IMAGEFILE_FLI, IMAGEFILE_FLC}) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " type " + std::to_string(type));
            const std::string path = dir.path("one");
            ASSERT_EQ(imageRUX_createFileFromMap(path.c_str(), type, COLORMODE_256COLOR, &size, map.data(),
                                                 pal.red.data(), pal.green.data(), pal.blue.data(), 256, 0),
                      0);
            Bytes got;
            ASSERT_TRUE(ffmpegFrames(path, got));
            EXPECT_TRUE(got == expectedRgb({map, map}, pal, type == IMAGEFILE_FLC));
        }
    }
}

// Every frame through the picture API by its index, from the file and from memory, is the frame
// ffmpeg shows there: movies we write (differences between frames, an unchanged frame) and the
// hand-built file of other programs' chunk kinds (a black chunk, word and line deltas, a palette
// changed in a later frame).
TEST(FliPeers, ThePictureApiGivesEveryFrameAsFfmpegShowsIt) {
    VEK_REQUIRE_PEER("ffmpeg");
    TempDir dir;
    Palette pal;
    struct Case {
        const char *name;
        bool flc, written;
    };
    const Case cases[] = {{"m.fli", false, true}, {"m.flc", true, true}, {"k.fli", false, false}, {"k.flc", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.path(c.name);
        int frames = 3;
        if (c.written) {
            const int w = 23, h = 17;
            FliFile *f = nullptr;
            const ImageSize size{w, h};
            ASSERT_EQ(imageRUX_createFli(&f, &size, 5, path.c_str(), c.flc), 0);
            std::vector<Bytes> maps = {picture(w, h, 0), picture(w, h, 1), picture(w, h, 1), picture(w, h, 3)};
            for (const auto &m : maps)
                ASSERT_EQ(imageRUX_appendFliFromMap(f, m.data(), pal.red.data(), pal.green.data(), pal.blue.data(), 256, 0), 0);
            imageRUX_completeFli(f);
            frames = int(maps.size());
        } else {
            writeFile(path, otherChunkKinds(c.flc));
        }
        Bytes shown;
        ASSERT_TRUE(ffmpegFrames(path, shown));
        const Bytes bytes = readFile(path);
        VekReadOptions o = readOptions();
        for (o.index = 0; o.index < frames; ++o.index) {
            SCOPED_TRACE(o.index);
            const PictureRead file = readPicture(path, &o), memory = readPictureMemory(bytes, &o);
            ASSERT_EQ(file.status, 0);
            ASSERT_EQ(memory.status, 0);
            const VekPicture &p = *file.picture;
            EXPECT_EQ(p.fileType, c.flc ? IMAGEFILE_FLC : IMAGEFILE_FLI);
            EXPECT_EQ(p.layout, VEK_LAYOUT_INDEXED);
            EXPECT_EQ(p.index, o.index);
            EXPECT_EQ(p.count, frames);
            EXPECT_EQ(p.delay, c.written ? 71 : c.flc ? 5 : 71);
            const size_t frameBytes = size_t(p.width) * size_t(p.height) * 3;
            ASSERT_GE(shown.size(), frameBytes * size_t(o.index + 1));
            Bytes expected(shown.begin() + std::ptrdiff_t(frameBytes * size_t(o.index)),
                           shown.begin() + std::ptrdiff_t(frameBytes * size_t(o.index + 1)));
            // ffmpeg puts the word delta's last pixel at the end of its own padded row, past the
            // picture; the file sets the row's last pixel (5, 1) to entry 3, which no colour
            // chunk stores: black.
            if (!c.written && o.index == 1) std::fill_n(expected.begin() + 3 * (5 + 4), 3, 0);
            EXPECT_TRUE(shownAsFfmpeg(p, !c.flc || !c.written) == expected);
            expectSamePixels(p, *memory.picture);
            // A header-only read describes the frame without its pixels: the layout, and the
            // palette as the colour chunks store it (the pixels may use entries past those).
            VekReadOptions header = o;
            header.flags = VEK_READ_HEADER_ONLY;
            const PictureRead described = readPicture(path, &header);
            ASSERT_EQ(described.status, 0);
            const VekPicture &d = *described.picture;
            EXPECT_EQ(d.pixels, nullptr);
            EXPECT_EQ(d.layout, p.layout);
            ASSERT_LE(d.paletteCount, p.paletteCount);
            for (int i = 0; i < d.paletteCount; ++i)
                EXPECT_EQ(Bytes({d.palette[i].r, d.palette[i].g, d.palette[i].b}),
                          Bytes({p.palette[i].r, p.palette[i].g, p.palette[i].b}))
                    << i;
        }
        EXPECT_EQ(readPicture(path, &o).status, IMAGE_ERR_NO_FRAME);
    }
}
