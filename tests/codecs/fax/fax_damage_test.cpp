// Truncated and corrupted fax-family files: every reader gives a status, hands nothing on failure
// and leaks nothing, also when stopped, and fails cleanly at every allocation.
#include <gtest/gtest.h>

#include "tests/codecs/fax/fax_fixtures.h"

using namespace vek;
using namespace vek::test;

namespace {

struct Fixture {
    const char *name;
    int type;
    Bytes bytes;
};

std::vector<Fixture> fixtures() {
    // The four rows cover one short run, no run at all, two runs reaching column 40, the last of a
    // 41-wide picture, and a short run in the middle.
    std::vector<std::vector<std::pair<int, int>>> rows = {{{0, 0}}, {}, {{3, 9}, {12, 40}}, {{5, 5}}};
    return {
        {"cals", IMAGEFILE_CALS, calsFile("rpelcnt: 000050,000021", pageStream(blackPage(50, 21), 50, 21))},
        {"raw fax", IMAGEFILE_FAX, pageStream(blackPage(1728, 84), 1728, 84)},
        {"rlc", IMAGEFILE_RLC, rlcFile(41, 4, rows)},
    };
}

}  // namespace

TEST(FaxDamage, TruncatedFilesGiveAStatus) {
    TempDir dir;
    // Exists for the whole test so that the messages caused by damaged data are collected here.
    MessageRecorder quiet;
    const std::string path = dir.path("damaged");
    for (const auto &f : fixtures()) {
        SCOPED_TRACE(f.name);
        // Only a returned status is expected, not a particular one, since a shortened file may
        // still hold a usable picture.
        forEachTruncation(f.bytes, [&](const Bytes &damaged) {
            writeFile(path, damaged);
            readEveryWay(path, f.type);
        });
    }
}

TEST(FaxDamage, CorruptedFilesGiveAStatus) {
    TempDir dir;
    MessageRecorder quiet;
    const std::string path = dir.path("damaged");
    // A fixed start value, raised by one per fixture, gives each its own changes and the same ones
    // in every run.
    uint32_t seed = 11;
    for (const auto &f : fixtures()) {
        SCOPED_TRACE(f.name);
        forEachByteFlip(f.bytes, 300, seed++, [&](const Bytes &damaged) {
            writeFile(path, damaged);
            readEveryWay(path, f.type);
        });
    }
}

TEST(FaxDamage, StopsAtEveryPollAndAllocationFailures) {
    TempDir dir;
    const std::string path = dir.path("fixture");
    for (const auto &f : fixtures()) {
        SCOPED_TRACE(f.name);
        writeFile(path, f.bytes);
        // Samples stop points 0, 7, 14 up to 84, which spreads them over the 84 rows of the
        // longest fixture.
        for (int at = 0; at < 90; at += 7) {
            StopFunction stop(at);
            readEveryWay(path, f.type, stop.id());
        }
        for (int form = 0; form < 3; ++form) {
            exhaustAllocations([&] {
                // Starts as a non-null address, so the check for null after a failure proves that
                // the bitmap reader clears its output. Form 0 replaces it with the RGB pointer.
                void *image = &form;
                ImageSize size{};
                int status;
                if (form == 0) {
                    unsigned char *rgb = nullptr;
                    status = imageRUX_readFileToRGB(&rgb, &size, path.c_str(), f.type, nullptr, 0);
                    image = rgb;
                    if (status == 0) ruxSystem_vekFree(rgb);
                } else {
                    // Forms 1 and 2 ask for the plain and the run-length bitmap, passed as 0 and
                    // 1.
                    status = vekImage_readFileToBitMap(&image, &size, path.c_str(), f.type, form - 1, 0);
                    if (status == 0)
                        vekImage_freeImage(image, &size, form == 2 ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP);
                }
                if (status != 0) {
                    EXPECT_EQ(image, nullptr);
                }
                return status;
            });
        }
    }
}
