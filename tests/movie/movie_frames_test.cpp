// Movie frame lists: composing, inserting and deleting frames, inserting movies with transitions.
#include <gtest/gtest.h>

#include "tests/movie/movie_test_util.h"

using namespace vek::test;
using namespace vek::test::movie;

namespace {

// A movie whose frames after the first change only a small rectangle.
Movie deltaMovie(int w, int h, int count) {
    Movie m = makeMovie(w, h, {rgbPicture(w, h, 0)});
    MovieFrame *last = m.firstFrame;
    for (int k = 1; k < count; ++k) {
        // A 2 x 1 rectangle at (k, k) of colour k in every plane.
        auto *f = static_cast<MovieFrame *>(ruxSystem_vekCalloc(1, sizeof(MovieFrame)));
        f->image = static_cast<unsigned char *>(ruxSystem_vekMalloc(6));
        for (int i = 0; i < 6; ++i) f->image[i] = uint8_t(10 * k + i);
        *f = {f->image, k, k, k + 1, k, nullptr};
        last->next = f;
        last = f;
        ++m.frameCount;
    }
    return m;
}

}  // namespace

TEST(MovieFrames, ComposeAndFrameIndexes) {
    LeakCheck leaks;
    Movie m = deltaMovie(6, 4, 3);
    Bytes p(6 * 4 * 3, 0);
    MovieFrame *frame = nullptr;
    EXPECT_EQ(imageRUX_getMovieFrame(p.data(), &frame, &m, 2), 0);
    EXPECT_EQ(frame, frames(m)[2]);
    EXPECT_EQ(p[2 * 18 + 2], 20);            // frame 2's red at (2, 2)
    EXPECT_EQ(p[1 * 18 + 1], 10);            // frame 1's red at (1, 1)
    EXPECT_EQ(p[1 * 18 + 6 + 2], 13);        // frame 1's green at (2, 1)
    // Index = frame count: the last picture and no frame; one more: no such frame.
    Bytes q(p.size(), 0);
    EXPECT_EQ(imageRUX_getMovieFrame(q.data(), &frame, &m, 3), 0);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(q, p);
    EXPECT_EQ(imageRUX_getMovieFrame(q.data(), &frame, &m, 4), IMAGE_ERR_NO_FRAME);
    EXPECT_EQ(imageRUX_getMovieFrame(q.data(), &frame, &m, -1), IMAGE_ERR_BAD_ARG);
    // A frame whose rectangle lies partly outside the picture is cut, not painted outside.
    frames(m)[2]->x0 = 5, frames(m)[2]->x1 = 6;
    EXPECT_EQ(imageRUX_getMovieFrame(q.data(), nullptr, &m, 2), 0);
    imageRUX_freeMovie(&m);
    EXPECT_EQ(m.firstFrame, nullptr);
    EXPECT_EQ(m.size.x, 0);
}

TEST(MovieFrames, DeleteKeepsTheOtherPictures) {
    LeakCheck leaks;
    Movie m = deltaMovie(6, 4, 4);
    const auto before = allPictures(m);
    MovieFrame *frame = frames(m)[1];
    ASSERT_EQ(imageRUX_deleteMovieFrame(&m, &frame), 0);
    EXPECT_EQ(m.frameCount, 3);
    EXPECT_EQ(frame, frames(m)[1]);  // the successor
    // The old frame 2 showed frames 0..2; without frame 1 it shows its own change on frame 0.
    EXPECT_TRUE(isFull(m, frame));
    EXPECT_EQ(compose(m, 1), before[2]);
    EXPECT_EQ(compose(m, 2), before[3]);
    // The last of several: *frame moves to the new last.
    frame = frames(m)[2];
    ASSERT_EQ(imageRUX_deleteMovieFrame(&m, &frame), 0);
    EXPECT_EQ(frame, frames(m)[1]);
    // Null: the first frame.
    frame = nullptr;
    ASSERT_EQ(imageRUX_deleteMovieFrame(&m, &frame), 0);
    EXPECT_EQ(frame, m.firstFrame);
    EXPECT_EQ(compose(m, 0), before[2]);
    // The only frame.
    ASSERT_EQ(imageRUX_deleteMovieFrame(&m, &frame), 0);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(m.firstFrame, nullptr);
    EXPECT_EQ(m.frameCount, 0);
    EXPECT_EQ(imageRUX_deleteMovieFrame(&m, &frame), 0);  // an empty movie: nothing to delete
    MovieFrame stranger{};
    frame = &stranger;
    EXPECT_EQ(imageRUX_deleteMovieFrame(&m, &frame), IMAGE_ERR_BAD_ARG);  // not one of its frames
    imageRUX_freeMovie(&m);
}

TEST(MovieFrames, DeleteFailsWholeWhenTheNextFrameCannotBeMadeFull) {
    LeakCheck leaks;
    Movie m = deltaMovie(6, 4, 3);
    const auto before = allPictures(m);
    MovieFrame *frame = frames(m)[1];
    {
        AllocationLimit none(0);
        EXPECT_EQ(imageRUX_deleteMovieFrame(&m, &frame), IMAGE_ERR_NO_MEMORY);
    }
    EXPECT_EQ(m.frameCount, 3);
    EXPECT_EQ(allPictures(m), before);
    imageRUX_freeMovie(&m);
}

TEST(MovieFrames, InsertAfterFrameZeroKeepsEveryPicture) {
    LeakCheck leaks;
    Movie m = deltaMovie(6, 4, 3);
    const auto before = allPictures(m);
    const Bytes added = rgbPicture(6, 4, 7);
    ASSERT_EQ(imageRUX_insertMovieFrame(&m, m.firstFrame, hostCopy(added), 0), 0);
    EXPECT_EQ(m.frameCount, 4);
    EXPECT_TRUE(isFull(m, frames(m)[2]));  // the old frame 1
    EXPECT_EQ(compose(m, 0), before[0]);
    EXPECT_EQ(compose(m, 1), added);
    EXPECT_EQ(compose(m, 2), before[1]);
    EXPECT_EQ(compose(m, 3), before[2]);
    // At the end when after is null; a frame from elsewhere is refused and stays the caller's.
    ASSERT_EQ(imageRUX_insertMovieFrame(&m, nullptr, hostCopy(added), 0), 0);
    EXPECT_EQ(compose(m, 4), added);
    MovieFrame stranger{};
    unsigned char *mine = hostCopy(added);
    EXPECT_EQ(imageRUX_insertMovieFrame(&m, &stranger, mine, 0), IMAGE_ERR_BAD_ARG);
    ruxSystem_vekFree(mine);
    imageRUX_freeMovie(&m);
}

TEST(MovieFrames, MapMovieFramesAreMappedToItsPalette) {
    LeakCheck leaks;
    Bytes grey(4 * 2 * 3, 255);
    Movie m = makeMovie(4, 2, {grey}, 2);  // black and white
    ASSERT_EQ(m.frameCount, 1);
    EXPECT_EQ(compose(m, 0), Bytes(8, 1));
    imageRUX_freeMovie(&m);
}

// ---- Inserting movies

TEST(MovieTransitions, InsertingWipesAddStrips) {
    struct Case {
        int kind, x, y, steps;
        std::vector<int> extents;  // widths (wipe left) or heights (wipe top) of the strips
    };
    const Case cases[] = {
        {1, 10, 4, 3, {3, 3, 3, 1}}, {1, 9, 4, 3, {3, 3, 3}}, {2, 5, 7, 2, {3, 3, 1}},
        {1, 3, 2, 5, {1, 1, 1}},  // more steps than columns: one column a strip
        {1, 3, 2, 0, {}},         // no steps: no strips
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " " + std::to_string(c.x) + "x" + std::to_string(c.y) +
                     " steps " + std::to_string(c.steps));
        LeakCheck leaks;
        const Bytes out = rgbPicture(c.x, c.y, 1), in = rgbPicture(c.x, c.y, 2);
        Movie a = makeMovie(c.x, c.y, {out}), b = makeMovie(c.x, c.y, {in});
        ASSERT_EQ(imageRUX_insertMovie(&a, nullptr, &b, c.kind, c.steps, 1, 0), 0);
        EXPECT_EQ(b.firstFrame, nullptr);
        ASSERT_EQ(a.frameCount, int(c.extents.size()) + 2);
        const auto list = frames(a);
        int at = 0;
        for (size_t i = 0; i < c.extents.size(); ++i) {
            const MovieFrame *f = list[i + 1];
            const int extent = c.kind == 1 ? f->x1 - f->x0 + 1 : f->y1 - f->y0 + 1;
            EXPECT_EQ(extent, c.extents[i]);
            EXPECT_EQ(c.kind == 1 ? f->x0 : f->y0, at);
            at += extent;
        }
        if (!c.extents.empty()) {
            EXPECT_EQ(compose(a, int(c.extents.size())), in);  // the wipe ends on IN
        }
        EXPECT_EQ(compose(a, a.frameCount - 1), in);
        imageRUX_freeMovie(&a);
        imageRUX_freeMovie(&b);
    }
}

TEST(MovieTransitions, InsertingCrossfade) {
    LeakCheck leaks;
    const Bytes out = rgbPicture(5, 3, 1), in = rgbPicture(5, 3, 2);
    for (int steps : {1, 3}) {
        Movie a = makeMovie(5, 3, {out}), b = makeMovie(5, 3, {in});
        ASSERT_EQ(imageRUX_insertMovie(&a, nullptr, &b, 3, steps, 1, 0), 0);
        ASSERT_EQ(a.frameCount, steps + 2);
        for (int i = 0; i < steps; ++i) {
            const Bytes p = compose(a, i + 1);
            for (size_t j = 0; j < p.size(); ++j)
                ASSERT_EQ(p[j], (in[j] * (i + 1) + out[j] * (steps - i)) / (steps + 1)) << "step " << i << " byte " << j;
        }
        imageRUX_freeMovie(&a);
    }
    // A map movie fades in true colour and maps back to its palette.
    Bytes black(5 * 3 * 3, 0), white(5 * 3 * 3, 255);
    Movie a = makeMovie(5, 3, {black}, 3), b = makeMovie(5, 3, {white}, 3);
    ASSERT_EQ(imageRUX_insertMovie(&a, nullptr, &b, 3, 1, 1, 0), 0);
    EXPECT_EQ(compose(a, 1), Bytes(15, 1));  // grey 127 is nearest to entry 1 (127)
    imageRUX_freeMovie(&a);
    Movie c = makeMovie(5, 3, {black}, 3), d = makeMovie(5, 3, {white}, 3);
    EXPECT_EQ(imageRUX_insertMovie(&c, nullptr, &d, 7, 1, 1, 0), IMAGE_ERR_BAD_ARG);  // unknown kind: linked
    EXPECT_EQ(c.frameCount, 2);
    imageRUX_freeMovie(&c);
}

TEST(MovieTransitions, SecondPartFollowsTheInsertedMovie) {
    LeakCheck leaks;
    // Inserted after frame 1 of 3 (n = 2) with 4 steps: no second transition, and the third frame
    // follows the inserted movie.
    std::vector<Bytes> own{rgbPicture(6, 4, 0), rgbPicture(6, 4, 1), rgbPicture(6, 4, 2)};
    Movie a = makeMovie(6, 4, own), b = makeMovie(6, 4, {rgbPicture(6, 4, 3), rgbPicture(6, 4, 4)});
    ASSERT_EQ(imageRUX_insertMovie(&a, frames(a)[1], &b, 2, 4, 1, 0), 0);
    ASSERT_EQ(a.frameCount, 3 + 4 + 2);
    EXPECT_EQ(compose(a, 0), own[0]);
    EXPECT_EQ(compose(a, 1), own[1]);
    EXPECT_EQ(compose(a, 6), rgbPicture(6, 4, 3));
    EXPECT_EQ(compose(a, 7), rgbPicture(6, 4, 4));
    EXPECT_EQ(compose(a, 8), own[2]);
    imageRUX_freeMovie(&a);

    // With steps < n the rest comes with a second transition.
    std::vector<Bytes> four{rgbPicture(6, 4, 0), rgbPicture(6, 4, 1), rgbPicture(6, 4, 2), rgbPicture(6, 4, 5)};
    Movie c = makeMovie(6, 4, four), d = makeMovie(6, 4, {rgbPicture(6, 4, 3)});
    ASSERT_EQ(imageRUX_insertMovie(&c, c.firstFrame, &d, 3, 2, 1, 0), 0);
    ASSERT_EQ(c.frameCount, 4 + 1 + 2 + 2);
    EXPECT_EQ(compose(c, 3), rgbPicture(6, 4, 3));
    EXPECT_EQ(compose(c, 6), four[1]);
    EXPECT_EQ(compose(c, 8), four[3]);
    imageRUX_freeMovie(&c);
}

TEST(MovieTransitions, OverlappingReplacesFramesOnBothSides) {
    LeakCheck leaks;
    const int w = 6, h = 4;
    std::vector<Bytes> outs, ins;
    for (int k = 0; k < 4; ++k) outs.push_back(rgbPicture(w, h, k));
    for (int k = 4; k < 8; ++k) ins.push_back(rgbPicture(w, h, k));
    for (int kind : {1, 2, 3}) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        Movie a = makeMovie(w, h, outs), b = makeMovie(w, h, ins);
        ASSERT_EQ(imageRUX_insertMovie(&a, frames(a)[3], &b, kind, 2, 0, 0), 0);
        // Outgoing 0, 1 stay; outgoing 2, 3 and incoming 0, 1 become 2 blends; incoming 2, 3 follow.
        ASSERT_EQ(a.frameCount, 2 + 2 + 2);
        EXPECT_EQ(compose(a, 0), outs[0]);
        EXPECT_EQ(compose(a, 1), outs[1]);
        for (int k = 0; k < 2; ++k) {
            const Bytes p = compose(a, 2 + k), &o = outs[2 + size_t(k)], &i = ins[size_t(k)];
            for (int y = 0; y < h; ++y)
                for (int c = 0; c < 3; ++c)
                    for (int x = 0; x < w; ++x) {
                        const size_t j = (size_t(y) * 3 + size_t(c)) * w + size_t(x);
                        const uint8_t want = kind == 1   ? (x < (k + 1) * (w / 2) ? i[j] : o[j])
                                             : kind == 2 ? (y < (k + 1) * (h / 2) ? i[j] : o[j])
                                                         : uint8_t((i[j] * (k + 1) + o[j] * (2 - k)) / 3);
                        ASSERT_EQ(p[j], want) << "frame " << 2 + k << " at " << x << "," << y;
                    }
        }
        EXPECT_EQ(compose(a, 4), ins[2]);
        EXPECT_EQ(compose(a, 5), ins[3]);
        imageRUX_freeMovie(&a);
    }
    // After the first frame (K = 0) nothing is replaced: the movies are only linked.
    Movie a = makeMovie(w, h, {outs[0]}), b = makeMovie(w, h, ins);
    ASSERT_EQ(imageRUX_insertMovie(&a, nullptr, &b, 3, 3, 0, 0), 0);
    EXPECT_EQ(a.frameCount, 5);
    EXPECT_EQ(compose(a, 0), outs[0]);
    EXPECT_EQ(compose(a, 1), ins[0]);
    imageRUX_freeMovie(&a);
}

TEST(MovieTransitions, IncomingDeltaFramesKeepTheirPicturesAfterAWipe) {
    LeakCheck leaks;
    const int w = 7, h = 3;  // 7 columns in 2 steps: the last wipe frame is not all IN
    Movie a = makeMovie(w, h, {rgbPicture(w, h, 0), rgbPicture(w, h, 1), rgbPicture(w, h, 2)});
    Movie b = makeMovie(w, h, {rgbPicture(w, h, 3), rgbPicture(w, h, 4)});
    // b's third frame changes one pixel only.
    auto *f = static_cast<MovieFrame *>(ruxSystem_vekCalloc(1, sizeof(MovieFrame)));
    *f = {static_cast<unsigned char *>(ruxSystem_vekMalloc(3)), 0, 0, 0, 0, nullptr};
    f->image[0] = f->image[1] = f->image[2] = 9;
    frames(b)[1]->next = f;
    b.frameCount = 3;
    Bytes third = rgbPicture(w, h, 4);
    third[0] = third[size_t(w)] = third[size_t(2 * w)] = 9;
    ASSERT_EQ(imageRUX_insertMovie(&a, frames(a)[2], &b, 1, 2, 0, 0), 0);
    EXPECT_EQ(compose(a, a.frameCount - 1), third);
    imageRUX_freeMovie(&a);
}

TEST(MovieTransitions, MoviesOfAnotherSizeOrKindAreRefused) {
    LeakCheck leaks;
    Movie a = makeMovie(4, 4, {rgbPicture(4, 4, 0)}), b = makeMovie(5, 4, {rgbPicture(5, 4, 0)});
    EXPECT_EQ(imageRUX_insertMovie(&a, nullptr, &b, 0, 0, 1, 0), IMAGE_ERR_BAD_ARG);
    Movie c = makeMovie(4, 4, {Bytes(48, 9)}, 4);
    EXPECT_EQ(imageRUX_insertMovie(&a, nullptr, &c, 0, 0, 1, 0), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(imageRUX_insertMovie(&a, nullptr, &a, 0, 0, 1, 0), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(a.frameCount, 1);
    // An empty record takes the other movie over.
    Movie empty{};
    ASSERT_EQ(imageRUX_insertMovie(&empty, nullptr, &b, 0, 0, 1, 0), 0);
    EXPECT_EQ(empty.size.x, 5);
    EXPECT_EQ(empty.frameCount, 1);
    EXPECT_EQ(b.firstFrame, nullptr);
    for (Movie *m : {&a, &b, &c, &empty}) imageRUX_freeMovie(m);
}

TEST(MovieTransitions, AllocationFailuresLeaveAConsistentMovie) {
    const int w = 5, h = 3;
    for (int variant : {0, 1})
        for (int kind : {1, 2, 3})
            for (int limit = 0; limit < 40; ++limit) {
                LeakCheck leaks;
                Movie a = makeMovie(w, h, {rgbPicture(w, h, 0), rgbPicture(w, h, 1), rgbPicture(w, h, 2)});
                Movie b = makeMovie(w, h, {rgbPicture(w, h, 3), rgbPicture(w, h, 4), rgbPicture(w, h, 5)});
                int status;
                {
                    AllocationLimit guard(limit);
                    status = imageRUX_insertMovie(&a, frames(a)[1], &b, kind, 2, variant, 0);
                }
                EXPECT_TRUE(status == 0 || status == IMAGE_ERR_NO_MEMORY) << status;
                EXPECT_EQ(a.frameCount, int(frames(a).size()));
                for (int i = 0; i < a.frameCount; ++i) compose(a, i);
                EXPECT_EQ(compose(a, 0), rgbPicture(w, h, 0));
                imageRUX_freeMovie(&a);
                imageRUX_freeMovie(&b);
                if (status == 0) break;
            }
}

TEST(MovieTransitions, StopsEndTransitionsEarly) {
    LeakCheck leaks;
    Movie a = makeMovie(8, 2, {rgbPicture(8, 2, 0)}), b = makeMovie(8, 2, {rgbPicture(8, 2, 1)});
    StopFunction stop(2);
    ASSERT_EQ(imageRUX_insertMovie(&a, nullptr, &b, 1, 8, 1, stop.id()), 0);
    EXPECT_EQ(a.frameCount, 2 + 2);
    EXPECT_EQ(compose(a, 3), rgbPicture(8, 2, 1));
    imageRUX_freeMovie(&a);
}
