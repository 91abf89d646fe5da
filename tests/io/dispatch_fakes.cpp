/*
 * Supplies the row back end and codec that dispatch tests run against, keeping pictures in memory
 * and logging calls. Constructing MemoryBackEnd or FakeCodec points a file-level global at the
 * object, because the registered callbacks are plain functions without a context argument. Keep
 * one live instance of each, and let it outlive every file opened or call routed through it. The
 * destructors undo the registration and clear the global. Row callbacks find their picture through
 * the ImageFile's backEndState, while codec callbacks take their answers from gFake and append to
 * its calls.
 */
#include "tests/io/dispatch_fakes.h"

#include <cstring>

#include "io/formats.h"

namespace vek::test {

// Each row is a red run, a green run, then a blue run. For 4 x 2, plane 2 of row 1 at x = 3 lands
// at (1 * 3 + 2) * 4 + 3 = 23, the last of 24 bytes.
Bytes planarPicture(int width, int height) {
    Bytes b(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < 3; ++p)
            for (int x = 0; x < width; ++x) b[(size_t(y) * 3 + p) * width + x] = sample(p, x, y);
    return b;
}

// ---- Memory back end

namespace {

MemoryBackEnd *gMemory = nullptr;

// Per-open state that borrows its picture from MemoryBackEnd::files. Map nodes stay put when other
// names are added, so the pointer survives later creates.
struct OpenPicture {
    MemoryPicture *picture;
};

MemoryPicture &pictureOf(ImageFile *file) { return *static_cast<OpenPicture *>(file->backEndState)->picture; }

// Reads the row named by rowCounter without advancing it or checking it against the height. The
// default failGetAt of -1 matches no valid row.
int memGetRow(ImageFile *file, unsigned char *r, unsigned char *g, unsigned char *b) {
    MemoryPicture &pic = pictureOf(file);
    if (file->rowCounter == gMemory->failGetAt) return IMAGE_ERR_READ;
    const size_t w = size_t(pic.width);
    const unsigned char *row = pic.rows.data() + size_t(file->rowCounter) * 3 * w;
    std::memcpy(r, row, w);
    std::memcpy(g, row + w, w);
    std::memcpy(b, row + 2 * w, w);
    return 0;
}

int memPutRow(ImageFile *file, const unsigned char *r, const unsigned char *g, const unsigned char *b) {
    MemoryPicture &pic = pictureOf(file);
    // Logged before the failure check, so a put that fails still shows up in rowsWritten.
    pic.rowsWritten.push_back(file->rowCounter);
    if (file->rowCounter == gMemory->failPutAt) return IMAGE_ERROR;
    const size_t w = size_t(pic.width);
    unsigned char *row = pic.rows.data() + size_t(file->rowCounter) * 3 * w;
    std::memcpy(row, r, w);
    std::memcpy(row + w, g, w);
    std::memcpy(row + 2 * w, b, w);
    return 0;
}

// Frees the per-open state but leaves the picture in files, where a test can inspect it
// afterwards. The close is counted even when closeStatus reports an error.
int memClose(ImageFile *file) {
    delete static_cast<OpenPicture *>(file->backEndState);
    file->backEndState = nullptr;
    ++gMemory->closes;
    return gMemory->closeStatus;
}

int memOpen(ImageFile *file, const char *name) {
    // A null name is looked up as the empty string, since std::string cannot be built from null.
    auto it = gMemory->files.find(name ? name : "");
    if (it == gMemory->files.end()) return ROWFILE_CANNOT_OPEN;
    ++gMemory->opens;
    MemoryPicture &pic = it->second;
    file->backEndType = IMAGEFILE_INGR_RGB;
    file->orientation = int16_t(pic.orientation);
    file->fileSize = {pic.width, pic.height};
    std::memcpy(file->background, pic.background, 3);
    file->getRow = memGetRow;
    file->close = memClose;
    file->backEndState = new OpenPicture{&pic};
    return 0;
}

// Needs file->fileSize set beforehand. Creating an existing name resets that entry in place, and
// rows that are never put stay zero.
int memCreate(ImageFile *file, const char *name) {
    ++gMemory->creates;
    MemoryPicture &pic = gMemory->files[name ? name : ""];
    pic = MemoryPicture{};
    pic.width = file->fileSize.x;
    pic.height = file->fileSize.y;
    pic.orientation = gMemory->createOrientation;
    pic.rows.assign(size_t(pic.width) * size_t(pic.height) * 3, 0);
    file->backEndType = IMAGEFILE_INGR_RGB;
    file->orientation = int16_t(pic.orientation);
    file->putRow = memPutRow;
    file->close = memClose;
    file->backEndState = new OpenPicture{&pic};
    return 0;
}

const RowBackEnd kMemoryBackEnd = {memOpen, memCreate};

}  // namespace

MemoryBackEnd::MemoryBackEnd() {
    gMemory = this;
    formats::replaceRowBackEnd(IMAGEFILE_INGR_RGB, &kMemoryBackEnd);
}

MemoryBackEnd::~MemoryBackEnd() {
    formats::replaceRowBackEnd(IMAGEFILE_INGR_RGB, nullptr);
    gMemory = nullptr;
}

// Reusing a name discards the earlier picture. The returned reference stays valid while the entry
// remains in files, so a test can adjust the background or rows before opening it.
MemoryPicture &MemoryBackEnd::add(const std::string &name, int width, int height, int orientation) {
    MemoryPicture &pic = files[name];
    pic = MemoryPicture{};
    pic.width = width;
    pic.height = height;
    pic.orientation = orientation;
    pic.rows = planarPicture(width, height);
    return pic;
}

// An unknown name throws std::out_of_range, but i is unchecked. With width 4, row 1 is bytes 12 to
// 23.
Bytes MemoryBackEnd::row(const std::string &name, int i) const {
    const MemoryPicture &pic = files.at(name);
    const size_t n = size_t(pic.width) * 3;
    return Bytes(pic.rows.begin() + i * n, pic.rows.begin() + (i + 1) * n);
}

// ---- Fake codec

namespace {

FakeCodec *gFake = nullptr;

// Gives each read its own block, so the test's Bytes stay reusable. Returns null if the allocation
// fails.
void *handCopy(const Bytes &bytes) {
    void *p = ruxSystem_vekMalloc(bytes.size());
    if (p && !bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// The reference points into the calls vector, so fill it in before anything else is recorded.
FakeCodec::Call &record(const char *op, int type) {
    gFake->calls.push_back({});
    gFake->calls.back().op = op;
    gFake->calls.back().type = type;
    return gFake->calls.back();
}

int fakeInfo(const ReadRequest &request, ReadResult &out) {
    record("info", request.type);
    if (out.size) *out.size = gFake->size;
    // With infoMode 0 the caller's mode is left as it was.
    if (out.mode && gFake->infoMode) *out.mode = gFake->infoMode;
    return 0;
}

int fakeReadMap(const ReadRequest &request, ReadResult &out) {
    record("readMap", request.type).packed = request.packed;
    // The call is already recorded here, so failed reads count too. With handOnFailure set, the
    // image is delivered along with the error status.
    if (gFake->readStatus != 0 && !gFake->handOnFailure) return gFake->readStatus;
    out.picture.hold(handCopy(gFake->map), gFake->size, IMAGEFORMAT_BYTEMAP);
    *out.size = gFake->size;
    // All 256 entries are copied whatever count says.
    std::memcpy(out.palette.red, gFake->red, 256);
    std::memcpy(out.palette.green, gFake->green, 256);
    std::memcpy(out.palette.blue, gFake->blue, 256);
    *out.count = gFake->count;
    return gFake->readStatus;
}

int fakeReadRgb(const ReadRequest &request, ReadResult &out) {
    record("readRgb", request.type);
    if (gFake->readStatus != 0 && !gFake->handOnFailure) return gFake->readStatus;
    out.picture.hold(handCopy(gFake->rgb), gFake->size, IMAGEFORMAT_RGB);
    *out.size = gFake->size;
    return gFake->readStatus;
}

int fakeReadBitmap(const ReadRequest &request, ReadResult &out) {
    record("readBitmap", request.type).rle = request.packed;
    if (gFake->readStatus != 0) return gFake->readStatus;
    // Rows are rounded up to whole bytes: the default 2 x 2 size gives 1 byte per row, 2 in all.
    // handOnFailure has no effect on this reader.
    out.picture.hold(handCopy(Bytes(size_t((gFake->size.x + 7) / 8) * size_t(gFake->size.y), 0xA5)), gFake->size,
                     IMAGEFORMAT_BITMAP);
    *out.size = gFake->size;
    return 0;
}

int fakeWriteRgb(const WriteRequest &w) {
    auto &c = record("writeRgb", w.type);
    c.mode = w.mode;
    c.quality = w.quality;
    c.size = *w.size;
    // Copies the pixels so that a test can compare them after the writer's buffer is gone.
    c.image.assign(w.rgb(), w.rgb() + size_t(w.size->x) * size_t(w.size->y) * 3);
    return gFake->writeStatus;
}

int fakeWriteMap(const WriteRequest &w) {
    auto &c = record("writeMap", w.type);
    c.mode = w.mode;
    c.count = w.palette.count;
    c.packed = w.packed;
    c.size = *w.size;
    const size_t x = size_t(w.size->x), y = size_t(w.size->y);
    // A packed image arrives as an array of row pointers. Row i is decoded to x bytes at offset i
    // * x, so packed and plain maps can be compared in the same form.
    if (w.packed) {
        c.image.resize(x * y);
        auto *rows = static_cast<unsigned char *const *>(w.image);
        for (size_t i = 0; i < y; ++i) vekImage_unpackByteBuffer(c.image.data() + i * x, rows[i], int(x));
    } else {
        auto *map = static_cast<const unsigned char *>(w.image);
        c.image.assign(map, map + x * y);
    }
    return gFake->writeStatus;
}

// Records the size and flag but no pixels, so image stays empty.
int fakeWriteBitmap(const WriteRequest &w) {
    auto &c = record("writeBitmap", w.type);
    c.rle = w.packed;
    c.size = *w.size;
    return gFake->writeStatus;
}

}  // namespace

FakeCodec::FakeCodec() {
    gFake = this;
    // Positional initialisation, so the order must follow Codec's members.
    codec = Codec{"fake", fakeInfo, fakeReadMap, fakeReadRgb, fakeReadBitmap, nullptr, fakeWriteRgb, fakeWriteMap,
                  fakeWriteBitmap};
    // Indices for 2 x 2: the diagonal uses entry 0 (10, 20, 30), the other two pixels entry 1
    // (200, 210, 220).
    map = {0, 1, 1, 0};
    rgb = planarPicture(2, 2);
    red[0] = 10, green[0] = 20, blue[0] = 30;
    red[1] = 200, green[1] = 210, blue[1] = 220;
}

void FakeCodec::install(std::initializer_list<int> types) {
    for (int t : types) {
        // Registers the address of a member, which is why the object must stay in place until its
        // destructor unregisters it. Repeated calls add to the list of types.
        formats::replaceCodec(t, &codec);
        installed_.push_back(t);
    }
}

FakeCodec::~FakeCodec() {
    for (int t : installed_) formats::replaceCodec(t, nullptr);
    gFake = nullptr;
}

// Searches from the newest call back and returns null if there is none. A later recorded call may
// invalidate the pointer.
const FakeCodec::Call *FakeCodec::last(const std::string &op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->op == op) return &*it;
    return nullptr;
}

int FakeCodec::countOf(const std::string &op) const {
    int n = 0;
    for (const auto &c : calls) n += c.op == op;
    return n;
}

}  // namespace vek::test
