// Frames as viewers compose them: the GIF codec's picture reader against hand-built files, and
// against ImageMagick's -coalesce and ffmpeg's decoding.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/codecs/gif/gif_animation_util.h"

using namespace vek;
using namespace vek::test;
using namespace vek::test::gif;

namespace {

// Colours are 0xRRGGBB with the top byte zero, which keeps every one of them distinct from T,
// white included.
constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;
constexpr uint32_t T = 0xFFFFFFFF;  // a transparent pixel in the expectations

// Red, green, blue, white; the background is blue, so that a frame flattened on it shows where
// it is transparent.
GifAnimation screen(int width, int height) {
    GifAnimation a;
    a.width = width;
    a.height = height;
    // The order fixes the pixel numbers used throughout the tests: 0 red, 1 green, 2 blue, 3
    // white.
    a.globalTable = table({R, G, B, W});
    a.background = 2;
    return a;
}

// `pixels` are colour indices, row by row from the top. Callers that pass an empty list fill in
// `pixels` afterwards, or set `data` to codes of their own.
GifImage image(int left, int top, int width, int height, std::vector<int> pixels) {
    GifImage im;
    im.left = left;
    im.top = top;
    im.width = width;
    im.height = height;
    im.pixels = std::move(pixels);
    return im;
}

// The delay is in the file's hundredths of a second and also decides where a frame ends: an image
// with delay 0 shares its frame with the next one. A transparent index of -1 means none.
GifImage timed(GifImage im, int delay, int disposal = 0, int transparent = -1) {
    im.delay = delay;
    im.disposal = disposal;
    im.transparent = transparent;
    return im;
}

// Expected pixels (0xRRGGBB, or T) as r, g, b, a bytes.
Bytes pixelsOf(const std::vector<uint32_t> &colours) {
    Bytes out;
    // A transparent pixel becomes four zeros, the form that normalised() gives to what the reader
    // returns, so the two can be compared byte for byte.
    for (uint32_t c : colours)
        c == T ? out.insert(out.end(), {0, 0, 0, 0}) : out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
    return out;
}

// Transparent pixels compare equal whatever colour they carry.
Bytes normalised(Bytes rgba) {
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i + 3] == 0) rgba[i] = rgba[i + 1] = rgba[i + 2] = 0;
    return rgba;
}

// 16 x 16 images, each with its own table of 256 colours: 1024 colours on a 32 x 32 screen.
GifAnimation manyTables(int delay) {
    // Pixel i uses index 255 - i, so it shows red 255 - i, green quarter * 60 and blue i. There is
    // no global table. With delay 0 the four images make one frame; with any other delay each ends
    // a frame of its own.
    GifAnimation a;
    a.width = a.height = 32;
    for (int quarter = 0; quarter < 4; ++quarter) {
        GifImage im = timed(image(16 * (quarter % 2), 16 * (quarter / 2), 16, 16, {}), delay);
        for (int i = 0; i < 256; ++i) {
            im.pixels.push_back(255 - i);
            im.localTable.insert(im.localTable.end(), {uint8_t(i), uint8_t(quarter * 60), uint8_t(255 - i)});
        }
        a.images.push_back(im);
    }
    return a;
}

// The expected screen once the first `quarters` images are drawn, with the rest transparent. For q
// = 2 and i = 17 the pixel is (1, 17), at 17 * 32 + 1 = 545, with v = 238 and the colour (238,
// 120, 17).
std::vector<uint32_t> manyTablesScreen(int quarters) {
    std::vector<uint32_t> out(32 * 32, T);
    for (int q = 0; q < quarters; ++q)
        for (int i = 0; i < 256; ++i) {
            const int x = 16 * (q % 2) + i % 16, y = 16 * (q / 2) + i / 16, v = 255 - i;
            out[size_t(y * 32 + x)] = uint32_t(v) << 16 | uint32_t(q * 60) << 8 | uint32_t(255 - v);
        }
    return out;
}

// `frames` has one entry for each frame shown, which can be fewer than the images in `file`.
// `layout` is expected of every frame of the case.
struct Composition {
    const char *name;
    GifAnimation file;
    std::vector<std::vector<uint32_t>> frames;
    int layout;
    bool peers = true;  // the peers read it (ffmpeg drops images placed off the screen)
};

std::vector<Composition> compositions() {
    std::vector<Composition> cases;
    // The animation is taken by value, so `a` can be given new images after each call without
    // touching the cases already added.
    auto add = [&](const char *name, GifAnimation a, std::vector<std::vector<uint32_t>> frames, int layout = VEK_LAYOUT_INDEXED) {
        cases.push_back({name, std::move(a), std::move(frames), layout});
    };
    GifAnimation a = screen(2, 2);
    // What no image covers is expected transparent, not in the blue of the background.
    a.images = {image(0, 0, 1, 1, {1})};
    add("1x1 on 2x2", a, {{G, T, T, T}});
    // No delays, so the four images build up a single frame.
    a.images = {image(0, 0, 1, 1, {0}), image(1, 0, 1, 1, {1}), image(0, 1, 1, 1, {2}), image(1, 1, 1, 1, {3})};
    add("four tiling images", a, {{R, G, B, W}});
    // The image reaches from (1, 1) to (2, 2) on a 2 x 2 screen, so only its first pixel lands.
    a.images = {image(1, 1, 2, 2, {0, 0, 0, 0})};
    add("clipped at the screen's edge", a, {{T, T, T, R}});
    a = screen(3, 3);
    a.images = {image(1, 1, 2, 1, {0, 1})};
    add("an image at an offset", a, {{T, T, T, T, R, G, T, T, T}});
    a = screen(2, 1);
    // Index 3 is transparent in the second image: its first pixel leaves the red below it, its
    // second paints green.
    a.images = {timed(image(0, 0, 2, 1, {0, 0}), 10), timed(image(0, 0, 2, 1, {3, 1}), 10, 0, 3)};
    add("transparent pixels over the previous frame", a, {{R, R}, {R, G}});
    // Disposals 0 and 1 both leave the image in place, so the red at the left is still there in
    // the second frame.
    for (int disposal : {0, 1}) {
        a.images = {timed(image(0, 0, 2, 1, {0, 3}), 10, disposal), timed(image(1, 0, 1, 1, {1}), 10)};
        add(disposal ? "disposal: keep" : "disposal: none", a, {{R, W}, {R, G}});
    }
    // Disposal 2 clears the first image's area before the second is drawn. The left pixel becomes
    // transparent, not blue.
    a.images = {timed(image(0, 0, 2, 1, {0, 3}), 10, 2), timed(image(1, 0, 1, 1, {1}), 10)};
    add("disposal: background", a, {{R, W}, {T, G}});
    // The second image paints green over red and is then undone: the third frame has the red back
    // at the left, beside its own white.
    a.images = {timed(image(0, 0, 2, 1, {0, 0}), 10), timed(image(0, 0, 1, 1, {1}), 10, 3), timed(image(1, 0, 1, 1, {3}), 10)};
    add("disposal: previous", a, {{R, R}, {G, R}, {R, W}});
    // The second and fourth images lie wholly outside the 2 x 1 screen but still make frames.
    // Clearing the second must change nothing on the screen, and undoing the third removes its
    // white pixel.
    a.images = {timed(image(0, 0, 1, 1, {1}), 10), timed(image(5, 0, 2, 1, {0, 0}), 10, 2), timed(image(1, 0, 1, 1, {3}), 10, 3),
                timed(image(0, 3, 1, 1, {0}), 10)};
    add("disposals of images off the screen", a, {{G, T}, {G, T}, {G, W}, {G, T}});
    cases.back().peers = false;
    // Only the images with a delay of 50 end a frame. The blue pixel of the first image is covered
    // before anything is shown, so it appears in neither frame.
    a.images = {image(0, 0, 2, 1, {2, 3}), timed(image(0, 0, 1, 1, {1}), 50), image(1, 0, 1, 1, {0}),
                timed(image(0, 0, 1, 1, {3}), 50)};
    add("several images to a frame", a, {{G, W}, {W, R}});
    // Ten rows are enough for all four interlace passes to have rows: 0 and 8, then 4, then 2 and
    // 6, then the odd ones.
    a = screen(3, 10);
    GifImage interlaced = image(0, 0, 3, 10, {});
    // The pixels are given in display order, and no two rows are equal: rows four apart agree in
    // the first two columns, but y / 3 differs. Rows 0, 4 and 8 end in 0, 1 and 2, so a row put in
    // the wrong place shows.
    for (int y = 0; y < 10; ++y) interlaced.pixels.insert(interlaced.pixels.end(), {y % 4, (y + 1) % 4, (y / 3) % 4});
    interlaced.interlaced = true;
    a.images = {interlaced};
    std::vector<uint32_t> rows;
    for (int p : interlaced.pixels) rows.push_back(std::vector<uint32_t>{R, G, B, W}[size_t(p)]);
    add("interlaced", a, {rows});
    add("local tables of 1024 colours in all", manyTables(0), {manyTablesScreen(4)}, VEK_LAYOUT_RGBA);
    // The first frame uses one table only, yet it is RGBA too: all 256 entries show, and the
    // uncovered quarters would need one more for transparency.
    add("frames of local tables", manyTables(5), {manyTablesScreen(1), manyTablesScreen(2), manyTablesScreen(3), manyTablesScreen(4)},
        VEK_LAYOUT_RGBA);
    return cases;
}

// Checks every frame by its index and then the index just past the last, which must give
// IMAGE_ERR_NO_FRAME and an empty owner.
void expectFrames(const Composition &c, const Source &source) {
    for (size_t i = 0; i < c.frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        LeakCheck leaks;
        PictureOwner frame;
        ASSERT_EQ(readFrame(source, int(i), frame), 0);
        EXPECT_EQ(frame->width, c.file.width);
        EXPECT_EQ(frame->height, c.file.height);
        EXPECT_EQ(frame->layout, c.layout);
        EXPECT_EQ(frame->index, int32_t(i));
        EXPECT_EQ(frame->count, int32_t(c.frames.size()));
        EXPECT_EQ(normalised(rgbaOf(*frame)), pixelsOf(c.frames[i]));
    }
    PictureOwner past;
    EXPECT_EQ(readFrame(source, int(c.frames.size()), past), IMAGE_ERR_NO_FRAME);
    EXPECT_FALSE(past);
}

}  // namespace

TEST(GifFrames, ComposeAsViewersShowThem) {
    TempDir dir;
    for (const Composition &c : compositions()) {
        SCOPED_TRACE(c.name);
        const Bytes file = makeAnimation(c.file);
        const std::string path = dir.path("c.gif");
        writeFile(path, file);
        // The same bytes are read from disk and from memory, and both sources must give the same
        // frames.
        expectFrames(c, Source::file(path.c_str()));
        expectFrames(c, Source::memory(file.data(), file.size()));
    }
}

// Both peers paint the background colour where we leave a pixel transparent (ffmpeg also after a
// background disposal, where ImageMagick clears to transparent as browsers do; without a global
// table ImageMagick paints white and ffmpeg leaves transparent white): flattened on that colour,
// every frame is the same.
TEST(GifFramesPeers, AgreeWithImageMagickAndFfmpeg) {
    VEK_REQUIRE_PEER("convert");
    VEK_REQUIRE_PEER("ffmpeg");
    TempDir dir;
    for (const Composition &c : compositions()) {
        if (!c.peers) continue;
        SCOPED_TRACE(c.name);
        const std::string path = dir.path("p.gif");
        writeFile(path, makeAnimation(c.file));
        std::vector<Bytes> magick, ffmpeg;
        ASSERT_TRUE(magickFrames(path, c.file.width, c.file.height, magick));
        ASSERT_TRUE(ffmpegFrames(path, c.file.width, c.file.height, ffmpeg));
        // The peers give one picture for each image in the file, not one for each of our frames.
        ASSERT_EQ(magick.size(), c.file.images.size());
        ASSERT_EQ(ffmpeg.size(), c.file.images.size());
        const uint32_t background = c.file.globalTable.empty() ? W : B;
        // The number of the last image in each frame, used to pick the peers' picture to compare.
        // With delays 0, 50, 0, 50 the ends are 1 and 3; the pictures between them show a screen
        // still being built.
        const std::vector<size_t> ends = frameEnds(c.file);
        for (size_t i = 0; i < ends.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i);
            PictureOwner frame;
            ASSERT_EQ(readFrame(Source::file(path.c_str()), int(i), frame), 0);
            const Bytes ours = flattened(rgbaOf(*frame), background);
            EXPECT_EQ(ours, flattened(magick[ends[i]], background));
            EXPECT_EQ(ours, flattened(ffmpeg[ends[i]], background));
        }
    }
}

TEST(GifFrames, CarryDelayDisposalLoopCountAndComments) {
    struct Case {
        const char *name;
        int loop;  // the file's repeat count, -1 none
        // How often the animation is shown in all, one more than the repeats stored: 2 gives 3,
        // and 65535 gives 65536, which no longer fits 16 bits. For ever stays 0, and a missing
        // extension stays -1.
        int32_t loopCount;
    };
    const Case cases[] = {{"no looping extension", -1, -1}, {"for ever", 0, 0}, {"repeated twice", 2, 3}, {"most", 65535, 65536}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        GifAnimation a = screen(2, 1);
        a.loop = c.loop;
        a.comments = {"made by hand", "second"};
        // Four images but three frames: the first has no delay and joins the second. The last has
        // none either, and the end of the file closes its frame.
        a.images = {image(0, 0, 2, 1, {0, 1}), timed(image(0, 0, 1, 1, {2}), 7, 2), timed(image(1, 0, 1, 1, {3}), 250, 3),
                    image(0, 0, 1, 1, {3})};
        const Bytes file = makeAnimation(a);
        struct Frame {
            int32_t delay, disposal;
        };
        // Delays are reported in milliseconds, ten times the file's value: 7 becomes 70. Delay and
        // disposal are those of the image that ends the frame, so frame 0 has the second image's.
        const Frame frames[] = {{70, VEK_DISPOSE_BACKGROUND}, {2500, VEK_DISPOSE_PREVIOUS}, {0, VEK_DISPOSE_UNSPECIFIED}};
        for (int i = 0; i < 3; ++i) {
            PictureOwner p;
            ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), i, p), 0);
            EXPECT_EQ(p->count, 3);
            EXPECT_EQ(p->delay, frames[i].delay);
            EXPECT_EQ(p->disposal, frames[i].disposal);
            EXPECT_EQ(p->loopCount, c.loopCount);
            // Zero even for frame 1, whose own image starts at column 1: a frame is the whole
            // screen, not the rectangle that changed.
            EXPECT_EQ(p->left, 0);
            EXPECT_EQ(p->screenWidth, 2);
            EXPECT_EQ(p->screenHeight, 1);
            EXPECT_EQ(p->compression, VEK_COMPRESSION_LZW);
            ASSERT_NE(p->comment, nullptr);
            // Both comment blocks, joined by a newline, come with every frame.
            EXPECT_STREQ(p->comment, "made by hand\nsecond");
        }
    }
}

// The entry that stands for transparent pixels is the file's transparent index when no pixel
// shows it, else one more entry; a table whose 256 entries all show leaves the frame RGBA.
TEST(GifFrames, OneColourTableStaysIndexedWithAnEntryForTransparentPixels) {
    // Index 3 is used only as transparent, so entry 3 can stand for it without hiding a white
    // pixel.
    GifAnimation declared = screen(2, 1);
    declared.images = {timed(image(0, 0, 2, 1, {3, 1}), 0, 0, 3)};
    // The first image shows entry 3 as white and the second leaves its pixel open. Entry 3 is
    // therefore taken, and the transparent pixel gets a new entry 4.
    GifAnimation shown = screen(2, 1);
    shown.images = {image(0, 0, 1, 1, {3}), timed(image(1, 0, 1, 1, {3}), 0, 0, 3)};
    GifAnimation opaque = screen(2, 1);
    opaque.images = {image(0, 0, 2, 1, {3, 1})};
    // Pixel value 3 lies outside a table of two colours. The palette is filled up to four entries
    // so that every index has one.
    GifAnimation beyond = screen(2, 1);
    beyond.globalTable = table({R, G});
    beyond.images = {image(0, 0, 2, 1, {3, 1})};
    // The screen is one column wider than the image, which uses all 256 entries. The transparent
    // column finds no free entry and a 257th is not possible in a byte, hence RGBA.
    GifAnimation full;
    full.width = 17;
    full.height = 16;
    full.globalTable = colorTable(256);
    GifImage all = image(0, 0, 16, 16, {});
    for (int i = 0; i < 256; ++i) all.pixels.push_back(i);
    full.images = {all};
    struct Case {
        const char *name;
        GifAnimation file;
        int layout, paletteCount, transparentIndex;
    };
    const Case cases[] = {
        {"the declared index", declared, VEK_LAYOUT_INDEXED, 4, 3},
        {"the declared index shows: one entry more", shown, VEK_LAYOUT_INDEXED, 5, 4},
        {"no transparent pixel", opaque, VEK_LAYOUT_INDEXED, 4, -1},
        {"indices beyond the table: black entries", beyond, VEK_LAYOUT_INDEXED, 4, -1},
        {"every entry shows", full, VEK_LAYOUT_RGBA, 0, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = makeAnimation(c.file);
        PictureOwner p;
        ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), 0, p), 0);
        EXPECT_EQ(p->layout, c.layout);
        EXPECT_EQ(p->paletteCount, c.paletteCount);
        EXPECT_EQ(p->transparentIndex, c.transparentIndex);
        if (c.transparentIndex >= 0) {
            EXPECT_EQ(p->palette[c.transparentIndex].a, 0);
        }
    }
    PictureOwner p;
    Bytes file = makeAnimation(shown);
    ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), 0, p), 0);
    EXPECT_EQ(normalised(rgbaOf(*p)), pixelsOf({W, T}));
    file = makeAnimation(beyond);
    ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), 0, p), 0);
    EXPECT_EQ(rgbaOf(*p), pixelsOf({K, G}));
    file = makeAnimation(full);
    ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), 0, p), 0);
    // Pixel 16 is the last of the first row, outside the 16-wide image; pixel 17 opens the second
    // row and is covered.
    EXPECT_EQ(p->pixels[4 * 16 + 3], 0);  // the uncovered column
    EXPECT_EQ(p->pixels[4 * 17 + 3], 255);
}

// A frame is drawn from the last image that settles every pixel; what comes before it must not
// show, and a restore to what was before such an image must still find it.
TEST(GifFrames, StartFromTheLastImageThatCoversTheScreen) {
    GifAnimation a = screen(2, 1);
    // Images 0, 2 and 4 cover the screen. Image 2 is undone after its frame, so frame 3 needs
    // images 0 and 1 again: back to red and green, then blue at the left gives {B, G}. Image 4
    // declares index 0 transparent but has no such pixel, so nothing older shows through.
    a.images = {timed(image(0, 0, 2, 1, {0, 0}), 10), timed(image(1, 0, 1, 1, {1}), 10),
                timed(image(0, 0, 2, 1, {3, 3}), 10, 3), timed(image(0, 0, 1, 1, {2}), 10),
                timed(image(0, 0, 2, 1, {1, 1}), 10, 0, 0), timed(image(1, 0, 1, 1, {0}), 10)};
    const std::vector<std::vector<uint32_t>> frames = {{R, R}, {R, G}, {W, W}, {B, G}, {G, G}, {G, R}};
    const Bytes file = makeAnimation(a);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        PictureOwner p;
        ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), int(i), p), 0);
        EXPECT_EQ(rgbaOf(*p), pixelsOf(frames[i]));
    }
}

// The decoder's tolerance reaches the frames; the map reader keeps giving the first image.
TEST(GifFrames, TheDecoderToleratesWhatBrowsersShowAndTheMapReaderKeepsTheFirstImage) {
    GifAnimation a = screen(2, 2);
    GifImage extra = image(0, 0, 1, 2, {});
    // Five pixels for an image of two: the surplus is ignored.
    extra.data = encodePixels(2, {1, 3, 2, 2, 2}).bytes;
    GifImage noEnd = image(1, 0, 1, 2, {});
    // Pairs of a code and its width in bits. For a code size of 2 the clear code is 4 and the end
    // code 5. This stream clears twice at the start and once between its pixels 0 and 2, and has
    // no end code.
    noEnd.data = packCodes(2, {{4, 3}, {4, 3}, {0, 3}, {4, 3}, {2, 3}});
    a.images = {extra, noEnd};
    TempDir dir;
    const std::string path = dir.path("t.gif");
    writeFile(path, makeAnimation(a));
    PictureOwner p;
    ASSERT_EQ(readFrame(Source::file(path.c_str()), 0, p), 0);
    EXPECT_EQ(rgbaOf(*p), pixelsOf({G, R, W, B}));
    // The map reader returns the first image at its own size, 1 x 2, not laid out on the 2 x 2
    // screen.
    ReadBack first = readBack(path);
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.size.x, 1);
    EXPECT_EQ(first.size.y, 2);
    EXPECT_EQ(first.pixels, (Bytes{1, 3}));
}

TEST(GifFrames, HeaderOnlyTellsTheFrameWithoutItsPixels) {
    for (const Composition &c : compositions()) {
        SCOPED_TRACE(c.name);
        const Bytes file = makeAnimation(c.file);
        for (int i = 0; i < int(c.frames.size()); ++i) {
            PictureOwner header, frame;
            // The last argument asks for the header only: everything but the pixels must match the
            // full read, including the layout, which depends on how the frame is composed.
            ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), i, header, true), 0);
            ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), i, frame), 0);
            EXPECT_EQ(header->pixels, nullptr);
            EXPECT_EQ(header->width, frame->width);
            EXPECT_EQ(header->layout, frame->layout);
            EXPECT_EQ(header->count, frame->count);
            EXPECT_EQ(header->delay, frame->delay);
        }
    }
}

TEST(GifFrames, RefusesWhatCannotBeShown) {
    GifAnimation small = screen(2, 1);
    small.images = {image(0, 0, 1, 1, {1})};
    Bytes noImage = makeAnimation(small);
    // Keeps the 13 bytes of signature and screen descriptor and the 12 bytes of the four-colour
    // table, then closes the file with the trailer byte, so it is well formed but has no image.
    noImage.resize(13 + 12);
    noImage.push_back(0x3B);
    // A screen of more than four thousand million pixels backed by one coded pixel: the read must
    // end with an error status.
    GifAnimation huge = small;
    huge.width = huge.height = 65535;
    // Here the screen stays small, and the image itself claims 16 million pixels with data for
    // one.
    GifAnimation claims = small;
    claims.images[0].width = claims.images[0].height = 4000;
    claims.images[0].data = encodePixels(2, {1}).bytes;
    GifAnimation badCode = small;
    // The bytes are the code size, a sub-block length of 1, one data byte and the terminator.
    // Codes start one bit wider than the code size, and 13 bits is beyond the 12 that GIF allows.
    badCode.images[0].data = Bytes{12, 1, 0x04, 0};
    struct Case {
        const char *name;
        Bytes file;
        int index, status;
    };
    // A file that is not recognised or holds no image is a bad format; one whose contents
    // contradict its claims is corrupt. The bytes for "not a GIF file" spell GIF90a, which is
    // neither GIF87a nor GIF89a.
    const Case cases[] = {
        {"past the last frame", makeAnimation(small), 1, IMAGE_ERR_NO_FRAME},
        {"a negative index", makeAnimation(small), -1, IMAGE_ERR_NO_FRAME},
        {"not a GIF file", Bytes{'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, 0, IMAGE_ERR_BAD_FORMAT},
        {"no image", noImage, 0, IMAGE_ERR_BAD_FORMAT},
        {"a screen the data cannot fill", makeAnimation(huge), 0, IMAGE_ERR_CORRUPT},
        {"an image its data cannot fill", makeAnimation(claims), 0, IMAGE_ERR_CORRUPT},
        {"a code size of 12", makeAnimation(badCode), 0, IMAGE_ERR_CORRUPT},
        {"empty", Bytes{}, 0, IMAGE_ERR_BAD_FORMAT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeakCheck leaks;
        PictureOwner p;
        EXPECT_EQ(readFrame(Source::memory(c.file.data(), c.file.size()), c.index, p), c.status);
        EXPECT_FALSE(p);
    }
    PictureOwner p;
    EXPECT_EQ(readFrame(Source::file("/nonexistent/x.gif"), 0, p), IMAGE_ERR_CANNOT_OPEN);
}

namespace {

// Three frames over a transparent start, one image restoring the one before it. `lastPixel` is
// where the byte that ends the last pixel's code lies.
Bytes threeFrames(size_t *lastPixel = nullptr) {
    GifAnimation a = screen(5, 4);
    const std::vector<Code> codes = referenceCodes(2, gradient(3, 4, 4));
    GifImage last = timed(image(2, 0, 3, 4, {}), 10, 2);
    // The codes are packed here, not by makeAnimation(), so that their widths are known for
    // working out `lastPixel`.
    last.data = packCodes(2, codes);
    a.images = {timed(image(0, 0, 5, 3, gradient(5, 3, 4)), 10), timed(image(1, 1, 3, 3, gradient(3, 3, 4)), 10, 3, 2), last};
    const Bytes file = makeAnimation(a);
    int bits = 0;
    // Adds up the widths of all codes but the last, the end code, which gives the number of bits
    // up to the end of the last pixel.
    for (size_t i = 0; i + 1 < codes.size(); ++i) bits += codes[i].second;
    const size_t dataBytes = last.data.size() - 3;  // one sub-block: code size, length, terminator
    // The terminator and the trailer are the file's last two bytes, so the coded data starts
    // dataBytes before them. The last bit needed is number bits - 1: with 17 bits it is bit 16, in
    // the third byte, at offset 2.
    if (lastPixel) *lastPixel = file.size() - 2 - dataBytes + size_t(bits - 1) / 8;
    return file;
}

}  // namespace

// Every cut before the last pixel's code fails the last frame with nothing handed over; a cut
// after it (the end code, the terminator, the trailer missing) reads all of it.
TEST(GifFrames, ACutFileGivesTheLastFrameOnlyWithItsLastPixel) {
    size_t lastPixel = 0;
    const Bytes file = threeFrames(&lastPixel);
    PictureOwner whole;
    ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), 2, whole), 0);
    forEachTruncation(file, [&](const Bytes &cut) {
        LeakCheck leaks;
        PictureOwner p;
        const int status = readFrame(Source::memory(cut.data(), cut.size()), 2, p);
        // A cut of n bytes keeps offsets 0 to n - 1, so at n equal to `lastPixel` that byte is
        // still missing.
        if (cut.size() <= lastPixel) {
            EXPECT_NE(status, 0) << cut.size() << " bytes";
            EXPECT_FALSE(p);
        } else {
            ASSERT_EQ(status, 0) << cut.size() << " bytes";
            EXPECT_EQ(rgbaOf(*p), rgbaOf(*whole));
        }
    });
    // A changed byte may still leave a readable file, so success is allowed here. What is checked
    // is that a failed read leaves the owner empty.
    forEachByteFlip(file, 400, 28, [](const Bytes &damaged) {
        LeakCheck leaks;
        for (int i = 0; i < 3; ++i) {
            PictureOwner p;
            if (readFrame(Source::memory(damaged.data(), damaged.size()), i, p) != 0) {
                EXPECT_FALSE(p);
            }
        }
    });
}

TEST(GifFrames, EveryFailedAllocationIsReportedAndReleased) {
    const Bytes file = threeFrames();
    // Each frame is tried, as they take different work: the last one also needs the second image
    // undone.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        exhaustAllocations([&] {
            PictureOwner p;
            return readFrame(Source::memory(file.data(), file.size()), i, p);
        });
    }
}

TEST(GifFrames, AStopEndsTheReadWithNothingHandedOver) {
    const Bytes file = threeFrames();
    struct Polls {
        int calls = 0, stopAt = 0, total = -1;
        // Answers nonzero to stop, which happens at the one poll numbered `stopAt`; -1 never
        // matches and only counts. The index must rise by one from 0 across all the images of the
        // read, not start again for each.
        static int answer(void *context, int total, int index) {
            auto *p = static_cast<Polls *>(context);
            EXPECT_EQ(index, p->calls);
            p->total = total;
            return p->calls++ == p->stopAt;
        }
    };
    Polls count{0, -1};
    PictureOwner whole;
    ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), 2, whole, false, StopPoll(Polls::answer, &count)), 0);
    EXPECT_EQ(count.calls, 3 + 3 + 4);  // a poll for each row decoded
    // The total is known from the first poll on: the rows of all three images that frame 2 needs.
    EXPECT_EQ(count.total, 10);
    // Stops once at each of the ten rows, so within every image, at its first row and at its last.
    for (int at = 0; at < count.calls; ++at) {
        LeakCheck leaks;
        Polls stop{0, at};
        PictureOwner p;
        EXPECT_EQ(readFrame(Source::memory(file.data(), file.size()), 2, p, false, StopPoll(Polls::answer, &stop)), IMAGE_ERR_ABORTED);
        EXPECT_FALSE(p);
    }
}

namespace {

// Every frame through the codec's frame sequence, each header asked before its frame and checked
// against the frame; the status that ended the sequence (IMAGE_ERR_NO_FRAME after the last).
int readSequence(const Bytes &file, std::vector<PictureOwner> &frames, StopPoll stop = {}) {
    PictureRead request;
    request.source = Source::memory(file.data(), file.size());
    request.type = IMAGEFILE_GIF;
    request.stop = stop;
    FrameSequenceOwner sequence;
    // When opening fails there must be no sequence left to ask for frames.
    if (int status = vek::gif::openFrames(request, sequence)) {
        EXPECT_FALSE(sequence);
        return status;
    }
    for (;;) {
        PictureOwner header, frame;
        // The header's status is kept and not judged yet: a header may be told for a frame whose
        // pixels then fail, or be refused past the end. Only when next() gives the frame must the
        // header have succeeded too.
        const int told = sequence->header(header);
        if (int status = sequence->next(frame)) {
            EXPECT_FALSE(frame);
            return status;
        }
        EXPECT_EQ(told, 0);
        if (told == 0) {
            EXPECT_EQ(header->pixels, nullptr);
            EXPECT_EQ(header->layout, frame->layout);
            EXPECT_EQ(header->index, frame->index);
        }
        // The owner moves into the list, so the frames stay with the caller even when a later one
        // ends the sequence with an error.
        frames.push_back(std::move(frame));
    }
}

void expectSameFrame(const VekPicture &a, const VekPicture &b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    // Layout and stride are asserted, not just expected, because the pixel comparison at the end
    // uses the stride and height of `a` to read both buffers.
    ASSERT_EQ(a.layout, b.layout);
    ASSERT_EQ(a.stride, b.stride);
    EXPECT_EQ(a.paletteCount, b.paletteCount);
    // The whole array is compared, so entries past paletteCount have to agree as well.
    EXPECT_EQ(std::memcmp(a.palette, b.palette, sizeof a.palette), 0);
    EXPECT_EQ(a.transparentIndex, b.transparentIndex);
    for (auto field : {&VekPicture::index, &VekPicture::count, &VekPicture::delay, &VekPicture::disposal,
                       &VekPicture::loopCount, &VekPicture::screenWidth, &VekPicture::bitsPerSample})
        EXPECT_EQ(a.*field, b.*field);
    // A missing comment is compared as "-", since a std::string cannot be made from a null
    // pointer.
    EXPECT_EQ(std::string(a.comment ? a.comment : "-"), std::string(b.comment ? b.comment : "-"));
    EXPECT_EQ(std::memcmp(a.pixels, b.pixels, size_t(a.stride) * size_t(a.height)), 0);
}

// The frames in order against the frames read by their index, one by one.
void expectSequenceAsByIndex(const Bytes &file) {
    LeakCheck leaks;
    std::vector<PictureOwner> frames;
    ASSERT_EQ(readSequence(file, frames), IMAGE_ERR_NO_FRAME);
    // The count is taken from the first frame, so there must be one.
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames.size(), size_t(frames[0]->count));
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i);
        PictureOwner byIndex;
        ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), int(i), byIndex), 0);
        expectSameFrame(*frames[i], *byIndex);
    }
}

// A linear congruential generator: the same seed gives the same draws, so a seed named in a
// failure can be run again. The result comes from the upper 16 bits, as the low bits of such a
// generator repeat after short cycles. `n` must be positive; results run from 0 to n - 1.
struct Random {
    uint32_t state;
    int below(int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 16) % uint32_t(n));
    }
};

// An animation of a few images of every kind on a 5 x 4 screen: at random places (partly or
// wholly off the screen), some covering it, with every disposal, transparent indices, local
// tables (some equal to the global one), interlacing, delays that end frames or not, and codes
// of 8 bits for some files.
GifAnimation randomAnimation(uint32_t seed) {
    Random r{seed};
    GifAnimation a = screen(5, 4);
    if (r.below(4) == 0) a.globalTable = colorTable(256);
    a.comments = {"c"};
    // Two to ten images.
    for (int i = 0, n = 2 + r.below(9); i < n; ++i) {
        // One image in four covers the screen. The others start at column 0 to 5 and row 0 to 4,
        // where column 5 or row 4 is already outside the 5 x 4 screen.
        GifImage im = r.below(4) == 0 ? image(0, 0, 5, 4, {})
                                      : image(r.below(6), r.below(5), 1 + r.below(5), 1 + r.below(4), {});
        if (r.below(4) == 0) im.localTable = r.below(2) ? a.globalTable : table({W, K, G, B});
        // Three bytes to an entry: 4 or 256 colours, from the table that applies to this image.
        const int entries = int((im.localTable.empty() ? a.globalTable : im.localTable).size() / 3);
        // Three pixels in four draw from the first four entries, where the transparent index is
        // also chosen, so transparent pixels turn up even with 256 colours.
        for (int p = 0; p < im.width * im.height; ++p) im.pixels.push_back(r.below(4) ? r.below(4) : r.below(entries));
        im.control = true;
        // One image in three has no delay and runs on into the next one's frame.
        im.delay = r.below(3) ? 10 : 0;
        im.disposal = r.below(4);
        im.transparent = r.below(3) ? -1 : r.below(4);
        im.interlaced = r.below(5) == 0;
        a.images.push_back(im);
    }
    return a;
}

// Counts the stop polls: one for each row an image gives.
struct PollCount {
    int calls = 0;
    // The comma counts the poll and then answers 0, so the read is never stopped.
    static int answer(void *context, int, int) { return ++static_cast<PollCount *>(context)->calls, 0; }
};

// Stops from poll number `at` on.
struct StopAt {
    // Unlike Polls, the answer stays 1 once reached, so a sequence asked again after the stop
    // would be stopped again.
    int at, calls = 0;
    static int answer(void *context, int, int) {
        auto *s = static_cast<StopAt *>(context);
        return s->calls++ >= s->at ? 1 : 0;
    }
};

}  // namespace

TEST(GifFrameSequence, EveryFrameInOrderIsTheFrameReadByItsIndex) {
    for (const Composition &c : compositions()) {
        SCOPED_TRACE(c.name);
        expectSequenceAsByIndex(makeAnimation(c.file));
    }
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        expectSequenceAsByIndex(makeAnimation(randomAnimation(seed)));
    }
    SCOPED_TRACE("three frames");
    expectSequenceAsByIndex(threeFrames());
}

// Each frame adds one small image to a first one that fills the screen: by their index, frame i
// decodes images 0..i, so reading them all costs the square of the frames; in order, each image is
// decoded once (the stop is polled once a row decoded).
TEST(GifFrameSequence, DecodesEachImageOnce) {
    GifAnimation a = screen(8, 6);
    a.images = {timed(image(0, 0, 8, 6, gradient(8, 6, 4)), 10)};
    constexpr int kFrames = 40;
    // None of the one-pixel images covers the 8 x 6 screen, so a frame read by its index has to
    // start from the first image every time.
    for (int i = 1; i < kFrames; ++i) a.images.push_back(timed(image(i % 8, i % 6, 1, 1, {i % 4}), 10));
    const Bytes file = makeAnimation(a);
    PollCount inOrder, byIndex;
    std::vector<PictureOwner> frames;
    ASSERT_EQ(readSequence(file, frames, StopPoll(PollCount::answer, &inOrder)), IMAGE_ERR_NO_FRAME);
    ASSERT_EQ(frames.size(), size_t(kFrames));
    // Six rows for the first image and one for each of the other 39: 45 polls.
    EXPECT_EQ(inOrder.calls, 6 + (kFrames - 1));
    for (int i = 0; i < kFrames; ++i) {
        PictureOwner p;
        ASSERT_EQ(readFrame(Source::memory(file.data(), file.size()), i, p, false, StopPoll(PollCount::answer, &byIndex)), 0);
    }
    // Each of the 40 reads decodes the first image's 6 rows, 240 in all, and frame i adds i single
    // rows, 0 + 1 + ... + 39 = 780. That makes 1020 polls against 45 in order.
    EXPECT_EQ(byIndex.calls, kFrames * 6 + kFrames * (kFrames - 1) / 2);
}

TEST(GifFrameSequence, AStopOrAFailedAllocationEndsItWithNothingHandedOver) {
    const Bytes file = threeFrames();
    PollCount polls;
    std::vector<PictureOwner> whole;
    ASSERT_EQ(readSequence(file, whole, StopPoll(PollCount::answer, &polls)), IMAGE_ERR_NO_FRAME);
    for (int at = 0; at < polls.calls; ++at) {
        SCOPED_TRACE(at);
        LeakCheck leaks;
        StopAt stop{at};
        std::vector<PictureOwner> frames;
        EXPECT_EQ(readSequence(file, frames, StopPoll(StopAt::answer, &stop)), IMAGE_ERR_ABORTED);
        // The frames given before the stop must be whole and right; the stop may only cost those
        // that follow.
        for (size_t i = 0; i < frames.size(); ++i) expectSameFrame(*frames[i], *whole[i]);
    }
    exhaustAllocations([&] {
        std::vector<PictureOwner> frames;
        const int status = readSequence(file, frames);
        // IMAGE_ERR_NO_FRAME is how a complete run ends, so it is turned into the 0 that stands
        // for success; other statuses pass through as failures.
        return status == IMAGE_ERR_NO_FRAME ? 0 : status;
    });
}

// A damaged file gives, in order, the frames it gives by their index, up to the first image that
// fails (which a frame read by its index may not need).
TEST(GifFrameSequence, ADamagedFileGivesTheFramesItGivesByIndex) {
    // Whatever the sequence gave must also be readable by index and be equal. The reverse is not
    // asked, because a read by index can skip a broken image that a later one covers.
    auto expectPrefix = [](const Bytes &damaged) {
        LeakCheck leaks;
        std::vector<PictureOwner> frames;
        const int status = readSequence(damaged, frames);
        for (size_t i = 0; i < frames.size(); ++i) {
            PictureOwner byIndex;
            ASSERT_EQ(readFrame(Source::memory(damaged.data(), damaged.size()), int(i), byIndex), 0);
            expectSameFrame(*frames[i], *byIndex);
        }
        // An ordinary end allows no missing frames: as many must have come as the first one
        // announced. The check for an empty list keeps frames[0] from being read when there is
        // none.
        if (status == IMAGE_ERR_NO_FRAME) {
            EXPECT_EQ(frames.size(), size_t(frames.empty() ? 0 : frames[0]->count));
        }
    };
    const Bytes file = threeFrames();
    forEachTruncation(file, expectPrefix);
    forEachByteFlip(file, 400, 29, expectPrefix);
}
