#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "codecs/webp/webp.h"
#include "core/file.h"

namespace vek::webp {
namespace {

int probe(const char *name, int) {
    File in = File::open(name, "rb");
    unsigned char head[12];
    return in && in.read(head, sizeof head) && looksLikeWebp(head, sizeof head) ? 0 : IMAGE_ERR_BAD_FORMAT;
}

}  // namespace

bool looksLikeWebp(const unsigned char *bytes, size_t size) {
    return size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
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
    .probe = probe,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};

}  // namespace vek::webp
