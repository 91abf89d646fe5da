// Damaged files, allocation failures, stops and a full disk, over our files and a peer's.
#include <gtest/gtest.h>

#include "codecs/pcx/pcx.h"
#include "tests/codecs/pcx/pcx_fixture.h"
#include "tests/support/codec_loops.h"
#include "tests/support/test_support.h"

using namespace vek::test;
using namespace vek::test::pcx;

namespace {

const ReaderUnderTest kReader{vek::pcx::readMap, vek::pcx::readInfo, IMAGEFILE_PCX, [](int answer) { return answer; }};

constexpr int kWidth = 11, kHeight = 6;

// Our own files in each mode, and a version 3 file with short plane rows and runs cut at them.
std::vector<std::pair<std::string, Bytes>> fixtures(const TempDir &dir) {
    // Files are handed over as bytes in memory, so a test can overwrite its working file for each
    // fixture without touching the others.
    std::vector<std::pair<std::string, Bytes>> out;
    const ImageSize size{kWidth, kHeight};
    const Bytes rgb = busyPicture(kWidth, kHeight);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        const std::string name = dir.path("ours" + std::to_string(mode) + ".pcx");
        EXPECT_EQ(vek::pcx::writeRgb(name.c_str(), 5, rgb.data(), &size, mode, 0, 0), 0);
        out.emplace_back("ours, mode " + std::to_string(mode), readFile(name));
    }
    Fixture f;
    // xMax is inclusive, so a row has 13 pixels and needs 2 bytes per plane at 1 bit, while the
    // header promises only 1.
    f.version = 3, f.bits = 1, f.planes = 4, f.xMax = 12, f.yMax = 2, f.bytesPerPlaneRow = 1;
    // 0xC5 is 0xC0 + 5, a run of five 0x33 bytes, yet four planes of one byte hold only four, so
    // the run passes the end of the row. 0xF0 has both top bits set and can only be stored as a
    // run, here of one.
    f.data = {0xC5, 0x33, 1, 2, 3, 0xC1, 0xF0, 0xC3, 7, 4, 5, 6};
    out.emplace_back("version 3, short plane rows", makePcx(f));
    return out;
}

}  // namespace

TEST(PcxRobustness, DamagedFilesGiveAStatusOrAPicture) {
    TempDir dir;
    for (const auto &[name, bytes] : fixtures(dir)) {
        SCOPED_TRACE(name);
        sweepDamagedFiles(kReader, bytes, dir.path("damaged.pcx"));
    }
}

TEST(PcxRobustness, ReadersUnderAllocationFailureAndStops) {
    TempDir dir;
    for (const auto &[name, bytes] : fixtures(dir)) {
        SCOPED_TRACE(name);
        const std::string path = dir.path("f.pcx");
        writeFile(path, bytes);
        sweepReaderAllocations(kReader, path);
        ImageSize size{};
        // The stop sweep needs the row count, which differs between fixtures: 6 for our own files,
        // 3 for the hand-made one.
        ASSERT_EQ(vek::pcx::readInfo(&size, nullptr, nullptr, path.c_str(), 5), 0);
        sweepReaderStops(kReader, path, size.y);
    }
}

// Greyscale is swept through writeRgb only; the map writer gets the two palette modes.
TEST(PcxRobustness, WritersUnderAllocationFailureStopsAndAFullDisk) {
    TempDir dir;
    sweepWriters(vek::pcx::writeMap, {COLORMODE_16COLOR, COLORMODE_256COLOR}, vek::pcx::writeRgb,
                 {COLORMODE_16COLOR, COLORMODE_256COLOR, COLORMODE_GREYSCALE}, IMAGEFILE_PCX, dir.path("w.pcx"));
}
