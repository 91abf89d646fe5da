// Truncated and corrupted Intergraph files of every data type: every reader and the row-file
// handle give a status, hand nothing on failure and leak nothing; stops at every poll and
// allocation failures at every step.
#include <gtest/gtest.h>

#include "tests/codecs/intergraph/ingr_fixtures.h"

using namespace vek;
using namespace vek::test;

namespace {

struct Fixture {
    const char *name;
    int type;
    Bytes bytes;
};

std::vector<Fixture> fixtures() {
    std::vector<Fixture> out;
    const int x = 19, y = 6;
    Bytes pixels(size_t(x) * y);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 3) % 7 < 3);
    const Bytes bits = bytesToBits(pixels, x, y);

    Bytes rle = ingrHeader({.dataType = 9, .x = x, .y = y, .scannable = 1});
    for (int r = 0; r < y; ++r) addLineRecord(rle, {uint16_t(r), 3, 2, uint16_t(14 - r)}, uint16_t(r));
    out.push_back({"run-length", IMAGEFILE_INGR_RLE, rle});

    Bytes cot = ingrHeader({.dataType = 2, .x = x, .y = y, .wordsToFollow = 1534, .colorTableType = 2,
                            .colorTableCount = 70});
    for (int i = 0; i < 70; ++i) putLe16(cot, 1024 + 8 * size_t(i), uint32_t(i * 3));
    for (size_t i = 0; i < pixels.size(); ++i) cot.push_back(uint8_t(i * 5));
    out.push_back({"bytes with a colour table", IMAGEFILE_INGR_COT, cot});

    Bytes t29 = ingrHeader({.dataType = 29, .x = x, .y = y});
    for (int r = 0; r < y; ++r) t29.insert(t29.end(), {3, 1, 2, 3, 0xF8, uint8_t(r), 8, 1, 2, 3, 4, 5, 6, 7, 8});
    out.push_back({"byte run-length", IMAGEFILE_INGR_TYPE29, t29});

    Bytes cit = ingrHeader({.dataType = 24, .x = x, .y = y, .wordsToFollow = 766});
    const Bytes coded = group4Lsb(bits, x, y);
    cit.insert(cit.end(), coded.begin(), coded.end());
    out.push_back({"group 4", IMAGEFILE_INGR_CIT, cit});

    // 19 x 16 in tiles of 12: tiles 12 and 7 wide, 12 and 4 high, one of them absent.
    std::vector<Bytes> g4Tiles, byteTiles;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 2; ++column) {
            const int w = column ? x - 12 : 12, h = row ? 4 : 12;
            g4Tiles.push_back(row && column ? Bytes{} : group4Lsb(bytesToBits(Bytes(size_t(w) * h, 1), w, h), w, h));
            byteTiles.push_back(row && !column ? Bytes{} : Bytes(size_t(w) * h, uint8_t(w + h)));
        }
    out.push_back({"group 4 tiles", IMAGEFILE_INGR_TG4, tiledFile(x, 16, 12, 24, g4Tiles)});
    out.push_back({"byte tiles", IMAGEFILE_INGR_RASTER, tiledFile(x, 16, 12, 2, byteTiles)});

    Bytes rgb27 = ingrHeader({.dataType = 27, .x = x, .y = y, .scannable = 1});
    for (int r = 0; r < y; ++r) {
        const size_t at = rgb27.size();
        rgb27.insert(rgb27.end(), {0x00, 0x59, 6, 0, uint8_t(r), 0, 0, 0});
        rgb27.insert(rgb27.end(), {0xEE, uint8_t(r), 0xF6, 9, 0x85, 4, 3, 1, 2, 3, 0xF0, 7});
        putLe16(rgb27, at + 2, uint32_t((rgb27.size() - at - 4) / 2));
    }
    out.push_back({"rgb run-length", IMAGEFILE_INGR_RGB, rgb27});
    Bytes rgb28 = ingrHeader({.dataType = 28, .x = x, .y = y});
    for (size_t i = 0; i < pixels.size() * 3; ++i) rgb28.push_back(uint8_t(i));
    out.push_back({"rgb triplets", IMAGEFILE_INGR_RGB, rgb28});
    return out;
}

// Every length from a few bytes below the header's fields to the whole file.
void forEachInterestingTruncation(const Bytes &valid, const std::function<void(const Bytes &)> &body) {
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(200)}) body(Bytes(valid.begin(), valid.begin() + n));
    for (size_t n = 500; n < valid.size(); ++n) body(Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(n)));
}

}  // namespace

TEST(IngrDamage, FixturesReadInFull) {
    TempDir dir;
    const std::string path = dir.path("fixture");
    for (const auto &f : fixtures()) {
        SCOPED_TRACE(f.name);
        writeFile(path, f.bytes);
        unsigned char *rgb = nullptr;
        ImageSize size{};
        EXPECT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), f.type, nullptr, 0), 0);
        ruxSystem_vekFree(rgb);
        EXPECT_EQ(vekImage_typeFromFile(path.c_str()) > 0, true);
    }
}

TEST(IngrDamage, TruncatedFilesGiveAStatus) {
    TempDir dir;
    MessageRecorder quiet;
    const std::string path = dir.path("damaged");
    for (const auto &f : fixtures()) {
        SCOPED_TRACE(f.name);
        forEachInterestingTruncation(f.bytes, [&](const Bytes &damaged) {
            writeFile(path, damaged);
            readEveryWay(path, f.type);
            readEveryWay(path, IMAGEFILE_INGR_RASTER);
        });
    }
}

TEST(IngrDamage, CorruptedFilesGiveAStatus) {
    TempDir dir;
    MessageRecorder quiet;
    const std::string path = dir.path("damaged");
    uint32_t seed = 5;
    for (const auto &f : fixtures()) {
        SCOPED_TRACE(f.name);
        // Damage where the readers look: the header's fields and everything after the header.
        Bytes fields(f.bytes.begin(), f.bytes.begin() + 512);
        forEachByteFlip(fields, 100, seed++, [&](const Bytes &damaged) {
            Bytes whole = damaged;
            whole.insert(whole.end(), f.bytes.begin() + 512, f.bytes.end());
            writeFile(path, whole);
            readEveryWay(path, IMAGEFILE_INGR_RASTER);
        });
        forEachByteFlip(f.bytes, 300, seed++, [&](const Bytes &damaged) {
            writeFile(path, damaged);
            readEveryWay(path, f.type);
        });
    }
}

TEST(IngrDamage, StopsAtEveryPollAndAllocationFailures) {
    TempDir dir;
    MessageRecorder quiet;
    const std::string path = dir.path("fixture");
    for (const auto &f : fixtures()) {
        SCOPED_TRACE(f.name);
        writeFile(path, f.bytes);
        for (int at = 0; at < 12; ++at) {
            StopFunction stop(at);
            readEveryWay(path, f.type, stop.id());
        }
        for (int form = 0; form < 4; ++form) {
            auto body = [&] {
                void *image = &form;
                ImageSize size{};
                unsigned char r[256], g[256], b[256];
                int count = 0, status;
                if (form == 0) {
                    unsigned char *rgb = nullptr;
                    status = imageRUX_readFileToRGB(&rgb, &size, path.c_str(), f.type, nullptr, 0);
                    image = rgb;
                    if (status == 0) ruxSystem_vekFree(rgb);
                } else if (form == 1) {
                    status = vekImage_extReadFileToMap(&image, &size, r, g, b, &count, path.c_str(),
                                                       IMAGEFILE_INGR_RASTER, 1, 0);
                    if (status == 0) vekImage_freeImage(image, &size, IMAGEFORMAT_PACKBYTE);
                } else {
                    status = vekImage_readFileToBitMap(&image, &size, path.c_str(), IMAGEFILE_INGR_RASTER, form - 2, 0);
                    if (status == 0)
                        vekImage_freeImage(image, &size, form == 3 ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP);
                }
                if (status != 0) {
                    EXPECT_EQ(image, nullptr);
                }
                return status;
            };
            // Only the forms the data type has: the others refuse without allocating anything. A
            // row-file open whose memory fails reports the refusal of the last back end asked.
            if (body() == 0) exhaustAllocations(body, 200, {ROWFILE_CANNOT_OPEN});
        }
    }
}
