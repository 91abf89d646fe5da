/*
 * Checks the conversions between planar RGB images, palette index maps and run-coded pack-byte
 * rows, along with gamma, negation, tint, palette usage, grey ramps and byte shuffles. In a planar
 * image each row holds its red samples, then its green, then its blue, and the helpers build or
 * decode such data so that results compare byte for byte. Many conversions run whole first, then
 * under a stop function or an allocation limit, to see what the caller is left holding. A stopped
 * conversion into a new image still hands that image over to be freed, while one that runs out of
 * memory hands over null.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "color/convert.h"
#include "color/rows.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

// Three parallel arrays, which the conversions take as separate pointers beside count. add writes
// at count without checking it, so a palette has room for 256 entries, and the order of the calls
// fixes the indices. Entries not added stay black because the arrays start zeroed.
struct Pal {
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    void add(int r, int g, int b) {
        red[count] = uint8_t(r);
        green[count] = uint8_t(g);
        blue[count] = uint8_t(b);
        ++count;
    }
};

// A palette of 6 colours away from the clamp at 255 and the planar image that uses them.
Pal smallPalette() {
    Pal p;
    p.add(0, 0, 0);
    p.add(200, 100, 50);
    p.add(20, 180, 90);
    p.add(90, 90, 220);
    p.add(128, 128, 128);
    p.add(240, 240, 10);
    return p;
}

// Builds the image that a map and its palette describe, as the reference for both directions. A
// row takes 3 * x bytes, with green x bytes and blue 2 * x bytes after red. For x = 7, pixel 2 of
// row 1 has its red at 21 + 2 = 23, its green at 30 and its blue at 37. The map's values must be
// below the palette's count to give a colour that was added.
Bytes planarFromMap(const Bytes &map, int x, int y, const Pal &p) {
    Bytes rgb(size_t(3 * x * y));
    for (int r = 0; r < y; ++r)
        for (int j = 0; j < x; ++j) {
            const unsigned char k = map[size_t(r * x + j)];
            rgb[size_t(3 * x * r + j)] = p.red[k];
            rgb[size_t(3 * x * r + x + j)] = p.green[k];
            rgb[size_t(3 * x * r + 2 * x + j)] = p.blue[k];
        }
    return rgb;
}

// The generator's output is fixed by the standard for a given seed, so a test sees the same image
// on every run. The cast keeps the low eight bits of each number.
Bytes randomRgb(int x, int y, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size_t(3 * x * y));
    for (auto &v : b) v = uint8_t(rng());
    return b;
}

// The buffer is sized generously at two bytes a pixel and one more, then cut to the length the
// packer returns, so the result holds coded bytes and no padding.
Bytes packRow(const Bytes &row) {
    Bytes out(2 * row.size() + 1);
    int n = vekImage_packByteBuffer(out.data(), nullptr, row.data(), int(row.size()));
    out.resize(size_t(n));
    return out;
}

// The coded bytes come as a bare pointer with no length, so x alone tells the decoder when the row
// is complete. It has to be the width the row was packed with.
Bytes unpackRow(const unsigned char *coded, int x) {
    Bytes out(static_cast<size_t>(x));
    vekImage_unpackByteBuffer(out.data(), coded, x);
    return out;
}

}  // namespace

TEST(RgbToRgba, InterleavesWithAZeroFourthByteAndStopsPerRow) {
    const ImageSize one{1, 1};
    const Bytes pixel = {10, 20, 30};
    Bytes rgba(4, 0xEE);
    // The target was filled with 0xEE, so the 0 expected in the fourth byte shows that the
    // conversion writes that byte and does not skip it.
    EXPECT_EQ(imageRUX_RGBToRGBA(rgba.data(), pixel.data(), &one, 0), 0);
    EXPECT_EQ(rgba, (Bytes{10, 20, 30, 0}));

    const ImageSize size{2, 2};
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The first number is how many polls pass before the second is given as the answer. Here poll
    // 0 lets row 0 through and poll 1 answers 9, so row 1 keeps its 0xEE bytes and the call
    // returns 9.
    StopFunction stop(1, 9);
    Bytes out(16, 0xEE);
    EXPECT_EQ(imageRUX_RGBToRGBA(out.data(), rgb.data(), &size, stop.id()), 9);
    // Row 0 of the planar image is red 1 2, green 3 4, blue 5 6, so its first pixel gathers 1, 3,
    // 5 and its second 2, 4, 6.
    EXPECT_EQ(out, (Bytes{1, 3, 5, 0, 2, 4, 6, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    ASSERT_EQ(stop.calls(), 2);
    EXPECT_EQ(stop.args()[1], (std::vector<int>{0, 0}));  // plain polling
}

TEST(RgbToMap, MapsPaletteColoursToTheirIndices) {
    const Pal p = smallPalette();
    const int x = 7, y = 4;
    Bytes map(size_t(x * y));
    // Mixes the indices 0 to 5 unevenly, within the six palette entries: the map starts 0, 5, 4,
    // 4, 3. The image is then made of exact palette colours, so the ditherer has no error to
    // spread and must return these very indices.
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t((i * 5 + i / 3) % 6);
    const Bytes rgb = planarFromMap(map, x, y, p);
    const ImageSize size{x, y};
    // The value 1 is not a usable address. imageRUX_RGBToMap has to replace it with a map of its
    // own, unlike the form with gamma, which fills a buffer it is handed.
    unsigned char *out = reinterpret_cast<unsigned char *>(1);
    ASSERT_EQ(imageRUX_RGBToMap(&out, rgb.data(), &size, p.red, p.green, p.blue, p.count, 0), 0);
    EXPECT_EQ(Bytes(out, out + map.size()), map);
    ruxSystem_vekFree(out);
}

TEST(RgbToMap, NeverProducesIndex255) {
    // Entry 255 is the only exact match for the image's colour.
    Pal p;
    // These 255 entries are near-black blues, going up to 254 / 4 = 63, so the colour added after
    // them gets index 255 and the others are far from it.
    for (int i = 0; i < 255; ++i) p.add(0, 0, i / 4);
    p.add(200, 30, 160);
    const ImageSize size{16, 16};
    // A row of 16 pixels takes 48 bytes, with green starting at 16 and blue at 32, and 16 rows
    // give 768.
    Bytes rgb(3 * 256);
    for (int r = 0; r < 16; ++r)
        for (int j = 0; j < 16; ++j) {
            rgb[size_t(48 * r + j)] = 200;
            rgb[size_t(48 * r + 16 + j)] = 30;
            rgb[size_t(48 * r + 32 + j)] = 160;
        }
    unsigned char *map = nullptr;
    ASSERT_EQ(imageRUX_RGBToMap(&map, rgb.data(), &size, p.red, p.green, p.blue, 256, 0), 0);
    for (int i = 0; i < 256; ++i) ASSERT_NE(map[i], 255);
    ruxSystem_vekFree(map);
}

TEST(RgbToMap, GivenBufferIsFilledWithoutAllocatingAndGammaActsOnTheSamples) {
    const Pal p = smallPalette();
    const ImageSize size{9, 5};
    const Bytes rgb = randomRgb(9, 5, 1);
    Bytes given(45, 0xEE);
    unsigned char *map = given.data();
    // The count is compared before and after the call, so it shows that nothing stays allocated.
    // Working storage that is released within the call would not show here.
    const long before = vekHost_outstandingAllocations();
    ASSERT_EQ(imageRUX_RGBToMapWithGamma(&map, rgb.data(), &size, p.red, p.green, p.blue, p.count, 2.2, 0), 0);
    EXPECT_EQ(map, given.data());
    EXPECT_EQ(vekHost_outstandingAllocations(), before);

    // The ditherer reads its samples through the gamma table before adding errors, so this equals
    // correcting the image first.
    Bytes corrected(rgb.size());
    imageRUX_applyGamma(corrected.data(), rgb.data(), &size, 2.2);
    unsigned char *plain = nullptr;
    ASSERT_EQ(imageRUX_RGBToMap(&plain, corrected.data(), &size, p.red, p.green, p.blue, p.count, 0), 0);
    EXPECT_EQ(Bytes(plain, plain + 45), given);
    ruxSystem_vekFree(plain);
}

TEST(RgbToMap, StopReturnsTheAnswerAndKeepsTheRowsDone) {
    const Pal p = smallPalette();
    const ImageSize size{6, 4};
    const Bytes rgb = randomRgb(6, 4, 2);
    unsigned char *full = nullptr;
    ASSERT_EQ(imageRUX_RGBToMap(&full, rgb.data(), &size, p.red, p.green, p.blue, p.count, 0), 0);

    // Polls 0 and 1 pass and poll 2 answers 5, so two rows of 6 pixels are finished. Those 12
    // indices equal the start of the full map because a row's result does not depend on the rows
    // below it.
    StopFunction stop(2, 5);
    unsigned char *part = nullptr;
    EXPECT_EQ(imageRUX_RGBToMap(&part, rgb.data(), &size, p.red, p.green, p.blue, p.count, stop.id()), 5);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(Bytes(part, part + 12), Bytes(full, full + 12));
    ASSERT_EQ(stop.calls(), 3);
    // Progress polling passes the number of rows and the row about to be done, so the calls see 4
    // with 0, 1 and 2.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(stop.args()[size_t(i)], (std::vector<int>{4, i}));  // progress polling
    ruxSystem_vekFree(part);
    ruxSystem_vekFree(full);
}

TEST(RgbToPackByte, RowsMatchTheMapImageAndStopLeavesTheRestNull) {
    const Pal p = smallPalette();
    const ImageSize size{40, 6};
    Bytes rgb = randomRgb(40, 6, 3);
    // Row 0 has its red at 0 to 39, its green at 40 to 79 and its blue at 80 to 119, so clearing
    // the three ranges blackens that row and leaves the others random.
    for (size_t i = 0; i < 40; ++i) rgb[i] = rgb[40 + i] = rgb[80 + i] = 0;  // a black first row: one run
    unsigned char *map = nullptr;
    ASSERT_EQ(imageRUX_RGBToMap(&map, rgb.data(), &size, p.red, p.green, p.blue, p.count, 0), 0);

    unsigned char **rows = reinterpret_cast<unsigned char **>(1);
    ASSERT_EQ(vekImage_RGBToPackByte(&rows, rgb.data(), &size, p.red, p.green, p.blue, p.count, 0), 0);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(unpackRow(rows[r], 40), Bytes(map + 40 * r, map + 40 * (r + 1)));
    // The control byte is 128 + 88 = 216, which as a signed byte is 216 - 256 = -40: the next byte
    // repeated 40 times. One pair of bytes therefore covers the full width.
    EXPECT_EQ(Bytes(rows[0], rows[0] + 2), (Bytes{0x80 + 88, 0}));  // -40, index 0
    vekImage_freeImage(rows, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);

    StopFunction stop(3, 7);
    ASSERT_EQ(vekImage_RGBToPackByte(&rows, rgb.data(), &size, p.red, p.green, p.blue, p.count, stop.id()), 7);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(unpackRow(rows[r], 40), Bytes(map + 40 * r, map + 40 * (r + 1)));
    // The row pointers past the stop have to be null and not left unset, since vekImage_freeImage
    // is then given the partial image and must be able to tell which rows exist.
    for (int r = 3; r < 6; ++r) EXPECT_EQ(rows[r], nullptr);
    vekImage_freeImage(rows, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
    ruxSystem_vekFree(map);
}

TEST(RgbToMap, AllocationFailuresReleaseEverythingAndHandNothing) {
    const Pal p = smallPalette();
    const ImageSize size{12, 5};
    const Bytes rgb = randomRgb(12, 5, 4);
    for (double gamma : {1.0, 2.2}) {
        SCOPED_TRACE(gamma);
        exhaustAllocations([&] {
            // The pointer has to start as null, because this form takes any other value as a
            // buffer to fill. After a failure it must still be null, so that no address of a
            // released map reaches the caller.
            unsigned char *map = nullptr;
            int status = imageRUX_RGBToMapWithGamma(&map, rgb.data(), &size, p.red, p.green, p.blue, p.count, gamma, 0);
            if (status) {
                EXPECT_EQ(map, nullptr);
                return status;
            }
            ruxSystem_vekFree(map);
            return 0;
        });
        exhaustAllocations([&] {
            // Here the pointer starts as 1, so finding null after a failure shows that the call
            // itself stored it.
            unsigned char **rows = reinterpret_cast<unsigned char **>(1);
            int status =
                vekImage_RGBToPackByteWithGamma(&rows, rgb.data(), &size, p.red, p.green, p.blue, p.count, gamma, 0);
            if (status) {
                EXPECT_EQ(rows, nullptr);
                return status;
            }
            vekImage_freeImage(rows, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);
            return 0;
        });
    }
    // A caller's buffer stays the caller's when the ditherer cannot start.
    Bytes given(60, 0xEE);
    unsigned char *map = given.data();
    {
        // The inner block ends both guards before the checks below it. They are destroyed in
        // reverse order, so the allocation limit goes first and the leak check last.
        LeakCheck leaks;
        AllocationLimit none(0);
        EXPECT_EQ(imageRUX_RGBToMapWithGamma(&map, rgb.data(), &size, p.red, p.green, p.blue, p.count, 1.0, 0),
                  IMAGE_ERR_NO_MEMORY);
    }
    EXPECT_EQ(map, given.data());
    // All 12 * 5 = 60 bytes still hold the fill, so the failure came before any index was written.
    EXPECT_EQ(given, Bytes(60, 0xEE));
}

TEST(ExtRgbToMap, GivesAMapOrAPackByteImage) {
    const Pal p = smallPalette();
    const ImageSize size{10, 3};
    const Bytes rgb = randomRgb(10, 3, 5);
    void *plain = nullptr, *packed = nullptr;
    // The argument before the stop id picks the form: 0 gives one block of indices, 1 gives an
    // array of coded rows. The result is an untyped pointer, so the caller must remember which it
    // asked for, both to read it and to free it in the right way.
    ASSERT_EQ(vekImage_extRGBToMap(&plain, rgb.data(), &size, p.red, p.green, p.blue, p.count, 0, 0), 0);
    ASSERT_EQ(vekImage_extRGBToMap(&packed, rgb.data(), &size, p.red, p.green, p.blue, p.count, 1, 0), 0);
    auto *map = static_cast<unsigned char *>(plain);
    auto **rows = static_cast<unsigned char **>(packed);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(unpackRow(rows[r], 10), Bytes(map + 10 * r, map + 10 * (r + 1)));
    ruxSystem_vekFree(plain);
    vekImage_freeImage(packed, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);

    for (int flag : {0, 1}) {
        void *image = reinterpret_cast<void *>(1);
        LeakCheck leaks;
        AllocationLimit none(0);
        EXPECT_EQ(vekImage_extRGBToMap(&image, rgb.data(), &size, p.red, p.green, p.blue, p.count, flag, 0),
                  IMAGE_ERR_NO_MEMORY);
        EXPECT_EQ(image, nullptr);
    }
}

TEST(MapToRgb, LooksUpEveryPixelInBothForms) {
    Pal p = smallPalette();
    const ImageSize size{5, 3};
    const Bytes map = {0, 1, 2, 3, 4, 5, 5, 5, 5, 5, 4, 4, 0, 1, 1};
    const Bytes want = planarFromMap(map, 5, 3, p);

    Bytes buffer(45, 0xEE);
    EXPECT_EQ(imageRUX_mapToRGBBuffer(buffer.data(), map.data(), &size, p.red, p.green, p.blue, 0), 0);
    EXPECT_EQ(buffer, want);

    unsigned char *rgb = nullptr;
    ASSERT_EQ(imageRUX_mapToRGB(&rgb, map.data(), &size, p.red, p.green, p.blue, 0), 0);
    EXPECT_EQ(Bytes(rgb, rgb + 45), want);
    ruxSystem_vekFree(rgb);

    // rgb still holds the address just freed, so this call must overwrite it with a new image
    // without reading or filling what it points to.
    ASSERT_EQ(vekImage_extMapToRGB(&rgb, map.data(), &size, p.red, p.green, p.blue, 0, 0), 0);
    EXPECT_EQ(Bytes(rgb, rgb + 45), want);
    ruxSystem_vekFree(rgb);

    // Pack-byte rows; the absent middle row reads as index 0.
    Bytes r0 = packRow({0, 1, 2, 3, 4}), r2 = packRow({4, 4, 0, 1, 1});
    unsigned char *rows[3] = {r0.data(), nullptr, r2.data()};
    ASSERT_EQ(vekImage_extMapToRGB(&rgb, rows, &size, p.red, p.green, p.blue, 1, 0), 0);
    Bytes absentMiddle = map;
    // Pixels 5 to 9 are the middle row, five times index 5 in the map. Setting them to 0 in the
    // reference makes a null row and a row of index 0 the same thing.
    std::fill(absentMiddle.begin() + 5, absentMiddle.begin() + 10, 0);
    EXPECT_EQ(Bytes(rgb, rgb + 45), planarFromMap(absentMiddle, 5, 3, p));
    ruxSystem_vekFree(rgb);
}

TEST(MapToRgb, StopOnTheFirstPollHandsTheBufferUnwritten) {
    const Pal p = smallPalette();
    const ImageSize size{4, 4};
    const Bytes map(16, 1);
    StopFunction stop(0, 5);
    unsigned char *rgb = nullptr;
    // Even when no row was converted, the call hands over the allocated image along with the
    // stop's answer, so the caller has to free it after a non-zero status too.
    EXPECT_EQ(imageRUX_mapToRGB(&rgb, map.data(), &size, p.red, p.green, p.blue, stop.id()), 5);
    EXPECT_NE(rgb, nullptr);
    ruxSystem_vekFree(rgb);

    Bytes buffer(48, 0xEE);
    StopFunction later(1, 3);
    EXPECT_EQ(imageRUX_mapToRGBBuffer(buffer.data(), map.data(), &size, p.red, p.green, p.blue, later.id()), 3);
    // Index 1 is the colour 200, 100, 50. One row passed before the stop, so byte 0 holds its red,
    // while byte 12, the start of the second row at 3 * 4, keeps the fill.
    EXPECT_EQ(buffer[0], 200);
    EXPECT_EQ(buffer[12], 0xEE);

    // Pack-byte rows: the first row converted, then the stop's answer.
    Bytes coded = packRow(Bytes(4, 1));
    // All four pointers share one coded row, which works because converting to RGB reads the rows
    // and the array does not own them.
    unsigned char *rows[4] = {coded.data(), coded.data(), coded.data(), coded.data()};
    StopFunction packed(1, 4);
    ASSERT_EQ(vekImage_extMapToRGB(&rgb, rows, &size, p.red, p.green, p.blue, 1, packed.id()), 4);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(Bytes(rgb, rgb + 12), (Bytes{200, 200, 200, 200, 100, 100, 100, 100, 50, 50, 50, 50}));
    EXPECT_EQ(packed.calls(), 2);
    ruxSystem_vekFree(rgb);
}

TEST(MapToRgb, AllocationFailuresHandNothing) {
    const Pal p = smallPalette();
    const ImageSize size{6, 2};
    const Bytes map(12, 2);
    Bytes r0 = packRow(Bytes(6, 2));
    unsigned char *rows[2] = {r0.data(), r0.data()};
    for (int packed : {0, 1}) {
        SCOPED_TRACE(packed);
        // The function returns its status to exhaustAllocations, so a refused allocation counts as
        // a failure and 0 as the success that ends the run. Each path must leave nothing
        // allocated.
        int steps = exhaustAllocations([&] {
            unsigned char *rgb = reinterpret_cast<unsigned char *>(1);
            const void *image = packed ? static_cast<const void *>(rows) : map.data();
            int status = vekImage_extMapToRGB(&rgb, image, &size, p.red, p.green, p.blue, packed, 0);
            if (status) {
                EXPECT_EQ(rgb, nullptr);
                return status;
            }
            ruxSystem_vekFree(rgb);
            return 0;
        });
        // A plain map fails once, for the image itself. Pack-byte rows need one allocation more,
        // so they fail twice before they succeed.
        EXPECT_EQ(steps, 1 + packed);
    }
    unsigned char *rgb = reinterpret_cast<unsigned char *>(1);
    AllocationLimit none(0);
    EXPECT_EQ(imageRUX_mapToRGB(&rgb, map.data(), &size, p.red, p.green, p.blue, 0), IMAGE_ERR_NO_MEMORY);
    EXPECT_EQ(rgb, nullptr);
}

TEST(Gamma, OneLeavesSamplesAloneOtherValuesGoThroughTheTable) {
    const ImageSize size{2, 1};
    Bytes image = {128, 1, 255, 0, 64, 128};
    const Bytes original = image;
    imageRUX_applyGamma(image.data(), image.data(), &size, 1.0);
    EXPECT_EQ(image, original);
    Bytes copy(6, 0);
    imageRUX_applyGamma(copy.data(), image.data(), &size, 1.0);
    EXPECT_EQ(copy, original);

    imageRUX_applyGamma(copy.data(), image.data(), &size, 2.2);
    // The table raises the sample, as a share of 255, to the power 1 / 2.2 and rounds: 128 gives
    // 186.4 and so 186, and 1 gives 20.5 and so 21. The ends 0 and 255 map to themselves.
    EXPECT_EQ(copy[0], 186);
    EXPECT_EQ(copy[1], 21);
    EXPECT_EQ(copy[2], 255);
    EXPECT_EQ(copy[3], 0);
    imageRUX_applyGamma(image.data(), image.data(), &size, 2.2);
    EXPECT_EQ(image, copy);

    unsigned char red[3] = {128, 1, 128}, green[3] = {1, 128, 128}, blue[3] = {255, 0, 128};
    // A count of 2 leaves the third entry at 128, which would have become 186 if the function had
    // gone past the count.
    imageRUX_applyGammaToPalette(red, green, blue, 2, 2.2);
    EXPECT_EQ(Bytes(red, red + 3), (Bytes{186, 21, 128}));
    EXPECT_EQ(Bytes(green, green + 3), (Bytes{21, 186, 128}));
    EXPECT_EQ(Bytes(blue, blue + 3), (Bytes{255, 0, 128}));
    imageRUX_applyGammaToPalette(red, green, blue, 3, 1.0);
    EXPECT_EQ(Bytes(red, red + 3), (Bytes{186, 21, 128}));
}

TEST(Negate, ComplementsImagesAndTheFirstPaletteEntries) {
    const ImageSize size{1, 2};
    Bytes image = {0, 255, 10, 20, 30, 128};
    Bytes out(6);
    imageRUX_negate(out.data(), image.data(), &size);
    EXPECT_EQ(out, (Bytes{255, 0, 245, 235, 225, 127}));
    // Source and target may be the same image, since each byte depends on nothing but itself.
    imageRUX_negate(image.data(), image.data(), &size);
    EXPECT_EQ(image, out);

    unsigned char red[2] = {0, 7}, green[2] = {100, 7}, blue[2] = {255, 7};
    // With a count of 1 the second entry keeps its 7 in all three channels; the first becomes 255
    // minus its old value, as 100 becomes 155.
    EXPECT_EQ(imageRUX_negatePalette(red, green, blue, 1), 1);
    EXPECT_EQ(Bytes(red, red + 2), (Bytes{255, 7}));
    EXPECT_EQ(Bytes(green, green + 2), (Bytes{155, 7}));
    EXPECT_EQ(Bytes(blue, blue + 2), (Bytes{0, 7}));
}

TEST(Tint, ScalesEachChannelByItsFactor) {
    const unsigned char tint[3] = {255, 128, 0};
    unsigned char red[2] = {200, 9}, green[2] = {200, 9}, blue[2] = {200, 9};
    EXPECT_EQ(vekImage_tintPalette(red, green, blue, 1, tint), 1);
    EXPECT_EQ(red[0], 200);
    // The factor is a share of 255, so 200 * 128 / 255 = 100.4 gives 100, a factor of 255 keeps
    // the value and 0 clears it.
    EXPECT_EQ(green[0], 100);
    EXPECT_EQ(blue[0], 0);
    EXPECT_EQ(green[1], 9);

    // Two rows of one pixel; the stop on the second poll leaves the second row as it was.
    const ImageSize size{1, 2};
    Bytes image = {200, 200, 200, 255, 255, 255};
    StopFunction stop(1, 1);
    vekImage_tintImage(image.data(), &size, tint, stop.id());
    EXPECT_EQ(image, (Bytes{200, 100, 0, 255, 255, 255}));
    ASSERT_EQ(stop.calls(), 2);
    EXPECT_EQ(stop.args()[1], (std::vector<int>{2, 1}));
    vekImage_tintImage(image.data(), &size, tint, 0);
    // Tinting works in place and adds up: the first row was already tinted once, so its green goes
    // from 100 to 50, while the second row is tinted for the first time and its green goes from
    // 255 to 128.
    EXPECT_EQ(image, (Bytes{200, 50, 0, 255, 128, 0}));
}

TEST(MapUsage, MarksMapIndicesAndCountsPackBytePixels) {
    const ImageSize size{30, 10};
    Bytes map(300, 7);
    map[5] = 2;
    map[299] = 3;
    unsigned char usage[256];
    // The fill shows that the function clears the whole table first; otherwise usage[0] would
    // still be 0xEE and not 0.
    std::fill(usage, usage + 256, 0xEE);
    vekImage_getMapUsage(usage, map.data(), &size, 0);
    EXPECT_EQ(usage[7], 1);
    EXPECT_EQ(usage[2], 1);
    EXPECT_EQ(usage[3], 1);
    EXPECT_EQ(usage[0], 0);

    unsigned char **rows = nullptr;
    ASSERT_EQ(vek::mapToPackByte(&rows, map.data(), size), 0);
    vekImage_getMapUsage(usage, rows, &size, 1);
    // Index 7 fills 298 of the 300 pixels. The count stops at 255 because an entry is one byte;
    // wrapping round would give 42, and other totals could wrap to 0 and make a used index look
    // unused.
    EXPECT_EQ(usage[7], 255);
    EXPECT_EQ(usage[2], 1);
    EXPECT_EQ(usage[3], 1);
    EXPECT_EQ(usage[0], 0);
    vekImage_freeImage(rows, const_cast<ImageSize *>(&size), IMAGEFORMAT_PACKBYTE);

    // Literals add 1 each, runs their length; an absent row counts as index 0; an item running past
    // the width is cut there.
    const ImageSize small{4, 3};
    Bytes a = {2, 9, 8, 0xFE, 9};
    Bytes over = {6, 1, 2, 3, 4, 5, 6};
    unsigned char *few[3] = {a.data(), nullptr, over.data()};
    vekImage_getMapUsage(usage, few, &small, 1);
    // In the first row the control byte 2 announces two literals, 9 and 8, and 0xFE is -2, a run
    // of two 9s, so index 9 gets 1 + 2 = 3. The absent row adds its four pixels to index 0. The
    // last row announces six literals, but the width of 4 cuts off 5 and 6.
    EXPECT_EQ(usage[9], 3);
    EXPECT_EQ(usage[8], 1);
    EXPECT_EQ(usage[0], 4);
    EXPECT_EQ(usage[4], 1);
    EXPECT_EQ(usage[5], 0);
}

TEST(SetMapIfRgbMatch, ReplacesMatchingPixelsAndKeepsPackByteStructure) {
    const ImageSize size{5, 2};
    const unsigned char colour[3] = {10, 20, 30};
    // Row 0: pixels 0, 3, 4 match; row 1: pixels 1, 2 match.
    Bytes rgb(30, 0);
    // The pairs are row and pixel. A row takes 15 bytes, so a match needs 10, 20 and 30 at j, j +
    // 5 and j + 10 within it.
    for (auto [r, j] : {std::pair{0, 0}, {0, 3}, {0, 4}, {1, 1}, {1, 2}}) {
        rgb[size_t(15 * r + j)] = 10;
        rgb[size_t(15 * r + 5 + j)] = 20;
        rgb[size_t(15 * r + 10 + j)] = 30;
    }
    rgb[15 + 5 + 4] = 20;  // row 1, pixel 4 matches in green only

    Bytes map = {1, 2, 3, 4, 5, 6, 6, 6, 6, 6};
    vekImage_setMapIfRGBMatch(map.data(), 300, rgb.data(), &size, colour, 0);
    EXPECT_EQ(map, (Bytes{44, 2, 3, 44, 44, 6, 44, 44, 6, 6}));  // 300 stored as one byte

    // Row 0: literals 1 2 3, then a run of 4 whose first pixel (3) matches: the whole run changes.
    // Row 1: a run of 5 whose first pixel does not match stays, though pixels 1 and 2 match.
    Bytes r0 = {3, 1, 2, 3, 0xFE, 4}, r1 = {0xFB, 6};
    const Bytes r1Before = r1;
    unsigned char *rows[2] = {r0.data(), r1.data()};
    // Just the value bytes are rewritten. The control bytes and the coded length stay as they are,
    // which is why a run, having one value byte for all its pixels, can change only as a whole and
    // goes by its first pixel.
    vekImage_setMapIfRGBMatch(rows, 9, rgb.data(), &size, colour, 1);
    EXPECT_EQ(r0, (Bytes{3, 9, 2, 3, 0xFE, 9}));
    EXPECT_EQ(r1, r1Before);

    // Absent rows stay absent; a literal running past the width is changed only within it.
    Bytes over = {7, 1, 1, 1, 1, 1, 1, 1};
    unsigned char *others[2] = {over.data(), nullptr};
    vekImage_setMapIfRGBMatch(others, 9, rgb.data(), &size, colour, 1);
    // Pixels 0, 3 and 4 are the bytes at 1, 4 and 5, after the control byte. The last two literals
    // lie beyond the width of 5, where there is no RGB pixel to compare them with.
    EXPECT_EQ(over, (Bytes{7, 9, 1, 1, 9, 9, 1, 1}));
    EXPECT_EQ(others[1], nullptr);
}

TEST(GreyRamp, SpreadsTheEntriesOverTheByteRange) {
    unsigned char red[256], green[256], blue[256];
    vek::greyRampPalette(red, green, blue, 256);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(red[i], i);
        ASSERT_EQ(green[i], i);
        ASSERT_EQ(blue[i], i);
    }
    // Entry i is i * 255 / (count - 1), so 16 entries lie 17 apart and the last one reaches 255.
    vek::greyRampPalette(red, green, blue, 16);
    EXPECT_EQ(red[1], 17);
    EXPECT_EQ(red[15], 255);
    vek::greyRampPalette(red, green, blue, 3);
    // The middle of three is 255 / 2 = 127.5, cut down to 127.
    EXPECT_EQ(Bytes(blue, blue + 3), (Bytes{0, 127, 255}));
    // With one entry count - 1 is 0, so this case cannot go through the division, and the entry is
    // black.
    vek::greyRampPalette(red, green, blue, 1);
    EXPECT_EQ(red[0], 0);
}

// Every length from none to past three shuffle groups, so the fast part and the byte-by-byte
// tail both meet every alignment; the bytes after the n pixels are never touched.
TEST(SplitAndJoinPixels, SortBytesIntoPlanesAndBackAtEveryLength) {
    std::mt19937 rng(5);
    for (size_t n = 0; n <= 50; ++n) {
        SCOPED_TRACE(n);
        // The source has 7 bytes more than the pixels need and the planes 5 more, so a write past
        // the end lands in bytes the test can look at.
        std::vector<uint8_t> interleaved(3 * n + 7);
        for (auto &v : interleaved) v = uint8_t(rng());
        std::vector<uint8_t> a(n + 5, 0xEE), b(n + 5, 0xEE), c(n + 5, 0xEE);
        vek::splitPixels(interleaved.data(), a.data(), b.data(), c.data(), n);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(a[i], interleaved[3 * i]);
            ASSERT_EQ(b[i], interleaved[3 * i + 1]);
            ASSERT_EQ(c[i], interleaved[3 * i + 2]);
        }
        for (size_t i = n; i < n + 5; ++i) ASSERT_TRUE(a[i] == 0xEE && b[i] == 0xEE && c[i] == 0xEE);
        std::vector<uint8_t> joined(3 * n + 7, 0xEE);
        vek::joinPixels(joined.data(), a.data(), b.data(), c.data(), n);
        // The comparison covers just the first 3 * n bytes, because what follows is random in the
        // source and still the fill in the joined copy.
        EXPECT_TRUE(std::equal(joined.begin(), joined.begin() + long(3 * n), interleaved.begin()));
        EXPECT_TRUE(std::all_of(joined.begin() + long(3 * n), joined.end(), [](uint8_t v) { return v == 0xEE; }));
    }
}

// The same lengths, apart and in place: each pixel's outer bytes exchanged, nothing after it
// touched.
TEST(SwapOuterBytes, TurnsBlueGreenRedIntoRedGreenBlueAtEveryLengthApartAndInPlace) {
    std::mt19937 rng(7);
    for (size_t n = 0; n <= 50; ++n) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> in(3 * n + 7);
        for (auto &v : in) v = uint8_t(rng());
        std::vector<uint8_t> expected(in);
        for (size_t i = 0; i < n; ++i) std::swap(expected[3 * i], expected[3 * i + 2]);
        std::vector<uint8_t> out(in.size());
        // Copying the bytes after the pixels lets the whole vectors be compared: a change to any
        // byte past 3 * n in out then shows as a difference.
        std::copy(in.begin() + long(3 * n), in.end(), out.begin() + long(3 * n));
        vek::swapOuterBytes(in.data(), out.data(), n);
        EXPECT_EQ(out, expected);
        // The in-place run has to come last, since it overwrites the input that the run into a
        // separate target needs.
        vek::swapOuterBytes(in.data(), in.data(), n);
        EXPECT_EQ(in, expected);
    }
}
