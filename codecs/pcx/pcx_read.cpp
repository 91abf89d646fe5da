// Reading PCX files: the header, the information reader and the map reader.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codecs/common/indexed_image.h"
#include "codecs/common/read_ahead.h"
#include "codecs/pcx/pcx.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::pcx {
namespace {

constexpr OnStop kOnStop = OnStop::Answer;

// Version 3 files carry no palette of their own; they show the standard 16 display colours.
constexpr unsigned char kDefaultPalette[48] = {
    0,   0,   0,   0,   0,   168, 0,   168, 0,   0,   168, 168, 168, 0,  0,   168, 0,   168, 168, 84,  0,   168, 168, 168,
    84,  84,  84,  84,  84,  252, 84,  252, 84,  84,  252, 252, 252, 84, 84,  252, 84,  252, 252, 252, 84,  252, 252, 252,
};

// A count byte (two top bits set) and its value stand for at most 63 bytes of a plane row.
constexpr uint64_t kLongestRun = 63;

// Plane rows decoded from the file's current position, read ahead in blocks. A run reaching past
// the end of its plane row is cut there (runs never cross plane rows). A row the data end inside
// is completed with 0 and reported. Rows need kRowSlack bytes after their n: runs are stored eight
// bytes at a time.
constexpr size_t kRowSlack = 8;

class PlaneRowDecoder {
public:
    explicit PlaneRowDecoder(std::FILE *file) : ahead_(file) {}

    // False when the data end before the n bytes.
    bool decode(unsigned char *out, size_t n) {
        size_t i = 0;
        const uint8_t *p = ahead_.begin(), *end = ahead_.end();
        while (i < n) {
            if (end - p < 2) {
                // The last byte of a block may be a count whose value is in the next.
                ahead_.consume(p);
                const bool more = ahead_.refill();
                p = ahead_.begin();
                end = ahead_.end();
                if (!more) break;
                if (end - p < 2 && (*p & 0xC0) == 0xC0) {
                    p = end;  // a count with no value at the end of the file
                    break;
                }
            }
            const uint8_t b = *p++;
            if ((b & 0xC0) != 0xC0) {
                out[i++] = b;
                continue;
            }
            const uint64_t copies = std::min<size_t>(size_t(b & 0x3F), n - i);
            const uint64_t pattern = *p++ * 0x0101010101010101ull;
            for (size_t k = 0; k < copies; k += 8) std::memcpy(out + i + k, &pattern, 8);
            i += copies;
        }
        ahead_.consume(p);
        if (i < n) std::memset(out + i, 0, n - i);
        return i == n;
    }

private:
    codec::ReadAhead ahead_;
};

// The data must be able to hold the picture before it is allocated. Runs never cross plane rows,
// so a plane row of n bytes takes at least ceil(2n / 63) bytes of the file (IMAGE_ERR_READ when
// the file is shorter). And since 2 coded bytes give at most 63 * 8 bits of pixel indices, the
// picture can have at most 252 / depth pixels per coded byte: a plane row length far smaller than
// the width needs (the missing pixels read as 0) cannot make a small file claim a huge picture.
int checkData(File &in, const Header &h) {
    const long length = in.length();
    if (length < long(kHeaderBytes)) return IMAGE_ERR_READ;
    const uint64_t data = uint64_t(length) - kHeaderBytes;
    const uint64_t perPlaneRow = (2 * uint64_t(h.bytesPerPlaneRow) + kLongestRun - 1) / kLongestRun;
    if (data < uint64_t(h.height) * uint64_t(h.planes) * perPlaneRow) return IMAGE_ERR_READ;
    if (uint64_t(h.width) * uint64_t(h.height) * uint64_t(h.depth()) > 4 * kLongestRun * data) return IMAGE_ERR_CORRUPT;
    return 0;
}

// One image row from its plane rows (x pixels into row). Pixels past what the plane rows hold
// are 0, so a plane row shorter than the width needs is never read beyond its end. False when
// the data end before the row's last plane row.
bool decodeRow(PlaneRowDecoder &decoder, const Header &h, unsigned char *plane, unsigned char *row, int32_t x) {
    const size_t n = h.bytesPerPlaneRow;
    std::memset(row, 0, size_t(x));
    if (h.bitsPerPixel == 1) {
        // Plane j holds bit j of each pixel's index, most significant bit of a byte first.
        const size_t reach = size_t(std::min<uint64_t>(uint64_t(x), uint64_t(n) * 8));
        bool whole = true;
        for (int j = 0; j < h.planes; ++j) {
            whole = decoder.decode(plane, n) && whole;
            const uint8_t bit = uint8_t(1u << j);
            for (size_t p = 0; p < reach; ++p)
                if (plane[p >> 3] & (0x80 >> (p & 7))) row[p] |= bit;
        }
        return whole;
    }
    const bool whole = decoder.decode(plane, n);
    const size_t reach = size_t(std::min<uint64_t>(uint64_t(x), uint64_t(n) * 8 / uint64_t(h.bitsPerPixel)));
    unpackValues(row, plane, h.bitsPerPixel, reach);
    return whole;
}

// The palette of 2^depth entries (at most 256, by the header check): the default palette for
// version 3, else the header's 16 entries; for more colours than the header holds, the trailer of
// later versions when its marker is there. Entries nothing gives are black.
void readPalette(File &in, const Header &h, int entries, const PaletteOut &out) {
    unsigned char palette[3 * 256] = {};
    std::memcpy(palette, h.version == 3 ? kDefaultPalette : h.palette, size_t(std::min(48, 3 * entries)));
    const long length = in.length();
    if (h.version > 4 && entries > 16 && length >= long(kHeaderBytes + kTrailerBytes) &&
        in.seek(length - long(kTrailerBytes)) && in.getc() == kPaletteMarker) {
        unsigned char trailer[3 * 256];
        if (in.read(trailer, size_t(3 * entries))) std::memcpy(palette, trailer, size_t(3 * entries));
    }
    for (int i = 0; i < entries; ++i) {
        out.red[i] = palette[3 * i];
        out.green[i] = palette[3 * i + 1];
        out.blue[i] = palette[3 * i + 2];
    }
}

}  // namespace

int readHeader(File &in, Header &h) {
    unsigned char b[kHeaderBytes];
    if (!in.seek(0) || !in.read(b, sizeof b)) return IMAGE_ERR_READ;
    ByteReader r(b, sizeof b);
    h.version = b[1];
    h.bitsPerPixel = b[3];
    // The corners: the lower one signed, as the format has it.
    h.width = int32_t(r.le16(8)) - r.sle16(4) + 1;
    h.height = int32_t(r.le16(10)) - r.sle16(6) + 1;
    std::memcpy(h.palette, b + 16, sizeof h.palette);
    h.planes = b[65];
    h.bytesPerPlaneRow = r.le16(66);
    const int bits = h.bitsPerPixel;
    const bool planar = bits == 1 && h.planes >= 1 && h.planes <= 8;
    const bool packedPixels = h.planes == 1 && (bits == 2 || bits == 4 || bits == 8);
    // Anything else (16-bit samples, 2 planes of 8 bits, ...) is a layout the readers do not
    // decode.
    if (!planar && !packedPixels && !h.trueColour()) return IMAGE_ERR_BAD_FORMAT;
    if (h.width < 1 || h.height < 1) return IMAGE_ERR_BAD_FORMAT;
    return 0;
}

int readInfo(const ReadRequest &request, ReadResult &out) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    if (out.size) *out.size = {h.width, h.height};
    if (out.mode) *out.mode = h.trueColour() ? COLORMODE_RGB : h.depth() > 4 ? COLORMODE_256COLOR : COLORMODE_16COLOR;
    return 0;
}

int readMap(const ReadRequest &request, ReadResult &result) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = readHeader(in, h)) return status;
    if (h.trueColour()) return IMAGE_ERR_BAD_FORMAT;  // no palette: the RGB reader takes these
    if (int status = checkData(in, h)) return status;
    const int32_t x = h.width, y = h.height;

    codec::IndexedImage out;
    if (int status = out.create({x, y}, request.packed, tag("COTr"), tag("COTe"))) return status;
    Scratch plane = Scratch::tagged(tag("PCXp"), size_t(h.bytesPerPlaneRow) + kRowSlack);
    if (!plane) return IMAGE_ERR_NO_MEMORY;

    if (!in.seek(long(kHeaderBytes))) return IMAGE_ERR_READ;
    PlaneRowDecoder decoder(in.get());
    int answer = 0;
    for (int32_t i = 0; i < y; ++i) {
        if ((answer = request.stop.progress(y, i)) != 0) break;
        // The data end inside the picture: nothing is handed over.
        if (!decodeRow(decoder, h, plane.data(), out.row(i), x)) return IMAGE_ERR_READ;
        if (int status = out.finishRow(i)) return status;
    }

    const int entries = 1 << h.depth();
    readPalette(in, h, entries, result.palette);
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
    if (int status = checkData(in, h)) return status;
    const size_t x = size_t(h.width), n = h.bytesPerPlaneRow, copied = std::min(x, n);
    const auto bytes = checkedProduct(h.width, h.height, 3);
    if (!bytes || !codec::pictureFits(*bytes)) return IMAGE_ERR_NO_MEMORY;
    HostBlock rgb = HostBlock::zeroed(*bytes, 1);
    Scratch plane = Scratch::tagged(tag("PCXp"), n + kRowSlack);
    if (!rgb || !plane) return IMAGE_ERR_NO_MEMORY;
    if (!in.seek(long(kHeaderBytes))) return IMAGE_ERR_READ;
    PlaneRowDecoder decoder(in.get());
    // The planes of a row are its red, green and blue samples: row-planar as they stand.
    for (int32_t i = 0; i < h.height; ++i) {
        if (int answer = request.stop.progress(h.height, i)) return stopStatus(kOnStop, answer);
        for (int k = 0; k < h.planes; ++k) {
            // The data end inside the picture: nothing is handed over.
            if (!decoder.decode(plane.data(), n)) return IMAGE_ERR_READ;
            if (k < 3) std::memcpy(rgb.data() + (size_t(i) * 3 + size_t(k)) * x, plane.data(), copied);
        }
    }
    if (result.size) *result.size = {h.width, h.height};
    result.picture.hold(rgb.release(), {h.width, h.height}, IMAGEFORMAT_RGB);
    return 0;
}

}  // namespace vek::pcx
