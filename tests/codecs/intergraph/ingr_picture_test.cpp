// CIT files from bilevel pictures: the picture's bits coded as one Group 4 stream without ever
// widening a row, byte for byte what the bitmap writer makes of the same bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "codecs/intergraph/ingr.h"
#include "color/rows.h"
#include "tests/codecs/intergraph/ingr_fixtures.h"
#include "tests/support/picture_samples.h"
#include "tests/support/codec_calls.h"

using namespace vek;
using namespace vek::test;

namespace {

// Draws two kinds of runs: a disc of radius just under 30 around (100, 30), and single pixels
// where x + y is a multiple of 17. Bits are only ORed in, so the pattern counts on create handing
// out cleared rows. At width 211 the last byte of a row holds 3 pixels, and 0xFF >> 3 = 0x1F sets
// its five padding bits.
PictureOwner bilevelPicture(int32_t width, int32_t height) {
    PictureOwner p;
    EXPECT_EQ(p.create(width, height, VEK_LAYOUT_BILEVEL), 0);
    for (int32_t y = 0; y < height; ++y) {
        unsigned char *row = p.row(y);
        for (int32_t x = 0; x < width; ++x)
            if ((x - 100) * (x - 100) + (y - 30) * (y - 30) < 900 || (x + y) % 17 == 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
        // Stray bits past the width must not reach the file.
        if (width % 8) row[width / 8] |= uint8_t(0xFF >> (width % 8));
    }
    return p;
}

// Calls the codec's writePicture directly, past vekPicture_write, so a test sees the codec's own
// status and whatever file it leaves behind. Without a stop argument the request carries an empty
// StopPoll.
int writeCit(const std::string &path, const VekPicture &p, StopPoll stop = {}) {
    VekWriteOptions options;
    vekPicture_initWriteOptions(&options);
    const PictureWrite request{.path = path.c_str(), .type = IMAGEFILE_INGR_CIT, .options = &options, .stop = stop};
    return ingr::citCodec.writePicture(request, p);
}

// Gives the rows back to back in (width + 7) / 8 bytes each, 27 for 211 pixels, whatever the
// picture's stride is. The padding bits are cleared because bilevelPicture sets them on purpose.
Bytes packedBits(const VekPicture &p) {
    const size_t rowBytes = (size_t(p.width) + 7) / 8;
    Bytes out(rowBytes * size_t(p.height));
    for (int32_t y = 0; y < p.height; ++y) {
        std::memcpy(out.data() + size_t(y) * rowBytes, p.pixels + size_t(y) * size_t(p.stride), rowBytes);
        clearPaddingBits(out.data() + size_t(y) * rowBytes, p.width);
    }
    return out;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

// Equal files alone would not show that both writers have black and white the wrong way round, so
// the file is also read back and compared with the source bits.
TEST(IngrCitPicture, CodesTheBitsAsTheBitmapWriterDoes) {
    TempDir dir;
    const PictureOwner p = bilevelPicture(211, 67);
    const std::string ours = dir.path("ours.cit"), bitmap = dir.path("bitmap.cit");
    LeakCheck leaks;
    ASSERT_EQ(writeCit(ours, *p), 0);
    const Bytes bits = packedBits(*p);
    const ImageSize size{211, 67};
    ASSERT_EQ(callWriteBitmap(ingr::ingrCit_createFileFromBitMap, bitmap.c_str(), IMAGEFILE_INGR_CIT, bits.data(), 0, &size, 0), 0);
    EXPECT_EQ(readFile(ours), readFile(bitmap));
    // White (1) is on: the map reader's entry 1, white.
    void *image = nullptr;
    unsigned char red[256], green[256], blue[256];
    int count = 0;
    ImageSize got{};
    ASSERT_EQ(callMap(ingr::ingr_readFileToMap, &image, &got, red, green, blue, &count, ours.c_str(), -1, 0, 0), 0);
    const auto *map = static_cast<const unsigned char *>(image);
    // A map byte is an index into the palette, so the colour is compared and not the index. The
    // bits have 27 bytes to a row: pixel 210 is bit 0x80 >> 2 of byte 26.
    for (int32_t y = 0; y < 67; ++y)
        for (int32_t x = 0; x < 211; ++x)
            ASSERT_EQ(red[map[size_t(y) * 211 + x]] == 255, bool(bits[size_t(y) * 27 + x / 8] & (0x80 >> (x % 8)))) << x << "," << y;
    ruxSystem_vekFree(image);
}

TEST(IngrCitPicture, OnlyBilevelPicturesAndNothingLeftOfAStoppedFile) {
    TempDir dir;
    const std::string path = dir.path("s.cit");
    PictureOwner grey;
    ASSERT_EQ(grey.create(8, 8, VEK_LAYOUT_GREY), 0);
    EXPECT_EQ(writeCit(path, *grey), IMAGE_ERR_BAD_ARG);
    EXPECT_FALSE(exists(path));
    const PictureOwner p = bilevelPicture(211, 67);
    // Stop at the very first poll, and again after 30 polls have let the writer go on.
    for (int at : {0, 30}) {
        SCOPED_TRACE(at);
        LeakCheck leaks;
        StopAt stopper{at};
        EXPECT_EQ(writeCit(path, *p, StopPoll(StopAt::call, &stopper)), IMAGE_ERR_ABORTED);
        // The poll that says stop must be the last one: stopping at 0 leaves 1 call, stopping at
        // 30 leaves 31.
        EXPECT_EQ(stopper.calls, at + 1);
        // Through the picture API, nothing is left of it.
        std::remove(path.c_str());
        // The counter starts afresh for the second write. The file of the direct call is removed
        // first, so the exists check below speaks for vekPicture_write alone.
        stopper = StopAt{at};
        VekWriteOptions o;
        vekPicture_initWriteOptions(&o);
        o.type = IMAGEFILE_INGR_CIT;
        o.stop = StopAt::call;
        o.stopContext = &stopper;
        EXPECT_EQ(vekPicture_write(p.get(), path.c_str(), &o), IMAGE_ERR_ABORTED);
        EXPECT_FALSE(exists(path));
    }
    exhaustAllocations([&] { return writeCit(path, *p); });
}

// Any picture goes to CIT through the picture API as bilevel, by the name's extension.
TEST(IngrCitPicture, ThePictureApiWritesCitFilesOfEveryLayout) {
    TempDir dir;
    const std::string path = dir.path("any.cit");
    for (int layout : {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_GREY, VEK_LAYOUT_RGBA}) {
        SCOPED_TRACE(layout);
        PictureOwner p;
        ASSERT_EQ(p.create(40, 9, layout), 0);
        // Fills whole strides, so padding is set too, and the same line serves 1, 8 and 32 bits
        // per pixel.
        std::memset(p->pixels, 0xFF, size_t(p->stride) * 9);
        // Null options name no file type, so the .cit extension has to decide it; the fileType
        // read back below confirms that.
        ASSERT_EQ(vekPicture_write(p.get(), path.c_str(), nullptr), 0);
        VekPicture *back = nullptr;
        ASSERT_EQ(vekPicture_read(&back, path.c_str(), nullptr), 0);
        EXPECT_EQ(back->fileType, IMAGEFILE_INGR_CIT);
        EXPECT_EQ(back->width, 40);
        vekPicture_free(back);
    }
}
