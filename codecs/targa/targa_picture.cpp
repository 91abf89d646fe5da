// Targa pictures in their natural form: colour-mapped files as indexed pictures with their
// colour map, grey as grey, true colour as RGB, 32-bit pixels with 8 attribute bits as RGBA;
// every origin, plain or run-length. Plain rows lie at known places and are read on as many
// threads as the request allows.
#include <cstring>

#include "codecs/common/stored_rows.h"
#include "codecs/targa/targa.h"
#include "codecs/targa/targa_decode.h"
#include "color/convert.h"
#include "core/bytes.h"
#include "core/memory.h"
#include "core/workers.h"

namespace vek::targa {
namespace {

int layoutOf(const Header &h) {
    if (h.colourMapped()) return VEK_LAYOUT_INDEXED;
    if (h.grey()) return VEK_LAYOUT_GREY;
    return h.alpha() ? VEK_LAYOUT_RGBA : VEK_LAYOUT_RGB;
}

// One row of file pixels in the picture's layout, mirrored for a file stored right to left.
void toPictureRow(const Header &h, const unsigned char *pixels, unsigned char *out, int channels) {
    const int bytes = h.pixelBytes();
    if (bytes == 3 && !h.rightToLeft()) return swapOuterBytes(pixels, out, h.width);  // blue, green, red
    for (uint32_t x = 0; x < h.width; ++x, pixels += bytes) {
        unsigned char *o = out + size_t(h.rightToLeft() ? h.width - 1 - x : x) * size_t(channels);
        if (bytes == 1) {
            o[0] = pixels[0];
            continue;
        }
        const VekColor c = bytes == 2 ? colourOf16(getLe16(pixels)) : VekColor{pixels[2], pixels[1], pixels[0], 0};
        o[0] = c.r, o[1] = c.g, o[2] = c.b;
        if (channels == 4) o[3] = pixels[3];
    }
}

int32_t pictureRow(const Header &h, int32_t k) { return h.topToBottom() ? k : int32_t(h.height) - 1 - k; }

// Run-length rows, one after another (a packet may run on into the next row).
int readCodedRows(File &in, const Header &h, PictureOwner &picture, const StopPoll &stop) {
    Scratch row = Scratch::tagged(tag("TGAp"), size_t(h.width) * size_t(h.pixelBytes()));
    if (!row) return IMAGE_ERR_NO_MEMORY;
    RowDecoder decoder(h);
    const int channels = layoutChannels(picture->layout);
    for (int32_t r = 0; r < picture->height; ++r) {
        if (stop.progress(picture->height, r)) return IMAGE_ERR_ABORTED;
        if (!decoder.row(in, row.data())) return IMAGE_ERR_READ;
        toPictureRow(h, row.data(), picture.row(pictureRow(h, r)), channels);
    }
    return 0;
}

// Plain rows from `offset` (the file holds them all, checked before), in bands on the threads.
int readPlainRows(const PictureRead &request, const Header &h, uint64_t offset, PictureOwner &picture) {
    const uint64_t rowBytes = uint64_t(h.width) * uint64_t(h.pixelBytes());
    const codec::StoredRows stored{offset, rowBytes, rowBytes, h.height};
    const int channels = layoutChannels(picture->layout);
    const int threads = threadsFor(request.threads, uint64_t(h.width) * h.height);
    return codec::readStoredRows(request.source, stored, threads, request.stop,
                                 [&](int32_t k, const unsigned char *bytes) {
                                     toPictureRow(h, bytes, picture.row(pictureRow(h, k)), channels);
                                 });
}

// The colour map as the palette, the ID field as the comment (up to its first zero byte).
int describe(PictureOwner &p, const Header &h, const ColourMap &map, const unsigned char *id) {
    if (h.colourMapped()) {
        p->paletteCount = map.count > 0 ? map.count : 1;
        std::memcpy(p->palette, map.colours, sizeof map.colours);
    }
    p->count = 1;
    p->bitsPerSample = h.depth <= 16 && !h.colourMapped() && !h.grey() ? 5 : 8;
    p->compression = h.runLength() ? VEK_COMPRESSION_RLE : VEK_COMPRESSION_NONE;
    const auto *text = reinterpret_cast<const char *>(id);
    return p.setComment(text, strnlen(text, h.idLength));
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    if (request.index != 0) return request.index < 0 ? IMAGE_ERR_BAD_ARG : IMAGE_ERR_NO_FRAME;
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader reader(in);
    unsigned char bytes[kHeaderBytes];
    if (!reader.read(bytes, kHeaderBytes)) return IMAGE_ERR_READ;
    const Header h = parseHeader(bytes);
    if (!isTarga(h) || !decodes(h)) return IMAGE_ERR_BAD_FORMAT;
    ColourMap map;
    unsigned char id[256];
    if (!readPreamble(reader, h, map, id)) return IMAGE_ERR_READ;
    if (!request.headerOnly)
        if (int status = checkData(h, reader.remaining())) return status;
    PictureOwner picture;
    if (int status = picture.create(h.width, h.height, layoutOf(h), false, request.headerOnly)) return status;
    if (!request.headerOnly)
        if (int status = h.runLength() ? readCodedRows(in, h, picture, request.stop)
                                       : readPlainRows(request, h, reader.position(), picture))
            return status;
    if (int status = describe(picture, h, map, id)) return status;
    out = std::move(picture);
    return 0;
}

}  // namespace vek::targa
