// The tool with animated GIF: convert keeps every frame (or picks one), GIF to FLI/FLC and back,
// the movie commands take and give animated GIF; through the real executable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/movie/movie_test_util.h"
#include "vekimage/picture.h"

using namespace vek::test;
using namespace vek::test::movie;

namespace {

// The arguments are one piece of shell text, so callers quote names themselves and may add
// redirections or a second command. The 2>&1 comes last: it applies to the final command and sends
// its errors wherever its standard output already goes.
int runTool(const std::string &args, std::string &out) {
    return run(shellQuote(VEK_TOOL_PATH) + " " + args + " 2>&1", &out);
}

// One picture as comparable bytes, four to a pixel and without row padding, so two frames can be
// compared with ==.
struct Frame {
    Bytes rgba;  // transparent pixels all 0
    // In milliseconds; a GIF counts in hundredths of a second, so --delay 7 reads back as 70.
    int32_t delay = 0;
};

// The loop count and size come from the last frame read. If no frame can be read, loopCount stays
// -2, which differs from every count the tests expect.
struct Animation {
    std::vector<Frame> frames;
    int32_t loopCount = -2, width = 0, height = 0;
};

// The colour beneath a transparent pixel is invisible and may change when a file is rewritten, so
// it is blanked to keep it out of comparisons.
Bytes rgbaOf(const VekPicture &p) {
    VekPicture *rgba = nullptr;
    EXPECT_EQ(vekPicture_convert(&rgba, &p, VEK_LAYOUT_RGBA, nullptr), 0);
    Bytes out;
    for (int32_t y = 0; y < p.height; ++y) {
        // Rows are found by stride, which may be more than 4 * width, so any padding is left out
        // of the result.
        const unsigned char *row = rgba->pixels + size_t(y) * size_t(rgba->stride);
        for (int32_t x = 0; x < p.width; ++x) {
            const unsigned char *px = row + 4 * x;
            px[3] == 0 ? out.insert(out.end(), {0, 0, 0, 0}) : out.insert(out.end(), px, px + 4);
        }
    }
    vekPicture_free(rgba);
    return out;
}

// Every frame of a file through the picture API.
Animation framesOf(const std::string &path) {
    Animation a;
    VekReadOptions o;
    vekPicture_initReadOptions(&o);
    // The count isn't asked for: reading goes on until an index fails. A damaged frame would end
    // the loop just as the end of the file does, so tests check frames.size() before they index.
    for (o.index = 0;; ++o.index) {
        VekPicture *p = nullptr;
        if (vekPicture_read(&p, path.c_str(), &o) != 0) break;
        // The pixels are copied out here because the picture is freed before the next one is read.
        a.frames.push_back({rgbaOf(*p), p->delay});
        a.loopCount = p->loopCount, a.width = p->width, a.height = p->height;
        vekPicture_free(p);
    }
    return a;
}

// The frames flattened on white, as row-planar RGB (what a movie holds).
Bytes planarOnWhite(const Bytes &rgba, int width, int height) {
    Bytes out(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Input is pixel by pixel, output row by row with the three colours apart. At
                // width 10, the blue of x = 2, y = 1 goes from byte 12 * 4 + 2 = 50 to (3 + 2) *
                // 10 + 2 = 52.
                const unsigned char *px = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                // Any alpha but 0 counts as opaque and nothing is blended, which suits GIF, where
                // a pixel is either transparent or not.
                out[(size_t(y) * 3 + size_t(c)) * size_t(width) + size_t(x)] = px[3] ? px[c] : 255;
            }
    return out;
}

// Three frames of 10 x 6: a red field with a moving blue bar, then a frame half transparent;
// delays 100, 200 and 300 ms; plays three times.
void writeAnimation(const std::string &path) {
    std::vector<VekPicture *> frames;
    for (int k = 0; k < 3; ++k) {
        VekPicture *p = nullptr;
        ASSERT_EQ(vekPicture_create(&p, 10, 6, VEK_LAYOUT_RGBA), 0);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                unsigned char *px = p->pixels + size_t(y) * size_t(p->stride) + 4 * size_t(x);
                // The bar stands at x = 2, 5 and 8 in turn.
                const bool bar = x == 2 + 3 * k;
                // Green depends on the row alone, so a frame has at most 6 * 2 = 12 colours. That
                // fits a GIF palette, which lets the tests demand exact pixels.
                px[0] = bar ? 0 : 200, px[1] = uint8_t(y * 30), px[2] = bar ? 255 : 0;
                // Only the last frame is transparent, in its left five columns; its bar at x = 8
                // stays visible.
                px[3] = k == 2 && x < 5 ? 0 : 255;
            }
        p->delay = 100 * (k + 1);
        frames.push_back(p);
    }
    VekWriteOptions o;
    vekPicture_initWriteOptions(&o);
    o.loopCount = 3;
    ASSERT_EQ(vekPicture_writeAnimation(frames.data(), 3, path.c_str(), &o), 0);
    // Writing leaves the pictures with the caller, so they are freed here.
    for (VekPicture *p : frames) vekPicture_free(p);
}

}  // namespace

TEST(GifTool, ConvertKeepsEveryFrameItsDelayTheLoopAndTransparency) {
    TempDir dir;
    const std::string in = dir.path("anim.gif"), out = dir.path("copy.gif");
    writeAnimation(in);
    std::string text;
    ASSERT_EQ(runTool("convert " + shellQuote(in) + " " + shellQuote(out), text), 0) << text;
    // The expected frames are read from the written input rather than drawn again, so a difference
    // points to convert.
    const Animation a = framesOf(in), b = framesOf(out);
    ASSERT_EQ(a.frames.size(), 3u);
    ASSERT_EQ(b.frames.size(), 3u);
    EXPECT_EQ(b.loopCount, 3);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(b.frames[k].rgba, a.frames[k].rgba) << k;
        EXPECT_EQ(b.frames[k].delay, int32_t(100 * (k + 1)));
    }
}

// Standard input and output keep the frames as files do, also to and from FLC (whose frames lie
// on white).
TEST(GifTool, ConvertKeepsEveryFrameThroughStandardInputAndOutput) {
    TempDir dir;
    // These two are quoted once for use inside commands, while out stays a plain path because
    // framesOf opens it too.
    const std::string in = shellQuote(dir.path("anim.gif")), flc = shellQuote(dir.path("m.flc"));
    const std::string out = dir.path("copy.gif"), tool = shellQuote(VEK_TOOL_PATH);
    writeAnimation(dir.path("anim.gif"));
    const Animation a = framesOf(dir.path("anim.gif"));
    // Standard output has no extension to tell the format, hence --type gif. The last command goes
    // through FLC and names the tool again after &&, since runTool puts it only before the first.
    const std::string commands[] = {
        "convert - " + shellQuote(out) + " < " + in,
        "convert " + in + " - --type gif > " + shellQuote(out),
        "convert - - --type gif < " + in + " > " + shellQuote(out),
        "convert - " + flc + " < " + in + " && " + tool + " convert - " + shellQuote(out) + " < " + flc,
    };
    for (const std::string &command : commands) {
        SCOPED_TRACE(command);
        std::string text;
        ASSERT_EQ(runTool(command, text), 0) << text;
        const Animation b = framesOf(out);
        ASSERT_EQ(b.frames.size(), 3u);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ(planarOnWhite(b.frames[k].rgba, 10, 6), planarOnWhite(a.frames[k].rgba, 10, 6)) << k;
    }
}

TEST(GifTool, ANameWithAnIndexPicksThatFrame) {
    TempDir dir;
    const std::string in = dir.path("anim.gif");
    writeAnimation(in);
    const Animation a = framesOf(in);
    std::string text;
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const std::string still = dir.path("still.bmp");
        // The index is inside the quotes, so the shell doesn't take the brackets as a pattern.
        ASSERT_EQ(runTool("convert " + shellQuote(in + "[" + std::to_string(k) + "]") + " " + shellQuote(still), text), 0)
            << text;
        unsigned char *rgb = nullptr;
        ImageSize size{};
        ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, still.c_str(), -1, nullptr, 0), 0);
        // 180 is 10 * 6 pixels of three bytes.
        EXPECT_EQ(Bytes(rgb, rgb + 180), planarOnWhite(a.frames[size_t(k)].rgba, 10, 6));
        ruxSystem_vekFree(rgb);
    }
    // Frames count from 0, so 3 is one past the end and must fail with a message, not fall back to
    // another frame.
    EXPECT_EQ(runTool("convert " + shellQuote(in + "[3]") + " " + shellQuote(dir.path("x.bmp")), text), 1);
    EXPECT_NE(text.find("no frame or page 3"), std::string::npos) << text;
}

// Levels as an FLI palette holds them: 6 bits, widened again.
Bytes sixBits(Bytes planar) {
    // The shifts clear the two lowest bits: 200 stays 200, 30 becomes 28 and 255 becomes 252.
    for (auto &v : planar) v = uint8_t(v >> 2 << 2);
    return planar;
}

// FLI/FLC hold no transparency: the frames go over white (FLI's palette keeps 6 bits of each
// level), and come back as they went.
TEST(GifTool, GifToFlcAndBack) {
    TempDir dir;
    const std::string in = dir.path("anim.gif");
    writeAnimation(in);
    const Animation a = framesOf(in);
    std::string text;
    for (const char *name : {"m.flc", "m.fli"}) {
        SCOPED_TRACE(name);
        const std::string movie = dir.path(name), back = dir.path("back.gif");
        ASSERT_EQ(runTool("convert " + shellQuote(in) + " " + shellQuote(movie), text), 0) << text;
        Movie m{};
        ASSERT_EQ(imageRUX_readMovie(&m, movie.c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0), 0);
        ASSERT_EQ(m.frameCount, 3);
        const bool fli = std::string(name) == "m.fli";
        for (int k = 0; k < 3; ++k) {
            const Bytes want = planarOnWhite(a.frames[size_t(k)].rgba, 10, 6);
            // Each frame is compared as the whole picture a viewer would see, not as the changes
            // stored for it.
            EXPECT_EQ(compose(m, k), fli ? sixBits(want) : want) << k;
        }
        ASSERT_EQ(runTool("convert " + shellQuote(movie) + " " + shellQuote(back), text), 0) << text;
        const Animation b = framesOf(back);
        ASSERT_EQ(b.frames.size(), 3u);
        // The way back is measured against the movie, not the first GIF, because FLI has already
        // lost the low bits by then.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(planarOnWhite(b.frames[size_t(k)].rgba, 10, 6), compose(m, k)) << k;
        // The input's 3 plays don't survive the trip through the movie file.
        EXPECT_EQ(b.loopCount, 0);
        imageRUX_freeMovie(&m);
    }
}

TEST(GifTool, MovieCommandsTakeAndGiveAnimatedGif) {
    TempDir dir;
    const std::string in = dir.path("anim.gif");
    writeAnimation(in);
    std::string text;
    ASSERT_EQ(runTool("movie info " + shellQuote(in), text), 0) << text;
    // The info counts frames from 0 too, so frame 2 is the third one, with its 300 ms shown as 30
    // cs.
    EXPECT_NE(text.find("animated GIF, 10 x 6, 3 frames, plays 3 times"), std::string::npos) << text;
    EXPECT_NE(text.find("frame 2: 30 cs (300 ms)"), std::string::npos) << text;

    // Stills of up to 256 colours each keep their colours exactly.
    for (int i = 0; i < 3; ++i) {
        // 16 * 9 is 144 pixels, so a still can't exceed the 256 colours of a palette.
        const Bytes p = rgbPicture(16, 9, i);
        const ImageSize size{16, 9};
        ASSERT_EQ(imageRUX_createFileFromRGB(dir.path("f00" + std::to_string(i) + ".bmp").c_str(), IMAGEFILE_BMP,
                                             COLORMODE_RGB, &size, p.data(), 0),
                  0);
    }
    const std::string made = dir.path("made.gif");
    // Only the first still is named; f001.bmp and f002.bmp are found by counting up from it.
    ASSERT_EQ(runTool("movie make " + shellQuote(dir.path("f000.bmp")) + " -o " + shellQuote(made) + " --delay 7 --loop 2",
                      text),
              0)
        << text;
    const Animation m = framesOf(made);
    ASSERT_EQ(m.frames.size(), 3u);
    EXPECT_EQ(m.loopCount, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(planarOnWhite(m.frames[size_t(i)].rgba, 16, 9), rgbPicture(16, 9, i)) << i;
        EXPECT_EQ(m.frames[size_t(i)].delay, 70);
    }

    // Split into stills and join two animations into one.
    ASSERT_EQ(runTool("movie split " + shellQuote(made) + " -o " + shellQuote(dir.path("s000.bmp")), text), 0) << text;
    for (int i = 0; i < 3; ++i) {
        unsigned char *rgb = nullptr;
        ImageSize size{};
        ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, dir.path("s00" + std::to_string(i) + ".bmp").c_str(), -1, nullptr, 0), 0);
        EXPECT_EQ(Bytes(rgb, rgb + 16 * 9 * 3), rgbPicture(16, 9, i)) << i;
        ruxSystem_vekFree(rgb);
    }
    const std::string joined = dir.path("joined.gif");
    // The last name is the output. Joining the file to itself gives 3 + 3 frames, so frame 5 must
    // equal frame 2 of the original.
    ASSERT_EQ(runTool("movie join " + shellQuote(made) + " " + shellQuote(made) + " " + shellQuote(joined), text), 0) << text;
    const Animation j = framesOf(joined);
    ASSERT_EQ(j.frames.size(), 6u);
    EXPECT_EQ(j.frames[5].rgba, m.frames[2].rgba);
    EXPECT_EQ(j.frames[0].delay, 70);
}

// Peers read the animations the tool writes as the frames of its input.
TEST(GifTool, ImageMagickAndFfmpegReadWhatConvertWrites) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("ffmpeg");
    TempDir dir;
    const std::string in = dir.path("peer.gif"), copy = dir.path("copy.gif"), flc = dir.path("copy.flc");
    // ImageMagick makes the input here, so the tool reads a GIF it didn't write. The three frames
    // are opaque, so laying them on white for FLC changes no pixel.
    ASSERT_EQ(run("convert -delay 20 -loop 4 -size 12x8 xc:red xc:blue gradient:yellow-green " + shellQuote(in)), 0);
    std::string text;
    ASSERT_EQ(runTool("convert " + shellQuote(in) + " " + shellQuote(copy), text), 0) << text;
    ASSERT_EQ(runTool("convert " + shellQuote(in) + " " + shellQuote(flc), text), 0) << text;
    const Animation a = framesOf(in), b = framesOf(copy);
    ASSERT_EQ(a.frames.size(), 3u);
    EXPECT_EQ(b.loopCount, a.loopCount);
    std::string theirs, ours, movie;
    // A GIF may store just the changed part of a frame. With -coalesce both files are expanded to
    // full frames, so the pixels must agree but the encoding may differ.
    ASSERT_EQ(run("convert " + shellQuote(in) + " -coalesce rgb:-", &theirs), 0);
    ASSERT_EQ(run("convert " + shellQuote(copy) + " -coalesce rgb:-", &ours), 0);
    EXPECT_EQ(ours, theirs);
    // Passthrough keeps ffmpeg from repeating or dropping frames to reach a steady rate, which
    // would shift the bytes compared.
    ASSERT_EQ(run("ffmpeg -v error -i " + shellQuote(flc) + " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -", &movie), 0);
    // ffmpeg also gives the frame that leads from the last back to the first.
    EXPECT_EQ(movie.substr(0, theirs.size()), theirs);
}
