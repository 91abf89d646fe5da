/*
 * Builds small fax-family files in memory for the tests. A generated black-on-white page is coded
 * by pageStream as Group 4 data, which serves as a raw fax file by itself or goes behind the text
 * header made by calsFile. Run-length files are written directly from lists of column pairs and
 * need no encoder.
 */
#include "tests/codecs/fax/fax_fixtures.h"

#include <cstring>

#include "codecs/common/group4.h"

namespace vek::test {

// Draws a frame, a filled block left of the centre and a steep line that wraps at the right edge,
// so both long and single-pixel runs occur. Padding bits stay 0.
Bytes blackPage(int width, int rows) {
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Bytes bits(rowBytes * size_t(rows), 0);
    auto set = [&](int x, int y) { bits[size_t(y) * rowBytes + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8)); };
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x == width - 1 || y == rows - 1 || (x > width / 4 && x < width / 2 && y > rows / 3 && y < rows / 2) ||
                x == (y * 3) % width)
                set(x, y);
    return bits;
}

Bytes pageStream(const Bytes &black, int width, int rows) {
    codec::LibtiffMessages messages;
    codec::Group4Encoder encoder;
    EXPECT_EQ(encoder.start(width, rows, messages), 0);
    const size_t rowBytes = (size_t(width) + 7) / 8;
    for (int y = 0; y < rows; ++y) EXPECT_EQ(encoder.add(black.data() + size_t(y) * rowBytes), 0);
    EXPECT_EQ(encoder.finish(), 0);
    Bytes coded(encoder.bytes(), encoder.bytes() + encoder.length());
    // The encoder fills bytes least significant bit first; fax pages are stored the other way.
    for (auto &c : coded) {
        unsigned char r = 0;
        for (int i = 0; i < 8; ++i) r = uint8_t(r | (((c >> i) & 1) << (7 - i)));
        c = r;
    }
    return coded;
}

Bytes calsFile(const std::string &record, const Bytes &coded, int at) {
    // The header is 16 records of 128 bytes, filled with spaces. The given record takes slot at
    // and later ones move down: with at 2, the five others land in slots 0, 1, 3, 4 and 5.
    Bytes file(2048, ' ');
    const char *others[] = {"srcdocid: NONE", "dstdocid: NONE", "rtype: 1", "rorient: 000,270", "rdensty: 0200"};
    for (int i = 0; i < 5; ++i) std::memcpy(file.data() + 128 * (i < at ? i : i + 1), others[i], std::strlen(others[i]));
    std::memcpy(file.data() + 128 * at, record.data(), record.size());
    file.insert(file.end(), coded.begin(), coded.end());
    return file;
}

Bytes rlcFile(int width, int height, const std::vector<std::vector<std::pair<int, int>>> &rows) {
    Bytes f;
    // Words are stored high byte first, so 41 becomes 0x00 0x29; values above 65535 would lose
    // their upper bits.
    auto word = [&](int v) {
        f.push_back(uint8_t(v >> 8));
        f.push_back(uint8_t(v));
    };
    word(height);
    word(width);
    for (const auto &row : rows) {
        // Each row starts with its number of pairs, so an empty row is a single zero word and
        // {3,9},{12,40} becomes the words 2, 3, 9, 12, 40.
        word(int(row.size()));
        for (auto [first, last] : row) {
            word(first);
            word(last);
        }
    }
    return f;
}

}  // namespace vek::test
