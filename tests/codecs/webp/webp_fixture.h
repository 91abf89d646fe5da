// WebP files built in the tests with libwebp's own encoder and muxer.
#pragma once

#include <webp/encode.h>
#include <webp/mux.h>

#include <vector>

#include "tests/support/test_support.h"

namespace vek::test::webp {

// A simple file of interleaved RGB (channels 3) or RGBA (4): lossless (exactly, colours under
// full transparency kept) or lossy at a quality.
inline Bytes encodeWebp(const Bytes &pixels, int width, int height, int channels, bool lossless, float quality = 75) {
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = lossless;
    config.exact = lossless;
    config.quality = quality;
    WebPPicture picture;
    WebPPictureInit(&picture);
    picture.width = width;
    picture.height = height;
    picture.use_argb = lossless;
    if (channels == 4)
        WebPPictureImportRGBA(&picture, pixels.data(), width * 4);
    else
        WebPPictureImportRGB(&picture, pixels.data(), width * 3);
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    EXPECT_TRUE(WebPEncode(&config, &picture));
    Bytes out(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
    return out;
}

// The file a muxer holds, and the muxer released.
inline Bytes assemble(WebPMux *mux) {
    WebPData out;
    WebPDataInit(&out);
    EXPECT_EQ(WebPMuxAssemble(mux, &out), WEBP_MUX_OK);
    Bytes bytes(out.bytes, out.bytes + out.size);
    WebPDataClear(&out);
    WebPMuxDelete(mux);
    return bytes;
}

struct AnimationFrame {
    Bytes webp;  // a simple file
    int left, top, delay;
    bool disposeToBackground;
};

// An animation of the frames on a canvas, looping `loops` times (0 forever).
inline Bytes animation(const std::vector<AnimationFrame> &frames, int width, int height, int loops) {
    WebPMux *mux = WebPMuxNew();
    for (const auto &f : frames) {
        WebPMuxFrameInfo info{};
        info.bitstream = WebPData{f.webp.data(), f.webp.size()};
        info.x_offset = f.left;
        info.y_offset = f.top;
        info.duration = f.delay;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = f.disposeToBackground ? WEBP_MUX_DISPOSE_BACKGROUND : WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        EXPECT_EQ(WebPMuxPushFrame(mux, &info, 1), WEBP_MUX_OK);
    }
    WebPMuxAnimParams params{0, loops};
    EXPECT_EQ(WebPMuxSetAnimationParams(mux, &params), WEBP_MUX_OK);
    EXPECT_EQ(WebPMuxSetCanvasSize(mux, width, height), WEBP_MUX_OK);
    return assemble(mux);
}

// A simple file with ICCP and EXIF chunks.
inline Bytes withMetadata(const Bytes &webp, const Bytes &icc, const Bytes &exif) {
    const WebPData in{webp.data(), webp.size()};
    WebPMux *mux = WebPMuxCreate(&in, 1);
    const WebPData iccData{icc.data(), icc.size()}, exifData{exif.data(), exif.size()};
    if (!icc.empty()) WebPMuxSetChunk(mux, "ICCP", &iccData, 1);
    if (!exif.empty()) WebPMuxSetChunk(mux, "EXIF", &exifData, 1);
    return assemble(mux);
}

// A photo-like test picture: smooth gradients, alpha varied over it (some pixels fully transparent).
inline Bytes photoPixels(int width, int height, int channels) {
    Bytes out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            out.insert(out.end(), {uint8_t(x * 255 / width), uint8_t(y * 128 / height + x * 127 / width),
                                   uint8_t(x * y * 255 / (width * height))});
            if (channels == 4) out.push_back(uint8_t((x + y) % 7 == 0 ? 0 : 255 - (x % 50)));
        }
    return out;
}

}  // namespace vek::test::webp
