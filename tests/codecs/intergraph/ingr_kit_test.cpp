// The Intergraph codecs through the codec test kit, with hand-made files of every data type
// beside the files the kit writes with our writers.
#include "codecs/intergraph/ingr.h"
#include "tests/codecs/intergraph/ingr_fixtures.h"
#include "tests/support/codec_kit.h"

namespace vek::test {
namespace {

// A line of 801 runs in two records, then a line of one record.
Bytes continuedLines() {
    std::vector<uint16_t> runs(802, 1);
    runs[0] = 0;
    Bytes f = ingrHeader({.dataType = 9, .x = 801, .y = 2, .scannable = 1});
    addLineRecord(f, std::vector<uint16_t>(runs.begin(), runs.begin() + 762), 0, 0);
    addLineRecord(f, std::vector<uint16_t>(runs.begin() + 762, runs.end()), 0, 761);
    addLineRecord(f, {400, 401}, 1, 0);
    return f;
}

// The hand-made files of a type: those of its own data types. The Raster type reads every kind
// but the run-length lines, whose map reader reports stops its own way (they are read as RLE).
std::vector<kit::Fixture> handMade(const TempDir &, int type) {
    std::vector<kit::Fixture> out;
    for (auto &f : ingrFixtures()) {
        const bool rgb = f.type == IMAGEFILE_INGR_RGB;
        const bool fits = type == f.type || (type == IMAGEFILE_INGR_BUMP && rgb) ||
                          (type == IMAGEFILE_INGR_RASTER && !rgb && f.type != IMAGEFILE_INGR_RLE &&
                           f.type != IMAGEFILE_INGR_TG4);
        if (fits) out.push_back({f.name, f.bytes, 300});
    }
    if (type == IMAGEFILE_INGR_RLE) out.push_back({"continued lines", continuedLines(), 300});
    return out;
}

const kit::Traits kIntergraph{
    .name = "Intergraph",
    .codec = &ingr::codec,
    .rowBackEnd = &ingr::rgbBackEnd,
    .readerStop = kit::StopReport::Aborted,
    .rgbWriterStop = kit::StopReport::Aborted,
    .mapWriterStop = kit::StopReport::Aborted,
    .bitmapWriterStop = kit::StopReport::Aborted,
    .fixtures = handMade,
    .pictureEnd = kit::beforeEndOfFacsimile,
    .quiet = true,
};

// CIT files: the shared entries, in a table of their own for the bilevel picture writer.
const kit::Traits kCit = [] {
    kit::Traits t = kIntergraph;
    t.name = "Intergraph CIT";
    t.codec = &ingr::citCodec;
    t.rowBackEnd = nullptr;
    return t;
}();

const kit::Traits kRunLength{
    .name = "Intergraph RLE",
    .codec = &ingr::runLengthCodec,
    .readerStop = kit::StopReport::Answer,
    .bitmapReaderStop = kit::StopReport::Aborted,
    .rgbWriterStop = kit::StopReport::Aborted,
    .mapWriterStop = kit::StopReport::Answer,
    .bitmapWriterStop = kit::StopReport::Aborted,
    .fixtures = handMade,
    .pictureEnd = kit::beforeEndOfFacsimile,
    .quiet = true,
};

}  // namespace
}  // namespace vek::test

VEK_CODEC_KIT(Intergraph, vek::test::kIntergraph);
VEK_CODEC_KIT(IntergraphCit, vek::test::kCit);
VEK_CODEC_KIT(IntergraphRle, vek::test::kRunLength);
