// Robustness loops over a palette codec's readers and writers, until the shared codec test kit
// takes their place: damaged files (every truncation, byte flips), allocation failure at every
// step, a stop at every poll, a failing disk; in each case the reader hands a picture exactly when
// it answers 0 (or after a stop), and nothing is left allocated.
#pragma once

#include <functional>
#include <string>

#include "core/codec.h"
#include "tests/support/map_read.h"
#include "tests/support/test_support.h"

namespace vek::test {

struct ReaderUnderTest {
    MapReader readMap;
    InfoReader info;
    int type;
    // What the reader returns when the stop function answered `answer`.
    std::function<int(int answer)> onStop;
};

// One file through the information and map readers (plain and pack-byte).
inline void expectSaneRead(const ReaderUnderTest &r, const std::string &path) {
    LeakCheck leaks;
    ImageSize size{};
    int mode = 0;
    const int info = r.info(&size, &mode, nullptr, path.c_str(), r.type);
    EXPECT_LE(info, 0);
    for (int packed : {0, 1}) {
        MapRead m = readMapWith(r.readMap, path, packed);
        EXPECT_LE(m.status, 0);
        EXPECT_EQ(m.imageNull, m.status != 0) << "status " << m.status;
        if (m.status == 0) {
            EXPECT_EQ(info, 0);
            EXPECT_EQ(size.x, m.size.x);
            EXPECT_EQ(size.y, m.size.y);
            EXPECT_GE(m.count, 1);
            EXPECT_LE(m.count, 256);
        }
    }
}

inline void sweepDamagedFiles(const ReaderUnderTest &r, const Bytes &valid, const std::string &path) {
    forEachTruncation(valid, [&](const Bytes &b) {
        writeFile(path, b);
        SCOPED_TRACE("truncated to " + std::to_string(b.size()));
        expectSaneRead(r, path);
    });
    forEachByteFlip(valid, 300, 20240613, [&](const Bytes &b) {
        writeFile(path, b);
        expectSaneRead(r, path);
    });
}

inline void sweepReaderAllocations(const ReaderUnderTest &r, const std::string &path) {
    for (int packed : {0, 1}) {
        SCOPED_TRACE(packed);
        exhaustAllocations([&] { return readMapWith(r.readMap, path, packed).status; });
    }
}

// A stop at each poll in turn: the reader polls once per row before it, returns its stop status
// and hands the rows before the stop; rows is the picture's height.
inline void sweepReaderStops(const ReaderUnderTest &r, const std::string &path, int rows) {
    for (int at = 0; at < rows; ++at) {
        SCOPED_TRACE("stop at poll " + std::to_string(at));
        for (int packed : {0, 1}) {
            StopFunction stop(at, 3);
            LeakCheck leaks;
            MapRead m = readMapWith(r.readMap, path, packed, stop.id());
            EXPECT_EQ(m.status, r.onStop(3));
            EXPECT_FALSE(m.imageNull);
            EXPECT_EQ(stop.calls(), at + 1);
        }
    }
}

// A writer call under allocation failure at every step, a stop at every poll (rows polls before
// the rows; 1 is returned) and a disk that fills after `diskBytes`.
inline void sweepWriter(const std::function<int(int stop)> &write, int rows, rlim_t diskBytes) {
    exhaustAllocations([&] { return write(0); }, 200, {});
    for (int at = 0; at < rows; ++at) {
        SCOPED_TRACE("stop at poll " + std::to_string(at));
        StopFunction stop(at, 4);
        LeakCheck leaks;
        EXPECT_EQ(write(stop.id()), 1);
    }
    LeakCheck leaks;
    FileSizeLimit limit(diskBytes);
    EXPECT_EQ(write(0), IMAGE_ERROR);
}

}  // namespace vek::test
