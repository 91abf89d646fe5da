#include "codecs/png/png.h"

#include <cstring>

#include "core/file.h"

namespace vek::png {
namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

int probe(const char *name, int) {
    File in = File::open(name, "rb");
    unsigned char head[sizeof kSignature];
    return in && in.read(head, sizeof head) && looksLikePng(head, sizeof head) ? 0 : IMAGE_ERR_BAD_FORMAT;
}

}  // namespace

bool looksLikePng(const unsigned char *bytes, size_t size) {
    return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

const Codec codec = {
    .name = "png",
    .probe = probe,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_GREY_ALPHA) |
                      layoutBit(VEK_LAYOUT_INDEXED) | layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};

}  // namespace vek::png
