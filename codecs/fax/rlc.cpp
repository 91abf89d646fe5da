// RLC: big-endian words; the number of lines and the pixels per line, then for each row a
// segment count and that many (first, last) pairs of set pixels, inclusive.
#include <algorithm>
#include <cstring>

#include "codecs/common/file_reader.h"
#include "codecs/common/indexed_image.h"
#include "codecs/common/group4.h"
#include "codecs/fax/fax.h"
#include "color/rows.h"
#include "core/file.h"
#include "core/stop.h"

namespace vek::fax {
namespace {

// Reads RLC images forward in a single pass: the information reader stops after the header, while
// the map and bitmap readers go on through openRows and then call readSegments once for each row,
// from row 0 down. Only set pixels are written, so a row has to hold 0 before its segments are
// applied. Each reader hands its picture over after the last row, so a stop or a short file
// returns a status without a partial picture.
constexpr OnStop kOnStop = OnStop::Aborted;


int readHeader(codec::FileReader &in, ImageSize &size) {
    // The line count comes first in the file, so the two words change places on their way into
    // size. A zero side passes here and reaches the information reader; openRows refuses it for
    // the pixel readers.
    const uint16_t lines = in.be16(), pixels = in.be16();
    if (!in) return IMAGE_ERR_READ;
    size = {pixels, lines};
    return 0;
}

// The header, and the check that the rows can be in the file: every row has its segment count.
int openRows(codec::FileReader &in, ImageSize &size) {
    if (int status = readHeader(in, size)) return status;
    if (size.x <= 0 || size.y <= 0) return IMAGE_ERR_CORRUPT;
    // Checked before anything is allocated for the rows: 3000 lines need at least 6000 more bytes,
    // even if every row is blank.
    if (uint64_t(size.y) * 2 > in.remaining()) return IMAGE_ERR_READ;
    return 0;
}

// Calls set(first, end) for each segment of the next row, clipped to the row (end exclusive).
template <class Set>
int readSegments(codec::FileReader &in, int32_t x, Set set) {
    const uint16_t n = in.be16();
    // Each pair takes 4 bytes, so a count of 3 needs 12 bytes left. A count of 0 is a valid blank
    // row.
    if (!in || uint64_t(n) * 4 > in.remaining()) return IMAGE_ERR_READ;
    for (uint16_t i = 0; i < n; ++i) {
        const uint32_t first = in.be16(), last = in.be16();
        // The sum is made in 32 bits, so a last of 65535 gives 65536 and does not wrap to 0. With
        // x = 100, the pair (90, 120) becomes 90 to 100 exclusive, while (100, 120) and the
        // reversed (20, 10) set nothing.
        const uint32_t end = std::min<uint32_t>(last + 1, uint32_t(x));
        if (first < end) set(first, end);
    }
    return in ? 0 : IMAGE_ERR_READ;
}

}  // namespace

int rlc_readFileInfo(const ReadRequest &request, ReadResult &out) {
    File file = File::open(request.source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader in(file);
    ImageSize found{};
    if (int status = readHeader(in, found)) return status;
    if (out.size) *out.size = found;
    if (out.mode) *out.mode = COLORMODE_MONOCHROME;
    return 0;
}

int rlc_readFileToMap(const ReadRequest &request, ReadResult &out) {
    File file = File::open(request.source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader in(file);
    ImageSize s{};
    if (int status = openRows(in, s)) return status;
    // Four bytes of a segment set up to 65535 pixels: the picture grows with the rows read.
    codec::IndexedImage map;
    // The product is taken in 64 bits, since 65535 x 65535 is 4294836225 and would overflow
    // int32_t.
    if (!codec::pictureFits(uint64_t(s.x) * uint64_t(s.y))) return IMAGE_ERR_NO_MEMORY;
    if (int status = map.createGrowing(s, false, 0, 0)) return status;
    const StopPoll &poll = request.stop;
    for (int32_t r = 0; r < s.y; ++r) {
        if (poll.progress(s.y, r)) return stopStatus(kOnStop, 1);
        unsigned char *row = map.row(r);
        if (!row) return IMAGE_ERR_NO_MEMORY;
        // One byte a pixel: the stored pair (3, 5) arrives as a = 3, b = 6 and sets three bytes.
        if (int status = readSegments(in, s.x, [&](uint32_t a, uint32_t b) { std::memset(row + a, 1, b - a); }))
            return status;
    }
    map.handTo(out.picture);
    if (!out.picture) return IMAGE_ERR_NO_MEMORY;
    codec::bilevelPalette(out.palette.red, out.palette.green, out.palette.blue);
    *out.count = 2;
    *out.size = s;
    return 0;
}

int rlc_readFileToBitMap(const ReadRequest &request, ReadResult &out) {
    const bool rle = request.packed;
    File file = File::open(request.source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader in(file);
    ImageSize s{};
    if (int status = openRows(in, s)) return status;
    // Rounded up to whole bytes: 10 pixels take 2.
    const int32_t rowBytes = (s.x + 7) / 8;
    if (!rle && !codec::pictureFits(uint64_t(rowBytes) * uint64_t(s.y))) return IMAGE_ERR_NO_MEMORY;
    const StopPoll &poll = request.stop;
    if (!rle) {
        codec::IndexedImage bitmap;
        // The image serves as plain byte storage here, rowBytes wide; the width in pixels is given
        // only when the picture is held.
        if (int status = bitmap.createGrowing({rowBytes, s.y}, false, 0, 0)) return status;
        for (int32_t r = 0; r < s.y; ++r) {
            if (poll.progress(s.y, r)) return stopStatus(kOnStop, 1);
            unsigned char *row = bitmap.row(r);
            if (!row) return IMAGE_ERR_NO_MEMORY;
            if (int status = readSegments(in, s.x, [&](uint32_t a, uint32_t b) { fillBits(row, a, b, 1); }))
                return status;
        }
        void *picture = bitmap.release();
        if (!picture) return IMAGE_ERR_NO_MEMORY;
        out.picture.hold(picture, s, IMAGEFORMAT_BITMAP);
        *out.size = s;
        return 0;
    }
    Scratch row = Scratch::tagged(tag("RLCr"), size_t(rowBytes));
    Scratch runs = Scratch::tagged(tag("RLCe"), maxBitmapRuns(s.x) * sizeof(uint16_t));
    RowArray rows = RowArray::zeroed(s.y);
    if (!row || !runs || !rows) return IMAGE_ERR_NO_MEMORY;
    for (int32_t r = 0; r < s.y; ++r) {
        if (poll.progress(s.y, r)) return stopStatus(kOnStop, 1);
        // The same buffer serves every row, so the segments of the row before must be cleared
        // first.
        std::memset(row.data(), 0, row.size());
        if (int status = readSegments(in, s.x, [&](uint32_t a, uint32_t b) { fillBits(row.data(), a, b, 1); }))
            return status;
        if (int status = runLengthRowIntoImage(rows.rows(), r, runs.as<uint16_t>(), row.data(), s.x)) return status;
    }
    out.picture.hold(rows.release(), s, IMAGEFORMAT_RLEBITMAP);
    *out.size = s;
    return 0;
}

}  // namespace vek::fax
