// The scratch buffers of the BMP codec carry their four-character tags to the host's tagged
// allocator (the CAD host accounts memory by them).
#include <gtest/gtest.h>

#include <set>

#include "codecs/bmp/bmp.h"
#include "core/host.h"
#include "core/memory.h"
#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/codec_calls.h"

using namespace vek::test;
using namespace vek::test::bmp;

namespace {

// Passes everything to the standalone host and notes the tags of tagged allocations.
class TagRecorder final : public ForwardingMemory {
public:
    // A set drops order and repeats, so the tests fix which tags occur and not how many
    // allocations carry them.
    std::set<uint32_t> tags;

    void *taggedMalloc(size_t size, uint32_t tag) override {
        // Noted before the call is passed on, so a request that fails is recorded too.
        tags.insert(tag);
        return base().taggedMalloc(size, tag);
    }
    void *taggedCalloc(size_t count, size_t size, uint32_t tag) override {
        tags.insert(tag);
        return base().taggedCalloc(count, size, tag);
    }
};

// Five pixels take two and a half bytes, so the last half byte of each row is padding. The palette
// entries are all zero, as only allocations matter here.
Fixture fourBit() {
    Fixture f;
    f.width = 5;
    f.storedHeight = 2;
    f.bits = 4;
    f.palette.resize(16);
    f.fileRows = {{0x12, 0x34, 0x50}, {0x65, 0x43, 0x20}};
    return f;
}

}  // namespace

TEST(BmpScratch, EachBufferCarriesItsTag) {
    using vek::tag;
    TempDir dir;
    const std::string four = dir.path("a.bmp"), rgb = dir.path("b.bmp");
    writeFile(four, makeBmp(fourBit()));
    Fixture t = fourBit();
    t.bits = 24;
    t.palette.clear();
    // The same 5 x 2 size in 24 bits: 5 * 3 = 15 bytes a row, before padding.
    t.fileRows = {Bytes(15, 1), Bytes(15, 2)};
    writeFile(rgb, makeBmp(t));
    {
        // Each block has its own recorder, so tags from one operation do not show up in the next.
        TagRecorder r;
        ASSERT_EQ(readMap(four, 1).status, 0);
        // Compared as whole sets, so a missing tag and an unexpected one both fail.
        EXPECT_EQ(r.tags, (std::set<uint32_t>{tag("BMPr"), tag("BMPe"), tag("BMPi")}));
    }
    {
        TagRecorder r;
        ASSERT_EQ(readRgb(rgb).status, 0);
        EXPECT_EQ(r.tags, (std::set<uint32_t>{tag("BmpB")}));
    }
    {
        TagRecorder r;
        Bytes row = {5, 1, 2, 3, 4, 5};
        // The pixels go in as a table of row pointers, with 1 as the argument after the mode. The
        // second pointer is null, and the write must still succeed.
        unsigned char *rows[2] = {row.data(), nullptr};
        unsigned char palette[16] = {};
        const ImageSize size{5, 2};
        ASSERT_EQ(callWriteMap(vek::bmp::writeMap, dir.path("c.bmp").c_str(), IMAGEFILE_BMP, rows, palette, palette, palette, 16, &size, COLORMODE_16COLOR, 1, 0),
                  0);
        EXPECT_EQ(r.tags, (std::set<uint32_t>{tag("BMPc"), tag("BMPw")}));
    }
}
