// FLI and FLC frames as pictures. A frame is stored as its difference from the frame before, so
// frame n is had by decoding frames 0 to n in turn into the handle's frame buffer; the palette
// carries over from frame to frame the same way.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codecs/common/natural_picture.h"
#include "codecs/fli/fli.h"
#include "core/memory.h"
#include "core/picture.h"

namespace vek::fli {
namespace {

struct Closer {
    FliFile *f;
    ~Closer() { fli_closeFile(f); }
};

// The palette as the colour chunks so far left it; count: the entry past the last one stored.
struct Palette {
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    ChunkPalette view() { return {red, green, blue, &count}; }
};

// Reads the next frame and decodes its chunks (with `pixels` false its colour chunks only),
// asking the stop before each chunk. The first frame must hold data, as the map reader has it.
int decodeFrame(FliFile *f, bool first, bool pixels, Palette &palette, const StopPoll &stop) {
    const int chunks = fli_readFrame(f);
    if (chunks < 0) return chunks;
    if (first && handleOf(f).frameBytes == 0) return IMAGE_ERR_READ;
    FliRect rect = kEmptyRect;
    size_t cursor = 0;
    for (int c = 0; c < chunks && fli_chunkLeft(f, cursor); ++c) {
        if (stop.plain()) return IMAGE_ERR_ABORTED;
        const int status = pixels ? fli_decodeChunk(palette.view(), &rect, &cursor, f)
                                  : fli_paletteChunk(palette.view(), &cursor, f);
        if (status < -1) return status;
    }
    return 0;
}

// The record without pixels: the layout the palette gives when every entry may be used.
int headerPicture(const FliFile &f, const Palette &palette, PictureOwner &out) {
    const int count = std::max(palette.count, 1);
    VekColor colours[256];
    for (int i = 0; i < count; ++i) colours[i] = VekColor{palette.red[i], palette.green[i], palette.blue[i], 255};
    const int layout = codec::naturalLayout(colours, count, false, count - 1);
    if (int status = out.create(f.width, f.height, layout, false, true)) return status;
    if (layout == VEK_LAYOUT_INDEXED) {
        out->paletteCount = count;
        std::copy(colours, colours + count, out->palette);
    }
    return 0;
}

// The frame buffer's copy in the layout its palette and pixels give.
int framePicture(const FliFile &f, const Palette &palette, PictureOwner &out) {
    HostBlock map = HostBlock::alloc(size_t(f.pixelCount));
    if (!map) return IMAGE_ERR_NO_MEMORY;
    std::memcpy(map.data(), f.frameBuffer, size_t(f.pixelCount));
    const ImageSize size{f.width, f.height};
    return codec::pictureFromMap(out, {std::move(map), size, palette.red, palette.green, palette.blue, palette.count});
}

void describeFrame(const FliFile &f, int index, int count, VekPicture &p) {
    p.index = index;
    p.count = count;
    p.delay = int32_t(std::min<uint64_t>(speedMilliseconds(f.flc != 0, f.speed), INT32_MAX));
    p.disposal = VEK_DISPOSE_KEEP;
    p.loopCount = 0;  // the ring frame takes a player back to the first
    p.bitsPerSample = p.layout == VEK_LAYOUT_BILEVEL ? 1 : 8;
    p.compression = VEK_COMPRESSION_RLE;
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    FliFile *f = nullptr;
    int frames = 0;
    if (int status = fli_openFile(&f, nullptr, nullptr, &frames, request.source)) return status;
    Closer closer{f};
    // A header that counts no frames still has the first, which the map reader gives.
    const int count = std::max(frames, 1);
    if (request.index < 0 || request.index >= count) return IMAGE_ERR_NO_FRAME;
    Palette palette;
    for (int i = 0; i <= request.index; ++i) {
        const bool pixels = !request.headerOnly;
        if (int status = decodeFrame(f, i == 0, pixels, palette, request.stop)) return status;
    }
    PictureOwner picture;
    const int status = request.headerOnly ? headerPicture(*f, palette, picture) : framePicture(*f, palette, picture);
    if (status) return status;
    describeFrame(*f, request.index, count, *picture);
    out = std::move(picture);
    return 0;
}

}  // namespace vek::fli
