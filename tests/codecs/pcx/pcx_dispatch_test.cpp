// PCX through the library's exported read and write entry points.
#include <gtest/gtest.h>

#include "tests/codecs/pcx/pcx_fixture.h"
#include "tests/support/test_support.h"
#include "vekimage/io.h"

using namespace vek::test;
using namespace vek::test::pcx;

// Each mode writes one indexed picture, reads it back as info, as a map and as RGB, and between
// the last two rewrites the same file from the rows just read. The RGB check therefore covers the
// second write, not the first.
TEST(PcxDispatch, MapsRoundTripByExtension) {
    TempDir dir;
    const std::string name = dir.path("m.pcx");
    const ImageSize size{5, 3};
    const Bytes indices = {1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 0, 7, 7, 7};
    unsigned char red[8], green[8], blue[8];
    for (int i = 0; i < 8; ++i) red[i] = uint8_t(30 * i), green[i] = uint8_t(255 - 30 * i), blue[i] = uint8_t(i);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR}) {
        SCOPED_TRACE(mode);
        LeakCheck leaks;
        ASSERT_EQ(imageRUX_createFileFromMap(name.c_str(), IMAGEFILE_PCX, mode, &size, indices.data(), red, green, blue,
                                             8, 0),
                  0);
        ImageSize info{};
        int infoMode = 0, origin = -1;
        // The type argument -1 leaves the format to be found from the name, here its .pcx ending.
        ASSERT_EQ(imageRUX_readFileInfo(&info, &infoMode, &origin, name.c_str(), -1), 0);
        EXPECT_EQ(info.x, 5);
        EXPECT_EQ(info.y, 3);
        EXPECT_EQ(infoMode, mode);
        EXPECT_EQ(origin, 0);

        unsigned char r[256], g[256], b[256];
        int count = 0;
        void *rows = nullptr;
        ImageSize read{};
        ASSERT_EQ(vekImage_extReadFileToMap(&rows, &read, r, g, b, &count, name.c_str(), -1, 1, 0), 0);
        // The palette comes back at the full size of the mode, not with the 8 entries written, so
        // r, g and b need room for 256.
        EXPECT_EQ(count, mode == COLORMODE_16COLOR ? 16 : 256);
        Bytes decoded;
        for (int i = 0; i < 3; ++i) {
            Bytes row = unpackByteRowForTest(static_cast<unsigned char **>(rows)[i], 5);
            decoded.insert(decoded.end(), row.begin(), row.end());
        }
        EXPECT_EQ(decoded, indices);
        // The pack-byte rows written back through the buffer entry point.
        ASSERT_EQ(vekImage_createFileFromBuffer(name.c_str(), IMAGEFILE_PCX, mode, &read, rows, IMAGEFORMAT_PACKBYTE, r,
                                                g, b, count, 0, 0),
                  0);
        vekImage_freeImage(rows, &read, IMAGEFORMAT_PACKBYTE);

        unsigned char *rgb = nullptr;
        ASSERT_EQ(imageRUX_readFileToRGB(&rgb, &read, name.c_str(), -1, nullptr, 0), 0);
        // The first five bytes are the red values of row 0: indices 1 to 5 through red[i] = 30 * i
        // give 30 to 150.
        Bytes red0(rgb, rgb + 5);
        EXPECT_EQ(red0, (Bytes{30, 60, 90, 120, 150}));
        vekImage_freeImage(rgb, &read, IMAGEFORMAT_RGB);
    }
}

TEST(PcxDispatch, TrueColourAndGreyAndWhatIsRefused) {
    TempDir dir;
    const std::string name = dir.path("t.pcx");
    const ImageSize size{4, 2};
    Bytes rgb(24);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 10);
    for (int mode : {COLORMODE_16COLOR, COLORMODE_256COLOR, COLORMODE_GREYSCALE}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(imageRUX_createFileFromRGB(name.c_str(), IMAGEFILE_PCX, mode, &size, rgb.data(), 0), 0);
    }
    // Direct colour is refused. The file of the last accepted write, the grey one, must survive
    // this call, because its bytes are copied below.
    EXPECT_EQ(imageRUX_createFileFromRGB(name.c_str(), IMAGEFILE_PCX, COLORMODE_RGB, &size, rgb.data(), 0),
              IMAGE_ERR_BAD_ARG);
    // Found by its extension only: no content probe knows PCX.
    const std::string bare = dir.path("no-extension");
    writeFile(bare, readFile(name));
    EXPECT_EQ(vekImage_typeFromFile(bare.c_str()), -1);
    EXPECT_EQ(imageRUX_readFileInfo(nullptr, nullptr, nullptr, bare.c_str(), -1), IMAGE_ERR_BAD_FORMAT);
    // The same bytes pass once the type is named, so the refusal above comes from finding the
    // format, not from the contents. Null outputs are accepted.
    EXPECT_EQ(imageRUX_readFileInfo(nullptr, nullptr, nullptr, bare.c_str(), IMAGEFILE_PCX), 0);
}
