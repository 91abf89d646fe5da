/*
 * Answers questions about a file type by coding a 16 by 16 test picture in memory and looking at
 * the result. A picture goes from samplePicture through writeSample to a byte vector; hasQuality
 * compares two such vectors, while the other queries have writtenHeader read the bytes back and
 * inspect the picture. Nothing is cached, so every query codes its samples again.
 */
#include "tools/capabilities.h"

#include <memory>

#include "tools/pictures.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

constexpr int kSide = 16;

// A small picture of the layout with enough detail that a lossy coder's quality shows.
PicturePtr samplePicture(int layout) {
    VekPicture *made = nullptr;
    if (vekPicture_create(&made, kSide, kSide, layout) != 0) return nullptr;
    PicturePtr picture(made);
    if (layout == VEK_LAYOUT_INDEXED) {
        picture->paletteCount = 16;
        for (int i = 0; i < 16; ++i) picture->palette[i] = {uint8_t(i * 17), uint8_t(255 - i * 13), uint8_t(i * 5), 255};
        // Pixel (0, 0) gets index (0 * 7 + 0 * 3) % 16 = 0, so the sample really contains a
        // transparent pixel for keepsAlpha to find.
        picture->palette[0].a = 0;  // transparent
        picture->transparentIndex = 0;
    }
    // x counts bytes of the row, not pixels, so every channel is filled, alpha included. Indices
    // are taken modulo 16 to stay inside the palette.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < int(picture->stride); ++x)
            picture->pixels[size_t(y) * size_t(picture->stride) + size_t(x)] =
                layout == VEK_LAYOUT_INDEXED ? uint8_t((x * 7 + y * 3) % 16) : uint8_t((x * 73 + y * 151) ^ (x * y));
    return picture;
}

struct Written {
    int status = IMAGE_ERROR;
    std::vector<unsigned char> bytes;
};

Written writeSample(int type, int compression, int layout, int quality) {
    Written out;
    PicturePtr picture = samplePicture(layout);
    // The status is still IMAGE_ERROR here, so a sample that could not be made counts as a failed
    // write.
    if (!picture) return out;
    VekWriteOptions options;
    vekPicture_initWriteOptions(&options);
    options.type = type;
    options.compression = compression;
    options.quality = quality;
    options.threads = 1;
    unsigned char *bytes = nullptr;
    size_t size = 0;
    out.status = vekPicture_writeMemory(picture.get(), &bytes, &size, &options);
    if (out.status == 0) out.bytes.assign(bytes, bytes + size);
    vekPicture_freeBytes(bytes);
    return out;
}

// The sample written and read back (its header only, unless `pixels`); null when the type is not
// read or either fails.
PicturePtr writtenHeader(int type, int compression, int layout, bool pixels = false) {
    if (!isReadable(type)) return nullptr;
    const Written written = writeSample(type, compression, layout, -1);
    if (written.status != 0) return nullptr;
    VekReadOptions options;
    vekPicture_initReadOptions(&options);
    options.type = type;
    options.flags = pixels ? 0 : VEK_READ_HEADER_ONLY;
    VekPicture *header = nullptr;
    const int status = vekPicture_readMemory(&header, written.bytes.data(), written.bytes.size(), &options);
    // Takes ownership before the status is looked at, so a picture left by a failed read is
    // released too.
    PicturePtr owner(header);
    return status == 0 ? std::move(owner) : nullptr;
}

}  // namespace

// Only the written bytes are compared, so this also works for types that cannot be read back. If
// either write fails the answer is false.
bool hasQuality(int type, int compression, int layout) {
    const Written low = writeSample(type, compression, layout, 5), high = writeSample(type, compression, layout, 95);
    return low.status == 0 && high.status == 0 && low.bytes != high.bytes;
}

bool writesCompression(int type, int compression, int layout) {
    const PicturePtr header = writtenHeader(type, compression, layout);
    // A successful write is not enough: a coder may fall back to another compression, which only
    // the header reveals.
    return header && header->compression == compression;
}

bool keepsAlpha(int type, int layout) {
    // The pixels are read too, not just the header.
    const PicturePtr back = writtenHeader(type, VEK_COMPRESSION_DEFAULT, layout, true);
    return back && (hasAlpha(back->layout) || (back->layout == VEK_LAYOUT_INDEXED && back->transparentIndex >= 0));
}

int writtenLayout(int type, int layout) {
    const PicturePtr header = writtenHeader(type, VEK_COMPRESSION_DEFAULT, layout);
    return header ? header->layout : 0;
}

std::vector<int> compressionsWritten(int type, int layout) {
    std::vector<int> out;
    // Relies on the named values being consecutive: the first one called "unknown" ends the
    // search. The std::string makes this a comparison of text, not of pointers.
    for (int compression = VEK_COMPRESSION_NONE; compressionName(compression) != std::string("unknown"); ++compression)
        if (writesCompression(type, compression, layout)) out.push_back(compression);
    return out;
}

}  // namespace vektool
