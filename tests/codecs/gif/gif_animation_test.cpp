// Animated GIF written: frames read back as written by our reader, giflib, ImageMagick and ffmpeg;
// each frame stored as the rectangle that changed; palettes, transparency, loops and comments.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <sstream>

#include "codecs/gif/gif_scan.h"
#include "tests/codecs/gif/gif_animation_util.h"
#include "vekimage/picture.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::gif;

namespace {

using Frames = std::vector<PictureOwner>;

// Only the size, layout, place and delay are set here; the pixels are for the caller to fill. The
// delay is in milliseconds: the default 10 is stored in the file as 1 centisecond, which the
// layout test checks.
PictureOwner makeFrame(int32_t width, int32_t height, int layout, int left = 0, int top = 0, int delay = 10) {
    PictureOwner p;
    EXPECT_EQ(p.create(width, height, layout), 0);
    p->left = left;
    p->top = top;
    p->delay = delay;
    return p;
}

// An RGBA frame whose pixel (x, y) is colour(x, y) (0xRRGGBBAA).
template <class F>
PictureOwner rgbaFrame(int32_t width, int32_t height, F colour, int left = 0, int top = 0, int delay = 10) {
    PictureOwner p = makeFrame(width, height, VEK_LAYOUT_RGBA, left, top, delay);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The top byte is red and the lowest is alpha, so 0xFF0000FF gives the bytes 255, 0,
            // 0, 255: opaque red.
            const uint32_t c = colour(x, y);
            unsigned char *px = p.row(y) + 4 * x;
            px[0] = uint8_t(c >> 24), px[1] = uint8_t(c >> 16), px[2] = uint8_t(c >> 8), px[3] = uint8_t(c);
        }
    return p;
}

// What a viewer shows for a frame: it at its place on a transparent screen (alpha below 128
// transparent), as r, g, b, a with transparent pixels all 0.
Bytes shown(const VekPicture &frame, int width, int height) {
    // Starting from all zeros means that each pixel skipped below is already in the form used for
    // a transparent one.
    Bytes out(size_t(width) * size_t(height) * 4, 0);
    const Bytes pixels = rgbaOf(frame);
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x) {
            const int sx = frame.left + x, sy = frame.top + y;
            const unsigned char *p = &pixels[(size_t(y) * size_t(frame.width) + size_t(x)) * 4];
            // Parts of the frame off the screen are dropped before the index is formed. Alpha
            // becomes all or nothing: 0x40 (64) is below 128 and leaves the zeros, while 128 and
            // above is written as 255.
            if (sx < 0 || sy < 0 || sx >= width || sy >= height || p[3] < 128) continue;
            unsigned char *o = &out[(size_t(sy) * size_t(width) + size_t(sx)) * 4];
            o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = 255;
        }
    return out;
}

// A transparent pixel read from a file may carry whatever colour its palette entry has. Zeroing it
// makes the bytes comparable with those from shown(), which has zeros there.
Bytes normalised(Bytes rgba) {
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    return rgba;
}

// The list only borrows the pictures, so the frames must outlive the call. No screen size is
// passed: the writer has to find it from the places and sizes of the frames.
int writeFrames(const Frames &frames, const std::string &path, const VekWriteOptions *options = nullptr) {
    std::vector<const VekPicture *> list;
    for (const auto &f : frames) list.push_back(f.get());
    return vekPicture_writeAnimation(list.data(), int32_t(list.size()), path.c_str(), options);
}

// The width and height are the screen size expected of the file. They go to the comparison and the
// peer readers, not to the writer.
struct Written {
    const char *name;
    Frames frames;
    int width, height;
};

// On the 20 x 12 frames neither product wraps (19 * 12 = 228, 11 * 20 = 220), so each pixel has
// its own colour: 240 in all. With the yellow sprite that makes 241, which still fits one table of
// 256.
uint32_t gradientColour(int x, int y) { return uint32_t((x * 12) & 0xFF) << 24 | uint32_t((y * 20) & 0xFF) << 16 | 0x4000FF; }

// The frames of the writer's cases: each fits a palette, so every one must read back exactly.
std::vector<Written> exactCases() {
    // The order matters: other tests pick cases by index (1, 2, 4 and 5), so a new case belongs at
    // the end.
    std::vector<Written> cases;
    Frames f;
    for (int k = 0; k < 3; ++k)
        f.push_back(rgbaFrame(8, 6, [k](int x, int y) { return (x + y + k) % 3 == 0 ? 0xFF0000FFu : 0x00FF00FFu; }));
    cases.push_back({"full frames of few colours", std::move(f), 8, 6});
    // A vector that was moved from is valid but its contents are unspecified; clearing it makes it
    // fit for the next case.
    f.clear();
    for (int k = 0; k < 4; ++k)
        f.push_back(rgbaFrame(20, 12, [k](int x, int y) {
            // A 3 x 3 square that moves 4 right and 1 down a frame. In the last frame it covers x
            // 14 to 16 and y 6 to 8, still within 20 x 12.
            const bool sprite = x >= 2 + 4 * k && x < 5 + 4 * k && y >= 3 + k && y < 6 + k;
            return sprite ? 0xFFFF00FFu : gradientColour(x, y);
        }));
    cases.push_back({"a sprite over a background", std::move(f), 20, 12});
    f.clear();
    f.push_back(rgbaFrame(6, 4, [](int x, int) { return x < 4 ? 0x0000FFFFu : 0u; }));
    f.push_back(rgbaFrame(6, 4, [](int x, int y) { return x >= 2 && y < 3 ? 0xFF00FFFFu : 0u; }));
    // Alpha 0x40 is below 128, so these pixels count as transparent though their alpha is not 0.
    // They fall partly where the frame before was opaque, for instance at (2, 0).
    f.push_back(rgbaFrame(6, 4, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0x00000040u; }));
    cases.push_back({"transparent pixels where others were", std::move(f), 6, 4});
    f.clear();
    f.push_back(rgbaFrame(10, 10, [](int x, int y) { return gradientColour(x, y); }));
    // Smaller than the screen: everything outside its 3 x 2 pixels must show as transparent, so
    // the 10 x 10 frame before it has to be cleared. The next frame, 4 x 4 at (6, 6), ends exactly
    // at the screen's edge.
    f.push_back(rgbaFrame(3, 2, [](int, int) { return 0x102030FFu; }, 4, 5));
    f.push_back(rgbaFrame(4, 4, [](int x, int) { return x % 2 ? 0x405060FFu : 0u; }, 6, 6));
    cases.push_back({"frames at offsets", std::move(f), 10, 10});
    f.clear();
    for (int k = 0; k < 3; ++k)
        f.push_back(rgbaFrame(16, 12, [k](int x, int y) { return uint32_t(x * 16 + k) << 24 | uint32_t(y * 20) << 16 | 0x80FF; }));
    cases.push_back({"576 colours in all, 192 a frame", std::move(f), 16, 12});
    f.clear();
    for (int k = 0; k < 3; ++k)
        f.push_back(rgbaFrame(1, 1, [](int, int) { return 0xABCDEFFFu; }));
    cases.push_back({"unchanged frames", std::move(f), 1, 1});
    return cases;
}

// Every frame of the file through our picture reader.
std::vector<Bytes> ourFrames(const std::string &path, int32_t *count = nullptr) {
    std::vector<Bytes> out;
    for (int i = 0;; ++i) {
        PictureOwner p;
        // Any failure ends the loop, not just running past the last frame. A broken frame
        // therefore shows up as a list that is too short, which the callers' comparisons catch.
        if (readFrame(Source::file(path.c_str()), i, p) != 0) break;
        if (count) *count = p->count;
        out.push_back(normalised(rgbaOf(*p)));
    }
    return out;
}

std::vector<Bytes> expectedFrames(const Written &c) {
    std::vector<Bytes> out;
    // Each frame is placed alone on an empty screen, not drawn over the ones before. The writer
    // must make a viewer show just this frame, whatever the previous image left behind.
    for (const auto &f : c.frames) out.push_back(shown(*f, c.width, c.height));
    return out;
}

}  // namespace

TEST(GifAnimation, FramesReadBackAsWritten) {
    TempDir dir;
    for (const Written &c : exactCases()) {
        SCOPED_TRACE(c.name);
        for (int interlace : {0, 1}) {
            // Declared first in the pass, so it is destroyed last, after the options and the path.
            LeakCheck leaks;
            VekWriteOptions o;
            vekPicture_initWriteOptions(&o);
            o.interlace = interlace;
            const std::string path = dir.path("a.gif");
            ASSERT_EQ(writeFrames(c.frames, path, &o), 0);
            EXPECT_EQ(ourFrames(path), expectedFrames(c));
        }
    }
}

namespace {

// An image's palette is 0 when it uses the global table; images with tables of their own have
// differing non-zero values.
struct Layout {
    int32_t screenWidth = 0, screenHeight = 0;
    int globalEntries = 0;
    std::vector<vek::gif::ImageEntry> images;
};

Layout layoutOf(const std::string &path) {
    Layout l;
    vek::File f = vek::File::open(path.c_str(), "rb");
    vek::codec::FileReader in(f);
    vek::gif::Scan scan;
    // A failed scan is reported but does not stop the caller, so callers assert the number of
    // images before they index them.
    EXPECT_EQ(vek::gif::scanFile(in, scan), 0);
    l.screenWidth = scan.screenWidth;
    l.screenHeight = scan.screenHeight;
    l.globalEntries = scan.globalEntries;
    // The entries are copied because the scan ends with this function, and callers go on to
    // overwrite the same path.
    for (size_t i = 0; i < scan.images.size(); ++i) l.images.push_back(scan.images[i]);
    return l;
}

}  // namespace

// The rectangles that changed, one global table when the colours fit it, a disposal to the
// background only before a frame that needs pixels cleared.
TEST(GifAnimation, StoresWhatChangedAndDisposesOnlyWhereNeeded) {
    TempDir dir;
    std::vector<Written> cases = exactCases();
    const std::string path = dir.path("l.gif");
    ASSERT_EQ(writeFrames(cases[1].frames, path), 0);
    Layout sprite = layoutOf(path);
    ASSERT_EQ(sprite.images.size(), 4u);
    EXPECT_EQ(sprite.screenWidth, 20);
    EXPECT_GT(sprite.globalEntries, 0);
    EXPECT_EQ(sprite.images[0].width, 20);
    for (size_t k = 1; k < 4; ++k) {
        SCOPED_TRACE(k);
        // The sprite's old place and its new one: 7 x 4.
        EXPECT_EQ(sprite.images[k].width, 7);
        EXPECT_EQ(sprite.images[k].height, 4);
        // Frame 1 covers the old columns 2 to 4 and the new 6 to 8, so it starts at 2; the next
        // two start at 6 and 10.
        EXPECT_EQ(sprite.images[k].left, int32_t(2 + 4 * (k - 1)));
        // Disposal 1 leaves the image on the screen, which is what lets the next one store only
        // its changed rectangle.
        EXPECT_EQ(sprite.images[k].disposal, 1);
        EXPECT_EQ(sprite.images[k].delay, 1);
    }
    ASSERT_EQ(writeFrames(cases[2].frames, path), 0);
    Layout clearing = layoutOf(path);
    ASSERT_EQ(clearing.images.size(), 3u);
    EXPECT_EQ(clearing.images[0].disposal, 2);  // frame 2 is transparent where frame 1 was blue
    EXPECT_EQ(clearing.images[1].disposal, 2);
    // No frame follows the last one, so nothing needs clearing after it.
    EXPECT_EQ(clearing.images[2].disposal, 1);
    ASSERT_EQ(writeFrames(cases[4].frames, path), 0);
    Layout local = layoutOf(path);  // the first frame's table is the global one, the others their own
    // Table sizes in a GIF are powers of two, so 192 colours take a table of 256.
    EXPECT_EQ(local.globalEntries, 256);
    ASSERT_EQ(local.images.size(), 3u);
    EXPECT_EQ(local.images[0].palette, 0);
    EXPECT_NE(local.images[1].palette, 0);
    EXPECT_NE(local.images[2].palette, local.images[1].palette);
    Frames reduced;  // a sprite of 900 colours: reduced alike in every frame, one table serves
    for (int k = 0; k < 4; ++k)
        reduced.push_back(rgbaFrame(60, 30, [k](int x, int y) {
            // The 30 x 30 sprite moves 5 right a frame with its colours fixed to it, not to the
            // screen. So the same 900 colours occur in each frame, and the last, at x 15 to 44, is
            // still whole.
            const int sx = x - 5 * k;
            return sx >= 0 && sx < 30 ? uint32_t(sx * 8) << 24 | uint32_t(y * 8) << 16 | 0x80FF : 0u;
        }));
    ASSERT_EQ(writeFrames(reduced, path), 0);
    for (const auto &e : layoutOf(path).images) EXPECT_EQ(e.palette, 0);
    ASSERT_EQ(writeFrames(cases[5].frames, path), 0);
    Layout same = layoutOf(path);
    ASSERT_EQ(same.images.size(), 3u);
    // Nothing changed, yet the frame is kept as an image of its own so that the count and the
    // timing survive.
    EXPECT_EQ(same.images[2].width, 1);
}

TEST(GifAnimation, LoopCountCommentAndDelaysAreKept) {
    struct Case {
        int32_t loop, readBack;
    };
    // The file has 16 bits for the repeats after the first play, and 0 there means forever. So
    // 70000 plays are capped at 65535 repeats, read back as 65536, and a single play, which has no
    // repeat count to store, reads back as -1.
    const Case cases[] = {{0, 0}, {1, -1}, {3, 3}, {70000, 65536}};
    TempDir dir;
    const std::string path = dir.path("m.gif");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loop);
        Frames f;
        f.push_back(rgbaFrame(2, 2, [](int, int) { return 0xFF0000FFu; }, 0, 0, 120));
        f.push_back(rgbaFrame(2, 2, [](int, int) { return 0x00FF00FFu; }, 0, 0, 34));
        ASSERT_EQ(f[0].setComment("first frame's words"), 0);
        VekWriteOptions o;
        vekPicture_initWriteOptions(&o);
        o.loopCount = c.loop;
        ASSERT_EQ(writeFrames(f, path, &o), 0);
        for (int i = 0; i < 2; ++i) {
            PictureOwner p;
            ASSERT_EQ(readFrame(Source::file(path.c_str()), i, p), 0);
            EXPECT_EQ(p->loopCount, c.readBack);
            // Delays are stored in centiseconds: 120 survives as 12, while 34 becomes 3 and reads
            // back as 30.
            EXPECT_EQ(p->delay, i == 0 ? 120 : 30);
            // The comment was set on the first frame only, but it belongs to the file and comes
            // back with either frame.
            EXPECT_STREQ(p->comment, "first frame's words");
        }
        o.flags = VEK_WRITE_STRIP_METADATA;
        ASSERT_EQ(writeFrames(f, path, &o), 0);
        PictureOwner p;
        ASSERT_EQ(readFrame(Source::file(path.c_str()), 0, p), 0);
        EXPECT_EQ(p->comment, nullptr);
    }
}

// A frame of more colours than a table holds goes through the median cut and the ditherer.
TEST(GifAnimation, AFrameOfManyColoursIsReduced) {
    Frames f;
    // No channel wraps (the highest values are 252, 235 and 220), and red and green alone tell the
    // pixels apart: 64 * 48 = 3072 colours.
    f.push_back(rgbaFrame(64, 48, [](int x, int y) { return uint32_t(x * 4) << 24 | uint32_t(y * 5) << 16 | uint32_t((x + y) * 2) << 8 | 0xFF; }));
    f.push_back(rgbaFrame(64, 48, [](int x, int y) { return uint32_t(255 - x * 4) << 24 | uint32_t(y * 5) << 16 | 0x80FF; }));
    TempDir dir;
    const std::string path = dir.path("r.gif");
    ASSERT_EQ(writeFrames(f, path), 0);
    const std::vector<Bytes> back = ourFrames(path);
    ASSERT_EQ(back.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const Bytes want = shown(*f[k], 64, 48);
        double error = 0;
        // Alpha is summed too, so a pixel that wrongly came back transparent adds a large error.
        for (size_t i = 0; i < want.size(); ++i) error += std::pow(double(want[i]) - double(back[k][i]), 2);
        // The mean is over all four channels. The limit of 30 dB below corresponds to a mean
        // squared error of about 65; a perfect match gives infinity and passes.
        const double psnr = 10 * std::log10(255.0 * 255.0 / (error / double(want.size())));
        EXPECT_GT(psnr, 30.0) << "frame " << k;
    }
}

// A single picture of each layout reads back in its own natural form, a palette with exactly its
// entries.
TEST(GifAnimation, PicturesOfEveryLayoutReadBackInTheirForm) {
    TempDir dir;
    const std::string path = dir.path("s.gif");
    struct Case {
        int layout, readBack;
    };
    // Bilevel and grey keep their layout; the others come back as indexed. With 9 x 5 = 45 pixels,
    // even the colour layouts cannot exceed a table, so nothing is reduced.
    const Case cases[] = {{VEK_LAYOUT_BILEVEL, VEK_LAYOUT_BILEVEL}, {VEK_LAYOUT_GREY, VEK_LAYOUT_GREY},
                          {VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_INDEXED}, {VEK_LAYOUT_INDEXED, VEK_LAYOUT_INDEXED},
                          {VEK_LAYOUT_RGB, VEK_LAYOUT_INDEXED}, {VEK_LAYOUT_RGBA, VEK_LAYOUT_INDEXED}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.layout);
        PictureOwner p = makeFrame(9, 5, c.layout, 0, 0, 0);
        // The remainder by 251 keeps each byte within 0 to 250, so for the indexed layout each is
        // a valid index into the 251 entries set below. In layouts with alpha the values fall on
        // both sides of 128.
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t i = 0; i < p->stride; ++i) p.row(y)[i] = uint8_t((i * 37 + y * 11) % 251);
        if (c.layout == VEK_LAYOUT_INDEXED) {
            p->paletteCount = 251;
            for (int i = 0; i < 251; ++i) p->palette[i] = VekColor{uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), 255};
            p->transparentIndex = 250;
            p->palette[250].a = 0;
            // Makes sure that at least one pixel uses the transparent entry.
            p.row(2)[4] = 250;
        }
        ASSERT_EQ(vekPicture_write(p.get(), path.c_str(), nullptr), 0);
        PictureOwner back;
        ASSERT_EQ(readFrame(Source::file(path.c_str()), 0, back), 0);
        EXPECT_EQ(back->layout, c.readBack);
        EXPECT_EQ(normalised(rgbaOf(*back)), shown(*p, 9, 5));
        if (c.layout == VEK_LAYOUT_INDEXED) {
            EXPECT_EQ(back->transparentIndex, 250);
            // 45 is 9 * 5: the comparison takes the rows as contiguous, with a stride of 9 in both
            // pictures.
            EXPECT_EQ(std::memcmp(back->pixels, p->pixels, 45), 0);
            // Stops before entry 250: it is the transparent one, and its colour is not compared.
            for (int i = 0; i < 250; ++i) EXPECT_EQ(std::memcmp(&back->palette[i], &p->palette[i], 4), 0) << i;
        }
    }
}

namespace {

// The background colour peers paint where a frame is transparent: the global table's entry of
// the background index (0), white without a global table.
uint32_t peerBackground(const std::string &path) {
    vek::File f = vek::File::open(path.c_str(), "rb");
    vek::codec::FileReader in(f);
    vek::gif::Scan scan;
    // Without a global table there is no first entry to read, so this check must come before the
    // table is indexed.
    if (vek::gif::scanFile(in, scan) != 0 || scan.globalEntries == 0) return 0xFFFFFF;
    return uint32_t(scan.globalTable[0]) << 16 | uint32_t(scan.globalTable[1]) << 8 | scan.globalTable[2];
}

// After flattening, a transparent pixel equals an opaque one of the background colour, so this
// comparison is weaker than one on alpha. The giflib check, which is not flattened, covers
// transparency exactly.
std::vector<Bytes> flattenedAll(const std::vector<Bytes> &frames, uint32_t colour) {
    std::vector<Bytes> out;
    for (const Bytes &f : frames) out.push_back(flattened(f, colour));
    return out;
}

}  // namespace

// giflib decodes every image to the pixels written; ImageMagick and ffmpeg compose the frames
// written (flattened on the background colour they paint where a frame is transparent).
TEST(GifAnimationPeers, GiflibImageMagickAndFfmpegReadTheFramesWritten) {
    VEK_REQUIRE_PEER("gifbuild");
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("ffmpeg");
    TempDir dir;
    for (const Written &c : exactCases()) {
        SCOPED_TRACE(c.name);
        for (int interlace : {0, 1}) {
            VekWriteOptions o;
            vekPicture_initWriteOptions(&o);
            o.interlace = interlace;
            const std::string path = dir.path("p.gif");
            ASSERT_EQ(writeFrames(c.frames, path, &o), 0);
            const std::vector<Bytes> expected = expectedFrames(c);
            Dump dump;
            ASSERT_TRUE(giflibImages(path, dump));
            EXPECT_EQ(composeDump(dump), expected);
            std::vector<Bytes> magick, ffmpeg;
            ASSERT_TRUE(magickFrames(path, c.width, c.height, magick));
            ASSERT_TRUE(ffmpegFrames(path, c.width, c.height, ffmpeg));
            // Taken from each file written, since the first table entry depends on the case's
            // colours.
            const uint32_t background = peerBackground(path);
            EXPECT_EQ(flattenedAll(magick, background), flattenedAll(expected, background));
            EXPECT_EQ(flattenedAll(ffmpeg, background), flattenedAll(expected, background));
        }
    }
}

TEST(GifAnimation, StopsFailedAllocationsAndScreensTooLargeLeaveNothing) {
    TempDir dir;
    const std::string path = dir.path("f.gif");
    const std::vector<Written> cases = exactCases();
    // These cases take different ways through the writer: changed rectangles with a global table,
    // disposal to the background, and local tables.
    for (size_t i : {size_t(1), size_t(2), size_t(4)}) {
        SCOPED_TRACE(cases[i].name);
        exhaustAllocations([&] { return writeFrames(cases[i].frames, path); }, 400);
        // Answers non-zero on the call numbered stopAt, counting from 0: with 2, the first two
        // polls go on and the third stops. The default -1 matches no call, so it only counts.
        struct Polls {
            int calls = 0, stopAt = -1;
            static int answer(void *context, int, int) {
                auto *p = static_cast<Polls *>(context);
                return p->calls++ == p->stopAt;
            }
        };
        Polls count;
        VekWriteOptions o;
        vekPicture_initWriteOptions(&o);
        o.stop = Polls::answer;
        o.stopContext = &count;
        // A complete write first, to learn how often the writer polls; the loop below then stops
        // it at each of those polls in turn.
        ASSERT_EQ(writeFrames(cases[i].frames, path, &o), 0);
        // The finished file has to go, or the check below would find it and take it for a leftover
        // of the stopped write.
        std::remove(path.c_str());
        for (int at = 0; at < count.calls; ++at) {
            LeakCheck leaks;
            Polls stop{0, at};
            // The same options serve each pass; only the context changes, to a counter that starts
            // again at 0.
            o.stopContext = &stop;
            EXPECT_EQ(writeFrames(cases[i].frames, path, &o), IMAGE_ERR_ABORTED);
            EXPECT_NE(access(path.c_str(), F_OK), 0);
        }
    }
    Frames wide;
    // The right edge is at 65535 + 2 = 65537, beyond the 16 bits a GIF has for the screen width,
    // so the writer must refuse it.
    wide.push_back(makeFrame(2, 1, VEK_LAYOUT_RGB, 65535, 0));
    EXPECT_EQ(writeFrames(wide, path), IMAGE_ERR_BAD_ARG);
}
