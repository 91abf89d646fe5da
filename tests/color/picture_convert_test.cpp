/*
 * Checks convertPicture between the picture layouts by working out each result a second way: by
 * simple rules for a pixel, or by running the palette optimizer and the ditherer directly. The
 * helpers bring pictures to plain RGBA bytes so that layouts with different storage can be
 * compared. Further tests cover what travels with the pixels, refused arguments, failed
 * allocations, stops, peak memory and threads. A conversion that does not succeed must leave its
 * output empty, and one that does must give the same bytes whatever the number of threads.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "color/dither.h"
#include "color/palette_optimizer.h"
#include "color/picture_convert.h"
#include "core/image.h"
#include "tests/support/picture_samples.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

namespace {

using Pixel = std::array<uint8_t, 4>;
constexpr VekColor kWhite{255, 255, 255, 255};

// Lays a sample over the background in whole numbers; adding 127 before the division rounds to the
// nearest value. Alpha 255 gives c and alpha 0 gives bg exactly. For c = 200, a = 64 and bg = 0 it
// is (12800 + 127) / 255 = 50.
uint8_t flat(int c, int a, int bg) { return uint8_t((c * a + bg * (255 - a) + 127) / 255); }

// What a pixel becomes in each layout, by the rules of the conversions (without reduction).
Pixel expected(Pixel p, int layout, VekColor bg) {
    const auto flattened = [&] { return Pixel{flat(p[0], p[3], bg.r), flat(p[1], p[3], bg.g), flat(p[2], p[3], bg.b), 255}; };
    switch (layout) {
    case VEK_LAYOUT_RGB: return flattened();
    case VEK_LAYOUT_GREY: {
        const Pixel f = flattened();
        // Grey is taken from the flattened colour, so the background counts in the result. The
        // layout with alpha below takes it from the colour as stored, because there the alpha is
        // kept and nothing is flattened.
        const uint8_t g = uint8_t(greyValue(f[0], f[1], f[2]));
        return {g, g, g, 255};
    }
    case VEK_LAYOUT_BILEVEL: {
        // The threshold works on the grey result, so a pixel is flattened, then made grey, then
        // compared, in that order.
        const uint8_t v = expected(p, VEK_LAYOUT_GREY, bg)[0] >= 128 ? 255 : 0;
        return {v, v, v, 255};
    }
    case VEK_LAYOUT_GREY_ALPHA: {
        const uint8_t g = uint8_t(greyValue(p[0], p[1], p[2]));
        return {g, g, g, p[3]};
    }
    // RGBA comes out unchanged. An indexed target depends on the whole picture and not on one
    // pixel, so the test of every pair handles it without calling this function.
    default: return p;
    }
}

// For tests that expect the conversion to succeed and want the picture itself. Those that look at
// the status or at an output left empty call convertPicture directly.
PictureOwner convert(const VekPicture &in, int layout, ConvertSettings settings = {}) {
    return madeBy([&](PictureOwner &out) { return convertPicture(in, layout, settings, out); });
}

// The source's pixels as an exact indexed result shows them: every pixel of alpha 0 takes the
// colour of the first such pixel.
Bytes withOneTransparentColour(Bytes rgba) {
    // Points into rgba, which keeps its size, so the address stays valid through the loop. With
    // transparent pixels 9 9 9 0 and later 1 2 3 0, both end as 9 9 9 0.
    const uint8_t *first = nullptr;
    for (size_t i = 0; i < rgba.size(); i += 4)
        if (rgba[i + 3] == 0) {
            if (!first) first = &rgba[i];
            std::copy(first, first + 4, &rgba[i]);
        }
    return rgba;
}

}  // namespace

// Every pair of layouts on pictures of few colours: each pixel becomes what the rules say (the
// alpha flattened on the background where the result has none, grey by the library's grey value,
// bilevel by the threshold at 128 without dithering, indexed with exactly the picture's colours).
TEST(PictureConvert, EveryPairOfLayoutsGivesThePixelsTheRulesSay) {
    // Three different channel values make a mix-up of channels show in the flattened pixels.
    const VekColor background{30, 200, 90, 255};
    for (int from : kLayouts) {
        // A width of 19 is two whole bytes and 3 bits in a bilevel row, so the partly used last
        // byte is covered as well.
        PictureOwner in = samplePicture(from, 19, 7, 40, 3, 5);
        const Bytes source = rgbaOf(*in);
        for (int to : kLayouts) {
            SCOPED_TRACE(std::string(layoutName(from)) + " -> " + layoutName(to));
            ConvertSettings settings;
            // Without dithering a pixel's result does not depend on its neighbours, which is what
            // lets expected work it out alone.
            settings.dither = false;
            settings.background = background;
            PictureOwner out = convert(*in, to, settings);
            ASSERT_TRUE(out);
            EXPECT_EQ(out->layout, to);
            EXPECT_EQ(out->width, 19);
            EXPECT_EQ(out->height, 7);
            Bytes want;
            if (to == VEK_LAYOUT_INDEXED) {
                // An indexed picture is copied with its palette; the others get their own colours.
                want = from == VEK_LAYOUT_INDEXED ? source : withOneTransparentColour(source);
            } else {
                for (size_t i = 0; i < source.size(); i += 4) {
                    const Pixel p = expected({source[i], source[i + 1], source[i + 2], source[i + 3]}, to, background);
                    want.insert(want.end(), p.begin(), p.end());
                }
            }
            EXPECT_EQ(rgbaOf(*out), want);
        }
    }
}

TEST(PictureConvert, AlphaIsLaidOverTheBackground) {
    PictureOwner in;
    ASSERT_EQ(in.create(2, 1, VEK_LAYOUT_RGBA), 0);
    // The second pixel has alpha 0, so nothing of its 10, 20, 30 may show. No background is set
    // below, and the expected 255 shows that the default is white.
    const uint8_t pixels[] = {34, 62, 146, 128, 10, 20, 30, 0};
    std::memcpy(in->pixels, pixels, sizeof pixels);
    PictureOwner rgb = convert(*in, VEK_LAYOUT_RGB);
    // 34 * 128 + 255 * 127 = 36737, + 127, / 255 = 144.
    const Bytes want = {144, 158, 200, 255, 255, 255};
    EXPECT_EQ(Bytes(rgb->pixels, rgb->pixels + 6), want);
}

TEST(PictureConvert, BilevelIsWhiteFromGrey128WithoutDithering) {
    PictureOwner in;
    ASSERT_EQ(in.create(10, 1, VEK_LAYOUT_GREY), 0);
    const uint8_t grey[] = {0, 127, 128, 255, 200, 100, 128, 127, 129, 1};
    std::memcpy(in->pixels, grey, sizeof grey);
    ConvertSettings settings;
    settings.dither = false;
    PictureOwner out = convert(*in, VEK_LAYOUT_BILEVEL, settings);
    // The leftmost pixel is the highest bit and a set bit is white: the samples 0, 127, 128, 255,
    // 200, 100, 128, 127 give 0 0 1 1 1 0 1 0.
    EXPECT_EQ(out->pixels[0], 0b00111010);
    // Only two pixels are left for the second byte, 129 and 1, and the six unused bits are
    // expected to be 0.
    EXPECT_EQ(out->pixels[1], 0b10000000);
}

// Dithered results are those of the library's median-cut palette and its error diffusion over the
// same pixels, as the palette writers reduce true colour.
TEST(PictureConvert, ReductionsGoThroughTheMedianCutAndTheDitherer) {
    PictureOwner in = photoPicture(VEK_LAYOUT_RGB, 61, 23);
    const Bytes rgb = samplesOf(*in);
    // The optimizer takes planar samples and the ditherer is fed interleaved rows, so the same
    // picture is needed in both orders.
    const Bytes planar = interleavedToPlanar(rgb, 61, 23);
    for (int colors : {256, 16, 2}) {
        SCOPED_TRACE(colors);
        uint8_t r[256], g[256], b[256];
        int count = 0;
        const ImageSize size{61, 23};
        ASSERT_EQ(palette::optimize(r, g, b, &count, colors, planar.data(), size, 0), 0);
        // One ditherer serves the whole picture and carries its errors from row to row, so the
        // rows must be fed from top to bottom. It gets count, the number of entries really made,
        // which need not equal the number asked for.
        Ditherer ditherer(count, r, g, b, 61);
        Bytes indices(61 * 23);
        for (int y = 0; y < 23; ++y) ditherer.interleavedRow(&indices[61 * y], &rgb[61 * 3 * y], 61);

        ConvertSettings settings;
        settings.colors = colors;
        PictureOwner out = convert(*in, VEK_LAYOUT_INDEXED, settings);
        ASSERT_EQ(out->paletteCount, count);
        // A picture without alpha has no transparent entry, which -1 stands for; index 0 would be
        // a real entry.
        EXPECT_EQ(out->transparentIndex, -1);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(out->palette[i].r, r[i]);
            EXPECT_EQ(out->palette[i].g, g[i]);
            EXPECT_EQ(out->palette[i].b, b[i]);
            EXPECT_EQ(out->palette[i].a, 255);
        }
        EXPECT_EQ(samplesOf(*out), indices);
    }
}

TEST(PictureConvert, WithoutDitheringEveryPixelTakesTheNearestEntry) {
    for (int colors : {256, 37, 3}) {
        SCOPED_TRACE(colors);
        PictureOwner in = photoPicture(VEK_LAYOUT_RGB, 64, 40, uint32_t(colors));
        ConvertSettings settings;
        settings.colors = colors;
        settings.dither = false;
        PictureOwner out = convert(*in, VEK_LAYOUT_INDEXED, settings);
        ASSERT_LE(out->paletteCount, colors);
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint8_t *px = pixelRow(*in, y) + 3 * x;
                int best = 0, bestDistance = INT32_MAX;
                for (int i = 0; i < out->paletteCount; ++i) {
                    const VekColor c = out->palette[i];
                    // Plain squared distance with equal weight for the channels. Its largest
                    // value, 3 * 255 * 255 = 195075, fits easily in an int.
                    const int d = (px[0] - c.r) * (px[0] - c.r) + (px[1] - c.g) * (px[1] - c.g) +
                                  (px[2] - c.b) * (px[2] - c.b);
                    // The strict comparison keeps the lowest index when two entries are equally
                    // near, so the conversion has to settle ties the same way for the indices to
                    // agree.
                    if (d < bestDistance) best = i, bestDistance = d;
                }
                ASSERT_EQ(pixelRow(*out, y)[x], best) << x << "," << y;
            }
    }
}

TEST(PictureConvert, DitheredBilevelIsTheDitherersBlackAndWhite) {
    PictureOwner in = photoPicture(VEK_LAYOUT_GREY, 45, 9);
    static const uint8_t bw[2] = {0, 255};
    Ditherer ditherer(2, bw, bw, bw, 45);
    PictureOwner out = convert(*in, VEK_LAYOUT_BILEVEL);
    int whites = 0;
    for (int32_t y = 0; y < 9; ++y) {
        Bytes indices(45);
        const uint8_t *grey = pixelRow(*in, y);
        // The ditherer wants three channels, so the grey row is passed for all of them, against a
        // palette whose channels are likewise one array. Index 0 is black and 1 is white, so the
        // indices can be summed to count the whites.
        ditherer.row(indices.data(), grey, grey, grey, 45);
        for (int32_t x = 0; x < 45; ++x) {
            EXPECT_EQ(rgbaAt(*out, x, y)[0], indices[x] ? 255 : 0) << x << "," << y;
            whites += indices[x];
        }
    }
    // The two bounds make sure the picture gives both colours; an all-black or all-white result
    // would match the reference without testing much.
    EXPECT_GT(whites, 0);
    EXPECT_LT(whites, 45 * 9);
}

// Pictures of more colours than the palette takes, with alpha: the pixels below half alpha share
// one transparent entry after the reduced colours.
TEST(PictureConvert, ReducedPicturesWithAlphaKeepOneTransparentEntry) {
    for (bool dither : {true, false}) {
        SCOPED_TRACE(dither);
        PictureOwner in = photoPicture(VEK_LAYOUT_RGBA, 50, 30);
        // Gives row 3 the alphas 0 to 49, all below 128, so that row must come out wholly
        // transparent whatever the rest of the sample holds.
        for (int32_t x = 0; x < 50; ++x) pixelRow(*in, 3)[4 * x + 3] = uint8_t(x);
        ConvertSettings settings;
        settings.colors = 8;
        settings.dither = dither;
        PictureOwner out = convert(*in, VEK_LAYOUT_INDEXED, settings);
        // The limit includes the transparent entry: of 8 colours, seven go to the visible pixels
        // and the last, index 7, to the transparent ones.
        ASSERT_EQ(out->paletteCount, 8);
        ASSERT_EQ(out->transparentIndex, 7);
        EXPECT_EQ(out->palette[7].a, 0);
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 50; ++x)
                EXPECT_EQ(pixelRow(*out, y)[x] == 7, pixelRow(*in, y)[4 * x + 3] < 128) << x << "," << y;
    }
}

TEST(PictureConvert, PalettesAreKeptOrMadeFromTheColoursThemselves) {
    // An indexed picture keeps its palette, unused entries and order included.
    PictureOwner indexed = samplePicture(VEK_LAYOUT_INDEXED, 8, 8, 200);
    PictureOwner same = convert(*indexed, VEK_LAYOUT_INDEXED);
    // The whole content is compared and not just the colours shown, since a palette put in another
    // order could show the same picture with different indices.
    EXPECT_EQ(contentOf(*same), contentOf(*indexed));
    // Bilevel: black and white, the index being the bit; grey: the 256 greys.
    PictureOwner bilevel = samplePicture(VEK_LAYOUT_BILEVEL, 13, 2, 2);
    PictureOwner fromBits = convert(*bilevel, VEK_LAYOUT_INDEXED);
    ASSERT_EQ(fromBits->paletteCount, 2);
    EXPECT_EQ(fromBits->palette[0].r, 0);
    EXPECT_EQ(fromBits->palette[1].r, 255);
    PictureOwner grey = samplePicture(VEK_LAYOUT_GREY, 13, 2, 9);
    PictureOwner fromGrey = convert(*grey, VEK_LAYOUT_INDEXED);
    ASSERT_EQ(fromGrey->paletteCount, 256);
    // With all 256 greys in order the index is the sample itself, so the 13 * 2 = 26 bytes carry
    // over unchanged.
    EXPECT_EQ(Bytes(fromGrey->pixels, fromGrey->pixels + 26), Bytes(grey->pixels, grey->pixels + 26));
    // A limit of 9 colours holds the 9 greys exactly; 8 do not.
    ConvertSettings nine;
    nine.colors = 9;
    EXPECT_EQ(convert(*grey, VEK_LAYOUT_INDEXED, nine)->paletteCount, 9);
    EXPECT_EQ(rgbaOf(*convert(*grey, VEK_LAYOUT_INDEXED, nine)), rgbaOf(*grey));
    nine.colors = 8;
    // One entry short, at least one of the nine greys must be shown as something else, so the
    // pictures have to differ.
    EXPECT_NE(rgbaOf(*convert(*grey, VEK_LAYOUT_INDEXED, nine)), rgbaOf(*grey));
    // Fewer colours than an indexed palette: exact when the pixels use no more.
    PictureOwner few = samplePicture(VEK_LAYOUT_INDEXED, 5, 1, 200, 9);
    // Transparent pixels are brought to one colour before the colours are counted. Otherwise two
    // invisible pixels of different colour would count as two, and the limit set below would be
    // higher than the picture needs.
    const Bytes shown = withOneTransparentColour(rgbaOf(*few));
    std::set<std::array<uint8_t, 4>> used;
    for (size_t i = 0; i < shown.size(); i += 4) used.insert({shown[i], shown[i + 1], shown[i + 2], shown[i + 3]});
    ConvertSettings settings;
    // The limit is exactly the number of colours in use, the tightest at which the result can
    // still be exact. Five pixels use five at most, far fewer than the 200 asked of the sample.
    settings.colors = int(used.size());
    PictureOwner compact = convert(*few, VEK_LAYOUT_INDEXED, settings);
    EXPECT_EQ(compact->paletteCount, int(used.size()));
    EXPECT_EQ(rgbaOf(*compact), shown);
}

TEST(PictureConvert, MetadataGoesWithThePicture) {
    PictureOwner in = samplePicture(VEK_LAYOUT_RGB, 4, 4, 5);
    ASSERT_EQ(in.setIcc("icc!", 4), 0);
    // The data has a zero byte in it, so its size must be passed along; string functions would end
    // after the two letters.
    ASSERT_EQ(in.setExif("MM\0*", 4), 0);
    ASSERT_EQ(in.setComment("made in a test"), 0);
    in->xResolution = 300;
    in->yResolution = 150;
    in->resolutionUnit = VEK_UNIT_INCH;
    in->orientation = 6;
    in->delay = 40;
    // Bilevel is as far from RGB as the layouts go, so what is checked below cannot have come
    // through by a plain copy of the picture.
    PictureOwner out = convert(*in, VEK_LAYOUT_BILEVEL);
    ASSERT_EQ(out->iccSize, 4u);
    EXPECT_EQ(std::memcmp(out->icc, "icc!", 4), 0);
    EXPECT_EQ(out->exifSize, 4u);
    EXPECT_STREQ(out->comment, "made in a test");
    EXPECT_EQ(out->xResolution, 300);
    EXPECT_EQ(out->yResolution, 150);
    EXPECT_EQ(out->orientation, 6);
    EXPECT_EQ(out->delay, 40);
}

TEST(PictureConvert, BadArgumentsAreRefusedAndLeaveNothing) {
    // Declared first and so destroyed last, after both pictures have released their memory.
    LeakCheck leaks;
    PictureOwner in = samplePicture(VEK_LAYOUT_RGB, 4, 4, 5);
    PictureOwner out;
    EXPECT_EQ(convertPicture(*in, VEK_LAYOUT_AS_FILE, {}, out), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(convertPicture(*in, 7, {}, out), IMAGE_ERR_BAD_ARG);
    // A plain copy of the structure shares the pixels of in and does not own them, so its fields
    // can be spoiled without touching in or freeing anything twice.
    VekPicture broken = *in;
    // Four RGB pixels need 12 bytes, so a stride of 11 is one byte short of a row.
    broken.stride = 11;
    EXPECT_EQ(convertPicture(broken, VEK_LAYOUT_GREY, {}, out), IMAGE_ERR_BAD_ARG);
    broken = *in;
    broken.pixels = nullptr;
    EXPECT_EQ(convertPicture(broken, VEK_LAYOUT_GREY, {}, out), IMAGE_ERR_BAD_ARG);
    EXPECT_FALSE(out);
}

// Failing allocations, at every step of every kind of conversion, leave nothing behind.
TEST(PictureConvert, FailingAllocationsLeaveNothing) {
    struct Case { int from, to, colors; bool dither; };
    const Case cases[] = {{VEK_LAYOUT_RGB, VEK_LAYOUT_INDEXED, 16, true},
                          {VEK_LAYOUT_RGBA, VEK_LAYOUT_INDEXED, 16, false},
                          {VEK_LAYOUT_INDEXED, VEK_LAYOUT_INDEXED, 256, true},
                          {VEK_LAYOUT_GREY, VEK_LAYOUT_BILEVEL, 0, true},
                          {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_RGBA, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(layoutName(c.from)) + " -> " + layoutName(c.to));
        PictureOwner in = photoPicture(c.from == VEK_LAYOUT_BILEVEL ? VEK_LAYOUT_GREY : c.from, 30, 9);
        // A bilevel input is made from a grey photo. The conversion has finished reading the old
        // picture before the assignment replaces it.
        if (c.from == VEK_LAYOUT_BILEVEL) in = convert(*in, VEK_LAYOUT_BILEVEL);
        // A comment gives the conversion one more thing to copy, so a failure while the metadata
        // is being copied is met too.
        ASSERT_EQ(in.setComment("a comment"), 0);
        exhaustAllocations([&] {
            PictureOwner out;
            ConvertSettings settings;
            settings.colors = c.colors;
            settings.dither = c.dither;
            const int status = convertPicture(*in, c.to, settings, out);
            // Ties the output to the status both ways: a picture on success, and an empty owner
            // after any failure.
            EXPECT_EQ(bool(out), status == 0);
            return status;
        });
    }
}

TEST(PictureConvert, AStopEndsTheConversionAndHandsNothing) {
    struct Case { int from, to; bool dither; };
    const Case cases[] = {{VEK_LAYOUT_RGB, VEK_LAYOUT_INDEXED, true},
                          {VEK_LAYOUT_RGB, VEK_LAYOUT_INDEXED, false},
                          {VEK_LAYOUT_RGBA, VEK_LAYOUT_GREY, true},
                          {VEK_LAYOUT_GREY, VEK_LAYOUT_BILEVEL, true}};
    for (const Case &c : cases)
        for (int at : {0, 5, 25}) {
            SCOPED_TRACE(std::string(layoutName(c.from)) + " -> " + layoutName(c.to) + " at " + std::to_string(at));
            LeakCheck leaks;
            PictureOwner in = photoPicture(c.from, 20, 30);
            // The stop is handed to the settings as an address, so it has to outlive the
            // conversion below. The number is the poll at which it ends the work, counted from 0.
            StopAt stop{at};
            ConvertSettings settings;
            settings.dither = c.dither;
            settings.colors = 16;
            settings.stop = StopPoll(StopAt::call, &stop);
            PictureOwner out;
            EXPECT_EQ(convertPicture(*in, c.to, settings, out), IMAGE_ERR_ABORTED);
            EXPECT_FALSE(out);
            // The poll numbered at must really have been reached. For 25 that takes 26 polls on a
            // picture of 30 rows, so polling has to go on through the work and not just happen at
            // its start.
            EXPECT_GT(stop.calls, at);
        }
}

// A conversion holds the input, the output and a few rows: never more than 16 rows of RGBA beside
// the two pictures, and no block as large as the picture widened to bytes for a bilevel result.
TEST(PictureConvert, HoldsTheTwoPicturesAndAFewRows) {
    struct Case { int from, to; bool dither; };
    const Case cases[] = {{VEK_LAYOUT_RGB, VEK_LAYOUT_INDEXED, true},  {VEK_LAYOUT_RGBA, VEK_LAYOUT_INDEXED, false},
                          {VEK_LAYOUT_GREY, VEK_LAYOUT_BILEVEL, true}, {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_BILEVEL, true},
                          {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_INDEXED, true}, {VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGB, true}};
    const int32_t width = 1500, height = 400;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(layoutName(c.from)) + " -> " + layoutName(c.to));
        PictureOwner in = samplePicture(c.from, width, height, 200);
        const size_t inBytes = size_t(in->stride) * height;
        const size_t outBytes = *layoutRowBytes(width, c.to) * height;
        ConvertSettings settings;
        settings.dither = c.dither;
        // Starts after the input was made, so the peak covers what the conversion itself
        // allocates, the output among it.
        PeakMemory memory;
        PictureOwner out;
        ASSERT_EQ(convertPicture(*in, c.to, settings, out), 0);
        // The allowance beside the output is 16 * 4 * 1500 = 96000 bytes for rows and 65536 for
        // small things, 161536 in all. One byte for each pixel would take 600000, so a widened
        // copy of a bilevel result breaks the limit.
        EXPECT_LE(memory.peak, outBytes + 16 * 4 * size_t(width) + 64 * 1024) << "beside the input of " << inBytes;
    }
}

TEST(PictureConvert, SeveralConversionsRunAtOnceWithTheirOwnState) {
    std::vector<PictureOwner> inputs;
    std::vector<Bytes> alone;
    for (uint32_t i = 0; i < 6; ++i) {
        inputs.push_back(photoPicture(VEK_LAYOUT_RGB, 300, 80, i));
        ConvertSettings settings;
        settings.colors = 20 + int(i);
        settings.dither = i % 2 == 0;
        // The references are made one at a time before any thread starts, with the colours and
        // dithering that the threads will use for the same index.
        alone.push_back(contentOf(*convert(*inputs.back(), VEK_LAYOUT_INDEXED, settings)));
    }
    // Sized before the threads start, so each writes to an element of its own and the vector is
    // not resized under them; no lock is needed.
    std::vector<Bytes> together(6);
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < 6; ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 3; ++round) {
                ConvertSettings settings;
                settings.colors = 20 + int(i);
                settings.dither = i % 2 == 0;
                PictureOwner out;
                // A conversion that fails stores nothing. If all three rounds fail, the entry
                // stays empty and the comparison at the end shows it.
                if (convertPicture(*inputs[i], VEK_LAYOUT_INDEXED, settings, out) == 0) together[i] = contentOf(*out);
            }
        });
    // Joining comes before the comparison because the results may be read only when no thread can
    // still write them.
    for (auto &t : threads) t.join();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(together[i], alone[i]) << i;
}

// Threads share the rows out (the picture is large enough for eight); the result is the same
// byte for byte at every count.
TEST(PictureConvert, ThreadsGiveTheSameBytes) {
    for (int from : kLayouts) {
        // The height of 331 does not divide evenly by 2, 3 or 8, so the threads get unequal
        // shares, and the width of 419 leaves 3 bits in the last byte of a bilevel row.
        PictureOwner in = samplePicture(from, 419, 331, from == VEK_LAYOUT_INDEXED ? 256 : 200, 11, 3);
        for (int to : kLayouts)
            for (bool dither : {true, false}) {
                SCOPED_TRACE(std::string(layoutName(from)) + " -> " + layoutName(to) + (dither ? " dithered" : ""));
                ConvertSettings settings;
                settings.dither = dither;
                // Fewer than the 200 or 256 colours asked of the samples, so that indexed results
                // have to go through the reduction and not just an exact palette.
                settings.colors = 100;
                // The reference is made before threads is set, so it comes from the default
                // setting, and each count below is compared with it.
                const Bytes one = contentOf(*convert(*in, to, settings));
                for (int threads : {2, 3, 8}) {
                    settings.threads = threads;
                    EXPECT_EQ(contentOf(*convert(*in, to, settings)), one) << threads << " threads";
                }
            }
    }
}
