/*
 * Checks vekImage_rotate, vekImage_mirror and vekImage_convertToUpperLeftHorizontal by running
 * them on generated pictures and comparing the result with a plain coordinate mapping of the same
 * picture. Rotation is tried in two ways: into a new image while the input is kept, and in place,
 * where the image pointer already holds the input and the library releases it on success. Further
 * tests stop the work at each poll or make allocations fail, then check which pixels, pointers and
 * sizes have changed. A failed rotation must leave the input whole, while a failed mirror may
 * leave some rows already mirrored.
 */
#include <gtest/gtest.h>

#include <map>

#include "tests/geometry/geometry_fixture.h"

using namespace vek::test;
using namespace vek::test::geometry;

namespace {

// The geometry table: input (r, c) of an x by y picture goes to
// 90: (x - 1 - c, r); 180: (y - 1 - r, x - 1 - c); 270: (c, y - 1 - r).
Picture turned(const Picture &p, int angle) {
    const int32_t x = p.size.x, y = p.size.y;
    // The lambdas run the table backwards: given output row i and column j they name the input
    // pixel to read. For a 3 x 2 picture turned by 90, output (0, 0) reads input row 0, column 2.
    // Angles other than 90 and 270 fall through to the half turn.
    if (angle == 90) return mapped(p, {y, x}, [&](int32_t i, int32_t j) { return std::pair{j, x - 1 - i}; });
    if (angle == 270) return mapped(p, {y, x}, [&](int32_t i, int32_t j) { return std::pair{y - 1 - j, i}; });
    return mapped(p, p.size, [&](int32_t i, int32_t j) { return std::pair{y - 1 - i, x - 1 - j}; });
}

Picture mirrored(const Picture &p, bool leftToRight) {
    // Both flips undo themselves, so the mapping is the same whether read from input to output or
    // back.
    return mapped(p, p.size, [&](int32_t i, int32_t j) {
        return leftToRight ? std::pair{i, p.size.x - 1 - j} : std::pair{p.size.y - 1 - i, j};
    });
}

// A new image turned from `in`, which the caller keeps.
int rotateInto(Image &out, const Image &in, int angle, int stop = 0) {
    // A null image pointer differs from the input pointer, and that difference is what makes the
    // call keep the input rather than release it.
    void *image = nullptr;
    // A half turn of byte formats does not report the size it keeps.
    ImageSize size = angle == 180 ? in.size() : ImageSize{in.size().y, in.size().x};
    const int status = vekImage_rotate(&image, &size, in.get(), &in.size(), in.format(), angle, stop);
    // The new image is taken over only on success, so after a refusal or a stop the caller's Image
    // keeps what it had.
    if (status == 0) out = Image(image, size, in.format());
    return status;
}

// Turns the image in its place: the image pointer holds the input, which is released.
int rotateInPlace(Image &image, int angle, int stop = 0) {
    // One ImageSize serves as both input and output size. A half turn that does not report its
    // size is harmless here, because the size already stored is still the right one.
    return vekImage_rotate(image.slot(), &image.size(), image.get(), &image.size(), image.format(), angle, stop);
}

// Sizes are width, then height. Widths such as 3, 10 and 17 leave a part-filled last byte where
// eight pixels share a byte, 16 leaves none, and the last two sizes have no pixels at all.
const ImageSize sizes[] = {{1, 1}, {10, 3}, {3, 10}, {17, 9}, {16, 16}, {9, 1}, {1, 9}, {0, 4}, {5, 0}};

}  // namespace

TEST(Rotate, ThreeByTwoExamplesInEveryFormat) {
    // a b c / d e f, with the bilevel formats taking 1 0 0 / 1 1 0.
    struct Case {
        int angle;
        ImageSize size;
        const char *rows;
    };
    const Case cases[] = {{90, {2, 3}, "cf/be/ad"}, {270, {2, 3}, "da/eb/fc"}, {180, {3, 2}, "fed/cba"}};
    for (int format : allFormats) {
        SCOPED_TRACE(formatName(format));
        const uint32_t bilevel[6] = {1, 0, 0, 1, 1, 0};
        auto letter = [&](char l) {
            const int i = l - 'a';
            // Adding i keeps the six values apart even in their low byte: a gives 0x40 and e gives
            // 0x44, where the product alone would give 0x40 for both.
            return isBilevel(format) ? bilevel[i] : uint32_t(0x10203040 * (i + 1) + i);
        };
        const Picture abc = makePicture({3, 2}, format, [&](int32_t r, int32_t c) { return letter(char('a' + 3 * r + c)); });
        const Image in(abc, format);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.angle);
            Picture expected = makePicture(c.size, format, [&](int32_t r, int32_t col) {
                // Rows in the string are separated by a slash, so each takes size.x + 1
                // characters: for 90 degrees, row 1, column 1 is character 1 * 3 + 1 = 4 of
                // "cf/be/ad", the letter e.
                return letter(c.rows[size_t(r) * (size_t(c.size.x) + 1) + size_t(col)]);
            });
            Image out;
            ASSERT_EQ(rotateInto(out, in, c.angle), 0);
            EXPECT_EQ(out.size().x, c.size.x);
            EXPECT_EQ(out.size().y, c.size.y);
            EXPECT_EQ(out.picture(), expected);
        }
    }
}

TEST(Rotate, FollowsTheGeometryTableInEveryFormatAndSize) {
    LeakCheck leaks;
    uint32_t seed = 1;
    for (int format : allFormats)
        for (ImageSize size : sizes)
            for (int angle : {90, 180, 270}) {
                SCOPED_TRACE(formatName(format) + " " + std::to_string(size.x) + "x" + std::to_string(size.y) + " " +
                             std::to_string(angle));
                // The last argument alternates between 3 and 0 with the seed. A format uses 27
                // seeds, an odd number, so a given size and angle meets the other value in the
                // next format.
                const Picture p = randomPicture(size, format, seed, seed % 2 ? 3 : 0);
                ++seed;
                const Image in(p, format);
                // The raw bytes are kept as well as the picture, so that a write to the input's
                // padding or row pointers would also be noticed.
                const Bytes before = in.bytes();
                Image out;
                ASSERT_EQ(rotateInto(out, in, angle), 0);
                EXPECT_EQ(out.picture(), turned(p, angle));
                EXPECT_TRUE(paddingClear(out.get(), out.size(), format));
                EXPECT_EQ(in.bytes(), before);
            }
}

TEST(Rotate, FourQuarterTurnsAndTwoHalfTurnsGiveTheInputBack) {
    LeakCheck leaks;
    for (int format : allFormats) {
        SCOPED_TRACE(formatName(format));
        const Picture p = randomPicture({13, 6}, format, 7, 4);
        for (int angle : {90, 270, 180}) {
            Image image(p, format);
            // Every turn feeds on the output of the one before, so the stored size has to follow
            // along: 13 x 6 becomes 6 x 13 and back. A stale size would make the next turn read
            // the rows wrongly.
            for (int turn = 0; turn < (angle == 180 ? 2 : 4); ++turn) ASSERT_EQ(rotateInPlace(image, angle), 0);
            EXPECT_EQ(image.picture(), p) << angle;
        }
    }
}

TEST(Rotate, ReleasesTheInputOnlyWhenTheImagePointerHeldIt) {
    LeakCheck leaks;
    const Picture p = randomPicture({5, 3}, IMAGEFORMAT_PACKBYTE, 2);
    Image kept(p, IMAGEFORMAT_PACKBYTE);
    const long before = vekHost_outstandingAllocations();
    Image out;
    ASSERT_EQ(rotateInto(out, kept, 90), 0);
    // The caller's input stays whole: its rows are still there beside the new image's.
    EXPECT_EQ(kept.picture(), p);
    // A pack-byte image is one block for the row pointers plus one block per row. The 5 x 3 input
    // turned by 90 has five rows, hence 1 + 5 new blocks.
    EXPECT_EQ(vekHost_outstandingAllocations(), before + 1 + 5);
    // Releasing the first result brings the count back to its starting value, which the sum after
    // the next turn builds on.
    out.reset();
    ASSERT_EQ(rotateInPlace(kept, 90), 0);
    // In place the old pointer block and its three rows go and the new six blocks come, a net gain
    // of two.
    EXPECT_EQ(vekHost_outstandingAllocations(), before - 1 - 3 + 1 + 5);
    EXPECT_EQ(kept.picture(), turned(p, 90));
}

TEST(Rotate, OtherAnglesAndFormatsAreRefusedChangingNothing) {
    LeakCheck leaks;
    const Picture p = randomPicture({4, 3}, IMAGEFORMAT_BYTEMAP, 3);
    Image in(p, IMAGEFORMAT_BYTEMAP);
    const Bytes before = in.bytes();
    // Angles are not reduced modulo 360: 450 and -90 are refused although they would equal 90 and
    // 270.
    for (int angle : {0, 45, -90, 91, 360, 450}) {
        // The pointer is set up as for a turn in place, the form that releases its input on
        // success, so a refusal has to come before anything is freed.
        void *image = in.get();
        ImageSize size{-7, -7};
        EXPECT_EQ(vekImage_rotate(&image, &size, in.get(), &in.size(), IMAGEFORMAT_BYTEMAP, angle, 0), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(image, in.get());
        EXPECT_EQ(size.x, -7);
    }
    for (int format : {0, 9, -1}) {
        void *image = in.get();
        // No output size is passed here, so the format must be refused before the size is written.
        EXPECT_EQ(vekImage_rotate(&image, nullptr, in.get(), &in.size(), format, 90, 0), IMAGE_ERR_BAD_ARG);
        EXPECT_EQ(image, in.get());
    }
    EXPECT_EQ(in.bytes(), before);
}

TEST(Rotate, NewSizeIsReportedAsBefore) {
    // Every quarter turn reports the new size; a half turn only for the bilevel and pack-byte
    // formats, as callers have always seen it.
    for (int format : allFormats)
        for (int angle : {90, 180, 270}) {
            SCOPED_TRACE(formatName(format) + " " + std::to_string(angle));
            const Image in(randomPicture({4, 3}, format, 4), format);
            void *image = nullptr;
            ImageSize size{-1, -1};
            ASSERT_EQ(vekImage_rotate(&image, &size, in.get(), &in.size(), format, angle, 0), 0);
            // The result is wrapped with the size it must have, not the reported one, because the
            // reported size may still be -1 and the wrapper needs real dimensions to release the
            // rows.
            const Image out(image, angle == 180 ? ImageSize{4, 3} : ImageSize{3, 4}, format);
            const bool reported = angle != 180 || isBilevel(format) || format == IMAGEFORMAT_PACKBYTE;
            EXPECT_EQ(size.x, reported ? out.size().x : -1);
            EXPECT_EQ(size.y, reported ? out.size().y : -1);
        }
}

TEST(Rotate, AStopAtAnyPollAbortsWithTheInputUntouched) {
    for (int format : allFormats)
        for (int angle : {90, 180, 270}) {
            SCOPED_TRACE(formatName(format) + " " + std::to_string(angle));
            LeakCheck leaks;
            Image image(randomPicture({11, 6}, format, 5, 3), format);
            const Bytes before = image.bytes();
            int polls;
            {
                Image out;
                // A full run with a stop function that does not fire counts the polls, and the
                // loop below then stops at every one of them in turn.
                StopFunction never;
                ASSERT_EQ(rotateInto(out, image, angle, never.id()), 0);
                polls = never.calls();
            }
            // A quarter turn of byte formats asks once per input row, the others once per
            // output row.
            EXPECT_EQ(polls, angle == 180 || (format >= 3 && format <= 7) ? 6 : 11);
            for (int k = 0; k < polls; ++k) {
                // The stop function's own value 5 does not come through: the status is
                // IMAGE_ERR_ABORTED, unlike in imageRUX_resize. One image serves all polls, since
                // each stopped turn has to leave it as it was.
                StopFunction stop(k, 5);
                void *const held = image.get();
                EXPECT_EQ(rotateInPlace(image, angle, stop.id()), IMAGE_ERR_ABORTED) << "poll " << k;
                EXPECT_EQ(stop.calls(), k + 1);
                ASSERT_EQ(image.get(), held);
                EXPECT_EQ(image.size().x, 11);
                ASSERT_EQ(image.bytes(), before) << "poll " << k;
            }
        }
}

TEST(Rotate, AllocationFailuresAtEveryStepLeaveTheInputUntouched) {
    for (int format : allFormats)
        for (int angle : {90, 180, 270}) {
            SCOPED_TRACE(formatName(format) + " " + std::to_string(angle));
            const Picture p = randomPicture({9, 5}, format, 6, 3);
            const Bytes before = Image(p, format).bytes();
            void *held = nullptr;
            sweepAllocations(
                p, format,
                [&](Image &image) {
                    // The pointer is noted before the turn begins, so the check can tell whether a
                    // failed turn replaced the image.
                    held = image.get();
                    return rotateInPlace(image, angle);
                },
                [&](const Image &image, long) {
                    EXPECT_EQ(image.get(), held);
                    const Bytes now = image.bytes();
                    // Row pointers differ between fresh images; the coded rows must not.
                    if (!isCoded(format)) {
                        EXPECT_EQ(now, before);
                    }
                    EXPECT_EQ(image.picture(), p);
                });
            // Without an allocation limit the same call succeeds, which shows that the failures
            // above came from the limit and not from the picture.
            Image image(p, format);
            ASSERT_EQ(rotateInPlace(image, angle), 0);
            EXPECT_EQ(image.picture(), turned(p, angle));
        }
}

TEST(Rotate, AbsentRowsReadAsRowsOfZeros) {
    for (int format : {IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_PACKBYTE})
        for (int angle : {90, 180, 270}) {
            SCOPED_TRACE(formatName(format) + " " + std::to_string(angle));
            Picture p = randomPicture({12, 5}, format, 8);
            Image in(p, format);
            auto **rows = static_cast<unsigned char **>(in.get());
            for (int r : {0, 3}) {
                // The row is freed before its entry is cleared, otherwise its block would be lost.
                // The expected picture gets zeros in the same row.
                ruxSystem_vekFree(rows[r]);
                rows[r] = nullptr;
                for (int32_t c = 0; c < 12; ++c) p.at(r, c) = 0;
            }
            Image out;
            ASSERT_EQ(rotateInto(out, in, angle), 0);
            EXPECT_EQ(out.picture(), turned(p, angle));
            if (angle == 180) {
                // Mirrored left to right, an absent row becomes a row of 0 pixels.
                ASSERT_EQ(vekImage_mirror(in.get(), &in.size(), format, 1, 0), 0);
                EXPECT_EQ(in.picture(), mirrored(p, true));
            }
        }
}

TEST(Mirror, LeftToRightAndTopToBottomInEveryFormat) {
    LeakCheck leaks;
    uint32_t seed = 20;
    for (int format : allFormats)
        for (ImageSize size : sizes)
            for (int leftToRight : {1, 0}) {
                SCOPED_TRACE(formatName(format) + " " + std::to_string(size.x) + "x" + std::to_string(size.y) +
                             (leftToRight ? " left to right" : " top to bottom"));
                const Picture p = randomPicture(size, format, seed, seed % 2 ? 2 : 0);
                ++seed;
                Image image(p, format);
                ASSERT_EQ(vekImage_mirror(image.get(), &image.size(), format, leftToRight, 0), 0);
                EXPECT_EQ(image.picture(), mirrored(p, leftToRight));
                // Rows made anew have their padding cleared; top to bottom only exchanges rows.
                if (leftToRight) {
                    EXPECT_TRUE(paddingClear(image.get(), image.size(), format));
                }
                // A second mirror must restore the picture, which also shows that the first one
                // left an image the library can read again.
                ASSERT_EQ(vekImage_mirror(image.get(), &image.size(), format, leftToRight, 0), 0);
                EXPECT_EQ(image.picture(), p);
            }
}

TEST(Mirror, RefusesOtherFormats) {
    Bytes pixels(12);
    const ImageSize size{4, 3};
    for (int format : {0, 9})
        for (int leftToRight : {0, 1}) EXPECT_EQ(vekImage_mirror(pixels.data(), &size, format, leftToRight, 0), IMAGE_ERR_BAD_ARG);
}

TEST(Mirror, AStopLeavesTheRowsDoneSoFarMirrored) {
    const ImageSize size{10, 7};
    for (int format : allFormats)
        for (int leftToRight : {1, 0}) {
            SCOPED_TRACE(formatName(format) + (leftToRight ? " left to right" : " top to bottom"));
            const Picture p = randomPicture(size, format, 30, 3);
            const Picture done = mirrored(p, leftToRight);
            {
                // Top to bottom asks once per pair of rows, and not at all for row pointers,
                // which are only exchanged.
                Image image(p, format);
                StopFunction never;
                ASSERT_EQ(vekImage_mirror(image.get(), &size, format, leftToRight, never.id()), 0);
                // Seven rows form three pairs around a middle row that stays in place, so top to
                // bottom polls three times.
                EXPECT_EQ(never.calls(), leftToRight ? 7 : isCoded(format) ? 0 : 3);
                if (!leftToRight && !isCoded(format)) {
                    // The stop function is given the number of pairs and the index of the current
                    // one, here 3 and 2 at the last poll.
                    EXPECT_EQ(never.args()[2], (std::vector<int>{3, 2}));
                }
            }
            const int polls = leftToRight ? 7 : isCoded(format) ? 0 : 3;
            for (int k = 0; k < polls; ++k) {
                LeakCheck leaks;
                Image image(p, format);
                StopFunction stop(k);
                EXPECT_EQ(vekImage_mirror(image.get(), &size, format, leftToRight, stop.id()), IMAGE_ERR_ABORTED);
                // Rows 0 .. k - 1 (left to right), or the first k pairs, are mirrored.
                const Picture got = image.picture();
                for (int32_t r = 0; r < size.y; ++r) {
                    // After k pairs the finished rows lie at both ends: with k = 2 these are rows
                    // 0, 1, 5 and 6, while rows 2 to 4 are untouched.
                    const bool mirroredRow = leftToRight ? r < k : r < k || r >= size.y - k;
                    for (int32_t c = 0; c < size.x; ++c)
                        ASSERT_EQ(got.at(r, c), (mirroredRow ? done : p).at(r, c)) << "poll " << k << " row " << r;
                }
            }
        }
}

TEST(Mirror, ACodedRowThatCannotBeMadeStaysAsItWas) {
    // The new row is allocated before the old one is released; the mirror ends there with
    // IMAGE_ERR_NO_MEMORY, the rows before it mirrored, the rest as they were.
    // Plain formats are mirrored in place and allocate nothing.
    const ImageSize size{19, 6};
    for (int format : allFormats) {
        SCOPED_TRACE(formatName(format));
        const Picture p = randomPicture(size, format, 40, 3);
        const Picture done = mirrored(p, true);
        sweepAllocations(
            p, format, [&](Image &image) { return vekImage_mirror(image.get(), &image.size(), format, 1, 0); },
            [&](const Image &image, long limit) {
                EXPECT_TRUE(isCoded(format));
                // Two scratch rows first, then one block per row.
                const int32_t made = std::max<int32_t>(0, int32_t(limit) - 2);
                const Picture got = image.picture();
                for (int32_t r = 0; r < size.y; ++r)
                    for (int32_t c = 0; c < size.x; ++c)
                        ASSERT_EQ(got.at(r, c), (r < made ? done : p).at(r, c)) << "limit " << limit << " row " << r;
            });
    }
}

TEST(Orientation, EveryCodeBringsTheImageUpright) {
    const ImageSize size{5, 3};
    for (int format : allFormats) {
        SCOPED_TRACE(formatName(format));
        const Picture p = randomPicture(size, format, 50, 0);
        const Picture transpose = mapped(p, {3, 5}, [](int32_t r, int32_t c) { return std::pair{c, r}; });
        // The expected pictures are composed from the helpers above. Code 7 flips both ways, which
        // equals a half turn, and codes outside 0 to 7 leave the picture alone.
        const std::map<int, Picture> expected = {
            {0, transpose},
            {1, turned(p, 270)},
            {2, turned(p, 90)},
            {3, mirrored(turned(p, 270), false)},
            {4, p},
            {5, mirrored(p, true)},
            {6, mirrored(p, false)},
            {7, mirrored(mirrored(p, true), false)},
            {8, p},
            {-1, p},
        };
        // This ties the directly written transpose to the helpers: a quarter turn by 90 sends (r,
        // c) to (x - 1 - c, r), and flipping the rows then gives (c, r).
        EXPECT_EQ(mirrored(turned(p, 90), false), transpose);
        for (const auto &[code, want] : expected) {
            SCOPED_TRACE(code);
            LeakCheck leaks;
            Image image(p, format);
            void *const held = image.get();
            ASSERT_EQ(vekImage_convertToUpperLeftHorizontal(image.slot(), &image.size(), code, format, 0), 0);
            EXPECT_EQ(image.picture(), want);
            // These codes need no work, so the image must not even be reallocated.
            if (code == 4 || code > 7 || code < 0) {
                EXPECT_EQ(image.get(), held);
            }
        }
    }
}

TEST(Orientation, TheFirstFailingStepDecides) {
    LeakCheck leaks;
    Bytes pixels(15);
    ImageSize size{5, 3};
    void *image = pixels.data();
    // Code 4 has nothing to do and succeeds even with a format that is refused elsewhere. Code 1
    // needs a turn, and the turn rejects the format.
    EXPECT_EQ(vekImage_convertToUpperLeftHorizontal(&image, &size, 4, 9, 0), 0);
    EXPECT_EQ(vekImage_convertToUpperLeftHorizontal(&image, &size, 1, 9, 0), IMAGE_ERR_BAD_ARG);
    // This local image hides the helper function of the same name for the rest of the test.
    Image turned(randomPicture(size, IMAGEFORMAT_BYTEMAP, 60), IMAGEFORMAT_BYTEMAP);
    StopFunction stop(0);
    EXPECT_EQ(vekImage_convertToUpperLeftHorizontal(turned.slot(), &turned.size(), 0, IMAGEFORMAT_BYTEMAP, stop.id()),
              IMAGE_ERR_ABORTED);
    // The width is still 5, so the stopped quarter turn did not take effect and the transpose
    // ended at its first step.
    EXPECT_EQ(turned.size().x, 5);
}
