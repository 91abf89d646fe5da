// Intergraph files built byte by byte, read through the dispatch entry points and the readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "codecs/intergraph/ingr.h"
#include "tests/codecs/intergraph/ingr_fixtures.h"
#include "tests/support/codec_calls.h"

using namespace vek;
using namespace vek::test;

namespace {

// Size and mode may be left out by tests that check only the status or one of the two; the origin
// is not asked for.
int infoOf(const std::string &path, int type, ImageSize *size = nullptr, int *mode = nullptr) {
    return imageRUX_readFileInfo(size, mode, nullptr, path.c_str(), type);
}

// Three rows of ten pixels: a row starting on (first run 0), the textbook row, all off.
Bytes runLengthFile(std::vector<std::vector<uint16_t>> rows = {{0, 3, 7}, {2, 3, 5}, {10}}) {
    // The height follows from the number of rows given, while the width stays 10 whatever the runs
    // add up to. Tests use this to build lines whose runs are too many or too short.
    Bytes f = ingrHeader({.dataType = 9, .x = 10, .y = uint32_t(rows.size()), .scannable = 1});
    for (size_t i = 0; i < rows.size(); ++i) addLineRecord(f, rows[i], uint16_t(i));
    return f;
}

// The default rows of runLengthFile as one byte per pixel. Runs alternate off and on, beginning
// with off: {2, 3, 5} is two off, three on, five off, and {0, 3, 7} needs its empty off run to
// start with an on pixel.
const Bytes kRunLengthPixels = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0,  //
                                0, 0, 1, 1, 1, 0, 0, 0, 0, 0,  //
                                0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

}  // namespace

// One file is read as information, map, bitmap and run-length rows, and each form must agree with
// the same expected pixels.
TEST(IngrRead, RunLengthLines) {
    TempDir dir;
    const std::string path = dir.path("lines.rle");
    writeFile(path, runLengthFile());
    ImageSize size{};
    int mode = 0;
    ASSERT_EQ(infoOf(path, -1, &size, &mode), 0);
    EXPECT_EQ(size.x, 10);
    EXPECT_EQ(size.y, 3);
    EXPECT_EQ(mode, COLORMODE_MONOCHROME);
    for (int packed : {0, 1}) {
        const MapRead m = readMapOf(path, IMAGEFILE_INGR_RASTER, packed);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, kRunLengthPixels);
        // Two palette entries, black then white, so an on pixel is white.
        EXPECT_EQ(m.red, (Bytes{0, 255}));
    }
    const BitmapRead bits = readBitmapOf(path, -1, 0);
    ASSERT_EQ(bits.status, 0);
    EXPECT_EQ(bitsToBytes(bits.bits, 10, 3), kRunLengthPixels);
    // Run-length rows are the file's own run words.
    void *image = nullptr;
    ASSERT_EQ(vekImage_readFileToBitMap(&image, &size, path.c_str(), -1, 1, 0), 0);
    // In run-length form the image is an array of row pointers, each leading to 16-bit run words.
    // It is therefore released by vekImage_freeImage with its size and format, not as a single
    // block.
    auto **rows = static_cast<uint16_t **>(image);
    EXPECT_EQ(std::vector<uint16_t>(rows[0], rows[0] + 3), (std::vector<uint16_t>{0, 3, 7}));
    EXPECT_EQ(std::vector<uint16_t>(rows[1], rows[1] + 3), (std::vector<uint16_t>{2, 3, 5}));
    EXPECT_EQ(rows[2][0], 10);
    vekImage_freeImage(image, &size, IMAGEFORMAT_RLEBITMAP);
}

TEST(IngrRead, RunCountsOutsideTheLineAreCorrupt) {
    TempDir dir;
    const std::string path = dir.path("lines.rle");
    // x + 1 runs are the most a line of x pixels has.
    writeFile(path, runLengthFile({{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {10}, {10}}));
    // Eleven runs for ten pixels: the empty off run at the start, then ten runs of 1. This is the
    // largest count that must still be accepted.
    EXPECT_EQ(readMapOf(path, -1).status, 0);
    writeFile(path, runLengthFile({{10}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {10}}));
    // The twelve runs 0, ten times 1, 0 still add up to 10 pixels, so it is their number that is
    // refused and not their sum. The bad line is the second one, after a good line has been read.
    EXPECT_EQ(readMapOf(path, -1).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, -1, 0).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, -1, 1).status, IMAGE_ERR_CORRUPT);
    Bytes f = runLengthFile();
    // The first line record starts at 1024, after the header, and its second word is the words to
    // follow. That count includes the line number and the pixel offset, so the runs are the value
    // less 2, here 1 - 2 = -1.
    putLe16(f, 1024 + 2, 1);  // words to follow 1: -1 runs
    writeFile(path, f);
    EXPECT_EQ(readMapOf(path, -1).status, IMAGE_ERR_CORRUPT);
}

// A line may be split over several records with the same line number, the later ones naming the
// pixel at which they go on. The second half of the test covers short records that are not
// continued.
TEST(IngrRead, LinesContinueInRecordsWithAPixelOffset) {
    TempDir dir;
    const std::string path = dir.path("long.rle");
    // 801 runs of 1 over 801 pixels: records of 762 and 39 runs, then a line of one record.
    const int x = 801;
    std::vector<uint16_t> runs(801, 1);
    // With the 1 appended below, the words are 0 and 801 ones, which add up to the width of 801.
    runs[0] = 0;  // starts on
    runs.push_back(1);
    Bytes f = ingrHeader({.dataType = 9, .x = x, .y = 2, .scannable = 1});
    // The first 762 words are 0 and 761 ones, so they cover 761 pixels, and the next record gives
    // 761 as its offset. Since 762 is even, the next record begins with an off run again.
    addLineRecord(f, std::vector<uint16_t>(runs.begin(), runs.begin() + 762), 0, 0);
    addLineRecord(f, std::vector<uint16_t>(runs.begin() + 762, runs.end()), 0, 761);
    addLineRecord(f, {400, 401}, 1, 0);
    writeFile(path, f);
    Bytes want(size_t(2 * x), 0);
    // Row 0 alternates from an on pixel, so even pixels are on; row 1 is off up to pixel 400 and
    // on from there.
    for (int i = 0; i < x; ++i) want[size_t(i)] = uint8_t(i % 2 == 0);
    for (int i = 400; i < x; ++i) want[size_t(x + i)] = 1;
    const MapRead m = readMapOf(path, IMAGEFILE_INGR_RASTER);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.pixels, want);
    void *image = nullptr;
    ImageSize size{};
    ASSERT_EQ(vekImage_readFileToBitMap(&image, &size, path.c_str(), -1, 1, 0), 0);
    auto **rows = static_cast<uint16_t **>(image);
    // The two records must come back as one row of runs, with no extra run where they meet.
    EXPECT_EQ(std::vector<uint16_t>(rows[0], rows[0] + runs.size()), runs);
    EXPECT_EQ(rows[1][1], 401);
    vekImage_freeImage(image, &size, IMAGEFORMAT_RLEBITMAP);

    // Records that cover less than their line but do not continue it: one record per line, as
    // before.
    writeFile(path, runLengthFile({{0, 3}, {2, 3}, {1}}));
    // The lines cover 3, 5 and 1 of their 10 pixels, and each following record has a new line
    // number. The rest of each line must read as off.
    const MapRead shortLines = readMapOf(path, -1);
    ASSERT_EQ(shortLines.status, 0);
    Bytes wantShort(30, 0);
    // Row 0 is on at 0 to 2 and row 1 at 2 to 4, which is 12 to 14 in the map. Row 2 holds a
    // single off pixel, so nothing in it is on.
    for (int i : {0, 1, 2, 12, 13, 14}) wantShort[size_t(i)] = 1;
    EXPECT_EQ(shortLines.pixels, wantShort);
    // As run-length rows they are completed to the width, with an off run (found by the kit under
    // the sanitizers: a reader of the rows went past their end).
    ASSERT_EQ(vekImage_readFileToBitMap(&image, &size, path.c_str(), -1, 1, 0), 0);
    rows = static_cast<uint16_t **>(image);
    EXPECT_EQ(std::vector<uint16_t>(rows[0], rows[0] + 3), (std::vector<uint16_t>{0, 3, 7}));
    EXPECT_EQ(std::vector<uint16_t>(rows[1], rows[1] + 3), (std::vector<uint16_t>{2, 3, 5}));
    // The line {1} ends in an off run, so an on run of 0 has to come before the completing off run
    // of 9, or the alternation would break: 1 + 0 + 9 = 10. The rows above end in an on run and
    // take the missing off run directly.
    EXPECT_EQ(std::vector<uint16_t>(rows[2], rows[2] + 3), (std::vector<uint16_t>{1, 0, 9}));
    vekImage_freeImage(image, &size, IMAGEFORMAT_RLEBITMAP);
}

TEST(IngrRead, ColourTableOfIndexedEntries) {
    TempDir dir;
    const std::string path = dir.path("table.cot");
    // 300 entries: the palette takes 256 of them, four blocks of 512 bytes from offset 1024. The
    // file ends after those four blocks and its four pixels.
    IngrLayout layout{.dataType = 2, .x = 2, .y = 2, .wordsToFollow = (3072 - 4) / 2, .colorTableType = 2,
                  .colorTableCount = 300};
    // The header's length is twice the words to follow plus 4 bytes, here 3072: 1024 bytes of
    // fields and 256 entries of 8 bytes. The pixels start right after that, although the count
    // claims 300 entries.
    Bytes f = ingrHeader(layout);
    // An entry is four 16-bit words: slot, red, green, blue. The slots run backwards, so a reader
    // that takes the entry's position for its slot fails.
    for (int i = 0; i < 256; ++i) {
        const size_t e = 1024 + 8 * size_t(i);
        putLe16(f, e, uint32_t(0x100 | (255 - i)));  // slot 255 - i (low byte)
        // A colour level is the high byte of its word, and the 0x77 below it must be dropped.
        // Entry 10 thus gives slot 245 a red of 10.
        putLe16(f, e + 2, uint32_t(i << 8 | 0x77));
        putLe16(f, e + 4, uint32_t((i / 2) << 8));
        putLe16(f, e + 6, 0xFF00);
    }
    f.insert(f.end(), {0, 1, 254, 255});
    writeFile(path, f);
    ImageSize size{};
    int mode = 0;
    ASSERT_EQ(infoOf(path, -1, &size, &mode), 0);
    EXPECT_EQ(mode, COLORMODE_256COLOR);
    const MapRead m = readMapOf(path, -1);
    ASSERT_EQ(m.status, 0);
    EXPECT_EQ(m.count, 256);
    // Pixels already hold slot numbers, so they come back as stored and are not renumbered by
    // entry order.
    EXPECT_EQ(m.pixels, (Bytes{0, 1, 254, 255}));
    EXPECT_EQ(m.red[255], 0);      // entry 0 names slot 255
    EXPECT_EQ(m.red[0], 255);
    EXPECT_EQ(m.green[0], 127);
    EXPECT_EQ(m.blue[10], 255);

    // Three entries naming slots 10, 20 and 30: the palette reaches slot 30, the slots no entry
    // names are black, and past the count the caller's arrays are untouched.
    layout.colorTableCount = 3;
    // The smaller count leaves the header length at 3072 bytes, so the pixels still begin there
    // and not after the third entry.
    f = ingrHeader(layout);
    for (int i = 0; i < 3; ++i) {
        putLe16(f, 1024 + 8 * size_t(i), uint32_t(10 * (i + 1)));
        putLe16(f, 1024 + 8 * size_t(i) + 2, 0x4000);
    }
    f.insert(f.end(), {0, 1, 2, 3});
    writeFile(path, f);
    unsigned char r[256], g[256], b[256];
    // A marker value that no entry produces, to show which elements the reader has written.
    std::fill(r, r + 256, 7);
    int count = 0;
    void *image = nullptr;
    ASSERT_EQ(vekImage_extReadFileToMap(&image, &size, r, g, b, &count, path.c_str(), -1, 0, 0), 0);
    // The count is the highest named slot plus one, 30 + 1, and not the three entries of the
    // table.
    EXPECT_EQ(count, 31);
    EXPECT_EQ(r[10], 0x40);
    EXPECT_EQ(r[30], 0x40);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[11], 0);
    EXPECT_EQ(r[31], 7);
    ruxSystem_vekFree(image);
}

// The same pixel bytes are read without a table, where the palette is a grey ramp, and then with a
// type 1 table, where the mode changes to 256 colours.
TEST(IngrRead, ByteFilesWithoutATableAreGrey) {
    TempDir dir;
    const std::string path = dir.path("grey.cot");
    Bytes f = ingrHeader({.dataType = 2, .x = 3, .y = 2});
    f.insert(f.end(), {200, 1, 2, 3, 4, 5});
    writeFile(path, f);
    int mode = 0;
    ASSERT_EQ(infoOf(path, -1, nullptr, &mode), 0);
    EXPECT_EQ(mode, COLORMODE_GREYSCALE);
    for (int packed : {0, 1}) {
        const MapRead m = readMapOf(path, -1, packed);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.count, 256);
        // In the grey ramp entry i has level i, so index and level are both 200.
        EXPECT_EQ(m.red[200], 200);
        EXPECT_EQ(m.blue[200], 200);
        EXPECT_EQ(m.pixels, (Bytes{200, 1, 2, 3, 4, 5}));
    }
    // A type 1 table: 256 triplets from offset 768, beyond the 1024 bytes of the header's fields.
    Bytes t = ingrHeader({.dataType = 2, .x = 3, .y = 2, .wordsToFollow = 766, .colorTableType = 1});
    // Only the red bytes of the triplets are set, falling from 255 to 0. The header of 2 * 766 + 4
    // = 1536 bytes ends exactly where the 768 bytes of the table do.
    for (int i = 0; i < 256; ++i) t[768 + 3 * i] = uint8_t(255 - i);
    t.insert(t.end(), {200, 1, 2, 3, 4, 5});
    writeFile(path, t);
    ASSERT_EQ(infoOf(path, -1, nullptr, &mode), 0);
    EXPECT_EQ(mode, COLORMODE_256COLOR);
    const MapRead m = readMapOf(path, -1);
    ASSERT_EQ(m.status, 0);
    // Red of entry 200 is 255 - 200 = 55, where the grey ramp would give 200.
    EXPECT_EQ(m.red[200], 55);
    // Missing pixels are a read error.
    t.pop_back();
    writeFile(path, t);
    EXPECT_EQ(readMapOf(path, -1).status, IMAGE_ERR_READ);
}

// The count byte of an item is signed: n above 0 is followed by n literal bytes, -n by one byte to
// repeat n times, and 0 by nothing. Items may run past the row's end, and the next row then starts
// with the next item.
TEST(IngrRead, ByteRunLengthRowsDropTheRestOfACutLiteral) {
    TempDir dir;
    const std::string path = dir.path("rows.int");
    // Row 0: a literal of six bytes for a row of four; its last two bytes are read and dropped, so
    // row 1 starts with the repeat item after it.
    Bytes f = ingrHeader({.dataType = 29, .x = 4, .y = 2});
    // The literal of 6 fills row 0 with 1 to 4 and drops 5 and 6. 0xFC is -4, so the 9 after it
    // fills row 1.
    f.insert(f.end(), {6, 1, 2, 3, 4, 5, 6, 0xFC, 9});
    writeFile(path, f);
    for (int packed : {0, 1}) {
        const MapRead m = readMapOf(path, IMAGEFILE_INGR_TYPE29, packed);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, (Bytes{1, 2, 3, 4, 9, 9, 9, 9}));
    }
    // A repeat cut at the end, an empty item, then the next row.
    f = ingrHeader({.dataType = 29, .x = 4, .y = 2});
    // 0x81 is -127, so 5 would repeat 127 times and is cut to the four pixels of row 0. The 0
    // takes no data byte. Row 1 is the literal 7, 8 followed by 0xFE, which is -2, with 6.
    f.insert(f.end(), {0x81, 5, 0, 2, 7, 8, 0xFE, 6});
    writeFile(path, f);
    EXPECT_EQ(readMapOf(path, IMAGEFILE_INGR_RASTER).pixels, (Bytes{5, 5, 5, 5, 7, 8, 6, 6}));
    // Now the last repeat count has no byte to repeat, which is a read error and not a short row.
    f.pop_back();
    writeFile(path, f);
    EXPECT_EQ(readMapOf(path, IMAGEFILE_INGR_RASTER).status, IMAGE_ERR_READ);
}

TEST(IngrRead, TiledPictures) {
    TempDir dir;
    const std::string path = dir.path("tiled.int");
    // 300 x 300 in tiles of 256: the right tiles are 44 wide, the bottom ones 44 high, and the last
    // tile is absent.
    auto tileBytes = [](int w, int h, int seed) {
        Bytes t(size_t(w) * size_t(h));
        // Values step by 7 and are shifted by 50 per seed, so a tile put in the wrong place or
        // read with the wrong row width does not match.
        for (size_t i = 0; i < t.size(); ++i) t[i] = uint8_t(i * 7 + size_t(seed) * 50);
        return t;
    };
    // Tiles are listed row by row from the top left, and an empty entry stands for an absent one.
    const std::vector<Bytes> tiles = {tileBytes(256, 256, 0), tileBytes(44, 256, 1), tileBytes(256, 44, 2), {}};
    writeFile(path, tiledFile(300, 300, 256, 2, tiles));
    int mode = 0;
    ASSERT_EQ(infoOf(path, -1, nullptr, &mode), 0);
    EXPECT_EQ(mode, COLORMODE_GREYSCALE);
    // Starts as zeros, and the loops below fill three tiles, so the corner of the absent tile is
    // expected to be 0.
    Bytes want(300 * 300, 0);
    const int lefts[] = {0, 256, 0}, tops[] = {0, 0, 256}, widths[] = {256, 44, 256}, heights[] = {256, 256, 44};
    for (int t = 0; t < 3; ++t)
        for (int y = 0; y < heights[t]; ++y)
            for (int x = 0; x < widths[t]; ++x)
                want[size_t(tops[t] + y) * 300 + size_t(lefts[t] + x)] = tiles[size_t(t)][size_t(y) * widths[t] + x];
    for (int packed : {0, 1}) {
        const MapRead m = readMapOf(path, IMAGEFILE_INGR_RASTER, packed);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, want);
        EXPECT_EQ(m.count, 256);
    }
    // Tiles of data type 2 are no bitmaps.
    EXPECT_EQ(readBitmapOf(path, IMAGEFILE_INGR_RASTER, 0).status, IMAGE_ERR_BAD_FORMAT);
}

// Tiles are coded as separate Group 4 pictures, and the reader has to shift their bits into place:
// the second column starts at pixel 20, which is bit 4 of byte 2.
TEST(IngrRead, TiledGroup4TilesOfAnySize) {
    TempDir dir;
    const std::string path = dir.path("tiled.tg4");
    // 50 x 30 in tiles of 20, which do not start on byte boundaries: 3 x 2 tiles.
    const int x = 50, y = 30, t = 20;
    Bytes pixels(size_t(x) * y);
    for (int yy = 0; yy < y; ++yy)
        for (int xx = 0; xx < x; ++xx) pixels[size_t(yy) * x + xx] = uint8_t((xx * 7 + yy * 3) % 5 < 2);
    pixels[size_t(25) * x + 45] = 0;
    std::vector<Bytes> tiles;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            // Edge tiles are cut to the picture: the third column is 50 - 40 = 10 pixels wide, the
            // second row 30 - 20 = 10 high.
            const int w = std::min(t, x - column * t), h = std::min(t, y - row * t);
            Bytes tile(size_t(w) * h);
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx) tile[size_t(yy) * w + xx] = pixels[size_t(row * t + yy) * x + column * t + xx];
            // The tile is coded at its own width, with rows of 3 bytes for 20 pixels, not at the
            // width of the picture. The last tile is left out.
            tiles.push_back(row == 1 && column == 2 ? Bytes{} : group4Lsb(bytesToBits(tile, w, h), w, h));
        }
    for (int yy = 20; yy < 30; ++yy)
        for (int xx = 40; xx < 50; ++xx) pixels[size_t(yy) * x + xx] = 0;  // the absent tile
    writeFile(path, tiledFile(x, y, t, 24, tiles));
    int mode = 0;
    ASSERT_EQ(infoOf(path, -1, nullptr, &mode), 0);
    EXPECT_EQ(mode, COLORMODE_MONOCHROME);
    for (int packed : {0, 1}) {
        const MapRead m = readMapOf(path, -1, packed);
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, pixels);
        EXPECT_EQ(m.count, 2);
    }
    for (int rle : {0, 1}) {
        // readBitmapOf hands back plain bits for either form, so one comparison serves both.
        const BitmapRead b = readBitmapOf(path, -1, rle);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(bitsToBytes(b.bits, x, y), pixels);
    }
}

// Each case changes a single 32-bit word of a good file. The reader has to refuse the directory
// before it allocates the picture, as the largest memory request shows.
TEST(IngrRead, DamagedTileDirectoriesAreRefusedBeforeThePicture) {
    TempDir dir;
    const std::string path = dir.path("tiled.int");
    // Four tiles of 2000 for 3000 x 3000 pixels; only the first has data, 4000000 bytes, which
    // leaves the file smaller than the map it describes.
    const Bytes good = tiledFile(3000, 3000, 2000, 2, {Bytes(2000 * 2000, 1), {}, {}, {}});
    const size_t directory = 1024;
    struct Case {
        const char *name;
        size_t at;
        uint32_t value;
        bool word;
    };
    // For the tile data case the start is chosen so that 1024 + start + 4000000 is the file size
    // plus 1: the tile begins inside the file and ends one byte beyond it. The 0xFFFFFFFF case
    // catches a directory length computed in 32 bits, which would wrap to a small value.
    const Case cases[] = {
        {"tile size 0", directory + 120, 0, false},
        {"tile start beyond the file", tileEntry(0), uint32_t(good.size()), false},
        {"tile data beyond the file", tileEntry(0), uint32_t(good.size() - 1024 - 2000 * 2000 + 1), false},
        {"directory words overflowing", directory + 4, 0xFFFFFFFF, false},
        {"directory beyond the file", directory + 4, uint32_t(good.size()), false},
        {"directory too short for its tiles", directory + 4, 60, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = good;
        putLe32(f, c.at, c.value);
        writeFile(path, f);
        // Created after the test's own file bytes are built and written, so that their 4 MB do not
        // count as a request of the reader.
        LargestRequest memory;
        EXPECT_EQ(readMapOf(path, IMAGEFILE_INGR_RASTER).status, IMAGE_ERR_CORRUPT);
        EXPECT_LT(memory.largest, size_t(3000) * 3000);
    }
    // Group 4 tiles: used bytes beyond the file, and too few bytes for the tile's rows.
    Bytes g = tiledFile(64, 64, 64, 24, {group4Lsb(Bytes(8 * 64, 0), 64, 64)});
    // The word at offset 8 of a tile's entry holds its used bytes. One more than the real value
    // must already be refused.
    const uint32_t used = le32(g, tileEntry(0) + 8);
    putLe32(g, tileEntry(0) + 8, used + 1);
    writeFile(path, g);
    EXPECT_EQ(readBitmapOf(path, -1, 0).status, IMAGE_ERR_CORRUPT);
    // A Group 4 row takes at least one bit, so 64 rows cannot come from 7 bytes.
    putLe32(g, tileEntry(0) + 8, 7);  // 56 bits for 64 rows
    writeFile(path, g);
    EXPECT_EQ(readBitmapOf(path, -1, 0).status, IMAGE_ERR_CORRUPT);
    // With the old value back the file reads again, so the two refusals came from this word alone.
    putLe32(g, tileEntry(0) + 8, used);
    writeFile(path, g);
    EXPECT_EQ(readBitmapOf(path, -1, 0).status, 0);
}

// A file can fit several types, so every type is asked of every file, and the cases list the
// accepted ones. The content probes then have to settle on a single type, or on -1 where none
// fits.
TEST(IngrRead, ProbesByDataTypeAndTiles) {
    TempDir dir;
    const std::string path = dir.path("bare");
    struct Case {
        const char *name;
        Bytes file;
        std::vector<int> types;  // the file types the probe accepts
        int found;               // what the content probes find
    };
    const Bytes g4Tile = group4Lsb(Bytes(4, 0), 8, 4);
    // Tiles change the answer for the same data type: untiled type 24 is taken as CIT and Raster,
    // but as tiles only as TG4. Likewise type 2 is no longer COT once it is tiled.
    const Case cases[] = {
        {"type 29", ingrHeader({.dataType = 29}), {IMAGEFILE_INGR_RASTER, IMAGEFILE_INGR_TYPE29}, IMAGEFILE_INGR_RASTER},
        {"type 2", ingrHeader({.dataType = 2}), {IMAGEFILE_INGR_COT, IMAGEFILE_INGR_RASTER}, IMAGEFILE_INGR_COT},
        {"type 9", ingrHeader({.dataType = 9}), {IMAGEFILE_INGR_RLE, IMAGEFILE_INGR_RASTER}, IMAGEFILE_INGR_RLE},
        {"type 24", ingrHeader({.dataType = 24}), {IMAGEFILE_INGR_CIT, IMAGEFILE_INGR_RASTER}, IMAGEFILE_INGR_CIT},
        {"type 27", ingrHeader({.dataType = 27}),
         {IMAGEFILE_INGR_RGB, IMAGEFILE_INGR_BUMP, IMAGEFILE_INGR_RASTER}, IMAGEFILE_INGR_BUMP},
        {"group 4 tiles", tiledFile(8, 4, 8, 24, {g4Tile}), {IMAGEFILE_INGR_TG4}, IMAGEFILE_INGR_TG4},
        {"byte tiles", tiledFile(8, 4, 8, 2, {Bytes(32, 1)}), {IMAGEFILE_INGR_RASTER}, IMAGEFILE_INGR_RASTER},
        {"type word 0x0909", ingrHeader({.type = 0x0909, .dataType = 2}), {}, -1},
    };
    const int all[] = {IMAGEFILE_INGR_RGB,  IMAGEFILE_INGR_RLE, IMAGEFILE_INGR_BUMP,   IMAGEFILE_INGR_COT,
                       IMAGEFILE_INGR_CIT,  IMAGEFILE_INGR_TG4, IMAGEFILE_INGR_RASTER, IMAGEFILE_INGR_TYPE29};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path, c.file);
        for (int type : all) {
            const bool accepted = std::find(c.types.begin(), c.types.end(), type) != c.types.end();
            // A type that is not listed must be refused, so a probe that accepts too much fails
            // here as well.
            EXPECT_EQ(ingr::ingr_isIngrFile(path.c_str(), type), accepted ? 0 : IMAGE_ERR_BAD_FORMAT) << type;
        }
        EXPECT_EQ(vekImage_typeFromFile(path.c_str()), c.found);
    }
    // A file that cannot be opened has its own status and is not reported as one of the wrong
    // format.
    EXPECT_EQ(ingr::ingr_isIngrFile(dir.path("missing").c_str(), IMAGEFILE_INGR_COT), IMAGE_ERR_CANNOT_OPEN);
}

TEST(IngrRead, OtherHeaderWordsAndRgbFilesAreRefused) {
    TempDir dir;
    const std::string path = dir.path("other.int");
    Bytes f = runLengthFile();
    // Only the first word changes and the lines behind it stay readable, so the refusals below can
    // come from nothing else.
    putLe16(f, 0, 0x0909);
    writeFile(path, f);
    EXPECT_EQ(infoOf(path, -1), IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(readMapOf(path, -1).status, IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(readBitmapOf(path, -1, 0).status, IMAGE_ERR_BAD_FORMAT);
    EXPECT_EQ(readBitmapOf(path, -1, 1).status, IMAGE_ERR_BAD_FORMAT);
    unsigned char *rgb = nullptr;
    ImageSize size{};
    EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0), IMAGE_ERR_BAD_FORMAT);
    // The information reader knows no RGB data; the row-file path answers for those.
    writeFile(path, ingrHeader({.dataType = 27}));
    // Calls the reader itself, past the dispatch, which would go on to the row files and find the
    // RGB data there.
    EXPECT_EQ(callInfo(ingr::ingr_readFileInfo, &size, nullptr, nullptr, path.c_str(), -1), IMAGE_ERR_BAD_FORMAT);
}

TEST(IngrRead, Group4Files) {
    TempDir dir;
    const std::string path = dir.path("page.cit");
    const int x = 37, y = 11;
    Bytes pixels(size_t(x) * y);
    // The pattern's periods of 7 and 13 do not divide the width of 37, so neighbouring rows differ
    // and the coder cannot simply repeat the row above.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i % 7) < 3 || i % 13 == 0);
    // 766 words to follow make a header of 2 * 766 + 4 = 1536 bytes, and the coded data begins
    // right after it.
    Bytes f = ingrHeader({.dataType = 24, .x = x, .y = y, .wordsToFollow = 766});
    const Bytes coded = group4Lsb(bytesToBits(pixels, x, y), x, y);
    f.insert(f.end(), coded.begin(), coded.end());
    writeFile(path, f);
    for (int packed : {0, 1}) {
        const MapRead m = readMapOf(path, -1, packed);  // packed through the dispatch
        ASSERT_EQ(m.status, 0);
        EXPECT_EQ(m.pixels, pixels);
        EXPECT_EQ(m.green, (Bytes{0, 255}));
    }
    for (int rle : {0, 1}) {
        const BitmapRead b = readBitmapOf(path, -1, rle);
        ASSERT_EQ(b.status, 0);
        EXPECT_EQ(bitsToBytes(b.bits, x, y), pixels);
    }
    // The pack-byte request reaches the reader itself for the Raster type.
    const MapRead raster = readMapOf(path, IMAGEFILE_INGR_RASTER, 1);
    ASSERT_EQ(raster.status, 0);
    EXPECT_EQ(raster.pixels, pixels);
}

// The headers describe up to 3600000000 pixels with little or no data behind them. The reader has
// to fail without first allocating for the size that the header claims.
TEST(IngrRead, HeadersPromisingMoreThanTheFileHolds) {
    TempDir dir;
    const std::string path = dir.path("short.int");
    struct Case {
        const char *name;
        Bytes file;
        int status;
    };
    const Case cases[] = {
        {"byte rows", ingrHeader({.dataType = 2, .x = 60000, .y = 60000}), IMAGE_ERR_READ},
        {"line records", ingrHeader({.dataType = 9, .x = 60000, .y = 60000}), IMAGE_ERR_READ},
        {"byte run-length rows", ingrHeader({.dataType = 29, .x = 60000, .y = 60000}), IMAGE_ERR_READ},
        {"group 4", ingrHeader({.dataType = 24, .x = 60000, .y = 60000}), IMAGE_ERR_READ},
        {"empty picture", ingrHeader({.dataType = 2, .x = 0, .y = 5}), IMAGE_ERR_CORRUPT},
        {"lines wider than their runs can be", [] {
             // Four words of at most 65535 reach 262140 pixels, less than the width of 300000, so
             // the record cannot describe its line whatever it holds.
             Bytes f = ingrHeader({.dataType = 9, .x = 300000, .y = 1});
             addLineRecord(f, {}, 0);  // 8 bytes: four words of at most 65535 pixels each
             return f;
         }(), IMAGE_ERR_CORRUPT},
        {"header longer than the file", ingrHeader({.dataType = 2, .x = 1, .y = 1, .wordsToFollow = 2000}), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = c.file;
        // Status 0 marks the one case whose file is cut here to 1025 bytes. It does not mean
        // success: the check below expects a read error for it.
        if (c.status == 0) f.resize(1024 + 1);  // the header claims 4004 bytes
        writeFile(path, f);
        LargestRequest memory;
        EXPECT_EQ(readMapOf(path, IMAGEFILE_INGR_RASTER).status, c.status ? c.status : IMAGE_ERR_READ);
        // Less than 1 MiB at the largest, so no buffer was sized by the picture.
        EXPECT_LT(memory.largest, size_t(1) << 20);
    }
}

// The limit lies between the needs of the two forms, so the same file must fail as a map and still
// read as a bitmap.
TEST(IngrRead, PicturesBeyondTheHostsLargestBlockAreRefusedFirst) {
    TempDir dir;
    const std::string path = dir.path("page.cit");
    const int x = 200, y = 100;
    Bytes f = ingrHeader({.dataType = 24, .x = x, .y = y, .wordsToFollow = 766});
    const Bytes coded = group4Lsb(Bytes(size_t(x / 8) * y, 0), x, y);
    f.insert(f.end(), coded.begin(), coded.end());
    writeFile(path, f);
    // Lifts the limit when the block is left, also by an early return, so that it cannot reach
    // later tests. A limit of 0 means none.
    struct LimitGuard {
        explicit LimitGuard(size_t n) { vekHost_setImageMemoryLimit(n); }
        ~LimitGuard() { vekHost_setImageMemoryLimit(0); }
    };
    {
        // The map needs 20000 bytes, the bitmap 2500.
        LimitGuard limit(10000);
        LargestRequest memory;
        EXPECT_EQ(readMapOf(path, -1).status, IMAGE_ERR_NO_MEMORY);
        // The refusal has to come from comparing sizes beforehand, not from a 20000 byte request
        // that fails.
        EXPECT_LT(memory.largest, 10000u);
        EXPECT_EQ(readBitmapOf(path, -1, 0).status, 0);
    }
    // The guard is gone by now, so the map that was refused above can be read.
    EXPECT_EQ(readMapOf(path, -1).status, 0);
}

TEST(IngrRead, Group4PicturesFarBeyondTheirDataAreCorrupt) {
    // Found by fuzzing: 57 bytes, mostly white rows, for 65 rows of 3125261 pixels (a 200 MB map
    // that took seconds to decode), and 170 bytes for 150 rows of 327680 pixels. Beyond 4 Mi
    // pixels a picture needs a coded byte for every 32768 pixels, bitmaps as maps.
    TempDir dir;
    const std::string path = dir.path("wide.cit");
    // 3125261 * 65 is about 203 million pixels, which calls for some 6200 coded bytes where the
    // file has 57.
    Bytes f = ingrHeader({.dataType = 24, .x = 3125261, .y = 65, .wordsToFollow = 766});
    f.insert(f.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                       0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x15, 0x8F, 0x70, 0x18, 0xEA, 0x41,
                       0xA0, 0x4E, 0xA7, 0x8B, 0xC2, 0x29, 0x97, 0x20, 0x05, 0x40, 0x00, 0xBB});
    writeFile(path, f);
    LargestRequest memory;
    MessageRecorder quiet;
    EXPECT_EQ(readMapOf(path, -1).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readMapOf(path, -1, 1).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, -1, 0).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, -1, 1).status, IMAGE_ERR_CORRUPT);
    EXPECT_LT(memory.largest, size_t(1) << 20);
    // 327680 * 150 pixels are 49152000, and divided by 32768 that calls for 1500 coded bytes. The
    // pairs below, each a count and a byte, expand to 170.
    Bytes second = ingrHeader({.dataType = 24, .x = 327680, .y = 150, .wordsToFollow = 766});
    const std::pair<int, unsigned char> runs[] = {{37, 0x0A}, {25, 0xFF}, {1, 0xFC}, {9, 0xFF}, {38, 0xAE}, {39, 0x00},
                                                  {1, 0x20},  {2, 0x00},  {7, 0xDF}, {1, 0x01}, {1, 0x00},  {5, 0xDF},
                                                  {1, 0x05},  {1, 0x40},  {1, 0x00}, {1, 0x04}};
    for (auto [n, b] : runs) second.insert(second.end(), size_t(n), b);
    writeFile(path, second);
    EXPECT_EQ(readMapOf(path, -1).status, IMAGE_ERR_CORRUPT);
    EXPECT_EQ(readBitmapOf(path, -1, 0).status, IMAGE_ERR_CORRUPT);
    // White pages: 1024 rows of 4096 pixels in 128 bytes (and the end block) read, in any form;
    // 4096 rows of 1 Mi pixels in 512 bytes do not.
    for (auto [x, rows, ok] : {std::tuple<uint32_t, uint32_t, bool>{4096, 1024, true}, {1 << 20, 4096, false}}) {
        // 4096 * 1024 is exactly 4 Mi pixels and so not beyond the limit. 1 Mi * 4096 is 2^32,
        // which a 32-bit pixel count would wrap to 0; it calls for 131072 bytes and has 515.
        Bytes white = ingrHeader({.dataType = 24, .x = x, .y = rows, .wordsToFollow = 766});
        // A 1 bit codes a row that equals the one above, and the row above the first counts as
        // white, so each 0xFF stands for eight white rows.
        white.insert(white.end(), rows / 8, 0xFF);
        // The end block is the code 000000000001 twice, packed with the first bit lowest: 0x00,
        // 0x08, 0x80.
        white.insert(white.end(), {0x00, 0x08, 0x80});
        writeFile(path, white);
        EXPECT_EQ(readBitmapOf(path, -1, 1).status, ok ? 0 : IMAGE_ERR_CORRUPT) << x;
        EXPECT_EQ(readMapOf(path, -1).status, ok ? 0 : IMAGE_ERR_CORRUPT) << x;
    }
}
