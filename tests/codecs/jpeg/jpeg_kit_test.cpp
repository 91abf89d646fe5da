// JPEG through the codec test kit, with files of each kind libjpeg makes: baseline colour,
// progressive colour, greyscale, and the four-component CMYK and YCCK kinds.
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "codecs/jpeg/jpeg_codec.h"
#include "tests/codecs/jpeg/jpeg_variants.h"
#include "tests/support/codec_kit.h"
#include "tests/support/codec_calls.h"

namespace vek::test {
namespace {

constexpr int kWidth = 45, kHeight = 37;  // partial MCUs in both directions

// A progressive colour file made by libjpeg itself at quality 75.
Bytes progressiveJpeg(const Bytes &planar, int w, int h) {
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 75, TRUE);
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    Bytes row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        const unsigned char *in = &planar[size_t(y) * size_t(w) * 3];
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k) row[size_t(x) * 3 + size_t(k)] = in[size_t(k) * size_t(w) + size_t(x)];
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    Bytes out(buffer, buffer + size);
    std::free(buffer);
    jpeg_destroy_compress(&c);
    return out;
}

std::vector<kit::Fixture> handMade(const TempDir &dir, int) {
    const kit::Picture p = kit::picture(COLORMODE_RGB, {kWidth, kHeight});
    const std::string path = dir.path("hand.jpg");
    std::vector<kit::Fixture> out;
    constexpr int kFlips = 300;
    for (int greyscale : {0, 1}) {
        EXPECT_EQ(test::callWriteRgb(vek::jpeg::jfif_createFileFromRGB, path.c_str(), IMAGEFILE_JPEG, p.rgb.data(), &p.size, greyscale ? COLORMODE_GREYSCALE : COLORMODE_RGB, 75, 0), 0);
        out.push_back({greyscale ? "greyscale" : "baseline colour", readFile(path), kFlips});
    }
    out.push_back({"progressive colour", progressiveJpeg(p.rgb, kWidth, kHeight), kFlips});
    for (const jpeg::SeparatedKind &k : jpeg::kSeparatedKinds)
        out.push_back({k.name, jpeg::separatedJpeg(k.space, k.adobe, k.progressive), kFlips});
    return out;
}

// libjpeg's stdio source only warns when the data end early and fills the rest with grey: such a
// file must not read as a whole picture. A decoded file is true colour or the grey ramp.
void damaged(const kit::DamagedRead &r) {
    using kit::Read;
    const bool decodes = r.entry == Read::Rgb || r.entry == Read::RgbScaled || r.entry == Read::CodecMap;
    if (r.truncated && decodes) {
        EXPECT_EQ(r.status, IMAGE_ERR_CORRUPT);
    }
    if (r.truncated && r.entry == Read::Info) {
        EXPECT_TRUE(r.status == 0 || r.status == IMAGE_ERR_CORRUPT) << r.status;
    }
    if (r.entry == Read::CodecMap && r.status == 0) {
        EXPECT_TRUE(r.count == 0 || r.count == 256) << r.count;
    }
}

const kit::Traits kJpeg{
    .name = "JPEG",
    .codec = &vek::jpeg::codec,
    .readerStop = kit::StopReport::Corrupt,
    .rgbWriterStop = kit::StopReport::Error,
    .fixtures = handMade,
    .damaged = damaged,
    .minPsnr = 25,
};

}  // namespace
}  // namespace vek::test

VEK_CODEC_KIT(Jpeg, vek::test::kJpeg);
