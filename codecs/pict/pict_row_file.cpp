// The PICT back end of the row-file handle: one direct-bits pixel map of 32-bit pixels, each
// row's red, green and blue planes PackBits-coded one after another (pack type 4).
#include "codecs/common/tagged_state.h"
#include "codecs/pict/pict.h"
#include "core/memory.h"

namespace vek::pict {
namespace {

// rowBytes (4 W) keeps its two top bits for flags; the rectangles hold 16-bit signed values.
constexpr int32_t kMostDirectWidth = 0x3FFE / 4;
constexpr int32_t kMostHeight = 0x7FFF;

struct State {
    File file;
    uint32_t rowBytes = 0;
    Scratch row;  // one coded row
};

}  // namespace

int pict_createRowFile(ImageFile *file, const char *name) {
    const int32_t w = file->fileSize.x, h = file->fileSize.y;
    if (w <= 0 || h <= 0 || w > kMostDirectWidth || h > kMostHeight) return IMAGE_ERR_BAD_ARG;
    auto state = codec::makeTagged<State>(tag("PCTs"));
    if (!state) return IMAGE_ERR_NO_MEMORY;
    state->rowBytes = 4 * uint32_t(w);
    state->row = Scratch::tagged(tag("RGB "), 2 + 3 * packBitsBound(size_t(w)));
    if (!state->row) return IMAGE_ERR_NO_MEMORY;
    state->file = File::open(name, "wb");
    if (!state->file) return ROWFILE_CANNOT_OPEN;

    ByteWriter head;
    putHead(head, w, h);
    head.be16(0x009A).be32(0x000000FF);  // direct bits rectangle; base address
    head.be16(state->rowBytes | 0x8000);
    putRect(head, h, w);
    head.be16(0).be16(4).be32(0);                // pixmap version, pack type, pack size
    head.be32(0x00480000).be32(0x00480000);      // 72 dpi
    head.be16(16).be16(32).be16(3).be16(8);      // direct pixels of 32 bits, 3 components of 8
    head.be32(0).be32(0).be32(0);                // plane bytes, colour table, reserved
    putRect(head, h, w);                         // source
    putRect(head, h, w);                         // destination
    head.be16(0);                                // transfer mode: copy
    if (!state->file.write(head.data().data(), head.size())) return IMAGE_ERROR;

    file->backEndType = IMAGEFILE_PICT;
    file->orientation = 4;
    file->file = state->file.get();
    file->putRow = pict_putRow;
    file->close = pict_closeRowFile;
    file->backEndState = state.release();
    return 0;
}

int pict_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue) {
    State &s = *static_cast<State *>(file->backEndState);
    unsigned char *out = s.row.data();
    size_t n;
    if (rowsPacked(s.rowBytes)) {
        n = packRow(out, s.rowBytes, {red, green, blue}, size_t(file->fileSize.x));
    } else {
        // One pixel: unpacked, as a 32-bit pixel lies in memory (an unused byte, red, green, blue).
        out[0] = 0;
        out[1] = red[0];
        out[2] = green[0];
        out[3] = blue[0];
        n = 4;
    }
    return s.file.write(out, n) ? 0 : IMAGE_ERROR;
}

int pict_closeRowFile(ImageFile *file) {
    auto *state = static_cast<State *>(file->backEndState);
    if (!state) return 0;
    file->backEndState = nullptr;
    file->file = nullptr;
    const bool ok = finishPicture(state->file);
    codec::TaggedDeleter<State>()(state);
    return ok ? 0 : IMAGE_ERROR;
}

const RowBackEnd rowBackEnd = {nullptr, pict_createRowFile};

}  // namespace vek::pict
