// Reading Sun Raster files: the header, the information reader and the map reader.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "codecs/common/indexed_image.h"
#include "codecs/common/read_ahead.h"
#include "codecs/sunraster/sunraster.h"
#include "color/convert.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::sunraster {
namespace {

constexpr OnStop kOnStop = OnStop::One;

// 0x80 n v, three bytes of the file, stand for at most 256 bytes of rows.
constexpr uint64_t kLongestRun = 256;
constexpr uint64_t kRunBytes = 3;

// The bytes of the rows in order, from the file's current position, plain or run-length coded.
// The pad bytes are coded like the pixels, and a run may carry on from one row into the next, so
// the copies still pending belong to the decoder, which lives for one read. Once the data end,
// every further byte is 0. Run-length data are read ahead in blocks and walked with local
// pointers, and the bytes up to the next escape are copied as one span.
class RowDecoder {
public:
    RowDecoder(std::FILE *file, bool runLength) : file_(file), runLength_(runLength), ahead_(file) {}

    // Fills n bytes; false when the data end before the first `needed` of them (a row's pixels:
    // its pad byte, the last of the file's, may be missing).
    bool read(unsigned char *out, size_t n, size_t needed) {
        size_t i = 0;
        if (!runLength_) {
            i = ended_ ? 0 : std::fread(out, 1, n, file_);
            ended_ = ended_ || i < n;
        } else {
            i = decode(out, n);
        }
        if (i < n) std::memset(out + i, 0, n - i);
        return i >= needed;
    }

private:
    // Decodes up to n bytes; fewer once the data end (an escape cut short by the end of the file
    // ends them too).
    size_t decode(unsigned char *out, size_t n) {
        size_t i = 0;
        const uint8_t *p = ahead_.begin(), *end = ahead_.end();
        while (i < n) {
            if (pending_ > 0) {
                const size_t copies = std::min(pending_, n - i);
                std::memset(out + i, value_, copies);
                i += copies;
                pending_ -= copies;
                continue;
            }
            if (end - p < 3) {
                // An escape takes up to three bytes; keep the last ones with the next block.
                ahead_.consume(p);
                const bool more = ahead_.refill();
                p = ahead_.begin();
                end = ahead_.end();
                if (!more) break;
            }
            if (*p != kEscape) {
                // Plain bytes up to the next escape, the end of the row or of the block.
                const size_t most = std::min(n - i, size_t(end - p));
                const void *escape = std::memchr(p, kEscape, most);
                const size_t span = escape ? size_t(static_cast<const uint8_t *>(escape) - p) : most;
                std::memcpy(out + i, p, span);
                i += span;
                p += span;
                continue;
            }
            if (end - p < 2) break;  // the file ends inside the escape
            const uint8_t repeat = p[1];
            if (repeat == 0) {
                out[i++] = uint8_t(kEscape);
                p += 2;
                continue;
            }
            if (end - p < 3) break;
            value_ = p[2];
            pending_ = size_t(repeat) + 1;
            p += 3;
        }
        ahead_.consume(p);
        return i;
    }

    std::FILE *file_;
    bool runLength_;
    bool ended_ = false;
    size_t pending_ = 0;
    uint8_t value_ = 0;
    codec::ReadAhead ahead_;
};

// The rows must be in the file before the picture is allocated: plain rows as they are (the
// last row may lack its pad byte), run-length rows at 256 bytes for every 3 bytes of the file at
// most. Short files are IMAGE_ERR_READ.
int checkData(uint64_t available, const Header &h) {
    const uint64_t total = h.rowBytes() * h.height;  // below 2^63: both factors are below 2^31 + 1
    const uint64_t needed = h.type == kTypeRunLength
                                ? total / kLongestRun * kRunBytes + (total % kLongestRun * kRunBytes + kLongestRun - 1) / kLongestRun
                                : total - (h.rowBytes() - h.dataBytes());
    return available < needed ? IMAGE_ERR_READ : 0;
}

// Where the rows start, after the whole colour map, once the file is known to hold them.
int findData(File &in, const Header &h, uint64_t &dataOffset) {
    const long length = in.length();
    if (length < long(kHeaderBytes) || uint64_t(length) - kHeaderBytes < h.mapLength) return IMAGE_ERR_READ;
    dataOffset = kHeaderBytes + uint64_t(h.mapLength);
    return checkData(uint64_t(length) - dataOffset, h);
}

// A row of 24-bit or 32-bit pixels (the pad or alpha byte first) to the three planes.
void splitTrueColour(const Header &h, const unsigned char *pixels, unsigned char *red, unsigned char *green,
                     unsigned char *blue) {
    const size_t bytes = h.depth / 8;
    const size_t r = h.type == kTypeRgb ? 0 : 2, b = 2 - r;
    pixels += bytes - 3;
    for (uint32_t i = 0; i < h.width; ++i, pixels += bytes) {
        red[i] = pixels[r];
        green[i] = pixels[1];
        blue[i] = pixels[b];
    }
}

// The colour map: a red, a green and a blue table of mapLength / 3 entries each (the file lies
// wholly in the file, checked before), of which the first 2^depth are taken and the rest skipped;
// entries a short map lacks are black. Without a map a 1-bit file is black on white, with bit 1
// black as the format has it; deeper files are grey levels.
bool readPalette(File &in, const Header &h, int entries, const PaletteOut &out) {
    const uint64_t perTable = h.mapLength / 3;
    if (perTable == 0) {
        greyRampPalette(out.red, out.green, out.blue, entries, h.depth == 1);
        return true;
    }
    const size_t used = size_t(std::min<uint64_t>(perTable, uint64_t(entries)));
    unsigned char *tables[3] = {out.red, out.green, out.blue};
    for (int t = 0; t < 3; ++t) {
        std::memset(tables[t], 0, size_t(entries));
        if (!in.seek(long(kHeaderBytes + t * perTable)) || !in.read(tables[t], used)) return false;
    }
    return true;
}

}  // namespace

int readHeader(File &in, Header &h) {
    unsigned char b[kHeaderBytes];
    if (!in.seek(0) || !in.read(b, sizeof b)) return IMAGE_ERR_READ;
    ByteReader r(b, sizeof b);
    if (r.be32(0) != kMagic) return IMAGE_ERR_BAD_FORMAT;
    h.width = r.be32(4);
    h.height = r.be32(8);
    h.depth = r.be32(12);
    h.type = r.be32(20);
    h.mapLength = r.be32(28);
    if (h.depth != 1 && h.depth != 2 && h.depth != 4 && h.depth != 8 && !h.trueColour()) return IMAGE_ERR_BAD_FORMAT;
    if (h.width == 0 || h.height == 0 || h.width > INT32_MAX || h.height > INT32_MAX) return IMAGE_ERR_BAD_FORMAT;
    return 0;
}

int readInfo(const ReadRequest &request, ReadResult &out) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    if (out.size) *out.size = {int32_t(h.width), int32_t(h.height)};
    if (out.mode)
        *out.mode = h.trueColour() ? COLORMODE_RGB
                    : h.depth == 1 ? COLORMODE_MONOCHROME
                    : h.depth <= 4 ? COLORMODE_16COLOR
                                   : COLORMODE_256COLOR;
    return 0;
}

int readMap(const ReadRequest &request, ReadResult &result) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    if (h.trueColour()) return IMAGE_ERR_BAD_FORMAT;  // no palette: the RGB reader takes these
    uint64_t dataOffset = 0;
    if (int status = findData(in, h, dataOffset)) return status;
    const int32_t x = int32_t(h.width), y = int32_t(h.height);
    const int entries = 1 << h.depth;

    codec::IndexedImage out;
    if (int status = out.create({x, y}, request.packed, tag("COTr"), tag("COTe"))) return status;
    Scratch fileRow = Scratch::tagged(tag("SUNr"), size_t(h.rowBytes()));
    if (!fileRow) return IMAGE_ERR_NO_MEMORY;
    if (!readPalette(in, h, entries, result.palette)) return IMAGE_ERR_READ;

    // The rows follow the whole colour map, whatever its length.
    if (!in.seek(long(dataOffset))) return IMAGE_ERR_READ;
    RowDecoder decoder(in.get(), h.type == kTypeRunLength);
    int answer = 0;
    for (int32_t i = 0; i < y; ++i) {
        if ((answer = request.stop.progress(y, i)) != 0) break;
        // The data end inside the picture: nothing is handed over.
        if (!decoder.read(fileRow.data(), fileRow.size(), size_t(h.dataBytes()))) return IMAGE_ERR_READ;
        unpackValues(out.row(i), fileRow.data(), int(h.depth), size_t(x));
        if (int status = out.finishRow(i)) return status;
    }

    *result.size = {x, y};
    *result.count = entries;
    // After a stop the rows made so far are handed over.
    out.handTo(result.picture);
    return answer ? stopStatus(kOnStop, answer) : 0;
}

int readRgb(const ReadRequest &request, ReadResult &result) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    if (!h.trueColour()) return IMAGE_ERR_BAD_FORMAT;  // palette files go through the map reader
    uint64_t dataOffset = 0;
    if (int status = findData(in, h, dataOffset)) return status;
    const size_t x = h.width;
    const auto bytes = checkedProduct(h.width, h.height, 3);
    if (!bytes || !codec::pictureFits(*bytes)) return IMAGE_ERR_NO_MEMORY;
    HostBlock rgb = HostBlock::alloc(*bytes);
    Scratch fileRow = Scratch::tagged(tag("SUNr"), size_t(h.rowBytes()));
    if (!rgb || !fileRow) return IMAGE_ERR_NO_MEMORY;
    if (!in.seek(long(dataOffset))) return IMAGE_ERR_READ;
    RowDecoder decoder(in.get(), h.type == kTypeRunLength);
    for (uint32_t i = 0; i < h.height; ++i) {
        if (int answer = request.stop.progress(int(h.height), int(i))) return stopStatus(kOnStop, answer);
        // The data end inside the picture: nothing is handed over.
        if (!decoder.read(fileRow.data(), fileRow.size(), size_t(h.dataBytes()))) return IMAGE_ERR_READ;
        unsigned char *planes = rgb.data() + size_t(i) * 3 * x;
        splitTrueColour(h, fileRow.data(), planes, planes + x, planes + 2 * x);
    }
    const ImageSize size{int32_t(h.width), int32_t(h.height)};
    if (result.size) *result.size = size;
    result.picture.hold(rgb.release(), size, IMAGEFORMAT_RGB);
    return 0;
}

}  // namespace vek::sunraster
