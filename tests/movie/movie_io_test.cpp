// Reading and saving movies: FLI/FLC files and numbered still files.
#include <gtest/gtest.h>

#include "tests/codecs/fli/fli_test_util.h"
#include "tests/movie/movie_test_util.h"

using namespace vek::test;
using namespace vek::test::movie;
using vek::test::fli::Palette;

namespace {

// Eight colours far apart (multiples of 8, so the optimiser's cells give them back exactly).
struct Corners {
    // The entries from 8 on stay zero, so these arrays work with calls that need full 256-entry
    // palettes as well as with a count of 8. In the first eight, bit 0 of the index switches red,
    // bit 1 green and bit 2 blue: entry 5 is (248, 0, 248).
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    Corners() {
        for (int i = 0; i < 8; ++i) {
            red[i] = i & 1 ? 248 : 0;
            green[i] = i & 2 ? 248 : 0;
            blue[i] = i & 4 ? 248 : 0;
        }
    }
    // Builds the RGB picture expected for a map, in the row-planar layout of composed RGB movies:
    // w red bytes, then w green, then w blue for each row. With w = 64, pixel (2, 1) has its row
    // at 192, so red is at 194, green at 258 and blue at 322.
    Bytes rgb(const Bytes &map, int w, int h) const {
        Bytes out(map.size() * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t i = map[size_t(y) * w + size_t(x)];
                const size_t row = size_t(y) * 3 * w;
                out[row + size_t(x)] = red[i];
                out[row + size_t(w + x)] = green[i];
                out[row + size_t(2 * w + x)] = blue[i];
            }
        return out;
    }
};

// Folds the test picture into indexes 0..7, so that each pixel names one of the eight Corners
// colours and stays below the colour count of 8 given to the writer.
Bytes cornerMap(int w, int h, int k) {
    Bytes m = fli::picture(w, h, k);
    for (auto &v : m) v %= 8;
    return m;
}

// Returns void because the ASSERT macros leave the function with a plain return. A failure here
// ends the helper, not the calling test.
void writeFli(const std::string &path, int w, int h, const std::vector<Bytes> &maps, bool flc,
              const unsigned char *r, const unsigned char *g, const unsigned char *b, int count) {
    FliFile *f = nullptr;
    const ImageSize size{w, h};
    // The 7 is the frame time in 1/70 s, which the read tests expect back as the movie's speed.
    ASSERT_EQ(imageRUX_createFli(&f, &size, 7, path.c_str(), flc), 0);
    for (const auto &m : maps) ASSERT_EQ(imageRUX_appendFliFromMap(f, m.data(), r, g, b, count, 0), 0);
    imageRUX_completeFli(f);
}

}  // namespace

TEST(MovieRead, FliMovieComposesToTheAppendedPictures) {
    TempDir dir;
    LeakCheck leaks;
    const int w = 64, h = 70;
    Corners c;
    std::vector<Bytes> maps{cornerMap(w, h, 0), cornerMap(w, h, 1), cornerMap(w, h, 1), cornerMap(w, h, 2)};
    // Starting from a copy of frame 2 leaves one pixel that can differ. Index 5 * 64 + 9 = 329 is
    // pixel (9, 5), the rectangle expected further down. Frames 1 and 2 are equal on purpose, to
    // get a frame without changes.
    maps[3] = maps[2];
    maps[3][size_t(5 * w + 9)] = 7;  // one pixel
    for (bool flc : {false, true}) {
        const std::string path = dir.path(flc ? "m.flc" : "m.fli");
        writeFli(path, w, h, maps, flc, c.red, c.green, c.blue, 8);
        Movie rgb;
        // Type -1 leaves the file type to be found by the reader, and no palette with a count of 0
        // gives an RGB movie. The last three arguments are the first-frame-only flag, the stop
        // function and the progress function, with 0 for none.
        ASSERT_EQ(imageRUX_readMovie(&rgb, path.c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0), 0);
        ASSERT_EQ(rgb.frameCount, 4);  // the ring frame is not a frame of the movie
        EXPECT_EQ(rgb.speed, 7);  // FLC: stored as 100 ms, back as 100 * 70 / 1000
        for (int i = 0; i < 4; ++i) EXPECT_EQ(compose(rgb, i), c.rgb(maps[size_t(i)], w, h)) << "frame " << i;
        const auto list = frames(rgb);
        // The first frame has to cover the whole picture, since later frames may hold just their
        // changed rectangle and are composed on top of it.
        EXPECT_TRUE(isFull(rgb, list[0]));
        // An unchanged frame has no chunks: no image, rectangle (0, 0, 0, 0).
        EXPECT_EQ(list[2]->image, nullptr);
        EXPECT_EQ(list[2]->x1, 0);
        // One changed pixel: a 1 x 1 rectangle.
        EXPECT_EQ(list[3]->x0, 9);
        // Rectangle ends are inclusive, so a width of one pixel means x1 == x0.
        EXPECT_EQ(list[3]->x1, 9);
        EXPECT_EQ(list[3]->y0, 5);
        EXPECT_EQ(list[3]->y1, 5);
        imageRUX_freeMovie(&rgb);

        Movie map;
        // The palette given is the one the file was written with, so mapping to it returns the
        // original indexes. The movie then holds one byte a pixel and compares directly with the
        // maps.
        ASSERT_EQ(imageRUX_readMovie(&map, path.c_str(), flc ? IMAGEFILE_FLC : IMAGEFILE_FLI, c.red, c.green, c.blue, 8,
                                     1.0, 0, 0, 0),
                  0);
        EXPECT_EQ(map.colorCount, 8);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(compose(map, i), maps[size_t(i)]) << "frame " << i;
        imageRUX_freeMovie(&map);

        Movie first;
        // First frame only: the speed must be set even though the other frames are not read.
        ASSERT_EQ(imageRUX_readMovie(&first, path.c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 1, 0, 0), 0);
        EXPECT_EQ(first.frameCount, 1);
        EXPECT_EQ(first.speed, 7);
        EXPECT_TRUE(isFull(first, first.firstFrame));
        imageRUX_freeMovie(&first);
    }
}

TEST(MovieRead, ProgressAndStops) {
    TempDir dir;
    LeakCheck leaks;
    Corners c;
    const std::string path = dir.path("m.flc");
    // The height of 8 enters the stop count used below: 1 call for the frame, 2 for its chunks and
    // 8 for its rows make 11 before frame 1 is reached. Another height needs another count.
    writeFli(path, 8, 8, {cornerMap(8, 8, 0), cornerMap(8, 8, 1), cornerMap(8, 8, 2)}, true, c.red, c.green, c.blue, 8);
    StopFunction progress;
    Movie m;
    ASSERT_EQ(imageRUX_readMovie(&m, path.c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, progress.id()), 0);
    // The call with -1 comes before any frame and already carries the total of 3; after it, frames
    // are counted from 0.
    EXPECT_EQ(progress.args(), (std::vector<std::vector<int>>{{-1, 3, 0}, {0, 3, 0}, {1, 3, 0}, {2, 3, 0}}));
    imageRUX_freeMovie(&m);
    // A stop before the second frame: the first frame and status 1.
    StopFunction stop(11);  // frame 0, its two chunks and 8 rows of conversion, then frame 1
    // Status 1 marks a stop and is no error code. The movie keeps what was read and still has to
    // be freed by the caller.
    ASSERT_EQ(imageRUX_readMovie(&m, path.c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, stop.id(), 0), 1);
    EXPECT_EQ(m.frameCount, 1);
    imageRUX_freeMovie(&m);
    // Files that cannot be read.
    EXPECT_EQ(imageRUX_readMovie(&m, dir.path("none.flc").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
    // This file exists but has no valid FLC header, and gives the same status as a missing one.
    writeFile(dir.path("bad.flc"), Bytes(200, 1));
    EXPECT_EQ(imageRUX_readMovie(&m, dir.path("bad.flc").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
    // A truncated file: the frames read so far and a read error.
    Bytes f = readFile(path);
    // The cut falls 20 bytes into the third frame, so frames 0 and 1 are whole. The header still
    // announces three frames, which makes the missing data a read error and not a normal end.
    f.resize(fli::parse(f).frames.at(2).offset + 20);
    writeFile(dir.path("short.flc"), f);
    EXPECT_EQ(imageRUX_readMovie(&m, dir.path("short.flc").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0),
              IMAGE_ERR_READ);
    EXPECT_EQ(m.frameCount, 2);
    imageRUX_freeMovie(&m);
}

TEST(MovieRead, NumberedStills) {
    TempDir dir;
    LeakCheck leaks;
    const int w = 6, h = 5;
    for (int i = 0; i < 3; ++i) {
        const Bytes p = rgbPicture(w, h, i);
        const ImageSize size{w, h};
        ASSERT_EQ(imageRUX_createFileFromRGB(dir.path("f00" + std::to_string(i) + ".bmp").c_str(), IMAGEFILE_BMP,
                                             COLORMODE_RGB, &size, p.data(), 0),
                  0);
    }
    StopFunction progress;
    Movie m;
    // The name gives the first number; the reader counts up from it through f001 and f002.
    ASSERT_EQ(imageRUX_readMovie(&m, dir.path("f000.bmp").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0,
                                 progress.id()),
              0);
    EXPECT_EQ(m.frameCount, 3);
    // The still files are written without a frame time, so 5 is the speed the reader sets itself.
    EXPECT_EQ(m.speed, 5);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(compose(m, i), rgbPicture(w, h, i));
    EXPECT_EQ(progress.args().front(), (std::vector<int>{-1, 3, 0}));
    imageRUX_freeMovie(&m);
    // From the second file on, with the second one missing: one frame.
    std::remove(dir.path("f001.bmp").c_str());
    // f002.bmp still exists here, but the sequence ends at the first gap in the numbers.
    ASSERT_EQ(imageRUX_readMovie(&m, dir.path("f000.bmp").c_str(), IMAGEFILE_BMP, nullptr, nullptr, nullptr, 0, 1.0, 0,
                                 0, 0),
              0);
    EXPECT_EQ(m.frameCount, 1);
    imageRUX_freeMovie(&m);
    // A name without a number is the one file; a numbered name that is not there, nothing.
    std::rename(dir.path("f002.bmp").c_str(), dir.path("single.bmp").c_str());
    ASSERT_EQ(imageRUX_readMovie(&m, dir.path("single.bmp").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0), 0);
    EXPECT_EQ(m.frameCount, 1);
    EXPECT_EQ(compose(m, 0), rgbPicture(w, h, 2));
    imageRUX_freeMovie(&m);
    EXPECT_EQ(imageRUX_readMovie(&m, dir.path("g000.bmp").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
}

TEST(MovieRead, StillsOfOtherSizesStayInsideThePicture) {
    TempDir dir;
    LeakCheck leaks;
    const ImageSize first{6, 4}, larger{9, 7}, smaller{2, 3};
    const Bytes a = rgbPicture(6, 4, 0), b = rgbPicture(9, 7, 1), c = rgbPicture(2, 3, 2);
    ASSERT_EQ(imageRUX_createFileFromRGB(dir.path("s0.bmp").c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &first, a.data(), 0), 0);
    ASSERT_EQ(imageRUX_createFileFromRGB(dir.path("s1.bmp").c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &larger, b.data(), 0), 0);
    ASSERT_EQ(imageRUX_createFileFromRGB(dir.path("s2.bmp").c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &smaller, c.data(), 0), 0);
    Movie m;
    // The first still fixes the movie's size at 6 x 4; the later ones have to fit into it.
    ASSERT_EQ(imageRUX_readMovie(&m, dir.path("s0.bmp").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0), 0);
    ASSERT_EQ(m.frameCount, 3);
    const auto list = frames(m);
    EXPECT_EQ(list[1]->x1, 5);  // cut to the movie's size
    EXPECT_EQ(list[1]->y1, 3);
    EXPECT_EQ(list[2]->x1, 1);  // its own size, at the top left
    EXPECT_EQ(list[2]->y1, 2);
    const Bytes p1 = compose(m, 1);
    // Both pictures are row-planar but with different row lengths, 6 in the movie and 9 in the
    // file. Green (k = 1) of pixel (2, 1) is at (3 + 1) * 6 + 2 = 26 in one and (3 + 1) * 9 + 2 =
    // 38 in the other.
    for (int y = 0; y < 4; ++y)
        for (int k = 0; k < 3; ++k)
            for (int x = 0; x < 6; ++x) ASSERT_EQ(p1[size_t((y * 3 + k) * 6 + x)], b[size_t((y * 3 + k) * 9 + x)]);
    const Bytes p2 = compose(m, 2);
    EXPECT_EQ(p2[0], c[0]);
    // Index 5 is red at (5, 0), outside the two columns of the small still.
    EXPECT_EQ(p2[5], p1[5]);  // beyond the small picture the one before shows
    imageRUX_freeMovie(&m);
}

TEST(MovieRead, FailuresLeakNothing) {
    TempDir dir;
    const ImageSize size{5, 4};
    for (int i = 0; i < 2; ++i) {
        const Bytes p = rgbPicture(5, 4, i);
        ASSERT_EQ(imageRUX_createFileFromRGB(dir.path("a" + std::to_string(i) + ".bmp").c_str(), IMAGEFILE_BMP,
                                             COLORMODE_RGB, &size, p.data(), 0),
                  0);
    }
    Corners c;
    // Runs the allocation failures for an RGB movie (0) and for a map movie on eight colours.
    for (int colours : {0, 8})
        exhaustAllocations([&] {
            Movie m;
            const int status = imageRUX_readMovie(&m, dir.path("a0.bmp").c_str(), -1, c.red, c.green, c.blue, colours,
                                                  1.0, 0, 0, 0);
            // Runs whatever the status was, so a failed read must also leave a record that can be
            // freed, including any frames it had already linked.
            imageRUX_freeMovie(&m);
            return status;
        });
}

// ---- Saving

TEST(MovieSave, FliFromMapAndRgbMoviesReadsBack) {
    TempDir dir;
    LeakCheck leaks;
    Corners c;
    for (auto [w, h] : {std::pair{64, 70}, std::pair{1, 1}, std::pair{10, 10}, std::pair{100, 5000}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        std::vector<Bytes> maps{cornerMap(w, h, 0), cornerMap(w, h, 1), cornerMap(w, h, 2)};
        std::vector<Bytes> pictures;
        for (const auto &m : maps) pictures.push_back(c.rgb(m, w, h));
        for (int colours : {0, 8}) {
            // Used as it is for the RGB case. makeMovie can give a map movie a grey palette but
            // not the Corners colours, so the map case replaces it by hand.
            Movie m = makeMovie(w, h, pictures, 0);
            if (colours) {
                // The frames must be freed before the record is overwritten, or their blocks would
                // be lost.
                imageRUX_freeMovie(&m);
                m = Movie{};
                m.size = {w, h};
                m.colorCount = 8;
                m.gamma = 1.0;
                std::memcpy(m.red, c.red, 256), std::memcpy(m.green, c.green, 256), std::memcpy(m.blue, c.blue, 256);
                // A map movie converts the picture to its own indexes and does not take the block
                // over, so the vector's memory can be passed without hostCopy. The pictures use
                // exact palette colours, so the mapping loses nothing.
                for (const auto &p : pictures) ASSERT_EQ(imageRUX_insertMovieFrame(&m, nullptr, const_cast<unsigned char *>(p.data()), 0), 0);
            }
            m.speed = 5;
            for (int type : {IMAGEFILE_FLI, IMAGEFILE_FLC}) {
                const std::string path = dir.path("s");
                StopFunction progress;
                ASSERT_EQ(imageRUX_saveMovie(path.c_str(), type, COLORMODE_256COLOR, &m, 0, progress.id()), 0);
                // Saving reports once for each frame, without the extra -1 call that reading
                // makes.
                EXPECT_EQ(progress.calls(), 3);
                Movie back;
                // The name has no extension and is reused for both types, so the type is passed
                // on. Reading back as RGB lets both kinds of movie compare with the same pictures.
                ASSERT_EQ(imageRUX_readMovie(&back, path.c_str(), type, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0), 0);
                ASSERT_EQ(back.frameCount, 3);
                for (int i = 0; i < 3; ++i) EXPECT_EQ(compose(back, i), pictures[size_t(i)]) << "frame " << i;
                // FLI keeps 1/70 s units, so 5 survives. FLC stores whole milliseconds: 5 * 1000 /
                // 70 gives 71, and 71 * 70 / 1000 = 4.97 is cut to 4.
                EXPECT_EQ(back.speed, type == IMAGEFILE_FLI ? 5 : 4);
                imageRUX_freeMovie(&back);
            }
            imageRUX_freeMovie(&m);
        }
    }
}

TEST(MovieSave, NumberedStillsAndTypes) {
    TempDir dir;
    LeakCheck leaks;
    Movie m = makeMovie(6, 5, {rgbPicture(6, 5, 0), rgbPicture(6, 5, 1)});
    // The number in the name counts up with the frames, so this writes out00.bmp and out01.bmp.
    ASSERT_EQ(imageRUX_saveMovie(dir.path("out00.bmp").c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &m, 0, 0), 0);
    Movie back;
    ASSERT_EQ(imageRUX_readMovie(&back, dir.path("out00.bmp").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0), 0);
    ASSERT_EQ(back.frameCount, 2);
    EXPECT_EQ(compose(back, 1), rgbPicture(6, 5, 1));
    imageRUX_freeMovie(&back);
    // Every frame would overwrite the one before in a name without a number.
    EXPECT_EQ(imageRUX_saveMovie(dir.path("plain.bmp").c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &m, 0, 0), IMAGE_ERR_BAD_ARG);
    EXPECT_EQ(imageRUX_extendedSaveMovie(dir.path("x0.bum").c_str(), IMAGEFILE_INGR_BUMP, COLORMODE_RGB, &m, 50, 0, 0),
              IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(imageRUX_extendedSaveMovie(dir.path("x0.cit").c_str(), IMAGEFILE_INGR_CIT, COLORMODE_MONOCHROME, &m, 50, 0, 0),
              IMAGE_ERR_BAD_FORMAT);
    ASSERT_EQ(imageRUX_extendedSaveMovie(dir.path("j0.jpg").c_str(), IMAGEFILE_JPEG, COLORMODE_RGB, &m, 80, 0, 0), 0);
    // JPEG is lossy, so the test checks that the second frame got its own file and not its pixels.
    EXPECT_FALSE(readFile(dir.path("j1.jpg")).empty());
    // The first failing write ends the save.
    EXPECT_EQ(imageRUX_saveMovie(dir.path("no/dir/f0.bmp").c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &m, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
    // An FLC name needs no number because one file holds all frames; what fails here is the
    // missing directory.
    EXPECT_EQ(imageRUX_saveMovie(dir.path("no/dir/f.flc").c_str(), IMAGEFILE_FLC, COLORMODE_256COLOR, &m, 0, 0),
              IMAGE_ERR_CANNOT_OPEN);
    // A stop ends an FLI/FLC save early; the file is complete with the frames so far.
    StopFunction stop(1);
    // A stopped save returns 0, unlike a stopped read, which returns 1. Reading the file back
    // shows that it was completed properly.
    ASSERT_EQ(imageRUX_saveMovie(dir.path("stop.flc").c_str(), IMAGEFILE_FLC, COLORMODE_256COLOR, &m, stop.id(), 0), 0);
    ASSERT_EQ(imageRUX_readMovie(&back, dir.path("stop.flc").c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0), 0);
    EXPECT_LE(back.frameCount, 1);
    imageRUX_freeMovie(&back);
    imageRUX_freeMovie(&m);
}
