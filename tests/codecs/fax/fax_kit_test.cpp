// CALS, raw fax and RLC through the codec test kit: read only, so the files are all hand-made.
#include "codecs/fax/fax.h"
#include "tests/codecs/fax/fax_fixtures.h"
#include "tests/support/codec_kit.h"

namespace vek::test {
namespace {

std::vector<kit::Fixture> cals(const TempDir &, int) {
    // The size in the rpelcnt record must match the coded page. The second file varies the header:
    // unpadded numbers, the record placed first instead of at 8, and a width that is not a whole
    // number of bytes.
    return {{"page", calsFile("rpelcnt: 000050,000021", pageStream(blackPage(50, 21), 50, 21)), 400},
            {"one row", calsFile("rpelcnt: 9,1", pageStream(blackPage(9, 1), 9, 1), 0), 200}};
}

std::vector<kit::Fixture> fax(const TempDir &, int) {
    // A raw stream has no header to state its width, so the page uses the standard fax width of
    // 1728.
    return {{"page", pageStream(blackPage(1728, 84), 1728, 84), 150}};
}

std::vector<kit::Fixture> rlc(const TempDir &, int) {
    // Includes an empty row, a segment beyond the 41-pixel width and one whose last column
    // precedes its first. The wide file needs column numbers above 255.
    return {{"segments", rlcFile(41, 4, {{{0, 0}}, {}, {{3, 9}, {12, 40}, {50, 60}}, {{5, 5}, {7, 2}}}), 400},
            {"wide", rlcFile(300, 2, {{{0, 299}}, {{1, 1}, {298, 298}}}), 200}};
}

const kit::Traits kCals{.name = "CALS", .codec = &fax::calsCodec, .readerStop = kit::StopReport::Aborted,
                        .fixtures = cals, .pictureEnd = kit::beforeEndOfFacsimile, .quiet = true};
const kit::Traits kFax{.name = "raw fax", .codec = &fax::faxCodec, .readerStop = kit::StopReport::Aborted,
                       .fixtures = fax, .pictureEnd = kit::beforeEndOfFacsimile, .quiet = true};
// RLC rows are segments, not Group 4 data, so no pictureEnd is set.
const kit::Traits kRlc{.name = "RLC", .codec = &fax::rlcCodec, .readerStop = kit::StopReport::Aborted,
                       .fixtures = rlc, .quiet = true};

}  // namespace
}  // namespace vek::test

VEK_CODEC_KIT(Cals, vek::test::kCals);
VEK_CODEC_KIT(RawFax, vek::test::kFax);
VEK_CODEC_KIT(Rlc, vek::test::kRlc);
