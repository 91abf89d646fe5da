// Writing FLI and FLC files: the incremental movie writer and the one-frame writers.
//
// A frame is its chunks: the first holds a colour chunk and the whole picture, every later one a
// line delta against the frame before (or the whole picture again when the delta would not be
// much smaller), and the ring frame leads from the last frame back to the first.
//
// The whole picture is a copy chunk (width * height bytes) where the width is a multiple of 4.
// For other widths a copy chunk cannot be read the same way by every player: some pad each stored
// row to a multiple of 4 and skip a copy chunk of width * height bytes. Those pictures are stored
// as a line delta that codes every pixel of every row, which every reader decodes alike.
#include <algorithm>
#include <cstring>
#include <utility>

#include "codecs/fli/fli.h"
#include "color/convert.h"
#include "color/dither.h"
#include "color/palette_optimizer.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::fli {
namespace {

constexpr uint16_t kFrameMagic = 0xF1FA;
constexpr int kMaxPackets = 255;     // a line's packet count is one byte
constexpr int kMaxSkip = 255;
constexpr int kMaxLiteral = 127;     // a packet's signed size byte
constexpr int kMaxFrames = 0xFFFF;   // the header's frame count is 16 bits
constexpr int64_t kCopyThreshold = 4000;
// Widest row a line delta can code whole: 255 literal packets of 127 pixels.
constexpr int kMaxDeltaRow = kMaxPackets * kMaxLiteral;
constexpr size_t kLineDeltaHeaderBytes = 10;

size_t ceilDiv(size_t a, size_t b) { return (a + b - 1) / b; }

// ---- Records

void putHeader(unsigned char *out, const FliFile &f, uint32_t fileSize) {
    std::memset(out, 0, kHeaderBytes);
    putLe32(out, fileSize);
    putLe16(out + 4, f.flc ? kFlcMagic : kFliMagic);
    putLe16(out + 6, f.frameCount);
    putLe16(out + 8, f.width);
    putLe16(out + 10, f.height);
    putLe16(out + 12, 8);   // depth
    putLe16(out + 14, 3);   // flags
    putLe32(out + 16, f.speed);
    putLe16(out + 38, 1);   // aspect x
    putLe16(out + 40, 1);   // aspect y
    putLe32(out + 80, f.frame1Offset);
    putLe32(out + 84, f.frame2Offset);
}

void putFrameHeader(unsigned char *out, uint32_t size, int chunks) {
    std::memset(out, 0, kFrameHeaderBytes);
    putLe32(out, size);
    putLe16(out + 4, kFrameMagic);
    putLe16(out + 6, uint32_t(chunks));
}

void putChunkHeader(unsigned char *out, uint32_t size, uint16_t type) {
    putLe32(out, size);
    putLe16(out + 4, type);
}

// One packet with skip 0 and the palette's entries (256 written as 0), zeros to 772 data bytes.
size_t putColorChunk(unsigned char *out, const unsigned char *red, const unsigned char *green,
                     const unsigned char *blue, int count, bool flc) {
    count = std::clamp(count, 0, 256);
    std::memset(out, 0, kColorChunkBytes);
    putChunkHeader(out, kColorChunkBytes, flc ? kColor256 : kColor64);
    putLe16(out + 6, 1);
    out[9] = uint8_t(count);
    const int shift = flc ? 0 : 2;
    for (int i = 0; i < count; ++i) {
        out[10 + 3 * i] = uint8_t(red[i] >> shift);
        out[11 + 3 * i] = uint8_t(green[i] >> shift);
        out[12 + 3 * i] = uint8_t(blue[i] >> shift);
    }
    return kColorChunkBytes;
}

// ---- Line delta rows

// Writes packets of one row (or only counts them when out is null).
class PacketWriter {
public:
    explicit PacketWriter(unsigned char *out) : out_(out) {}
    void skip(int n) { put(uint8_t(n), 0, nullptr, 0); }
    void literal(const unsigned char *p, int n) { put(0, uint8_t(n), p, n); }
    void run(unsigned char v, int n) { put(0, uint8_t(-n), &v, 1); }
    int packets() const { return packets_; }
    size_t bytes() const { return bytes_; }

private:
    void put(uint8_t skip, uint8_t size, const unsigned char *data, int n) {
        if (out_) {
            out_[bytes_] = skip;
            out_[bytes_ + 1] = size;
            if (n) std::memcpy(out_ + bytes_ + 2, data, size_t(n));
        }
        bytes_ += 2 + size_t(n);
        ++packets_;
    }
    unsigned char *out_;
    int packets_ = 0;
    size_t bytes_ = 0;
};

void leadingSkip(PacketWriter &w, int pos) {
    for (int rest = pos; rest > 0; rest -= std::min(rest, kMaxSkip)) w.skip(std::min(rest, kMaxSkip));
}

void literals(PacketWriter &w, const unsigned char *row, int from, int n) {
    for (; n > 0; from += std::min(n, kMaxLiteral), n -= std::min(n, kMaxLiteral))
        w.literal(row + from, std::min(n, kMaxLiteral));
}

// Columns pos..end-1 as runs of more than t = end / 256 + 1 equal pixels and literals between.
void runsAndLiterals(PacketWriter &w, const unsigned char *row, int pos, int end) {
    leadingSkip(w, pos);
    const int t = end / 256 + 1;
    int pending = pos;  // first pixel of the pending literal
    int i = pos;
    while (i < end) {
        int b = 1;
        while (i + b < end && row[i + b] == row[i]) ++b;
        if (b > t) {
            literals(w, row, pending, i - pending);
            for (int rest = b; rest > 0; rest -= std::min(rest, kMaxLiteral)) w.run(row[i], std::min(rest, kMaxLiteral));
            pending = i + b;
        }
        // A run no longer than t joins the literal whole: every pixel of it starts a shorter run.
        i += b;
    }
    literals(w, row, pending, end - pending);
}

void literalsOnly(PacketWriter &w, const unsigned char *row, int pos, int end) {
    leadingSkip(w, pos);
    literals(w, row, pos, end - pos);
}

// Most bytes a row of w pixels takes: its count byte and the packets of a leading skip and of
// literals over the rest.
size_t rowBound(size_t w) { return 1 + 2 * ceilDiv(w, kMaxSkip) + w + 2 * ceilDiv(w, kMaxLiteral); }

// Codes one row at out: the count byte and packets for columns pos..end-1. Runs and literals
// where they fit 255 packets and are not longer than plain literals, else plain literals (never
// more than rowBound). 0 when not even those fit 255 packets.
size_t encodeRow(unsigned char *out, const unsigned char *row, int pos, int end) {
    PacketWriter dry(nullptr), plain(nullptr);
    runsAndLiterals(dry, row, pos, end);
    literalsOnly(plain, row, pos, end);
    const bool useRuns = dry.packets() <= kMaxPackets && dry.bytes() <= plain.bytes();
    if (!useRuns && plain.packets() > kMaxPackets) return 0;
    PacketWriter w(out + 1);
    (useRuns ? runsAndLiterals : literalsOnly)(w, row, pos, end);
    out[0] = uint8_t(w.packets());
    return 1 + w.bytes();
}

constexpr size_t kNoDelta = SIZE_MAX;  // a row that no line delta can code

// A line delta chunk of picture against reference (both w * h), or of every pixel of every row
// when reference is null. 0 when no row differs (no chunk); kNoDelta when a row does not fit
// 255 packets. out has room for lineDeltaBound(w, h) bytes.
size_t buildLineDelta(unsigned char *out, const unsigned char *picture, const unsigned char *reference, int w,
                      int h) {
    const size_t x = size_t(w);
    auto differs = [&](int y) {
        return !reference || std::memcmp(picture + size_t(y) * x, reference + size_t(y) * x, x) != 0;
    };
    int first = 0, last = h - 1;
    while (first < h && !differs(first)) ++first;
    if (first == h) return 0;
    while (!differs(last)) --last;
    size_t at = kLineDeltaHeaderBytes;
    for (int y = first; y <= last; ++y) {
        const unsigned char *row = picture + size_t(y) * x;
        if (!differs(y)) {
            out[at++] = 0;
            continue;
        }
        int pos = 0, end = w;
        if (reference) {
            const unsigned char *ref = reference + size_t(y) * x;
            while (row[end - 1] == ref[end - 1]) --end;
            while (row[pos] == ref[pos]) ++pos;
        }
        const size_t n = encodeRow(out + at, row, pos, end);
        if (n == 0) return kNoDelta;
        at += n;
    }
    if ((at - kLineDeltaHeaderBytes) % 2) out[at++] = 0;
    putChunkHeader(out, uint32_t(at), kLineDelta);
    putLe16(out + 6, uint32_t(first));
    putLe16(out + 8, uint32_t(last - first + 1));
    return at;
}

size_t lineDeltaBound(size_t w, size_t h) { return kLineDeltaHeaderBytes + h * rowBound(w) + 1; }

// Whether the whole picture goes into a line delta rather than a copy chunk (see the top).
bool wholeAsLineDelta(int w) { return w % 4 != 0 && w <= kMaxDeltaRow; }

size_t putCopyChunk(unsigned char *out, const unsigned char *picture, size_t pixels) {
    putChunkHeader(out, uint32_t(pixels + kChunkHeaderBytes), kCopy);
    std::memcpy(out + kChunkHeaderBytes, picture, pixels);
    return pixels + kChunkHeaderBytes;
}

size_t putWholePicture(unsigned char *out, const unsigned char *picture, int w, int h) {
    if (wholeAsLineDelta(w)) return buildLineDelta(out, picture, nullptr, w, h);
    return putCopyChunk(out, picture, size_t(w) * size_t(h));
}

// The chunk buffer holds any frame the writer composes: the first (colour chunk and whole
// picture), a line delta, or a copy chunk.
size_t chunkCapacity(size_t w, size_t h) {
    const size_t pixels = w * h;
    return std::max({pixels * 3 / 2, kColorChunkBytes + std::max(pixels + kChunkHeaderBytes, lineDeltaBound(w, h))});
}

bool sizeFits(const ImageSize *size) {
    return size && size->x >= 1 && size->y >= 1 && size->x <= 0xFFFF && size->y <= 0xFFFF;
}

// Writes the frame header and the composed chunks.
bool writeFrame(std::FILE *file, const unsigned char *chunks, size_t bytes, int count) {
    unsigned char header[kFrameHeaderBytes];
    putFrameHeader(header, uint32_t(kFrameHeaderBytes + bytes), count);
    return std::fwrite(header, 1, sizeof header, file) == sizeof header &&
           (bytes == 0 || std::fwrite(chunks, 1, bytes, file) == bytes);
}

// A block from the host allocator that the handle owns until fli_closeFile.
unsigned char *hostBytes(size_t n, bool zeroed) {
    return static_cast<unsigned char *>((zeroed ? HostBlock::zeroed(n, 1) : HostBlock::alloc(n)).release());
}

struct CloseOnExit {
    FliFile *handle;
    ~CloseOnExit() { fli_closeFile(handle); }
    FliFile *release() { return std::exchange(handle, nullptr); }
};

}  // namespace

int createFli(FliFile **out, const ImageSize *size, int speed, const char *path, int flc) {
    if (!out) return IMAGE_ERR_BAD_ARG;
    *out = nullptr;
    if (!sizeFits(size)) return IMAGE_ERR_BAD_ARG;
    const size_t w = size_t(size->x), h = size_t(size->y), pixels = w * h;
    if (pixels > size_t(INT32_MAX) || chunkCapacity(w, h) > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;
    CloseOnExit guard{static_cast<FliFile *>(HostBlock::zeroed(1, sizeof(Handle)).release())};
    FliFile *f = guard.handle;
    if (!f) return IMAGE_ERR_NO_MEMORY;
    Handle &hd = handleOf(f);
    f->flc = flc ? 1 : 0;
    f->pixelCount = int(pixels);
    hd.chunkCapacity = chunkCapacity(w, h);
    if ((f->ditherMap = hostBytes(pixels, true)) && (f->frameBuffer = hostBytes(pixels, false)) &&
        (f->chunkBuffer = hostBytes(hd.chunkCapacity, false)))
        f->firstFrame = hostBytes(pixels, false);
    if (!f->firstFrame) return IMAGE_ERR_NO_MEMORY;
    if (!path || !(f->file = std::fopen(path, "wb"))) return IMAGE_ERR_CANNOT_OPEN;
    f->width = uint16_t(w);
    f->height = uint16_t(h);
    // FLC counts milliseconds: speed * 1000 / 70, truncated (5 becomes 71).
    f->speed = flc ? uint32_t(int64_t(speed) * 1000 / 70) : uint32_t(speed);
    unsigned char header[kHeaderBytes];
    putHeader(header, *f, 0);
    if (std::fwrite(header, 1, sizeof header, f->file) != sizeof header) return IMAGE_ERR_WRITE;
    *out = guard.release();
    return 0;
}

int appendFliFromMap(FliFile *f, const unsigned char *map, const PaletteView &palette, const StopPoll &) {
    const unsigned char *red = palette.red, *green = palette.green, *blue = palette.blue;
    const int count = palette.count;
    if (!f || !map) return IMAGE_ERR_BAD_ARG;
    if (f->frameCount == kMaxFrames) return IMAGE_ERR_BAD_ARG;
    const int w = f->width, h = f->height;
    const size_t pixels = size_t(f->pixelCount);
    unsigned char *buffer = f->chunkBuffer;
    size_t bytes = 0;
    int chunks = 0;
    if (f->frameCount == 0) {
        if (count > 0 && (!red || !green || !blue)) return IMAGE_ERR_BAD_ARG;
        bytes = putColorChunk(buffer, red, green, blue, count, f->flc != 0);
        bytes += putWholePicture(buffer + bytes, map, w, h);
        chunks = 2;
        std::memcpy(f->firstFrame, map, pixels);
    } else {
        bytes = buildLineDelta(buffer, map, f->frameBuffer, w, h);
        chunks = bytes == 0 ? 0 : 1;
        // A delta not much smaller than the picture is replaced by the whole picture; below 4000
        // pixels that is every frame, changed or not.
        if (bytes == kNoDelta || int64_t(bytes) > int64_t(pixels) - kCopyThreshold) {
            bytes = putWholePicture(buffer, map, w, h);
            chunks = 1;
        }
    }
    const long position = std::ftell(f->file);
    if (f->frameCount == 0) f->frame1Offset = uint32_t(position);
    if (f->frameCount == 1) f->frame2Offset = uint32_t(position);
    std::memcpy(f->frameBuffer, map, pixels);
    ++f->frameCount;
    return writeFrame(f->file, buffer, bytes, chunks) ? 0 : IMAGE_ERR_WRITE;
}

int appendFliFromRGB(FliFile *f, const PaletteView &palette, const unsigned char *image, const StopPoll &stop) {
    if (!f || !image || (palette.count > 0 && (!palette.red || !palette.green || !palette.blue)))
        return IMAGE_ERR_BAD_ARG;
    const int w = f->width, h = f->height;
    {
        Ditherer ditherer(palette.count, palette.red, palette.green, palette.blue, w);
        if (!ditherer) return IMAGE_ERR_NO_MEMORY;
        // After a stop the rows not dithered keep the previous picture; the frame is appended.
        for (int y = 0; y < h && !stop.plain(); ++y)
            ditherer.planarRow(f->ditherMap + size_t(y) * size_t(w), image + size_t(y) * 3 * size_t(w), w);
    }
    return appendFliFromMap(f, f->ditherMap, palette, stop);
}

void completeFli(FliFile *f) {
    if (!f) return;
    const int w = f->width, h = f->height;
    if (f->frameCount > 0) {
        // The ring frame: from the last frame back to the first.
        size_t bytes = buildLineDelta(f->chunkBuffer, f->firstFrame, f->frameBuffer, w, h);
        if (bytes == kNoDelta) bytes = putWholePicture(f->chunkBuffer, f->firstFrame, w, h);
        writeFrame(f->file, f->chunkBuffer, bytes, bytes ? 1 : 0);
    }
    const long fileSize = std::ftell(f->file);
    unsigned char header[kHeaderBytes];
    putHeader(header, *f, uint32_t(fileSize));
    if (std::fseek(f->file, 0, SEEK_SET) == 0) std::fwrite(header, 1, sizeof header, f->file);
    fli_closeFile(f);
}

// ---- One-frame files

int fli_createFileFromMap(const WriteRequest &request) {
    const ImageSize *size = request.size;
    const bool flc = request.type == IMAGEFILE_FLC, packed = request.packed;
    if (request.mode != COLORMODE_256COLOR) return IMAGE_ERR_BAD_FORMAT;
    if (!sizeFits(size)) return IMAGE_ERR_BAD_ARG;
    const int w = size->x, h = size->y;
    const size_t x = size_t(w), pixels = x * size_t(h);
    const bool asDelta = wholeAsLineDelta(w);
    // A scratch row for pack-byte input and one coded row of a line delta.
    Scratch row, coded;
    if (packed && !(row = Scratch::tagged(tag("FLIc"), x))) return IMAGE_ERR_NO_MEMORY;
    if (asDelta && !(coded = Scratch::tagged(tag("FLId"), rowBound(x)))) return IMAGE_ERR_NO_MEMORY;
    File file = File::open(request.name, "wb+");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;

    FliFile head{};
    head.flc = flc ? 1 : 0;
    head.width = uint16_t(w);
    head.height = uint16_t(h);
    head.speed = flc ? 71 : 5;
    head.frame1Offset = kHeaderBytes;
    unsigned char buffer[kColorChunkBytes];
    bool ok = true;
    auto write = [&](const void *p, size_t n) { ok = ok && file.write(p, n); };
    putHeader(buffer, head, 0);
    write(buffer, kHeaderBytes);
    putFrameHeader(buffer, kFrameHeaderBytes, 2);
    write(buffer, kFrameHeaderBytes);
    const PaletteView &palette = request.palette;
    write(buffer, putColorChunk(buffer, palette.red, palette.green, palette.blue, palette.count, flc));

    // The whole picture: a copy chunk padded to an even size with a byte 1, or a line delta.
    const long chunkAt = file.tell();
    const size_t chunkHeaderBytes = asDelta ? kLineDeltaHeaderBytes : kChunkHeaderBytes;
    unsigned char chunkHeader[kLineDeltaHeaderBytes] = {};
    write(chunkHeader, chunkHeaderBytes);  // filled in at the end
    size_t chunkBytes = chunkHeaderBytes;
    const auto *map = static_cast<const unsigned char *>(request.image);
    const auto *rows = static_cast<unsigned char *const *>(request.image);
    // Row by row, polling before each row (progress polling); a stop leaves the file as written.
    for (int y = 0; y < h && ok; ++y) {
        if (request.stop.progress(h, y)) return IMAGE_ERR_ABORTED;
        const unsigned char *indices = map + size_t(y) * x;
        if (packed) {
            packByteDecode(row.data(), x, rows[y]);
            indices = row.data();
        }
        if (!asDelta) {
            write(indices, x);
            continue;
        }
        const size_t n = encodeRow(coded.data(), indices, 0, w);
        write(coded.data(), n);
        chunkBytes += n;
    }
    if (!asDelta) chunkBytes += pixels;
    if (chunkBytes % 2) {
        const unsigned char pad = asDelta ? 0 : 1;
        write(&pad, 1);
        ++chunkBytes;
    }
    putFrameHeader(buffer, kFrameHeaderBytes, 0);
    write(buffer, kFrameHeaderBytes);  // the ring frame: no change
    const long end = file.tell();
    if (!ok || chunkAt < 0 || end < 0) return IMAGE_ERR_WRITE;

    head.frameCount = 1;
    putChunkHeader(chunkHeader, uint32_t(chunkBytes), asDelta ? kLineDelta : kCopy);
    putLe16(chunkHeader + 6, 0);
    putLe16(chunkHeader + 8, uint32_t(h));
    putHeader(buffer, head, uint32_t(end));
    ok = file.seek(0) && file.write(buffer, kHeaderBytes);
    putFrameHeader(buffer, uint32_t(kFrameHeaderBytes + kColorChunkBytes + chunkBytes), 2);
    ok = ok && file.write(buffer, kFrameHeaderBytes) && file.seek(chunkAt) &&
         file.write(chunkHeader, chunkHeaderBytes);
    return ok && file.close() ? 0 : IMAGE_ERR_WRITE;
}

int fli_createFileFromRGB(const WriteRequest &request) {
    const unsigned char *image = request.rgb();
    const ImageSize *size = request.size;
    if (request.mode != COLORMODE_256COLOR) return IMAGE_ERR_BAD_FORMAT;
    if (!sizeFits(size)) return IMAGE_ERR_BAD_ARG;
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    if (int status = palette::optimize(red, green, blue, &count, 256, image, *size, request.stop)) return status;
    unsigned char *mapped = nullptr;
    const int status = rgbToMap(&mapped, image, *size, {red, green, blue, count}, count, 1.0, request.stop);
    HostBlock map = HostBlock::adopt(mapped);
    if (status != 0) return status;
    // The rows were polled while they were mapped.
    WriteRequest asMap = request;
    asMap.image = map.data();
    asMap.palette = {red, green, blue, count};
    asMap.packed = false;
    asMap.stop = StopPoll();
    return fli_createFileFromMap(asMap);
}

}  // namespace vek::fli
