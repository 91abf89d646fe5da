// The tool's movie commands: info, make, split and join, through the real executable.
#include <gtest/gtest.h>

#include <string>

#include "tests/movie/movie_test_util.h"

using namespace vek::test;
using namespace vek::test::movie;

namespace {

// The arguments are one shell string, so callers must pass paths through shellQuote. Stderr is
// joined to stdout, which lets the tests look for error messages in out.
int runTool(const std::string &args, std::string &out) {
    return run(shellQuote(VEK_TOOL_PATH) + " " + args + " 2>&1", &out);
}

// Numbered true-colour BMP files f000.bmp ... of the test pictures.
void writeStills(const TempDir &dir, int w, int h, int count, const std::string &base = "f") {
    // The number is "00" followed by i, so names keep three digits only up to a count of 10. The
    // index also goes to rgbPicture to choose the picture.
    for (int i = 0; i < count; ++i) {
        const Bytes p = rgbPicture(w, h, i);
        const ImageSize size{w, h};
        ASSERT_EQ(imageRUX_createFileFromRGB(dir.path(base + "00" + std::to_string(i) + ".bmp").c_str(),
                                             IMAGEFILE_BMP, COLORMODE_RGB, &size, p.data(), 0),
                  0);
    }
}

// Frees the movie when it goes out of scope, also when a failed ASSERT leaves the test early. A
// failed read is only recorded, so tests assert the frame count before they compare frames.
struct Read {
    Movie m{};
    explicit Read(const std::string &path) {
        EXPECT_EQ(imageRUX_readMovie(&m, path.c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0), 0) << path;
    }
    ~Read() { imageRUX_freeMovie(&m); }
};

}  // namespace

// Only f000.bmp is named on the command line; the 3 frames expected show that the tool finds f001
// and f002 by their numbers.
TEST(MovieTool, MakeAndInfo) {
    TempDir dir;
    writeStills(dir, 16, 9, 3);
    std::string out;
    ASSERT_EQ(runTool("movie make " + shellQuote(dir.path("m.flc")) + " " + shellQuote(dir.path("f000.bmp")) +
                          " --speed 7",
                      out),
              0)
        << out;
    ASSERT_EQ(runTool("movie info " + shellQuote(dir.path("m.flc")), out), 0) << out;
    EXPECT_NE(out.find("FLC, 16 x 9, 3 frames, 7/70 s (100 ms)"), std::string::npos) << out;
    // The corners are inclusive: 0,0 to 15,8 is the whole 16 x 9 picture.
    EXPECT_NE(out.find("frame 2: changes 0,0 to 15,8"), std::string::npos) << out;
    {
        Read r(dir.path("m.flc"));
        EXPECT_EQ(r.m.frameCount, 3);
        // The speed comes back in seventieths of a second: 100 ms x 70 / 1000 = 7, as given to
        // make.
        EXPECT_EQ(r.m.speed, 7);
    }
    // A palette of 4 colours.
    ASSERT_EQ(runTool("movie make " + shellQuote(dir.path("m.fli")) + " " + shellQuote(dir.path("f000.bmp")) +
                          " --colors 4",
                      out),
              0)
        << out;
    unsigned char r[256], g[256], b[256];
    int count = 0;
    unsigned char *map = nullptr;
    ImageSize size{};
    ASSERT_EQ(imageRUX_readFileToMap(&map, &size, r, g, b, &count, dir.path("m.fli").c_str(), -1, 0), 0);
    // The palette size and the pixels are checked separately, since a short palette alone would
    // not show that every pixel points into it.
    EXPECT_LE(count, 4);
    for (int i = 0; i < 16 * 9; ++i) EXPECT_LT(map[i], 4);
    ruxSystem_vekFree(map);
    // Outputs that are no movies, inputs that are not there.
    EXPECT_NE(runTool("movie make " + shellQuote(dir.path("m.bmp")) + " " + shellQuote(dir.path("f000.bmp")), out), 0);
    EXPECT_NE(out.find(".fli, .flc or .gif"), std::string::npos) << out;
    EXPECT_NE(runTool("movie info " + shellQuote(dir.path("none.flc")), out), 0);
    EXPECT_NE(out.find("cannot open"), std::string::npos) << out;
}

// Splits one movie into BMP and into GIF files, then reads each numbered series back as a movie
// and compares it with the source.
TEST(MovieTool, SplitWritesNumberedStills) {
    TempDir dir;
    writeStills(dir, 12, 8, 3);
    std::string out;
    ASSERT_EQ(runTool("movie make " + shellQuote(dir.path("m.flc")) + " " + shellQuote(dir.path("f000.bmp")), out), 0)
        << out;
    // Different first letters keep the two series apart in the shared folder.
    for (const char *name : {"s000.bmp", "g000.gif"}) {
        ASSERT_EQ(runTool("movie split " + shellQuote(dir.path("m.flc")) + " " + shellQuote(dir.path(name)), out), 0)
            << out;
        Read movie(dir.path("m.flc")), stills(dir.path(name));
        ASSERT_EQ(stills.m.frameCount, 3);
        // True colour files keep the movie's colours exactly.
        if (std::string(name).find("bmp") != std::string::npos) {
            // The frames are compared as composed pictures. The GIF series is checked for its
            // frame count alone.
            for (int i = 0; i < 3; ++i) EXPECT_EQ(compose(stills.m, i), compose(movie.m, i));
        }
    }
    // A name without digits leaves no place for the frame number, so the tool has to refuse it.
    EXPECT_NE(runTool("movie split " + shellQuote(dir.path("m.flc")) + " " + shellQuote(dir.path("plain.gif")), out), 0);
    EXPECT_NE(out.find("needs a number"), std::string::npos) << out;
}

TEST(MovieTool, JoinWithTransitions) {
    TempDir dir;
    writeStills(dir, 10, 6, 3, "a");
    writeStills(dir, 10, 6, 3, "b");
    std::string out;
    for (const char *m : {"a", "b"})
        ASSERT_EQ(runTool("movie make " + shellQuote(dir.path(std::string(m) + ".flc")) + " " +
                              shellQuote(dir.path(std::string(m) + "000.bmp")),
                          out),
                  0)
            << out;
    // The frame count follows from two movies of 3 frames: crossfade gives 3 + 3 + 3 = 9,
    // wipe-left 3 + 3 + 5 = 11, and the overlap of 2 gives 3 + 3 - 2 = 4.
    struct Case {
        const char *args;
        int frames;
    };
    // Adding: 3 + 3 + the steps (wipe-left: strips of 10 / 4 = 2 columns, 5 of them). Overlapping:
    // the last 2 frames of a and the first 2 of b become 2.
    for (const Case c : {Case{"--transition none", 6}, Case{"--transition crossfade --steps 3", 9},
                         Case{"--transition wipe-left --steps 4", 11}, Case{"--transition wipe-top --steps 2 --overlap", 4}}) {
        SCOPED_TRACE(c.args);
        ASSERT_EQ(runTool("movie join " + shellQuote(dir.path("a.flc")) + " " + shellQuote(dir.path("b.flc")) + " " +
                              shellQuote(dir.path("j.flc")) + " " + c.args,
                          out),
                  0)
            << out;
        Read a(dir.path("a.flc")), b(dir.path("b.flc")), j(dir.path("j.flc"));
        ASSERT_EQ(j.m.frameCount, c.frames);
        // The ends must survive every transition. Even with the overlap of 2, the first frame of a
        // and the last of b lie outside the blended part.
        EXPECT_EQ(compose(j.m, 0), compose(a.m, 0));
        EXPECT_EQ(compose(j.m, c.frames - 1), compose(b.m, 2));
    }
    // One column wider than a.flc, which is enough for the join to be refused.
    writeStills(dir, 11, 6, 1, "c");
    EXPECT_NE(runTool("movie join " + shellQuote(dir.path("a.flc")) + " " + shellQuote(dir.path("c000.bmp")) + " " +
                          shellQuote(dir.path("j.flc")),
                      out),
              0);
    EXPECT_NE(out.find("not the size"), std::string::npos) << out;
}

// A still goes to FLI and back through the ordinary convert and info commands, without the movie
// ones.
TEST(MovieTool, ConvertAndInfoHandleFliFiles) {
    TempDir dir;
    writeStills(dir, 8, 4, 1);
    std::string out;
    ASSERT_EQ(runTool("convert " + shellQuote(dir.path("f000.bmp")) + " " + shellQuote(dir.path("one.fli")), out), 0)
        << out;
    ASSERT_EQ(runTool("info " + shellQuote(dir.path("one.fli")), out), 0) << out;
    EXPECT_NE(out.find("FLI (type 14, by content), 8 x 4, 256 colours"), std::string::npos) << out;
    ASSERT_EQ(runTool("convert " + shellQuote(dir.path("one.fli")) + " " + shellQuote(dir.path("back.bmp")), out), 0)
        << out;
}

// FLC files store the delay in milliseconds and FLI files in seventieths of a second, so reading
// and saving an FLC converts it twice. Five rounds let a rounding loss add up until it shows.
TEST(MovieTool, ReadingAndSavingAgainKeepsTheSpeed) {
    VEK_REQUIRE_PEER("ffprobe");
    TempDir dir;
    writeStills(dir, 16, 9, 2);
    std::string out;
    for (const char *name : {"m.flc", "m.fli"}) {
        SCOPED_TRACE(name);
        // The prefix goes in front so that the extension, and with it the kind of movie, stays the
        // same.
        const std::string movie = dir.path(name), again = dir.path(std::string("again-") + name);
        ASSERT_EQ(runTool("movie make " + shellQuote(movie) + " " + shellQuote(dir.path("f000.bmp")), out), 0) << out;
        const bool flc = std::string(name) == "m.flc";
        for (int round = 0; round < 5; ++round) {
            ASSERT_EQ(runTool("movie split " + shellQuote(movie) + " -o " + shellQuote(again), out), 0) << out;
            // The result takes the place of the source, so the next round starts from what this
            // one wrote.
            ASSERT_EQ(std::rename(again.c_str(), movie.c_str()), 0);
            const Bytes f = readFile(movie);
            ASSERT_GE(f.size(), 20u);
            // The delay is a little-endian 32-bit number at byte 16. For FLC, 5/70 s is 71.4 ms,
            // stored as 71; on reading, 71 x 70 / 1000 = 4.97 has to round to 5, as cutting it to
            // 4 would speed the movie up.
            EXPECT_EQ(f[16] | f[17] << 8 | f[18] << 16 | f[19] << 24, flc ? 71 : 5);  // the default, 5/70 s
        }
        ASSERT_EQ(runTool("movie info " + shellQuote(movie), out), 0);
        EXPECT_NE(out.find("2 frames, 5/70 s (71 ms) between frames"), std::string::npos) << out;
        // ffmpeg times the frames as they were first written.
        out.clear();
        ASSERT_EQ(run("ffprobe -v error -show_entries stream=r_frame_rate -of csv=p=0 " + shellQuote(movie), &out), 0);
        // One frame in 71 ms is a rate of 1000/71; for FLI, 70 / 5 gives 14/1.
        EXPECT_EQ(out, flc ? "1000/71\n" : "14/1\n");
    }
}

namespace {

// Frames of 252 colours each, as a convert to GIF keeps them: entry k of one palette, and the
// pictures as map images and as interleaved RGB.
struct ManyColours {
    // 24 x 21 = 504 pixels, exactly twice the 252 colours, so the first frame can show each colour
    // twice.
    static constexpr int kW = 24, kH = 21, kColours = 252;
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    std::vector<Bytes> maps, interleaved;
    ManyColours() {
        // Red equals k, which makes all entries distinct though green and blue wrap at 256: k = 5
        // gives 5, 9, 0. Entries 252 to 255 stay black and no pixel uses them.
        for (int k = 0; k < kColours; ++k) {
            red[k] = uint8_t(k);
            green[k] = uint8_t(k * 53);
            blue[k] = uint8_t(k * 101 + 7);
        }
        for (int frame = 0; frame < 2; ++frame) {
            Bytes map(kW * kH), rgb;
            for (int i = 0; i < kW * kH; ++i) {
                // The first frame counts through the palette pixel by pixel. The second takes 5 x
                // column + row, from 0 to 23 x 5 + 20 = 135, so its pattern differs from the
                // first.
                map[size_t(i)] = uint8_t((frame ? i % kW * 5 + i / kW : i) % kColours);
                for (const unsigned char *plane : {red, green, blue}) rgb.push_back(plane[map[size_t(i)]]);
            }
            maps.push_back(map);
            interleaved.push_back(rgb);
        }
    }
};

// What ImageMagick reads from a file: interleaved RGB.
Bytes readByImageMagick(const std::string &path) {
    // The raw file is named after the input, so each picture gets its own. At depth 8 a sample is
    // one byte, which matches the layout of ManyColours::interleaved.
    const std::string raw = path + ".rgb";
    EXPECT_EQ(run("convert " + shellQuote(path) + " -depth 8 rgb:" + shellQuote(raw)), 0) << path;
    return readFile(raw);
}

}  // namespace

// The movie is written through the library with a known palette, so any changed colour must come
// from the split. Colours are compared rather than indices, because a still may order its palette
// differently.
TEST(MovieTool, StillsOfAtMostTheModesColoursKeepThemExactly) {
    VEK_REQUIRE_PEER("convert");
    TempDir dir;
    const ManyColours c;
    const std::string movie = dir.path("m.flc");
    FliFile *f = nullptr;
    const ImageSize size{c.kW, c.kH};
    ASSERT_EQ(imageRUX_createFli(&f, &size, 5, movie.c_str(), 1), 0);
    for (const Bytes &map : c.maps) ASSERT_EQ(imageRUX_appendFliFromMap(f, map.data(), c.red, c.green, c.blue, 256, 0), 0);
    // The movie has to be completed before the tool opens it.
    imageRUX_completeFli(f);
    std::string out;
    for (const char *still : {"s000.gif", "p000.pcx"}) {
        SCOPED_TRACE(still);
        ASSERT_EQ(runTool("movie split " + shellQuote(movie) + " -o " + shellQuote(dir.path(still)), out), 0) << out;
        for (int frame = 0; frame < 2; ++frame) {
            std::string name = dir.path(still);
            // The fifth character from the end is the last digit of the number, before the dot and
            // a three-letter extension: s000.gif becomes s001.gif.
            name[name.size() - 5] = char('0' + frame);
            EXPECT_EQ(readByImageMagick(name), c.interleaved[size_t(frame)]) << name;
        }
    }
}

// The other direction: true-colour BMP files go in, and the tool has to build the palette itself
// without merging any colours.
TEST(MovieTool, AMovieOfAtMost256ColoursIsMadeWithExactlyThem) {
    VEK_REQUIRE_PEER("ffmpeg");
    TempDir dir;
    const ManyColours c;
    const ImageSize size{c.kW, c.kH};
    for (int frame = 0; frame < 2; ++frame) {
        // The library takes RGB with the colours in separate runs, while ManyColours keeps them
        // pixel by pixel for comparing with the peers' output.
        const Bytes planar = interleavedToPlanar(c.interleaved[size_t(frame)], c.kW, c.kH);
        ASSERT_EQ(imageRUX_createFileFromRGB(dir.path("g00" + std::to_string(frame) + ".bmp").c_str(), IMAGEFILE_BMP,
                                             COLORMODE_RGB, &size, planar.data(), 0),
                  0);
    }
    std::string out;
    const std::string movie = dir.path("m.flc");
    ASSERT_EQ(runTool("movie make " + shellQuote(dir.path("g000.bmp")) + " -o " + shellQuote(movie), out), 0) << out;
    // ffmpeg decodes the frames as they were drawn, and the ring frame back to the first.
    const std::string raw = dir.path("frames.rgb");
    ASSERT_EQ(run("ffmpeg -v error -i " + shellQuote(movie) + " -f rawvideo -pix_fmt rgb24 " + shellQuote(raw)), 0);
    // Expected are the first frame, the second and the first again, each 24 x 21 x 3 = 1512 bytes.
    // Comparing all 4536 bytes also checks that there are exactly three frames.
    Bytes expected = c.interleaved[0];
    expected.insert(expected.end(), c.interleaved[1].begin(), c.interleaved[1].end());
    expected.insert(expected.end(), c.interleaved[0].begin(), c.interleaved[0].end());
    EXPECT_EQ(readFile(raw), expected);
}
