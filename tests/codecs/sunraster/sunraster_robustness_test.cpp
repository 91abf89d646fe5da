// Damaged files, allocation failures, stops and a full disk, over our files and hand-made ones.
#include <gtest/gtest.h>

#include "codecs/sunraster/sunraster.h"
#include "tests/codecs/sunraster/sunraster_fixture.h"
#include "tests/support/codec_loops.h"
#include "tests/support/test_support.h"

using namespace vek::test;
using namespace vek::test::sunraster;

namespace {

// Runs the reader and the writers through shared sweeps that damage files, fail allocations,
// request stops and fill the disk. One set of fixtures, part written by the codec and part built
// by hand, feeds both reader tests, so a file added there is covered by each of them. The writers
// are swept separately and start from no fixture.
const ReaderUnderTest kReader{vek::sunraster::readMap, vek::sunraster::readInfo, IMAGEFILE_SUNRASTER,
                              [](int) { return 1; }};

constexpr int kWidth = 11, kHeight = 6;

// Ours, a run-length file whose runs cross rows, and a 1-bit file without a colour map.
std::vector<std::pair<std::string, Bytes>> fixtures(const TempDir &dir) {
    std::vector<std::pair<std::string, Bytes>> out;
    const ImageSize size{kWidth, kHeight};
    const Bytes rgb = busyPicture(kWidth, kHeight);
    for (int mode : {COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        const std::string name = dir.path("ours" + std::to_string(mode) + ".rs");
        EXPECT_EQ(vek::sunraster::writeRgb(name.c_str(), 10, rgb.data(), &size, mode, 0, 0), 0);
        out.emplace_back("ours, mode " + std::to_string(mode), readFile(name));
    }
    Fixture r;
    r.width = 5, r.height = 4, r.depth = 4, r.type = 2;
    r.map = rampMap(16);
    // 0x80 starts a run: the next byte is the count less one, then comes the value. 0x80 0x06 0x12
    // is therefore seven bytes of 0x12, filling the four-byte first row and three bytes of the
    // second. 0x80 0x00 is a single literal 0x80.
    r.data = {0x80, 0x06, 0x12, 0x80, 0x00, 0x34, 0x80, 0x02, 0x56, 0x78};
    out.emplace_back("run-length, 4 bits", makeSun(r));
    Fixture m;
    m.width = 20, m.height = 3, m.depth = 1;
    // Twenty 1-bit pixels take 3 bytes, padded to 4, so three rows need 12 bytes. The low half of
    // each third byte lies outside the picture.
    m.data = {0xF0, 0x0F, 0xA0, 0, 1, 2, 3, 0, 0xFF, 0xFF, 0xFF, 0};
    out.emplace_back("1 bit, no map", makeSun(m));
    return out;
}

}  // namespace

TEST(SunRasterRobustness, DamagedFilesGiveAStatusOrAPicture) {
    TempDir dir;
    for (const auto &[name, bytes] : fixtures(dir)) {
        SCOPED_TRACE(name);
        sweepDamagedFiles(kReader, bytes, dir.path("damaged.rs"));
    }
}

TEST(SunRasterRobustness, ReadersUnderAllocationFailureAndStops) {
    TempDir dir;
    for (const auto &[name, bytes] : fixtures(dir)) {
        SCOPED_TRACE(name);
        const std::string path = dir.path("f.rs");
        writeFile(path, bytes);
        sweepReaderAllocations(kReader, path);
        ImageSize size{};
        // The stop sweep needs the picture's height, which differs between fixtures, so it is read
        // from the intact file.
        ASSERT_EQ(vek::sunraster::readInfo(&size, nullptr, nullptr, path.c_str(), 10), 0);
        sweepReaderStops(kReader, path, size.y);
    }
}

TEST(SunRasterRobustness, WritersUnderAllocationFailureStopsAndAFullDisk) {
    TempDir dir;
    // The map writer is given only the 256-colour mode because it refuses smaller maps, while the
    // RGB writer also takes greyscale.
    sweepWriters(vek::sunraster::writeMap, {COLORMODE_256COLOR}, vek::sunraster::writeRgb,
                 {COLORMODE_256COLOR, COLORMODE_GREYSCALE}, IMAGEFILE_SUNRASTER, dir.path("w.rs"));
}
