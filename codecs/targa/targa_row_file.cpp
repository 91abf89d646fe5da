// The Targa back end of the row-file handle.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "codecs/common/file_reader.h"
#include "codecs/common/tagged_state.h"
#include "codecs/targa/targa.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/memory.h"

namespace vek::targa {
namespace {

constexpr uint8_t kUncompressedTrueColour = 2;
constexpr uint8_t kRunLengthTrueColour = 10;

struct Header {
    uint8_t idLength = 0, colourMapType = 0, imageType = 0;
    uint16_t mapLength = 0;
    uint8_t mapEntryBits = 0;
    uint16_t width = 0, height = 0;
    uint8_t depth = 0, descriptor = 0;

    int pixelBytes() const { return (depth + 7) / 8; }
    uint64_t colourMapBytes() const { return (uint64_t(mapLength) * mapEntryBits + 7) / 8; }
};

Header parseHeader(const unsigned char *bytes) {
    ByteReader r(bytes, kHeaderBytes);
    Header h;
    h.idLength = r.u8(0);
    h.colourMapType = r.u8(1);
    h.imageType = r.u8(2);
    h.mapLength = r.le16(5);
    h.mapEntryBits = r.u8(7);
    h.width = r.le16(12);
    h.height = r.le16(14);
    h.depth = r.u8(16);
    h.descriptor = r.u8(17);
    return h;
}

bool oneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The header has no signature, so a file counts as Targa only when every field holds what a
// Targa writer can produce.
bool isTarga(const Header &h) {
    if (h.colourMapType > 1 || !oneOf(h.imageType, {1, 2, 3, 9, 10, 11})) return false;
    if ((h.imageType == 1 || h.imageType == 9) && (h.colourMapType != 1 || h.depth != 8)) return false;
    if (h.width == 0 || h.height == 0 || !oneOf(h.depth, {8, 15, 16, 24, 32})) return false;
    return h.colourMapType == 0 || oneOf(h.mapEntryBits, {15, 16, 24, 32});
}

// True-colour pixels in plain or run-length rows, not interleaved (descriptor bits 6-7).
bool decodes(const Header &h) {
    return (h.imageType == kUncompressedTrueColour || h.imageType == kRunLengthTrueColour) &&
           oneOf(h.depth, {15, 16, 24, 32}) && (h.descriptor & 0xC0) == 0;
}

// Descriptor bits 4-5 (lower left, lower right, upper left, upper right) to the scanline
// orientation code.
int16_t orientationOf(const Header &h) {
    static const int16_t codes[4] = {6, 7, 4, 5};
    return codes[(h.descriptor >> 4) & 3];
}

struct State {
    File file;
    uint8_t imageType = 0, colourMapType = 0, depth = 0;
    int pixelBytes = 0;
    bool writing = false;
    // Reading: one row of file pixels; writing: one coded row.
    Scratch row;
    // A run-length packet may run on into the next row: what it still owes.
    enum class Owed : uint8_t { None, Raw, Run } owed = Owed::None;
    uint32_t owedPixels = 0;
    unsigned char runPixel[4] = {};
};

State &stateOf(ImageFile *file) { return *static_cast<State *>(file->backEndState); }

// Fills one row of pixels from the packets, first paying what the previous row's last packet
// still owed. Data that end early leave the rest of the row black.
void decodeRunLengthRow(State &s, unsigned char *pixels, uint32_t width) {
    const size_t bytes = size_t(s.pixelBytes);
    uint32_t filled = 0;
    while (filled < width) {
        if (s.owed == State::Owed::None) {
            const int head = s.file.getc();
            if (head == EOF) break;
            s.owedPixels = uint32_t(head & 0x7F) + 1;
            s.owed = (head & 0x80) ? State::Owed::Run : State::Owed::Raw;
            if (s.owed == State::Owed::Run && !s.file.read(s.runPixel, bytes)) {
                s.owed = State::Owed::None;
                break;
            }
        }
        const uint32_t n = std::min(s.owedPixels, width - filled);
        unsigned char *at = pixels + size_t(filled) * bytes;
        if (s.owed == State::Owed::Run) {
            for (uint32_t k = 0; k < n; ++k) std::memcpy(at + k * bytes, s.runPixel, bytes);
        } else if (!s.file.read(at, n * bytes)) {
            s.owed = State::Owed::None;
            break;
        }
        filled += n;
        s.owedPixels -= n;
        if (s.owedPixels == 0) s.owed = State::Owed::None;
    }
    if (filled < width) std::memset(pixels + size_t(filled) * bytes, 0, size_t(width - filled) * bytes);
}

// File pixels (blue, green, red[, attribute] or 16-bit 5-5-5) to the three planes.
void splitPixels(const unsigned char *pixels, int bytes, uint32_t width, unsigned char *red, unsigned char *green,
                 unsigned char *blue) {
    if (bytes == 2) {
        // Five bits a channel (the top bit is an attribute), widened to full scale: 31 is 255.
        auto widen = [](unsigned five) { return uint8_t((five << 3) | (five >> 2)); };
        for (uint32_t i = 0; i < width; ++i) {
            const unsigned v = getLe16(pixels + 2 * size_t(i));
            red[i] = widen((v >> 10) & 0x1F);
            green[i] = widen((v >> 5) & 0x1F);
            blue[i] = widen(v & 0x1F);
        }
        return;
    }
    for (uint32_t i = 0; i < width; ++i, pixels += bytes) {
        blue[i] = pixels[0];
        green[i] = pixels[1];
        red[i] = pixels[2];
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
    if (!reader.skip(h.idLength) || !reader.skip(h.colourMapBytes())) return ROWFILE_SHORT_HEADER;

    // The reading dispatch allocates the whole picture once the file is open, so the file must be
    // able to hold it: plain pixels must all be there, and a run-length packet of 1 + b bytes
    // gives at most 128 pixels.
    const int b = h.pixelBytes();
    const uint64_t pixels = uint64_t(h.width) * h.height;
    const uint64_t left = reader.remaining();
    if (h.imageType == kUncompressedTrueColour && left < pixels * uint64_t(b)) return IMAGE_ERR_READ;
    if (h.imageType == kRunLengthTrueColour && pixels > left / uint64_t(1 + b) * 128) return IMAGE_ERR_CORRUPT;

    auto state = codec::makeTagged<State>(tag("TGAs"));
    if (!state) return IMAGE_ERR_NO_MEMORY;
    state->row = Scratch::tagged(tag("TGAr"), size_t(h.width) * size_t(b));
    if (!state->row) return IMAGE_ERR_NO_MEMORY;
    state->imageType = h.imageType;
    state->colourMapType = h.colourMapType;
    state->depth = h.depth;
    state->pixelBytes = b;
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
    unsigned char *pixels = s.row.data();
    int status = 0;
    if (s.imageType == kRunLengthTrueColour) {
        decodeRunLengthRow(s, pixels, width);
    } else if (!s.file.read(pixels, s.row.size())) {
        // The open found the data present; the file has changed or cannot be read.
        std::memset(pixels, 0, s.row.size());
        status = IMAGE_ERR_READ;
    }
    splitPixels(pixels, s.pixelBytes, width, red, green, blue);
    return status;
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
    state->imageType = kRunLengthTrueColour;
    state->depth = 24;
    state->pixelBytes = 3;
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

namespace {

using namespace routes;

bool looksLikeTarga(std::span<const unsigned char> head) {
    return head.size() >= kHeaderBytes && isTarga(parseHeader(head.data()));
}

// Read and written through the row-file handle only.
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
     .rowBackEnd = &rowBackEnd},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::targa
