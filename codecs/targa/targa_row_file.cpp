// The Targa back end of the row-file handle.
#include <algorithm>
#include <cstring>

#include "codecs/common/file_reader.h"
#include "codecs/common/tagged_state.h"
#include "codecs/targa/targa.h"
#include "codecs/targa/targa_decode.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/memory.h"

namespace vek::targa {
namespace {

constexpr uint8_t kRunLengthTrueColour = 10;

// Descriptor bits 4-5 (lower left, lower right, upper left, upper right) to the scanline
// orientation code.
int16_t orientationOf(const Header &h) {
    static const int16_t codes[4] = {6, 7, 4, 5};
    return codes[(h.descriptor >> 4) & 3];
}

struct State {
    File file;
    Header header;
    bool writing = false;
    // Reading: one row of file pixels, the rows' decoder and the colour map; writing: one coded
    // row.
    Scratch row;
    RowDecoder decoder{Header{}};
    ColourMap map;
};

State &stateOf(ImageFile *file) { return *static_cast<State *>(file->backEndState); }

// File pixels (8-bit indices or grey; blue, green, red[, attribute]; or 16-bit 5-5-5) to the
// three planes.
void splitPixels(const State &s, const unsigned char *pixels, uint32_t width, unsigned char *red,
                 unsigned char *green, unsigned char *blue) {
    const int bytes = s.header.pixelBytes();
    for (uint32_t i = 0; i < width; ++i, pixels += bytes) {
        VekColor c;
        if (s.header.colourMapped())
            c = s.map.colours[pixels[0]];
        else if (s.header.grey())
            c = VekColor{pixels[0], pixels[0], pixels[0], 255};
        else if (bytes == 2)
            c = colourOf16(getLe16(pixels));
        else
            c = VekColor{pixels[2], pixels[1], pixels[0], 255};
        red[i] = c.r;
        green[i] = c.g;
        blue[i] = c.b;
    }
}

}  // namespace

int targa_openRowFile(ImageFile *file, const char *name) {
    File in = File::open(name, "rb");
    if (!in) return ROWFILE_CANNOT_OPEN;
    codec::FileReader reader(in);
    unsigned char bytes[kHeaderBytes];
    if (!reader.read(bytes, kHeaderBytes)) return ROWFILE_SHORT_HEADER;
    const Header h = parseHeader(bytes);
    if (!isTarga(h)) return ROWFILE_WRONG_FORMAT;
    if (!decodes(h)) return ROWFILE_UNSUPPORTED;
    ColourMap map;
    unsigned char id[256];
    if (!readPreamble(reader, h, map, id)) return ROWFILE_SHORT_HEADER;

    // The reading dispatch allocates the whole picture once the file is open, so the file must be
    // able to hold it.
    if (int status = checkData(h, reader.remaining())) return status;
    auto state = codec::makeTagged<State>(tag("TGAs"));
    if (!state) return IMAGE_ERR_NO_MEMORY;
    state->map = map;
    state->row = Scratch::tagged(tag("TGAr"), size_t(h.width) * size_t(h.pixelBytes()));
    if (!state->row) return IMAGE_ERR_NO_MEMORY;
    state->header = h;
    state->decoder = RowDecoder(h);
    state->file = std::move(in);

    file->backEndType = IMAGEFILE_TARGA;
    file->orientation = orientationOf(h);
    file->fileSize = {h.width, h.height};
    file->file = state->file.get();
    file->getRow = targa_getRow;
    file->close = targa_closeRowFile;
    file->backEndState = state.release();
    return 0;
}

int targa_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue) {
    State &s = stateOf(file);
    const uint32_t width = uint32_t(file->fileSize.x);
    // A row the data do not fill (the rest of it black): plain data the open found present have
    // changed or cannot be read, run-length data end inside the picture.
    const bool whole = s.decoder.row(s.file, s.row.data());
    splitPixels(s, s.row.data(), width, red, green, blue);
    return whole ? 0 : IMAGE_ERR_READ;
}

size_t encodeRow(unsigned char *out, const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                 int32_t width) {
    unsigned char *q = out;
    auto same = [&](int32_t i, int32_t j) { return red[i] == red[j] && green[i] == green[j] && blue[i] == blue[j]; };
    auto put = [&](int32_t i) {
        *q++ = blue[i];
        *q++ = green[i];
        *q++ = red[i];
    };
    int32_t i = 0;
    while (i < width) {
        if (i + 1 < width && same(i, i + 1)) {
            int32_t end = i + 2;
            while (end < width && same(end, i)) ++end;
            // Packets of at most 128; a run of exactly 128 k pixels ends on a full packet.
            for (int32_t run = end - i; run > 0;) {
                const int32_t n = std::min<int32_t>(run, 128);
                *q++ = uint8_t(0x80 | (n - 1));
                put(i);
                run -= n;
            }
            i = end;
        } else {
            // Pixels that differ from their successor, at most 127; a pixel equal to its
            // successor starts the next run instead.
            const int32_t start = i;
            while (i - start < 127 && i < width && (i + 1 == width || !same(i, i + 1))) ++i;
            *q++ = uint8_t(i - start - 1);
            for (int32_t k = start; k < i; ++k) put(k);
        }
    }
    return size_t(q - out);
}

int targa_createRowFile(ImageFile *file, const char *name) {
    const ImageSize size = file->fileSize;
    // Width and height are 16-bit fields.
    if (size.x <= 0 || size.y <= 0 || size.x > 0xFFFF || size.y > 0xFFFF) return IMAGE_ERR_BAD_ARG;
    auto state = codec::makeTagged<State>(tag("TGAs"));
    if (!state) return IMAGE_ERR_NO_MEMORY;
    // A coded row never exceeds 4 bytes a pixel: each packet header stands for at least one pixel.
    state->row = Scratch::tagged(tag("TGAw"), 4 * size_t(size.x));
    if (!state->row) return IMAGE_ERR_NO_MEMORY;
    state->file = File::open(name, "wb");
    if (!state->file) return ROWFILE_CANNOT_OPEN;
    ByteWriter head;
    head.u8(0).u8(0).u8(kRunLengthTrueColour).le16(0).le16(0).u8(0).le16(0).le16(0);
    head.le16(uint32_t(size.x)).le16(uint32_t(size.y)).u8(24).u8(0);  // origin lower left
    if (!state->file.write(head.data().data(), head.size())) return IMAGE_ERROR;
    state->writing = true;

    file->backEndType = IMAGEFILE_TARGA;
    file->orientation = 6;  // lower-left horizontal: the writing dispatch sends the bottom row first
    file->file = state->file.get();
    file->putRow = targa_putRow;
    file->close = targa_closeRowFile;
    file->backEndState = state.release();
    return 0;
}

int targa_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue) {
    State &s = stateOf(file);
    const size_t n = encodeRow(s.row.data(), red, green, blue, file->fileSize.x);
    return s.file.write(s.row.data(), n) ? 0 : IMAGE_ERROR;
}

int targa_closeRowFile(ImageFile *file) {
    auto *state = static_cast<State *>(file->backEndState);
    if (!state) return 0;
    file->backEndState = nullptr;
    file->file = nullptr;
    // A written file is complete only once its buffered packets reach the disk.
    const bool ok = !state->writing || state->file.close();
    codec::TaggedDeleter<State>()(state);
    return ok ? 0 : IMAGE_ERROR;
}

const RowBackEnd rowBackEnd = {targa_openRowFile, targa_createRowFile};
const Codec codec = {.name = "targa", .readPicture = readPicture};

namespace {

using namespace routes;

bool looksLikeTarga(std::span<const unsigned char> head) {
    return head.size() >= kHeaderBytes && isTarga(parseHeader(head.data()));
}

// Read and written through the row-file handle; the picture API reads through the codec.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_TARGA,
     .extension = "tga",
     .osType = tag("TPIC"),
     .rowFileName = true,
     .title = "Targa",
     .names = "targa",
     .extensions = "tga",
     .defaultMode = COLORMODE_RGB,
     .exportModes = modeBit(COLORMODE_RGB),
     .route = kRowFile,
     .headerCheck = looksLikeTarga,
     .codec = &codec,
     .rowBackEnd = &rowBackEnd},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::targa
