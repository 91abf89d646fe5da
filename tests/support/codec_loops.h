// Robustness loops over a palette codec's readers and writers, until the shared codec test kit
// takes their place: damaged files (every truncation, byte flips), allocation failure at every
// step, a stop at every poll, a failing disk; in each case the reader hands a picture exactly when
// it answers 0 (or after a stop), and nothing is left allocated.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// A row-planar RGB picture of many colours.
inline Bytes busyPicture(int width, int height) {
    Bytes planar(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < planar.size(); ++i) planar[i] = uint8_t((i * 29) ^ (i / 7));
    return planar;
}

// A codec's map writer (in each of mapModes, from a map and from pack-byte rows) and its RGB writer
// (in each of rgbModes) through sweepWriter, on an 11 x 6 picture of 16 colours.
inline void sweepWriters(MapWriter writeMap, const std::vector<int> &mapModes, RgbWriter writeRgb,
                         const std::vector<int> &rgbModes, int type, const std::string &path) {
    constexpr int width = 11, height = 6;
    const ImageSize size{width, height};
    Bytes map(size_t(width) * height);
    for (size_t i = 0; i < map.size(); ++i) map[i] = uint8_t((i * 5 + i / 3) % 16);
    unsigned char palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = uint8_t(i * 16);
    // The same rows as pack-byte rows of one literal item each.
    std::vector<Bytes> coded;
    std::vector<unsigned char *> rows;
    for (int y = 0; y < height; ++y) {
        coded.push_back({uint8_t(width)});
        coded.back().insert(coded.back().end(), map.begin() + y * width, map.begin() + (y + 1) * width);
    }
    for (Bytes &row : coded) rows.push_back(row.data());
    for (int mode : mapModes) {
        for (int packed : {0, 1}) {
            SCOPED_TRACE("map writer, mode " + std::to_string(mode) + ", packed " + std::to_string(packed));
            const void *image = packed ? static_cast<const void *>(rows.data()) : map.data();
            sweepWriter(
                [&](int stop) {
                    return writeMap(path.c_str(), type, image, palette, palette, palette, 16, &size, mode, packed, stop);
                },
                height, 100);
        }
    }
    const Bytes rgb = busyPicture(width, height);
    for (int mode : rgbModes) {
        SCOPED_TRACE("RGB writer, mode " + std::to_string(mode));
        // The palette optimiser polls once per row first.
        const int polls = mode == COLORMODE_GREYSCALE ? height : 2 * height;
        sweepWriter([&](int stop) { return writeRgb(path.c_str(), type, rgb.data(), &size, mode, 0, stop); }, polls,
                    100);
    }
}

}  // namespace vek::test
