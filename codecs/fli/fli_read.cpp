// Reading FLI and FLC files: the header, the probe, the first frame, and frame by frame.
//
// Every chunk is decoded against the frame and against its own size: a chunk that claims more
// bytes than its frame holds is cut at the frame's end (as other players do), and a skip, count,
// line number or length that would leave the frame, the chunk or the palette makes the chunk
// IMAGE_ERR_CORRUPT.
#include <algorithm>
#include <climits>
#include <cstring>

#include "codecs/fli/fli.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::fli {
namespace {

constexpr uint16_t kFrameMagic = 0xF1FA;

struct Header {
    bool flc = false;
    uint16_t frames = 0, width = 0, height = 0;
    uint32_t speed = 0;  // as stored
    uint32_t frame1 = 0, frame2 = 0;
    int speedSeventieths = 0;
};

// Reads and checks the 128-byte header and leaves the file at the first frame: straight after
// the header for FLI, at the offset of frame 1 for FLC (one inside the header counts as 128).
int readHeader(std::FILE *file, Header &h) {
    unsigned char b[kHeaderBytes];
    if (std::fread(b, 1, sizeof b, file) != sizeof b) return IMAGE_ERR_BAD_FORMAT;
    const uint16_t magic = getLe16(b + 4);
    if (magic != kFliMagic && magic != kFlcMagic) return IMAGE_ERR_BAD_FORMAT;
    h.flc = magic == kFlcMagic;
    h.frames = getLe16(b + 6);
    h.width = getLe16(b + 8);
    h.height = getLe16(b + 10);
    h.speed = getLe32(b + 16);
    h.frame1 = getLe32(b + 80);
    h.frame2 = getLe32(b + 84);
    if (h.width == 0 || h.height == 0) return IMAGE_ERR_BAD_FORMAT;
    if (!h.flc) {
        h.speedSeventieths = int(std::min<uint32_t>(h.speed, INT_MAX));
        return 0;
    }
    // FLC counts milliseconds: stored * 70 / 1000, truncated (71 becomes 4).
    h.speedSeventieths = int(std::min<uint64_t>(uint64_t(h.speed) * 70 / 1000, INT_MAX));
    const uint32_t first = std::max<uint32_t>(h.frame1, kHeaderBytes);
    if (std::fseek(file, 0, SEEK_END) != 0) return IMAGE_ERR_BAD_FORMAT;
    const long length = std::ftell(file);
    if (length < 0 || uint64_t(first) > uint64_t(length) || std::fseek(file, long(first), SEEK_SET) != 0)
        return IMAGE_ERR_BAD_FORMAT;
    return 0;
}

int probeHeader(const Source &source, Header &h) {
    File f = File::open(source);
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    return readHeader(f.get(), h);
}

void grow(FliRect &r, const FliRect &by) {
    if (isEmpty(by)) return;
    if (isEmpty(r)) {
        r = by;
        return;
    }
    r = {std::min(r.x0, by.x0), std::min(r.y0, by.y0), std::max(r.x1, by.x1), std::max(r.y1, by.y1)};
}

// Decoding with every access checked: the chunk's bytes through u8, le16 and bytes, which fail
// (and stay failed) at the chunk's end, the pixels through span, which refuses anything outside
// the row.
class ChunkDecoder {
public:
    ChunkDecoder(FliFile &f, const unsigned char *data, size_t size)
        : data_(data), size_(size), pixels_(f.frameBuffer), w_(f.width), h_(f.height) {}

    int palette(const ChunkPalette &out, int shift);
    int lineDelta();
    int wordDelta();
    int byteRun();
    int copy();
    // The pixels written so far (empty when none).
    const FliRect &touched() const { return touched_; }
    // Whether a palette chunk changed an entry.
    bool paletteChanged() const { return paletteChanged_; }

private:
    uint8_t u8() {
        const unsigned char *p = bytes(1);
        return p ? *p : 0;
    }
    int8_t s8() { return int8_t(u8()); }
    uint16_t le16() {
        const unsigned char *p = bytes(2);
        return p ? getLe16(p) : 0;
    }
    // n bytes at the cursor, or null (and failed) when the chunk ends first.
    const unsigned char *bytes(size_t n) {
        if (!ok_ || n > size_ - at_) {
            ok_ = false;
            return nullptr;
        }
        const unsigned char *p = data_ + at_;
        at_ += n;
        return p;
    }
    // Columns [x, x + n) of row y, or null when they leave the row or the frame.
    unsigned char *span(int64_t y, int64_t x, int64_t n) {
        if (y < 0 || y >= h_ || x < 0 || n < 0 || x + n > w_) return nullptr;
        if (n > 0) grow(touched_, {int32_t(x), int32_t(y), int32_t(x + n - 1), int32_t(y)});
        return pixels_ + size_t(y) * size_t(w_) + size_t(x);
    }

    const unsigned char *data_;
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
    unsigned char *pixels_;
    int64_t w_, h_;
    FliRect touched_ = kEmptyRect;
    bool paletteChanged_ = false;
};

int ChunkDecoder::palette(const ChunkPalette &out, int shift) {
    unsigned char *red = out.red, *green = out.green, *blue = out.blue;
    int *count = out.count;
    const int packets = le16();
    int entry = 0;
    for (int p = 0; p < packets; ++p) {
        entry += u8();
        int n = u8();
        if (n == 0) n = 256;
        const unsigned char *triples = bytes(size_t(3) * size_t(n));
        if (!triples || entry + n > 256) return IMAGE_ERR_CORRUPT;
        for (int i = 0; i < n; ++i, ++entry) {
            const uint8_t r = uint8_t(triples[3 * i] << shift), g = uint8_t(triples[3 * i + 1] << shift),
                          b = uint8_t(triples[3 * i + 2] << shift);
            paletteChanged_ = paletteChanged_ || red[entry] != r || green[entry] != g || blue[entry] != b;
            red[entry] = r;
            green[entry] = g;
            blue[entry] = b;
        }
        if (count) *count = std::max(*count, entry);
    }
    return ok_ ? 0 : IMAGE_ERR_CORRUPT;
}

// First line and line count (both taken as unsigned, like the frame's 16-bit height), then per
// line a packet count and packets of a column skip and a signed size.
int ChunkDecoder::lineDelta() {
    const int64_t first = le16();
    const int64_t lines = le16();
    if (!ok_) return IMAGE_ERR_CORRUPT;
    for (int64_t y = first; y < first + lines; ++y) {
        const int packets = u8();
        int64_t x = 0;
        for (int p = 0; p < packets; ++p) {
            x += u8();
            const int size = s8();
            if (!ok_) return IMAGE_ERR_CORRUPT;
            if (size > 0) {
                const unsigned char *src = bytes(size_t(size));
                unsigned char *dst = span(y, x, size);
                if (!src || !dst) return IMAGE_ERR_CORRUPT;
                std::memcpy(dst, src, size_t(size));
            } else if (size < 0) {
                const uint8_t v = u8();
                unsigned char *dst = span(y, x, -size);
                if (!ok_ || !dst) return IMAGE_ERR_CORRUPT;
                std::memset(dst, v, size_t(-size));
            }
            x += size < 0 ? -size : size;
        }
        if (!ok_ || (packets > 0 && y >= h_)) return IMAGE_ERR_CORRUPT;
    }
    return 0;
}

// A count of lines that carry packets; before each line's packet count, words that skip lines or
// give the value of the line's last pixel (odd widths). Packets copy or repeat pixel pairs.
int ChunkDecoder::wordDelta() {
    const int lines = le16();
    int64_t y = 0;
    for (int line = 0; line < lines; ++line) {
        int packets = -1;
        int last = -1;
        while (packets < 0) {
            const uint16_t word = le16();
            if (!ok_) return IMAGE_ERR_CORRUPT;
            switch (word & 0xC000) {
            case 0x0000: packets = word; break;
            case 0xC000:
                y += -int16_t(word);
                if (y > h_) return IMAGE_ERR_CORRUPT;
                break;
            case 0x8000: last = word & 0xFF; break;
            default: break;  // top bits 01 carry nothing
            }
        }
        if (y >= h_) return IMAGE_ERR_CORRUPT;
        int64_t x = 0;
        for (int p = 0; p < packets; ++p) {
            x += u8();
            const int size = s8();
            if (!ok_) return IMAGE_ERR_CORRUPT;
            const int64_t pairs = size < 0 ? -size : size;
            unsigned char *dst = span(y, x, 2 * pairs);
            if (!dst) return IMAGE_ERR_CORRUPT;
            if (size > 0) {
                const unsigned char *src = bytes(size_t(2 * pairs));
                if (!src) return IMAGE_ERR_CORRUPT;
                std::memcpy(dst, src, size_t(2 * pairs));
            } else if (size < 0) {
                const unsigned char *pair = bytes(2);
                if (!pair) return IMAGE_ERR_CORRUPT;
                for (int64_t i = 0; i < pairs; ++i) dst[2 * i] = pair[0], dst[2 * i + 1] = pair[1];
            }
            x += 2 * pairs;
        }
        if (last >= 0) *span(y, w_ - 1, 1) = uint8_t(last);
        ++y;
    }
    return 0;
}

// Every line of the frame from the top. A line's packet count byte is not used: it cannot count
// the packets of wide rows, so each line is read until it is full, as other players do. A size
// below 0 is a literal of -size bytes, above 0 one byte repeated.
int ChunkDecoder::byteRun() {
    for (int64_t y = 0; y < h_; ++y) {
        u8();
        for (int64_t x = 0; x < w_;) {
            const int size = s8();
            if (!ok_) return IMAGE_ERR_CORRUPT;
            const int64_t n = size < 0 ? -size : size;
            unsigned char *dst = span(y, x, n);
            if (!dst) return IMAGE_ERR_CORRUPT;
            if (size < 0) {
                const unsigned char *src = bytes(size_t(n));
                if (!src) return IMAGE_ERR_CORRUPT;
                std::memcpy(dst, src, size_t(n));
            } else if (size > 0) {
                const uint8_t v = u8();
                if (!ok_) return IMAGE_ERR_CORRUPT;
                std::memset(dst, v, size_t(n));
            }
            x += n;
        }
    }
    return 0;
}

int ChunkDecoder::copy() {
    const unsigned char *src = bytes(size_t(w_) * size_t(h_));
    unsigned char *dst = span(0, 0, w_);
    if (!src) return IMAGE_ERR_CORRUPT;
    grow(touched_, {0, 0, int32_t(w_ - 1), int32_t(h_ - 1)});
    std::memcpy(dst, src, size_t(w_) * size_t(h_));
    return 0;
}


}  // namespace

namespace {

// Decodes one chunk's data into the palette and the frame buffer and widens rect by what it
// changed: a palette chunk that changed an entry, a black, copy or byte-run chunk the whole
// frame, a delta the pixels it wrote.
int decode(FliFile &f, const unsigned char *data, size_t size, uint16_t type, const ChunkPalette &palette,
           FliRect &rect) {
    ChunkDecoder d(f, data, size);
    const FliRect whole{0, 0, int32_t(f.width) - 1, int32_t(f.height) - 1};
    bool &black = handleOf(&f).black;
    int status = 0;
    switch (type) {
    case kColor256:
    case kColor64:
        status = d.palette(palette, type == kColor64 ? 2 : 0);
        if (d.paletteChanged()) grow(rect, whole);
        return status ? status : -1;
    case kBlack:
        // Only the first of a row of black chunks has work to do.
        if (!black) std::memset(f.frameBuffer, 0, size_t(f.pixelCount));
        black = true;
        grow(rect, whole);
        return 0;
    case kLineDelta: status = d.lineDelta(); break;
    case kWordDelta: status = d.wordDelta(); break;
    case kByteRun: status = d.byteRun(); break;
    case kCopy: status = d.copy(); break;
    default: return 0;  // chunks of other kinds are stepped over
    }
    // The pixels a failed chunk wrote before its fault count as changed too.
    grow(rect, d.touched());
    if (!isEmpty(d.touched())) black = false;
    return status;
}

}  // namespace

namespace {

// The chunk at the cursor: its type, and its size cut at the frame's end; false when it is
// shorter than its own header.
bool chunkAt(const FliFile &f, size_t cursor, size_t &size, uint16_t &type) {
    const unsigned char *at = f.chunkBuffer + cursor;
    const size_t left = handleOf(const_cast<FliFile *>(&f)).frameBytes - cursor;
    size = getLe32(at);
    type = getLe16(at + 4);
    if (size < kChunkHeaderBytes) return false;
    size = std::min(size, left);
    return true;
}

}  // namespace

int fli_decodeChunk(const ChunkPalette &palette, FliRect *rect, size_t *cursor, FliFile *handle) {
    if (!handle || !cursor || !rect || !palette.red || !palette.green || !palette.blue || !fli_chunkLeft(handle, *cursor))
        return IMAGE_ERR_CORRUPT;
    size_t size = 0;
    uint16_t type = 0;
    if (!chunkAt(*handle, *cursor, size, type)) return IMAGE_ERR_CORRUPT;
    const unsigned char *at = handle->chunkBuffer + *cursor;
    *cursor += size;
    return decode(*handle, at + kChunkHeaderBytes, size - kChunkHeaderBytes, type, palette, *rect);
}

int fli_paletteChunk(const ChunkPalette &palette, size_t *cursor, FliFile *handle) {
    if (!handle || !cursor || !fli_chunkLeft(handle, *cursor)) return IMAGE_ERR_CORRUPT;
    size_t size = 0;
    uint16_t type = 0;
    if (!chunkAt(*handle, *cursor, size, type)) return IMAGE_ERR_CORRUPT;
    if (type == kColor256 || type == kColor64) {
        FliRect rect = kEmptyRect;
        return fli_decodeChunk(palette, &rect, cursor, handle);
    }
    *cursor += size;
    return 0;
}

bool fli_chunkLeft(const FliFile *handle, size_t cursor) {
    const size_t bytes = handleOf(const_cast<FliFile *>(handle)).frameBytes;
    return cursor <= bytes && bytes - cursor >= kChunkHeaderBytes;
}

int fli_readFileInfo(const ReadRequest &request, ReadResult &out) {
    Header h;
    if (int status = probeHeader(request.source, h)) return status;
    if (out.size) *out.size = {h.width, h.height};
    if (out.mode) *out.mode = COLORMODE_256COLOR;
    return 0;
}

int fli_isFliFile(const Source &source, int type) {
    Header h;
    if (int status = probeHeader(source, h)) return status;
    if ((type == IMAGEFILE_FLI && h.flc) || (type == IMAGEFILE_FLC && !h.flc)) return IMAGE_ERR_BAD_FORMAT;
    return 0;
}

int fli_readSpeed(const char *path, int *seventieths, int *milliseconds) {
    if (!path) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = probeHeader(path, h)) return status;
    const uint64_t stored = h.speed;
    const uint64_t inSeventieths = h.flc ? (stored * 70 + 999) / 1000 : stored;
    const uint64_t inMilliseconds = speedMilliseconds(h.flc, stored);
    if (seventieths) *seventieths = int(std::min<uint64_t>(inSeventieths, INT_MAX));
    if (milliseconds) *milliseconds = int(std::min<uint64_t>(inMilliseconds, INT_MAX));
    return 0;
}

int fli_openFile(FliFile **out, ImageSize *size, int *speed, int *frameCount, const Source &source) {
    if (!out) return IMAGE_ERR_BAD_ARG;
    *out = nullptr;
    FliFile *f = static_cast<FliFile *>(HostBlock::zeroed(1, sizeof(Handle)).release());
    if (!f) return IMAGE_ERR_NO_MEMORY;
    struct Guard {
        FliFile *f;
        ~Guard() { fli_closeFile(f); }
    } guard{f};
    if (source.missing() || !(f->file = File::open(source).release())) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(f->file, h)) return status;
    const long here = std::ftell(f->file);
    if (here < 0 || std::fseek(f->file, 0, SEEK_END) != 0) return IMAGE_ERR_BAD_FORMAT;
    const long length = std::ftell(f->file);
    if (length < 0 || std::fseek(f->file, here, SEEK_SET) != 0) return IMAGE_ERR_BAD_FORMAT;
    Handle &hd = handleOf(f);
    hd.fileLength = uint64_t(length);
    // The first frame must be able to paint the picture: a pixel takes at least 1/64 of a byte
    // in the densest whole-picture coding (runs of 127 in 2 bytes). Only an all-black start is
    // denser; pictures of up to a million pixels are allowed for it.
    const uint64_t pixels = uint64_t(h.width) * h.height;
    if (pixels > std::max<uint64_t>(uint64_t(1) << 20, 64 * (hd.fileLength - std::min<uint64_t>(hd.fileLength, 128))))
        return IMAGE_ERR_CORRUPT;
    if (pixels > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;
    f->flc = h.flc ? 1 : 0;
    f->pixelCount = int(pixels);
    f->frameCount = h.frames;
    f->width = h.width;
    f->height = h.height;
    f->speed = h.speed;
    f->frame1Offset = h.frame1;
    f->frame2Offset = h.frame2;
    // Zeroed: a file that starts with a delta paints over index 0.
    f->frameBuffer = static_cast<unsigned char *>(HostBlock::zeroed(size_t(pixels), 1).release());
    if (!f->frameBuffer) return IMAGE_ERR_NO_MEMORY;
    if (size) *size = {h.width, h.height};
    if (speed) *speed = h.speedSeventieths;
    if (frameCount) *frameCount = h.frames;
    *out = std::exchange(guard.f, nullptr);
    return 0;
}

int fli_readFrame(FliFile *f) {
    if (!f || !f->file) return IMAGE_ERR_BAD_ARG;
    Handle &h = handleOf(f);
    h.frameBytes = 0;
    unsigned char header[kFrameHeaderBytes];
    if (std::fread(header, 1, sizeof header, f->file) != sizeof header) return IMAGE_ERR_READ;
    if (getLe16(header + 4) != kFrameMagic) return IMAGE_ERR_BAD_FORMAT;
    const uint32_t size = getLe32(header);
    const int chunks = int16_t(getLe16(header + 6));
    if (size < kFrameHeaderBytes || chunks < 0) return IMAGE_ERR_CORRUPT;
    const size_t data = size - kFrameHeaderBytes;
    const long here = std::ftell(f->file);
    // The data must be in the file before a buffer is made for it.
    if (here < 0 || uint64_t(here) + data > h.fileLength) return IMAGE_ERR_READ;
    if (data > h.chunkCapacity) {
        HostBlock grown = HostBlock::alloc(data);
        if (!grown) return IMAGE_ERR_NO_MEMORY;
        HostBlock::adopt(f->chunkBuffer).reset();
        f->chunkBuffer = static_cast<unsigned char *>(grown.release());
        h.chunkCapacity = data;
    }
    if (data > 0 && std::fread(f->chunkBuffer, 1, data, f->file) != data) return IMAGE_ERR_READ;
    h.frameBytes = data;
    return chunks;
}

void fli_closeFile(FliFile *f) {
    if (!f) return;
    if (f->file) std::fclose(f->file);
    for (unsigned char *block : {f->firstFrame, f->chunkBuffer, f->ditherMap, f->frameBuffer})
        HostBlock::adopt(block).reset();
    HostBlock::adopt(f).reset();
}

int fli_readFileToMap(const ReadRequest &request, ReadResult &out) {
    FliFile *f = nullptr;
    ImageSize picture{};
    if (int status = fli_openFile(&f, &picture, nullptr, nullptr, request.source)) return status;
    struct Guard {
        FliFile *f;
        ~Guard() { fli_closeFile(f); }
    } guard{f};
    const int chunks = fli_readFrame(f);
    if (chunks < 0) return chunks;
    if (handleOf(f).frameBytes == 0) return IMAGE_ERR_READ;
    // The palette is decoded on its own (black where no colour chunk reaches) and its first
    // entries handed; the caller's entries past the count stay as they were.
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    int colours = 0;
    FliRect rect = kEmptyRect;
    size_t cursor = 0;
    bool stopped = false;
    for (int c = 0; c < chunks && fli_chunkLeft(f, cursor); ++c) {
        if (request.stop.plain()) {
            stopped = true;
            break;
        }
        const int status = fli_decodeChunk({r, g, b, &colours}, &rect, &cursor, f);
        if (status < -1) return status;
    }
    if (request.packed) {
        unsigned char **rows = nullptr;
        if (int status = mapToPackByte(&rows, f->frameBuffer, picture)) return status;
        out.picture.hold(rows, picture, IMAGEFORMAT_PACKBYTE);
    } else {
        HostBlock map = HostBlock::alloc(size_t(f->pixelCount));
        if (!map) return IMAGE_ERR_NO_MEMORY;
        std::memcpy(map.data(), f->frameBuffer, size_t(f->pixelCount));
        out.picture.hold(map.release(), picture, IMAGEFORMAT_BYTEMAP);
    }
    std::memcpy(out.palette.red, r, size_t(colours));
    std::memcpy(out.palette.green, g, size_t(colours));
    std::memcpy(out.palette.blue, b, size_t(colours));
    if (out.size) *out.size = picture;
    if (out.count) *out.count = colours;
    // After a stop the frame as decoded so far is handed over.
    return stopped ? 1 : 0;
}

}  // namespace vek::fli
