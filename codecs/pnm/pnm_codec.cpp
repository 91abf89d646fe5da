#include "codecs/pnm/pnm.h"

#include "core/file.h"

namespace vek::pnm {
namespace {

bool startsHeader(const unsigned char *b, size_t n, char first, char last) {
    return n >= 3 && b[0] == 'P' && b[1] >= first && b[1] <= last && (b[2] == '#' || b[2] == ' ' || b[2] == '\t' ||
                                                                      b[2] == '\n' || b[2] == '\r');
}

int probeFile(const char *name, bool pam) {
    File in = File::open(name, "rb");
    unsigned char head[3];
    if (!in || !in.read(head, sizeof head)) return IMAGE_ERR_BAD_FORMAT;
    return (pam ? looksLikePam(head, sizeof head) : looksLikePnm(head, sizeof head)) ? 0 : IMAGE_ERR_BAD_FORMAT;
}

int probe(const char *name, int type) { return probeFile(name, type == IMAGEFILE_PAM); }

}  // namespace

bool looksLikePnm(const unsigned char *bytes, size_t size) { return startsHeader(bytes, size, '1', '6'); }
bool looksLikePam(const unsigned char *bytes, size_t size) { return startsHeader(bytes, size, '7', '7'); }

const Codec codec = {
    .name = "pnm",
    .probe = probe,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_RGB),
};

const Codec pamCodec = {
    .name = "pam",
    .probe = probe,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = layoutBit(VEK_LAYOUT_BILEVEL) | layoutBit(VEK_LAYOUT_GREY) | layoutBit(VEK_LAYOUT_GREY_ALPHA) |
                      layoutBit(VEK_LAYOUT_RGB) | layoutBit(VEK_LAYOUT_RGBA),
};

}  // namespace vek::pnm
