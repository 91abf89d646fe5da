// The TIFF back end of the row-file handle: 24-bit RGB rows out of grey, palette and RGB files,
// and LZW-compressed 24-bit RGB files written row by row.
#include <cstring>
#include <memory>
#include <new>

#include "codecs/tiff/tiff.h"
#include "codecs/tiff/tiff_support.h"
#include "core/memory.h"

namespace vek::tiff {
namespace {

// What the back end keeps in the handle. The scanline buffer holds one row as libtiff reads or
// writes it, sized from libtiff's own scanline size.
struct RowState {
    TiffHandle tiff;
    ScanlineLayout layout;
    Scratch scanline;
};

// The state lives in the handle's own tagged memory, like the rest of the record.
struct StateDeleter {
    void operator()(RowState *state) const {
        if (!state) return;
        state->~RowState();
        host().memory->taggedFree(state);
    }
};
using StatePtr = std::unique_ptr<RowState, StateDeleter>;

StatePtr newState() {
    void *block = host().memory->taggedMalloc(sizeof(RowState), tag("RGBF"));
    return StatePtr(block ? new (block) RowState : nullptr);
}

RowState &stateOf(ImageFile *file) { return *static_cast<RowState *>(file->backEndState); }

// TIFF Orientation 1..8 to the scanline orientation code of the handle.
int16_t scanlineOrientation(uint16_t orientation) {
    static const int16_t codes[9] = {4, 4, 5, 7, 6, 0, 1, 3, 2};
    return orientation >= 1 && orientation <= 8 ? codes[orientation] : 4;
}

bool rowInFile(const ImageFile *file) { return file->rowCounter >= 0 && file->rowCounter < file->fileSize.y; }

}  // namespace

int tiff_openRowFile(ImageFile *file, const char *path) {
    // The handle asks every back end in turn: a file that is not TIFF is refused (as libtiff
    // would refuse to open it) quietly, before libtiff would tell the message area so.
    if (tiff_isTiffFile(path) != 0) return ROWFILE_CANNOT_OPEN;
    StatePtr state = newState();
    if (!state) return IMAGE_ERR_NO_MEMORY;
    if (!state->tiff.openForReading(path)) return ROWFILE_CANNOT_OPEN;
    TIFF *t = state->tiff.get();
    ImageSize size;
    if (!readImageSize(t, size)) return ROWFILE_UNSUPPORTED;
    const uint16_t orientation = field16(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (int status = state->layout.describe(t, size)) return status;
    const uint64_t scanline = state->layout.scanline;
    // The scanline buffer is taken now: only for a file whose data can fill at least one row.
    if (int status = checkDecodable(t, uint32_t(size.y), scanline)) return status;
    if (scanline > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;
    state->scanline = Scratch::tagged(tag("RGBF"), size_t(scanline));
    if (!state->scanline) return IMAGE_ERR_NO_MEMORY;

    file->fileSize = size;
    file->orientation = scanlineOrientation(orientation);
    file->backEndType = IMAGEFILE_TIFF_COMPRESSED;
    file->backEndState = state.release();
    file->getRow = tiff_getRow;
    file->close = tiff_closeRowFile;
    return 0;
}

int tiff_createRowFile(ImageFile *file, const char *path) {
    const ImageSize size = file->fileSize;
    if (size.x <= 0 || size.y <= 0) return IMAGE_ERR_BAD_ARG;
    StatePtr state = newState();
    if (!state) return IMAGE_ERR_NO_MEMORY;
    if (!state->tiff.createForWriting(path)) return ROWFILE_CANNOT_OPEN;
    TIFF *t = state->tiff.get();
    setLayoutTags(t, size, 8, 3, PHOTOMETRIC_RGB);
    setStripTags(t, size);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    const uint64_t scanline = TIFFScanlineSize64(t);
    if (scanline < uint64_t(size.x) * 3) return IMAGE_ERROR;
    state->scanline = Scratch::tagged(tag("RGBF"), size_t(scanline));
    if (!state->scanline) return IMAGE_ERR_NO_MEMORY;

    file->orientation = 4;
    file->backEndType = IMAGEFILE_TIFF_COMPRESSED;
    file->backEndState = state.release();
    file->putRow = tiff_putRow;
    file->close = tiff_closeRowFile;
    return 0;
}

int tiff_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue) {
    if (!rowInFile(file)) return ROWFILE_END;
    RowState &state = stateOf(file);
    tiff_installHandlers();
    unsigned char *line = state.scanline.data();
    const int32_t x = file->fileSize.x;
    if (TIFFReadScanline(state.tiff.get(), line, uint32_t(file->rowCounter), 0) < 0 || state.tiff.dataEnded()) {
        // No stale row from before: a row libtiff cannot decode comes out black.
        std::memset(red, 0, size_t(x));
        std::memset(green, 0, size_t(x));
        std::memset(blue, 0, size_t(x));
        return IMAGE_ERROR;
    }
    state.layout.toRgb(line, red, green, blue, x);
    return 0;
}

int tiff_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue) {
    if (!rowInFile(file)) return ROWFILE_END;
    RowState &state = stateOf(file);
    tiff_installHandlers();
    unsigned char *line = state.scanline.data();
    for (int32_t i = 0; i < file->fileSize.x; ++i) {
        line[3 * size_t(i)] = red[i];
        line[3 * size_t(i) + 1] = green[i];
        line[3 * size_t(i) + 2] = blue[i];
    }
    return TIFFWriteScanline(state.tiff.get(), line, uint32_t(file->rowCounter), 0) < 0 ? IMAGE_ERROR : 0;
}

int tiff_closeRowFile(ImageFile *file) {
    auto *state = static_cast<RowState *>(file->backEndState);
    if (!state) return 0;
    file->backEndState = nullptr;
    tiff_installHandlers();
    // A created file is complete only once libtiff has written its last strip and directory.
    bool ok = TIFFFlush(state->tiff.get()) == 1;
    StateDeleter()(state);
    return ok ? 0 : IMAGE_ERROR;
}

const RowBackEnd rowBackEnd = {tiff_openRowFile, tiff_createRowFile};

}  // namespace vek::tiff
