// Truncated and corrupted Intergraph files of every data type: every reader and the row-file
// handle give a status, hand nothing on failure and leak nothing; stops at every poll and
// allocation failures at every step.
#include <gtest/gtest.h>

#include "tests/codecs/intergraph/ingr_fixtures.h"

using namespace vek;
using namespace vek::test;

namespace {

// Every length from a few bytes below the header's fields to the whole file.
void forEachInterestingTruncation(const Bytes &valid, const std::function<void(const Bytes &)> &body) {
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(200)}) body(Bytes(valid.begin(), valid.begin() + n));
    for (size_t n = 500; n < valid.size(); ++n) body(Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(n)));
}

}  // namespace

TEST(IngrDamage, FixturesReadInFull) {
    TempDir dir;
    const std::string path = dir.path("fixture");
    for (const auto &f : ingrFixtures()) {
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
    for (const auto &f : ingrFixtures()) {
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
    for (const auto &f : ingrFixtures()) {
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
    for (const auto &f : ingrFixtures()) {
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
