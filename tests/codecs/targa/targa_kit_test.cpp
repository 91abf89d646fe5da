// Targa through the codec test kit: the row back end, with hand-made files of each pixel depth and
// kind the reader decodes (true colour, colour-mapped, grey), plain and run-length, packets running
// on across rows, and the fields the reader skips.
#include "codecs/targa/targa.h"
#include "tests/codecs/targa/targa_fixture.h"
#include "tests/support/codec_kit.h"

namespace vek::test::targa {
namespace {

const Rgb A{10, 20, 30}, B{40, 50, 60}, C{70, 80, 90}, D{200, 100, 0};

// 0 rrrrr ggggg bbbbb with the attribute bit set.
Bytes fiveBits(const Rgb &c) {
    const unsigned v = unsigned(c[0] >> 3) << 10 | unsigned(c[1] >> 3) << 5 | unsigned(c[2] >> 3) | 0x8000;
    return {uint8_t(v), uint8_t(v >> 8)};
}

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    constexpr int kFlips = 300;
    // Lower left; the first run and the raw packet run on into the next row.
    const Bytes runLength = concat({headerBytes({.imageType = 10, .width = 5, .height = 3, .descriptor = 0}),
                                    runPacket(7, A), rawPacket({B, C, D, A, B}), runPacket(3, C)});
    Bytes plain32 = headerBytes({.imageType = 2, .width = 3, .height = 2, .depth = 32, .idLength = 2});
    for (int i = 0; i < 6; ++i) append(plain32, {uint8_t(i * 40), 2, 3, 4});
    Bytes runLength16 = headerBytes({.imageType = 10, .width = 3, .height = 2, .depth = 16});
    for (const auto &row : {std::vector<Rgb>{A, B, C}, std::vector<Rgb>{D, D, A}}) {
        runLength16.push_back(2);  // one raw packet of three pixels a row
        for (const Rgb &p : row) append(runLength16, fiveBits(p));
    }
    Bytes mapped = headerBytes({.width = 2, .height = 2, .descriptor = 0x30, .idLength = 9, .colourMapType = 1,
                                .mapLength = 3, .mapEntryBits = 24});
    for (const Rgb &p : {C, D, A, B}) append(mapped, bgr(p));
    // Indices into a map of four colours, run-length with a packet across rows; grey, plain.
    Bytes indexed = headerBytes({.imageType = 9, .width = 3, .height = 2, .depth = 8, .descriptor = 0, .colourMapType = 1,
                                 .mapLength = 4, .mapEntryBits = 24});
    indexed.resize(indexed.size() - 12);
    for (const Rgb &p : {A, B, C, D}) append(indexed, bgr(p));
    append(indexed, {0x83, 2, 0x01, 3, 1});
    Bytes grey = headerBytes({.imageType = 3, .width = 4, .height = 2, .depth = 8});
    append(grey, {0, 60, 120, 255, 1, 2, 3, 4});
    return {{"run-length, packets across rows", runLength, kFlips},
            {"colour-mapped run-length", indexed, kFlips},
            {"grey", grey, kFlips},
            {"32 bits, identification field", plain32, kFlips},
            {"16-bit run-length", runLength16, kFlips},
            {"colour map skipped, origin upper right", mapped, kFlips}};
}

const kit::Traits kTarga{
    .name = "Targa",
    .rowBackEnd = &vek::targa::rowBackEnd,
    .fixtures = handMade,
    // The picture reader turns a file stored right to left; the row file places rows only.
    .composedPictures = {"colour map skipped, origin upper right"},
};

}  // namespace
}  // namespace vek::test::targa

VEK_CODEC_KIT(Targa, vek::test::targa::kTarga);
