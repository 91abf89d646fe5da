#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "codecs/webp/webp.h"

namespace vek::webp {
bool looksLikeWebp(std::span<const unsigned char> head) {
    return head.size() >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

int decodeStatus(int vp8Status) {
    switch (vp8Status) {
    case VP8_STATUS_OK: return 0;
    case VP8_STATUS_OUT_OF_MEMORY: return IMAGE_ERR_NO_MEMORY;
    case VP8_STATUS_UNSUPPORTED_FEATURE: return IMAGE_ERR_BAD_FORMAT;
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA: return IMAGE_ERR_READ;
    // A bitstream error; parameters or an aborted output (the library never asks libwebp to stop:
    // it polls between the rows libwebp hands) come only from a damaged header too.
    default: return IMAGE_ERR_CORRUPT;
    }
}

int encodeStatus(int encodingError) {
    switch (encodingError) {
    case VP8_ENC_OK: return 0;
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY: return IMAGE_ERR_NO_MEMORY;
    case VP8_ENC_ERROR_BAD_WRITE: return IMAGE_ERR_WRITE;
    case VP8_ENC_ERROR_BAD_DIMENSION: return IMAGE_ERR_BAD_ARG;
    case VP8_ENC_ERROR_USER_ABORT: return IMAGE_ERR_ABORTED;
    default: return IMAGE_ERROR;
    }
}

const Codec codec = {
    .name = "webp",
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};

namespace {

using namespace routes;

// Not in the plug-in interface's own tables (no extension there, no probe): its entry points
// serve the type when a caller names it. True colour only: no map or bitmap reads.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_WEBP,
     .title = "WebP",
     .names = "webp",
     .extensions = "webp",
     .defaultMode = COLORMODE_RGB,
     .exportModes = modeBit(COLORMODE_RGB),
     .route = {.info = Info::Codec, .toRgb = ToRgb::Rgb, .fromRgb = FromRgb::Codec},
     .sniff = looksLikeWebp,
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::webp
