// The scratch buffers of the BMP codec carry their four-character tags to the host's tagged
// allocator (the CAD host accounts memory by them).
#include <gtest/gtest.h>

#include <set>

#include "codecs/bmp/bmp.h"
#include "core/host.h"
#include "core/memory.h"
#include "tests/codecs/bmp/bmp_fixture.h"
#include "tests/support/test_support.h"

using namespace vek::test;
using namespace vek::test::bmp;

namespace {

// Passes everything to the standalone host and notes the tags of tagged allocations.
class TagRecorder final : public vek::Host {
public:
    TagRecorder() { vek::setHost(this); }
    ~TagRecorder() override { vek::setHost(nullptr); }
    std::set<uint32_t> tags;

    void *malloc(size_t size) override { return base().malloc(size); }
    void *calloc(size_t count, size_t size) override { return base().calloc(count, size); }
    void free(void *block) override { base().free(block); }
    void *taggedMalloc(size_t size, uint32_t tag) override {
        tags.insert(tag);
        return base().taggedMalloc(size, tag);
    }
    void *taggedCalloc(size_t count, size_t size, uint32_t tag) override {
        tags.insert(tag);
        return base().taggedCalloc(count, size, tag);
    }
    void taggedFree(void *block) override { base().taggedFree(block); }
    int callFunction(int id, const int *args, int count) override { return base().callFunction(id, args, count); }
    vek::NameParts parseName(const char *name) override { return base().parseName(name); }
    std::string buildName(const char *d, const char *dir, const char *b, const char *e) override {
        return base().buildName(d, dir, b, e);
    }
    std::optional<std::string> findFile(const char *n, const char *v, const char *e) override {
        return base().findFile(n, v, e);
    }
    void setFileType(const char *p, int z, uint32_t t, uint32_t c) override { base().setFileType(p, z, t, c); }
    std::optional<std::string> incrementNumber(const char *n, int k) override { return base().incrementNumber(n, k); }
    long roundDoubleToLong(double v) override { return base().roundDoubleToLong(v); }
    void sortDoubles(double *v, int n) override { base().sortDoubles(v, n); }
    void transformPoint(double o[3], const double m[12], const double i[3]) override { base().transformPoint(o, m, i); }
    void messagePrint(const char *t) override { base().messagePrint(t); }

private:
    static vek::Host &base() { return vek::standaloneHost(); }
};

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
    t.fileRows = {Bytes(15, 1), Bytes(15, 2)};
    writeFile(rgb, makeBmp(t));
    {
        TagRecorder r;
        ASSERT_EQ(readMap(four, 1).status, 0);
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
        unsigned char *rows[2] = {row.data(), nullptr};
        unsigned char palette[16] = {};
        const ImageSize size{5, 2};
        ASSERT_EQ(vek::bmp::bmp_createFileFromMap(dir.path("c.bmp").c_str(), rows, palette, palette, palette, 16, &size,
                                                  COLORMODE_16COLOR, 1, 0),
                  0);
        EXPECT_EQ(r.tags, (std::set<uint32_t>{tag("BMPc")}));
    }
}
