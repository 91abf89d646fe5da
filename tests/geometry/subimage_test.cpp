/*
 * Checks the sub-image functions, which sample a rectangle of an input image into an output of a
 * chosen size, some of them changing the format on the way. A table wraps each function in one
 * common signature, so most tests loop over it and hold every operation to the same expected
 * pixels. Outputs are read back as pictures and compared with input pixels picked by explicit row
 * and column. The remaining tests cover byte tables, absent rows, failed allocations and formats
 * that are not handled.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "tests/geometry/geometry_fixture.h"

using namespace vek::test;
using namespace vek::test::geometry;

namespace {

using Rect = std::optional<std::array<double, 4>>;

// One extraction of the family, with the output in the format it makes, as a picture.
struct Operation {
    const char *name;
    int input;   // format of the input
    int output;  // format of the output
    // Untyped pointers let one signature cover both flat pixel buffers and arrays of row pointers.
    // The last argument is the rectangle as left, top, right, bottom, or null for the whole input.
    std::function<int(void *out, const ImageSize *, const void *in, const ImageSize *, const double *)> run;
};

// Bilevel pixels come out of the byte-map conversions as these two values.
constexpr int one = 200, zero = 7;

const Operation operations[] = {
    {"bitmap", IMAGEFORMAT_BITMAP, IMAGEFORMAT_BITMAP,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         return vekImage_extractBitMapSubImage(static_cast<unsigned char *>(o), os, static_cast<const unsigned char *>(i), is, r);
     }},
    {"byte map", IMAGEFORMAT_BYTEMAP, IMAGEFORMAT_BYTEMAP,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         return vekImage_extractByteMapSubImage(static_cast<unsigned char *>(o), os, static_cast<const unsigned char *>(i), is, r, nullptr);
     }},
    {"RGB", IMAGEFORMAT_RGB, IMAGEFORMAT_RGB,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         return vekImage_extractRGBSubImage(static_cast<unsigned char *>(o), os, static_cast<const unsigned char *>(i), is, r);
     }},
    {"pack-byte", IMAGEFORMAT_PACKBYTE, IMAGEFORMAT_PACKBYTE,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         return vekImage_extractPackByteSubImage(static_cast<unsigned char **>(o), os, static_cast<unsigned char *const *>(i), is, r, nullptr);
     }},
    {"run-length by format", IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_RLEBITMAP,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         // This function returns no status, so the wrapper reports 0 and a failure can show only
         // in the pixels.
         vekImage_extractSubImage(o, os, i, is, r, IMAGEFORMAT_RLEBITMAP);
         return 0;
     }},
    {"greyscale by format", IMAGEFORMAT_GREYSCALE, IMAGEFORMAT_GREYSCALE,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         vekImage_extractSubImage(o, os, i, is, r, IMAGEFORMAT_GREYSCALE);
         return 0;
     }},
    {"bitmap to byte map", IMAGEFORMAT_BITMAP, IMAGEFORMAT_BYTEMAP,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         return vekImage_subByteMapFromBitMap(static_cast<unsigned char *>(o), os, i, is, r, one, zero, 0);
     }},
    {"run-length to byte map", IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_BYTEMAP,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         return vekImage_subByteMapFromRLEBitMap(static_cast<unsigned char *>(o), os, static_cast<unsigned short *const *>(i), is, r, one, zero);
     }},
    {"run-length flag to byte map", IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_BYTEMAP,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         // The last argument says how the input is stored: 1 for run-length rows, 0 for a flat
         // bitmap as in the earlier entry.
         return vekImage_subByteMapFromBitMap(static_cast<unsigned char *>(o), os, i, is, r, one, zero, 1);
     }},
    {"pack-byte to byte map", IMAGEFORMAT_PACKBYTE, IMAGEFORMAT_BYTEMAP,
     [](void *o, const ImageSize *os, const void *i, const ImageSize *is, const double *r) {
         return vekImage_subByteMapFromPackByte(static_cast<unsigned char *>(o), os, static_cast<unsigned char *const *>(i), is, r, nullptr);
     }},
};

// Runs an operation into a fresh output of its format and reads it back.
Picture extracted(const Operation &op, const Image &in, ImageSize size, const Rect &rect, int *status = nullptr) {
    const Picture blank = makePicture(size, op.output, [](int32_t, int32_t) { return 0u; });
    Image out(blank, op.output);
    if (isCoded(op.output)) {
        // The operation fills every entry: start from garbage.
        for (int32_t r = 0; r < size.y; ++r) ruxSystem_vekFree(static_cast<void **>(out.get())[r]);
        std::memset(out.get(), 0xA5, size_t(size.y) * sizeof(void *));
    }
    const int s = op.run(out.get(), &size, in.get(), &in.size(), rect ? rect->data() : nullptr);
    // A caller that passes no status pointer expects success, so any other result fails the test
    // here.
    if (status) *status = s;
    else EXPECT_EQ(s, 0);
    return out.picture();
}

// The input picture for an operation: bilevel inputs take bit v & 1.
Picture inputPicture(const Operation &op, ImageSize size, const std::function<uint32_t(int32_t, int32_t)> &v) {
    return makePicture(size, op.input, v);
}

// What the operation makes of an input pixel.
uint32_t outputPixel(const Operation &op, uint32_t v) {
    // Neither 200 nor 7 is 0, the value the output buffer is filled with beforehand, so a pixel
    // that was not written cannot pass for a converted one.
    if (isBilevel(op.input) && !isBilevel(op.output)) return v ? uint32_t(one) : uint32_t(zero);
    return v;
}

}  // namespace

TEST(SubImage, TheWholeInputAtItsOwnSizeIsACopy) {
    for (const Operation &op : operations) {
        SCOPED_TRACE(op.name);
        LeakCheck leaks;
        const Picture p = randomPicture({11, 6}, op.input, 80, 3);
        const Image in(p, op.input);
        const Bytes before = in.bytes();
        // Only bilevel input turned into byte output changes its values; elsewhere the copy must
        // match the input pixel for pixel.
        const Picture expected = makePicture(p.size, op.output, [&](int32_t r, int32_t c) { return outputPixel(op, p.at(r, c)); });
        EXPECT_EQ(extracted(op, in, p.size, std::nullopt), expected);
        EXPECT_EQ(in.bytes(), before);
    }
}

TEST(SubImage, SteppingExamples) {
    struct Case {
        const char *name;
        ImageSize in, out;
        Rect rect;
        std::vector<int32_t> rows, columns;  // input row and column of each output row and column
    };
    // Both corners are inclusive: sample k of n lies at start + k * (end - start) / (n - 1), cut
    // down to a whole number and held within the input. From 2 to 8 in four columns gives 2, 4, 6,
    // 8. A single sample takes the start, so 2.7 gives column 2.
    const Case cases[] = {
        // [1 2 / 3 4] to 4 x 4: rows 1 1 1 2 / 1 1 1 2 / 1 1 1 2 / 3 3 3 4.
        {"2 x 2 to 4 x 4", {2, 2}, {4, 4}, std::nullopt, {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"5 to 3 columns", {5, 2}, {3, 2}, std::nullopt, {0, 1}, {0, 2, 4}},
        {"one column, one row", {6, 5}, {1, 1}, Rect{{2.7, 1.2, 4, 3}}, {1}, {2}},
        {"a rectangle inside", {9, 7}, {4, 3}, Rect{{2, 1, 8, 5}}, {1, 3, 5}, {2, 4, 6, 8}},
        // floor(0.75 + k * 6.5 / 3) = 0, 2, 5, 7 for every format (the bilevel ones once took 4).
        {"fractional corners", {9, 2}, {4, 1}, Rect{{0.75, 0, 7.25, 0}}, {0}, {0, 2, 5, 7}},
        // Beyond the input the nearest edge is sampled.
        {"reaching outside", {4, 3}, {8, 5}, Rect{{-2, -1, 5, 3}}, {0, 0, 1, 2, 2}, {0, 0, 0, 1, 2, 3, 3, 3}},
        {"far outside", {4, 3}, {3, 2}, Rect{{1e12, -1e300, 2e12, std::nan("")}}, {0, 0}, {3, 3, 3}},
    };
    for (const Operation &op : operations)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(op.name) + ", " + c.name);
            LeakCheck leaks;
            const Picture p = inputPicture(op, c.in, [&](int32_t r, int32_t col) {
                // Each byte-format pixel carries its own running number in all three low bytes, at
                // most 63 in the 9 x 7 case, so a neighbour sampled by mistake shows in every
                // channel.
                return isBilevel(op.input) ? uint32_t((r * 3 + col * 5) % 7 % 2) : uint32_t(0x10101 * (1 + r * c.in.x + col));
            });
            const Image in(p, op.input);
            const Picture expected = makePicture(c.out, op.output, [&](int32_t r, int32_t col) {
                return outputPixel(op, p.at(c.rows[size_t(r)], c.columns[size_t(col)]));
            });
            EXPECT_EQ(extracted(op, in, c.out, c.rect), expected);
        }
}

TEST(SubImage, EveryFormatSamplesTheSamePixels) {
    // A rectangle with fractional corners: the bilevel operations once weighed the fraction of the
    // origin 4096 times less and sampled other columns than the byte ones.
    const ImageSize in{40, 30};
    const Picture bits = randomPicture(in, IMAGEFORMAT_BITMAP, 81);
    for (Rect rect : {Rect{{0.75, 0.5, 37.25, 27.9}}, Rect{{3.99, 2.01, 11.5, 29}}, Rect{{0.5, 0.5, 39, 29}}})
        for (ImageSize out : {ImageSize{17, 13}, ImageSize{90, 71}, ImageSize{40, 30}}) {
            std::vector<Picture> seen;
            for (const Operation &op : operations) {
                // Every input is drawn from the same random bits, with a set bit as all ones and a
                // clear one as 0, so the operations differ only in storage and in where they
                // sample.
                const Picture p = makePicture(in, op.input, [&](int32_t r, int32_t c) { return bits.at(r, c) ? 0xFFFFFFFFu : 0u; });
                const Image image(p, op.input);
                // Each output pixel as 0 or 1.
                Picture got = extracted(op, image, out, rect);
                // Byte outputs are brought back to bits: 0 and 7 count as clear, anything else,
                // such as 200 or 255, as set.
                for (auto &v : got.pixels) v = isBilevel(op.output) ? v : uint32_t(v != 0 && v != uint32_t(zero));
                seen.push_back(got);
            }
            // The plain bitmap result stands first and is the reference for the others.
            for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[0]) << operations[i].name;
        }
}

TEST(SubImage, TablesMapEveryBytePixel) {
    unsigned char table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    const Picture p = randomPicture({9, 4}, IMAGEFORMAT_BYTEMAP, 82);
    const Picture expected = makePicture({5, 3}, IMAGEFORMAT_BYTEMAP, [&](int32_t r, int32_t c) {
        // Rows 0, 1, 3: floor(k * 3 / 2).
        return 255 - p.at(r == 2 ? 3 : r, 2 * c);
    });
    // Columns step by 8 / 4 = 2, which is why the expected picture reads column 2 * c.
    const double rect[4] = {0, 0, 8, 3};
    const ImageSize size{5, 3};
    // The same pixels are stored flat and packed, so a single expected picture serves all three
    // functions.
    const Image map(p, IMAGEFORMAT_BYTEMAP), packed(p, IMAGEFORMAT_PACKBYTE);
    Bytes out(15);
    ASSERT_EQ(vekImage_extractByteMapSubImage(out.data(), &size, static_cast<unsigned char *>(map.get()), &map.size(), rect, table), 0);
    EXPECT_EQ(readImage(out.data(), size, IMAGEFORMAT_BYTEMAP), expected);
    ASSERT_EQ(vekImage_subByteMapFromPackByte(out.data(), &size, static_cast<unsigned char *const *>(packed.get()), &packed.size(), rect, table), 0);
    EXPECT_EQ(readImage(out.data(), size, IMAGEFORMAT_BYTEMAP), expected);
    // The function allocates these rows and the test owns them afterwards, so they are freed one
    // by one below.
    unsigned char *rows[3];
    ASSERT_EQ(vekImage_extractPackByteSubImage(rows, &size, static_cast<unsigned char *const *>(packed.get()), &packed.size(), rect, table), 0);
    EXPECT_EQ(readImage(rows, size, IMAGEFORMAT_PACKBYTE), expected);
    for (unsigned char *row : rows) ruxSystem_vekFree(row);
}

TEST(SubImage, AbsentRowsReadAsZeros) {
    for (const Operation &op : operations) {
        // Only formats with row pointers can have an absent row, so flat inputs are skipped.
        if (!isCoded(op.input)) continue;
        SCOPED_TRACE(op.name);
        Picture p = randomPicture({10, 5}, op.input, 83);
        Image in(p, op.input);
        ruxSystem_vekFree(static_cast<void **>(in.get())[1]);
        static_cast<void **>(in.get())[1] = nullptr;
        for (int32_t c = 0; c < 10; ++c) p.at(1, c) = 0;
        // Zero pixels still pass through the conversion: an absent run-length row becomes a byte
        // row of 7, not of 0.
        EXPECT_EQ(extracted(op, in, {10, 5}, std::nullopt),
                  makePicture({10, 5}, op.output, [&](int32_t r, int32_t c) { return outputPixel(op, p.at(r, c)); }));
    }
}

TEST(SubImage, APackByteRowThatCannotBeMadeEndsWithNoMemory) {
    const Picture p = randomPicture({12, 6}, IMAGEFORMAT_PACKBYTE, 84, 3);
    const Image in(p, IMAGEFORMAT_PACKBYTE);
    const ImageSize size{7, 9};
    exhaustAllocations([&] {
        unsigned char *rows[9];
        // Junk in every entry means a null found later must have been written by the function
        // itself.
        std::memset(rows, 0xA5, sizeof rows);
        const int status = vekImage_extractPackByteSubImage(rows, &size, static_cast<unsigned char *const *>(in.get()), &in.size(), nullptr, nullptr);
        // The rows made so far stay; every other entry is null, so the array can be released.
        bool nullSeen = false;
        for (unsigned char *row : rows) {
            if (!row) nullSeen = true;
            // The flag is already set when a missing row is reached, so any made row after it
            // fails: the made rows have to form an unbroken run from the top.
            EXPECT_TRUE(!row || !nullSeen) << "a row after a missing one";
            ruxSystem_vekFree(row);
        }
        // A missing row and a failing status must go together; neither may appear alone.
        EXPECT_EQ(nullSeen, status != 0);
        return status;
    });
}

TEST(SubImage, ARunLengthRowThatCannotBeMadeStaysAbsent) {
    const Picture p = randomPicture({12, 6}, IMAGEFORMAT_RLEBITMAP, 85);
    const Image in(p, IMAGEFORMAT_RLEBITMAP);
    const ImageSize size{12, 6};
    // With six rows to make, the limits run from no allocation at all to more than one per row.
    for (long limit = 0; limit < 10; ++limit) {
        LeakCheck leaks;
        unsigned char *rows[6];
        {
            // The limit ends with this block, so reading the rows back is not affected by it.
            AllocationLimit guard(limit);
            vekImage_extractSubImage(rows, &size, in.get(), &in.size(), nullptr, IMAGEFORMAT_RLEBITMAP);
        }
        // Made rows are right; the others are null and read as 0 pixels.
        const Picture got = readImage(rows, size, IMAGEFORMAT_RLEBITMAP);
        // The function gives no status, so the null entries are the only sign of failure. Each
        // made row must be complete whatever happened to the others.
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t c = 0; c < 12; ++c) EXPECT_EQ(got.at(r, c), rows[r] ? p.at(r, c) : 0u) << limit;
        for (unsigned char *row : rows) ruxSystem_vekFree(row);
    }
}

TEST(SubImage, OtherFormatsChangeNothing) {
    // Input and output hold different bytes, 9 and 1, so even one copied byte would show.
    Bytes in(48, 9), out(48, 1);
    const ImageSize size{4, 4};
    for (int format : {0, IMAGEFORMAT_RGBINTERLEAVED, IMAGEFORMAT_RGBA, 9}) {
        vekImage_extractSubImage(out.data(), &size, in.data(), &size, nullptr, format);
        EXPECT_EQ(out, Bytes(48, 1));
    }
}
