// The Intergraph RGB back end of the row-file handle: data type 27 (three planes per row in the
// byte run-length code) and 28 (interleaved triplets) read, data type 27 written.
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "codecs/intergraph/ingr.h"
#include "core/bytes.h"

namespace vek::ingr {
namespace {

// Opening or creating a row file builds an RgbState on the host's tagged allocator, fills in the
// ImageFile handle and installs the row and close functions that later calls go through. Rows
// carry no index: a call works on the row after the last one, found by the file position or, with
// line headers, by nextRecord. Until the state is released into backEndState a StatePtr owns it,
// so an early return frees the state and what it holds. The close function takes that ownership
// back.
constexpr uint32_t kStateTag = tag("RGBF");
constexpr size_t kRgbHeader = 1024;

struct RgbState {
    File file;
    bool lineHeaders = false;  // every row starts with an 8-byte line header
    bool runLength = false;    // data type 27
    // File offset of the next line header; it moves on only when lineHeaders is set, as other
    // files simply continue from the current position.
    uint64_t nextRecord = 0;
    Scratch row;  // 3 x bytes: interleaved triplets when reading, one coded plane when writing
};

// The block comes from taggedMalloc with the object placed in it, so destruction and freeing are
// two separate steps; plain delete would not match.
struct StateDeleter {
    void operator()(RgbState *state) const {
        if (!state) return;
        state->~RgbState();
        host().memory->taggedFree(state);
    }
};
using StatePtr = std::unique_ptr<RgbState, StateDeleter>;

StatePtr newState() {
    void *block = host().memory->taggedMalloc(sizeof(RgbState), kStateTag);
    return StatePtr(block ? new (block) RgbState : nullptr);
}

RgbState &stateOf(ImageFile *file) { return *static_cast<RgbState *>(file->backEndState); }

}  // namespace

int ingrRgb_openRowFile(ImageFile *file, const char *path) {
    File in = File::open(path, "rb");
    if (!in) return ROWFILE_CANNOT_OPEN;
    unsigned char h[kRgbHeader];
    if (!in.read(h, sizeof h)) return ROWFILE_SHORT_HEADER;
    ByteReader r(h, sizeof h);
    const uint16_t dataType = r.le16(4);
    // Only the high byte of the first word is tested, and it must be 9; the low byte may hold
    // anything.
    if ((r.le16(0) >> 8) != 9 || (dataType != kRgbRunLength && dataType != kRgb)) return ROWFILE_WRONG_FORMAT;
    const uint32_t x = r.le32(184), y = r.le32(188);
    constexpr uint32_t most = uint32_t(std::numeric_limits<int32_t>::max());
    // The limit keeps both sizes valid as int32_t in fileSize, and keeps leastRow * y for
    // interleaved rows within 64 bits.
    if (x == 0 || y == 0 || x > most || y > most) return ROWFILE_UNSUPPORTED;

    // The rows start where the header says it ends (also without line headers, whatever the
    // header's length), and the file must hold the least its rows can take.
    const bool lineHeaders = r.u8(195) == 1;
    // The second header word counts the 16-bit words after the first four bytes: 510 gives 510 * 2
    // + 4 = 1024.
    const uint64_t start = uint64_t(r.le16(2)) * 2 + 4;
    const long length = in.length();
    const uint64_t plane = dataType == kRgb ? uint64_t(x) : ingr_minimumPlaneBytes(x);
    const uint64_t leastRow = 3 * plane + (lineHeaders ? 8 : 0);
    // start is compared with length first, so the unsigned subtraction after it cannot wrap.
    if (length < 0 || start > uint64_t(length) || leastRow * y > uint64_t(length) - start) return IMAGE_ERR_READ;
    if (!lineHeaders && (start > uint64_t(std::numeric_limits<long>::max()) || !in.seek(long(start))))
        return IMAGE_ERR_READ;

    StatePtr state = newState();
    if (!state) return IMAGE_ERR_NO_MEMORY;
    if (dataType == kRgb) {
        // Run-length rows need no buffer here, since they decode straight into the caller's
        // planes.
        state->row = Scratch::tagged(kStateTag, 3 * size_t(x));
        if (!state->row) return IMAGE_ERR_NO_MEMORY;
    }
    state->lineHeaders = lineHeaders;
    state->runLength = dataType == kRgbRunLength;
    state->nextRecord = start;
    state->file = std::move(in);

    file->backEndType = IMAGEFILE_INGR_RGB;
    file->orientation = int8_t(r.u8(194));
    file->fileSize = {int32_t(x), int32_t(y)};
    file->background[0] = r.u8(768);
    file->background[1] = r.u8(772);
    file->background[2] = r.u8(776);
    file->file = state->file.get();
    file->getRow = ingrRgb_getRow;
    file->close = ingrRgb_closeRowFile;
    // Released last, when nothing can fail any more; file->file above is only a borrowed pointer
    // into this state.
    file->backEndState = state.release();
    return 0;
}

int ingrRgb_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue) {
    RgbState &state = stateOf(file);
    codec::FileReader in(state.file);
    if (state.lineHeaders) {
        // Each line header tells where the next one is.
        if (!in.seek(state.nextRecord)) return IMAGE_ERR_READ;
        unsigned char head[8];
        if (!in.read(head, sizeof head)) return IMAGE_ERR_READ;
        // The count covers what follows the first four bytes, so it is at least 2, the rest of the
        // line header. A count of 102 puts the next header 208 bytes on.
        const uint64_t words = getLe16(head + 2);
        if (words < 2) return IMAGE_ERR_CORRUPT;
        // Advanced before the planes are decoded, so a row that fails to decode does not hold up
        // the next call.
        state.nextRecord += words * 2 + 4;
    }
    const size_t x = size_t(file->fileSize.x);
    if (state.runLength) {
        for (unsigned char *plane : {red, green, blue})
            if (!ingr_decodePlane(plane, x, in)) return IMAGE_ERR_READ;
        return 0;
    }
    unsigned char *triplets = state.row.data();
    if (!in.read(triplets, 3 * x)) return IMAGE_ERR_READ;
    for (size_t i = 0; i < x; ++i) {
        red[i] = triplets[3 * i];
        green[i] = triplets[3 * i + 1];
        blue[i] = triplets[3 * i + 2];
    }
    return 0;
}

int ingrRgb_createRowFile(ImageFile *file, const char *path) {
    const ImageSize size = file->fileSize;
    if (size.x <= 0 || size.y <= 0) return IMAGE_ERR_BAD_ARG;
    StatePtr state = newState();
    if (!state) return IMAGE_ERR_NO_MEMORY;
    // Sized for the longest code of one plane and reused for all three; taken before the file is
    // opened, so a memory failure leaves no file behind.
    state->row = Scratch::tagged(kStateTag, ingr_encodedPlaneLimit(size_t(size.x)));
    if (!state->row) return IMAGE_ERR_NO_MEMORY;
    state->file = File::open(path, "wb");
    if (!state->file) return ROWFILE_CANNOT_OPEN;
    unsigned char h[kRgbHeader] = {};
    putLe16(h, kHeaderType);
    // 510 words, the inverse of the start computation in ingrRgb_openRowFile.
    putLe16(h + 2, (kRgbHeader - 4) / 2);
    putLe16(h + 4, kRgbRunLength);
    putLe16(h + 6, 9);  // application type
    putLe32(h + 184, uint32_t(size.x));
    putLe32(h + 188, uint32_t(size.y));
    h[194] = 4;
    std::memcpy(h + 412, "NULL", 5);
    h[511] = 2;
    // 768, 772, 776: the background red, green, blue; black, as a made file has none of its own.
    std::memcpy(h + 780, "NULL", 5);
    if (!state->file.write(h, sizeof h)) return IMAGE_ERROR;
    state->runLength = true;

    file->backEndType = IMAGEFILE_INGR_RGB;
    file->orientation = 4;
    file->file = state->file.get();
    file->putRow = ingrRgb_putRow;
    file->close = ingrRgb_closeRowFile;
    file->backEndState = state.release();
    return 0;
}

int ingrRgb_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue) {
    RgbState &state = stateOf(file);
    const size_t x = size_t(file->fileSize.x);
    for (const unsigned char *plane : {red, green, blue}) {
        const size_t n = ingr_encodePlane(state.row.data(), plane, x);
        state.file.write(state.row.data(), n);
    }
    std::FILE *f = state.file.get();
    // The stream's error flag stays set, so one test covers the writes of all three planes;
    // flushing brings out errors still hidden in the buffer.
    const bool failed = std::ferror(f) != 0 || std::fflush(f) != 0;
    if (failed) std::clearerr(f);
    return failed ? IMAGE_ERROR : 0;
}

int ingrRgb_closeRowFile(ImageFile *file) {
    // Takes ownership back, so the state is freed on return whether or not closing the file
    // succeeds.
    StatePtr state(&stateOf(file));
    file->backEndState = nullptr;
    file->file = nullptr;
    return state->file.close() ? 0 : IMAGE_ERROR;
}

}  // namespace vek::ingr
