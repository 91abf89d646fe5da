// A codec defined only here, registered by its record and one line (marker_codec.cpp), appears in
// every table: the registry's queries, the probes and the content detection, the export support,
// the read and write dispatch, the codec test kit, and the tool's formats, info and convert (run
// on a build of the library with the marker in it).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory.h"
#include "io/registry.h"
#include "tests/io/marker/marker.h"
#include "tests/support/codec_kit.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;
using vek::test::marker::kType;

namespace {

// A marker file of a small picture written through the dispatch.
std::string writtenMarker(const TempDir &dir, const std::string &name) {
    const std::string path = dir.path(name);
    const kit::Picture p = kit::picture(COLORMODE_RGB);
    EXPECT_EQ(imageRUX_createFileFromRGB(path.c_str(), kType, COLORMODE_RGB, &p.size, p.rgb.data(), 0), 0);
    return path;
}

}  // namespace

TEST(MarkerFormat, RegistryQueriesKnowIt) {
    char extension[32] = "";
    EXPECT_EQ(imageRUX_getExtension(extension, kType), 0);
    EXPECT_STREQ(extension, "vkm");
    int os = 0;
    EXPECT_EQ(imageRUX_getOSFileType(&os, kType), 0);
    EXPECT_EQ(uint32_t(os), tag("VKMK"));
    EXPECT_EQ(imageRUX_typeFromExtension("picture.VKM"), kType);
    EXPECT_EQ(imageRUX_fileNameType("picture.vkm"), kType);
    int defaultMode = 0, flags[5] = {};
    ASSERT_EQ(imageRUX_getExportSupport(&defaultMode, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4], kType), 0);
    EXPECT_EQ(defaultMode, COLORMODE_RGB);
    EXPECT_EQ(std::vector<int>(flags, flags + 5), (std::vector<int>{1, 0, 0, 0, 0}));

    bool listed = false;
    for (int i = 0; i < vekImage_formatCount(); ++i) {
        VekFormatInfo info{};
        ASSERT_EQ(vekImage_formatInfo(i, &info), 0);
        if (info.type != kType) continue;
        listed = true;
        EXPECT_STREQ(info.title, "Marker");
        EXPECT_STREQ(info.names, "marker");
        EXPECT_STREQ(info.extensions, "vkm");
        EXPECT_EQ(info.readable, 1);
        EXPECT_EQ(info.modes, 1u << COLORMODE_RGB);
    }
    EXPECT_TRUE(listed);
}

TEST(MarkerFormat, FoundByItsProbeAndItsMagicNumber) {
    TempDir dir;
    const std::string path = writtenMarker(dir, "bare");
    EXPECT_EQ(vekImage_typeFromFile(path.c_str()), kType);
    EXPECT_EQ(vekImage_typeFromContent(path.c_str()), kType);
    const Bytes bytes = readFile(path);
    EXPECT_EQ(registry::typeFromContent(Source::memory(bytes.data(), bytes.size())), kType);
}

TEST(MarkerFormat, ReadAndWrittenThroughTheDispatch) {
    TempDir dir;
    const std::string path = writtenMarker(dir, "picture.vkm");
    ImageSize size{};
    int mode = 0;
    ASSERT_EQ(imageRUX_readFileInfo(&size, &mode, nullptr, path.c_str(), -1), 0);
    EXPECT_EQ(mode, COLORMODE_RGB);
    unsigned char *rgb = nullptr;
    ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &size, path.c_str(), -1, nullptr, 0), 0);
    const kit::Picture p = kit::picture(COLORMODE_RGB);
    EXPECT_EQ(Bytes(rgb, rgb + p.rgb.size()), p.rgb);
    ruxSystem_vekFree(rgb);
}

namespace vek::test::kit {
namespace {

const Traits kMarker{
    .name = "marker",
    .codec = &marker::codec,
    .readerStop = StopReport::Aborted,
    .rgbWriterStop = StopReport::Aborted,
};

}  // namespace
}  // namespace vek::test::kit

VEK_CODEC_KIT(Marker, vek::test::kit::kMarker);

// ---- The tool, on a build of the shared library with the marker's record and line in it.

namespace {

int runMarkerTool(const std::string &args, std::string &out) {
    return run("LD_LIBRARY_PATH=" + shellQuote(VEK_MARKER_LIBRARY_DIR) + " " + shellQuote(VEK_TOOL_PATH) + " " + args +
                   " 2>&1",
               &out);
}

}  // namespace

TEST(MarkerFormat, TheToolListsReadsAndWritesIt) {
    TempDir dir;
    std::string out;
    ASSERT_EQ(runMarkerTool("formats", out), 0) << out;
    EXPECT_NE(out.find("Marker                    99  marker       vkm       read, rgb*"), std::string::npos) << out;

    const std::string card = dir.path("card.bmp"), marker = dir.path("card.vkm"), bare = dir.path("card");
    ASSERT_EQ(runMarkerTool("testcard " + shellQuote(card) + " --size 12x8", out), 0) << out;
    ASSERT_EQ(runMarkerTool("convert " + shellQuote(card) + " " + shellQuote(marker), out), 0) << out;
    ASSERT_EQ(runMarkerTool("convert " + shellQuote(card) + " " + shellQuote(bare) + " --type marker", out), 0) << out;
    ASSERT_EQ(runMarkerTool("info " + shellQuote(marker) + " " + shellQuote(bare), out), 0) << out;
    EXPECT_NE(out.find("card.vkm: Marker (type 99, by content), 12 x 8, true colour"), std::string::npos) << out;
    EXPECT_NE(out.find("card: Marker (type 99, by content), 12 x 8, true colour"), std::string::npos) << out;

    // Read back into the card's own format, the pictures agree.
    const std::string back = dir.path("back.bmp");
    ASSERT_EQ(runMarkerTool("convert " + shellQuote(bare) + " " + shellQuote(back), out), 0) << out;
    unsigned char *a = nullptr, *b = nullptr;
    ImageSize sa{}, sb{};
    ASSERT_EQ(imageRUX_readFileToRGB(&a, &sa, card.c_str(), -1, nullptr, 0), 0);
    ASSERT_EQ(imageRUX_readFileToRGB(&b, &sb, back.c_str(), -1, nullptr, 0), 0);
    EXPECT_EQ(Bytes(a, a + 12 * 8 * 3), Bytes(b, b + 12 * 8 * 3));
    ruxSystem_vekFree(a);
    ruxSystem_vekFree(b);
}
