// The Intergraph map and bitmap readers.
#include <algorithm>
#include <cstring>

#include "codecs/common/group4.h"
#include "codecs/common/indexed_image.h"
#include "codecs/intergraph/ingr.h"
#include "color/convert.h"
#include "color/rows.h"
#include "core/stop.h"

namespace vek::ingr {
namespace {

// The map reader of data type 9 hands on the stop function's own answer; every other reader and
// form ends with IMAGE_ERR_ABORTED.
constexpr OnStop kOnStop = OnStop::Aborted;
constexpr OnStop kOnStopRunLengthMap = OnStop::Answer;

constexpr uint16_t kLineRecord = 0x5900;

// Everything a reader needs about its file once the header has been read.
struct Reading {
    File file;
    Header header;
    ImageSize size{};
    codec::LibtiffMessages messages;
    const char *path = "";

    int open(const vek::Source &source) {
        path = source.path ? source.path : "";
        file = File::open(source);
        if (!file) return IMAGE_ERR_CANNOT_OPEN;
        if (int status = ingr_readHeader(header, file)) return status;
        if (header.type != kHeaderType) return IMAGE_ERR_BAD_FORMAT;
        return 0;
    }
    // The picture's size, for the data types that need one; a picture of more bytes (bytesPerRow
    // for a row of the picture) than the host ever gives in one block is refused at once.
    int picture(uint64_t bytesPerRow) {
        if (!header.size(size)) return IMAGE_ERR_CORRUPT;
        return codec::pictureFits(bytesPerRow * uint64_t(size.y)) ? 0 : IMAGE_ERR_NO_MEMORY;
    }
    uint64_t dataBytes() const { return header.fileLength - header.length; }

    codec::Group4Stream group4(uint64_t offset, uint64_t byteCount, int32_t width, int32_t rows) {
        return {.file = &file, .offset = offset, .byteCount = byteCount, .width = width, .rows = rows,
                .lsbFirst = true, .minIsBlack = false, .name = path, .messages = &messages};
    }
    codec::Group4Stream wholeGroup4() { return group4(header.length, dataBytes(), size.x, size.y); }
};

// The line records of data type 9, one row at a time. A row is its first record and the records
// that continue it (pixel offset, word 3, above 0) until its runs cover the row: the writers split
// lines of more than 762 runs that way. Runs keep alternating across a row's records.
class LineReader {
public:
    LineReader(codec::FileReader &in, int32_t x) : in_(in), x_(x) {}
    int prepare() {
        runs_ = Scratch::tagged(tag("RleR"), (size_t(x_) + 2) * sizeof(uint16_t));
        return runs_ ? 0 : IMAGE_ERR_NO_MEMORY;
    }
    // Calls take(runs, count) for each record of the next row.
    template <class Take>
    int readRow(Take take) {
        uint64_t covered = 0;
        for (bool first = true;; first = false) {
            const uint64_t at = in_.position();
            if (!first && in_.remaining() < 8) return 0;
            unsigned char head[8];
            if (!in_.read(head, sizeof head)) return IMAGE_ERR_READ;
            if (!first && getLe16(head + 6) == 0) return in_.seek(at) ? 0 : IMAGE_ERR_READ;
            const int64_t count = int64_t(getLe16(head + 2)) - 2;
            if (count < 0 || count > int64_t(x_) + 1) return IMAGE_ERR_CORRUPT;
            auto *runs = runs_.as<uint16_t>();
            for (int64_t i = 0; i < count; ++i) runs[i] = in_.le16();
            if (!in_) return IMAGE_ERR_READ;
            for (int64_t i = 0; i < count; ++i) covered += runs[i];
            if (int status = take(runs, size_t(count))) return status;
            if (covered >= uint64_t(x_)) return 0;
        }
    }

private:
    codec::FileReader &in_;
    int32_t x_;
    Scratch runs_;
};

// Runs laid out across a row, the colour alternating from off and carried over from record to
// record; paint(from, to) marks the on pixels, clipped to x.
template <class Paint>
struct RunPainter {
    uint64_t x, at = 0;
    int colour = 0;
    Paint paint;
    int operator()(const uint16_t *runs, size_t count) {
        for (size_t i = 0; i < count; ++i, colour ^= 1) {
            const uint64_t end = at + runs[i];
            if (colour && at < x) paint(at, std::min(end, x));
            at = end;
        }
        return 0;
    }
};
template <class Paint>
RunPainter<Paint> painter(int32_t x, Paint paint) {
    return RunPainter<Paint>{uint64_t(x), 0, 0, paint};
}

int runLengthRowsFit(const Reading &s) {
    // Every row has at least its 8-byte line header, and no two bytes of the file give more than
    // a run of 65535 pixels.
    if (uint64_t(s.size.y) * 8 > s.dataBytes()) return IMAGE_ERR_READ;
    return uint64_t(s.size.x) * uint64_t(s.size.y) <= s.dataBytes() / 2 * 0xFFFF ? 0 : IMAGE_ERR_CORRUPT;
}

void greyPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int *count) {
    greyRampPalette(red, green, blue, 256);
    *count = 256;
}

int bytePalette(Reading &s, unsigned char *red, unsigned char *green, unsigned char *blue, int *count) {
    const int status = ingr_readColorTable(red, green, blue, count, s.header, s.file);
    if (status < 0) return status;
    if (status > 0) greyPalette(red, green, blue, count);
    return 0;
}

// ---- Maps

int readByteMap(codec::IndexedImage &map, Reading &s, bool packed, const StopPoll &poll) {
    if (uint64_t(s.size.x) * uint64_t(s.size.y) > s.dataBytes()) return IMAGE_ERR_READ;
    if (int status = map.create(s.size, packed, tag("COTr"), tag("COTe"))) return status;
    codec::FileReader in(s.file);
    if (!in.seek(s.header.length)) return IMAGE_ERR_READ;
    for (int32_t r = 0; r < s.size.y; ++r) {
        if (poll.progress(s.size.y, r)) return stopStatus(kOnStop, 1);
        if (!in.read(map.row(r), size_t(s.size.x))) return IMAGE_ERR_READ;
        if (int status = map.finishRow(r)) return status;
    }
    return 0;
}

int readByteRunLengthMap(codec::IndexedImage &map, Reading &s, bool packed, const StopPoll &poll) {
    if (uint64_t(s.size.y) * ingr_minimumPlaneBytes(uint64_t(s.size.x)) > s.dataBytes()) return IMAGE_ERR_READ;
    if (int status = map.create(s.size, packed, tag("PAKr"), tag("PAKe"))) return status;
    codec::FileReader in(s.file);
    if (!in.seek(s.header.length)) return IMAGE_ERR_READ;
    for (int32_t r = 0; r < s.size.y; ++r) {
        if (poll.progress(s.size.y, r)) return stopStatus(kOnStop, 1);
        if (!ingr_decodePlane(map.row(r), size_t(s.size.x), in)) return IMAGE_ERR_READ;
        if (int status = map.finishRow(r)) return status;
    }
    return 0;
}

int readRunLengthMap(codec::IndexedImage &map, Reading &s, bool packed, const StopPoll &poll) {
    if (int status = runLengthRowsFit(s)) return status;
    // An 8-byte record can cover a whole row: the picture grows with the rows read.
    if (int status = map.createGrowing(s.size, packed, tag("RLEr"), tag("RLEe"))) return status;
    codec::FileReader in(s.file);
    if (!in.seek(s.header.length)) return IMAGE_ERR_READ;
    LineReader lines(in, s.size.x);
    if (int status = lines.prepare()) return status;
    for (int32_t r = 0; r < s.size.y; ++r) {
        if (int answer = poll.progress(s.size.y, r)) return stopStatus(kOnStopRunLengthMap, answer);
        unsigned char *row = map.row(r);
        if (!row) return IMAGE_ERR_NO_MEMORY;
        std::memset(row, 0, size_t(s.size.x));
        auto paint = painter(s.size.x, [row](uint64_t a, uint64_t b) { std::memset(row + a, 1, size_t(b - a)); });
        if (int status = lines.readRow(paint)) return status;
        if (int status = map.finishRow(r)) return status;
    }
    return 0;
}

int readTiledMap(Reading &s, const ReadRequest &request, ReadResult &out, int *count) {
    const StopPoll &poll = request.stop;
    TileDirectory d;
    if (int status = ingr_readTileDirectory(d, s.file, s.header)) return status;
    codec::IndexedImage map;
    if (int status = map.create(s.size, false, 0, 0)) return status;
    for (uint64_t i = 0; i < d.count(); ++i) {
        if (poll.progress(int(d.count()), int(i))) return stopStatus(kOnStop, 1);
        const Tile t = d.tile(i, s.size);
        if (!t.present) continue;
        if (d.tileType == kGroup4) {
            const codec::Group4Stream g = s.group4(t.start, t.used, t.width, t.height);
            if (int status = codec::ccitt_decodeToMap(map, t.top, t.left, g, 0)) return status;
            continue;
        }
        codec::FileReader in(s.file);
        if (!in.seek(t.start)) return IMAGE_ERR_READ;
        for (int32_t r = 0; r < t.height; ++r)
            if (!in.read(map.row(t.top + r) + t.left, size_t(t.width))) return IMAGE_ERR_READ;
    }
    HostBlock plain = HostBlock::adopt(map.release());
    if (!plain) return IMAGE_ERR_NO_MEMORY;
    if (request.packed) {
        unsigned char **rows = nullptr;
        if (int status = mapToPackByte(&rows, plain.data(), s.size)) return status;
        out.picture.hold(rows, s.size, IMAGEFORMAT_PACKBYTE);
    } else {
        out.picture.hold(plain.release(), s.size, IMAGEFORMAT_BYTEMAP);
    }
    if (d.tileType == kGroup4) {
        codec::bilevelPalette(out.palette.red, out.palette.green, out.palette.blue);
        *count = 2;
    } else {
        greyPalette(out.palette.red, out.palette.green, out.palette.blue, count);
    }
    return 0;
}

// ---- Bitmaps

int readRunLengthBitmap(void **image, Reading &s, bool rle, const StopPoll &poll) {
    if (int status = runLengthRowsFit(s)) return status;
    codec::FileReader in(s.file);
    if (!in.seek(s.header.length)) return IMAGE_ERR_READ;
    LineReader lines(in, s.size.x);
    if (int status = lines.prepare()) return status;
    const int32_t rowBytes = int32_t((int64_t(s.size.x) + 7) / 8);
    if (!rle) {
        codec::IndexedImage bitmap;
        if (int status = bitmap.createGrowing({rowBytes, s.size.y}, false, 0, 0)) return status;
        for (int32_t r = 0; r < s.size.y; ++r) {
            if (poll.progress(s.size.y, r)) return stopStatus(kOnStop, 1);
            unsigned char *row = bitmap.row(r);
            if (!row) return IMAGE_ERR_NO_MEMORY;
            if (int status = lines.readRow(painter(s.size.x, [row](uint64_t a, uint64_t b) { fillBits(row, a, b, 1); })))
                return status;
        }
        *image = bitmap.release();
        return *image ? 0 : IMAGE_ERR_NO_MEMORY;
    }
    // The file's runs are already run-length bitmap rows: each row is its records' runs in order.
    // A row whose runs end short of its width is completed with an off run (with an empty on run
    // before it where needed), since readers of such rows go on until the runs cover the row.
    RowArray rows = RowArray::zeroed(s.size.y);
    Scratch line = Scratch::tagged(tag("RleR"), (size_t(s.size.x) + 2) * sizeof(uint16_t));
    if (!rows || !line) return IMAGE_ERR_NO_MEMORY;
    size_t used = 0;
    auto append = [&](const uint16_t *runs, size_t count) {
        const size_t need = (used + count) * sizeof(uint16_t);
        if (need > line.size()) {
            Scratch bigger = Scratch::tagged(tag("RleR"), std::max(need, 2 * line.size()));
            if (!bigger) return IMAGE_ERR_NO_MEMORY;
            std::memcpy(bigger.data(), line.data(), used * sizeof(uint16_t));
            line = std::move(bigger);
        }
        std::memcpy(line.as<uint16_t>() + used, runs, count * sizeof(uint16_t));
        used += count;
        return 0;
    };
    for (int32_t r = 0; r < s.size.y; ++r) {
        if (poll.progress(s.size.y, r)) return stopStatus(kOnStop, 1);
        used = 0;
        uint64_t covered = 0;
        int status = lines.readRow([&](const uint16_t *runs, size_t count) {
            for (size_t i = 0; i < count; ++i) covered += runs[i];
            return append(runs, count);
        });
        if (status) return status;
        if (used == 0) continue;  // no runs: an absent row, all off
        for (uint64_t left = covered < uint64_t(s.size.x) ? uint64_t(s.size.x) - covered : 0; left > 0;) {
            const uint16_t emptyOn = 0;
            if (used % 2 == 1 && (status = append(&emptyOn, 1))) return status;
            const uint16_t off = uint16_t(std::min<uint64_t>(left, 0xFFFF));
            if ((status = append(&off, 1))) return status;
            left -= off;
        }
        HostBlock row = HostBlock::alloc(used * sizeof(uint16_t));
        if (!row) return IMAGE_ERR_NO_MEMORY;
        std::memcpy(row.data(), line.data(), used * sizeof(uint16_t));
        rows[r] = static_cast<unsigned char *>(row.release());
    }
    *image = rows.release();
    return 0;
}

int readTiledBitmap(void **image, Reading &s, bool rle, const StopPoll &poll) {
    TileDirectory d;
    if (int status = ingr_readTileDirectory(d, s.file, s.header)) return status;
    if (d.tileType != kGroup4) return IMAGE_ERR_BAD_FORMAT;
    const int32_t rowBytes = int32_t((int64_t(s.size.x) + 7) / 8);
    codec::IndexedImage bitmap;
    if (int status = bitmap.create({rowBytes, s.size.y}, false, 0, 0)) return status;
    for (uint64_t i = 0; i < d.count(); ++i) {
        if (poll.progress(int(d.count()), int(i))) return stopStatus(kOnStop, 1);
        const Tile t = d.tile(i, s.size);
        if (!t.present) continue;
        const codec::Group4Stream g = s.group4(t.start, t.used, t.width, t.height);
        if (int status = codec::ccitt_decodeToBitMap(bitmap, t.top, uint64_t(t.left), g, 0)) return status;
    }
    HostBlock packed = HostBlock::adopt(bitmap.release());
    if (!packed) return IMAGE_ERR_NO_MEMORY;
    if (!rle) {
        *image = packed.release();
        return 0;
    }
    unsigned short **rows = nullptr;
    if (int status = runLengthEncodeBitmap(&rows, packed.data(), s.size)) return status;
    *image = rows;
    return 0;
}

}  // namespace

int ingr_readFileToMap(const ReadRequest &request, ReadResult &out) {
    Reading s;
    if (int status = s.open(request.source)) return status;
    const uint16_t dt = s.header.dataType;
    if (dt != kByte && dt != kRunLength && dt != kGroup4 && dt != kByteRunLength && dt != kTiled)
        return IMAGE_ERR_BAD_FORMAT;
    const bool packed = request.packed;
    const PaletteOut &palette = out.palette;
    // Tiled maps are made plain and packed afterwards.
    if (int status = s.picture(packed && dt != kTiled ? 0 : s.header.width)) return status;
    int paletteCount = 0;
    if (dt == kTiled) {
        if (int status = readTiledMap(s, request, out, &paletteCount)) return status;
    } else if (dt == kGroup4) {
        void *map = nullptr;
        if (int status = codec::readGroup4Map(&map, s.wholeGroup4(), packed, tag("CITr"), tag("CITe"), request.stop))
            return status;
        out.picture.hold(map, s.size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
        codec::bilevelPalette(palette.red, palette.green, palette.blue);
        paletteCount = 2;
    } else {
        // Each reader allocates the picture once it knows the file can hold it.
        codec::IndexedImage map;
        int status;
        if (dt == kRunLength) {
            codec::bilevelPalette(palette.red, palette.green, palette.blue);
            paletteCount = 2;
            status = readRunLengthMap(map, s, packed, request.stop);
        } else {
            if (int failed = bytePalette(s, palette.red, palette.green, palette.blue, &paletteCount)) return failed;
            status = dt == kByte ? readByteMap(map, s, packed, request.stop)
                                 : readByteRunLengthMap(map, s, packed, request.stop);
        }
        if (status) return status;
        map.handTo(out.picture);
        if (!out.picture) return IMAGE_ERR_NO_MEMORY;
    }
    *out.count = paletteCount;
    *out.size = s.size;
    return 0;
}

int ingr_readFileToBitMap(const ReadRequest &request, ReadResult &out) {
    Reading s;
    if (int status = s.open(request.source)) return status;
    const uint16_t dt = s.header.dataType;
    if (dt != kRunLength && dt != kGroup4 && dt != kTiled) return IMAGE_ERR_BAD_FORMAT;
    const bool rle = request.packed;
    // Run-length rows of tiles are made from a whole bitmap.
    if (int status = s.picture(rle && dt != kTiled ? 0 : (uint64_t(s.header.width) + 7) / 8)) return status;
    void *image = nullptr;
    int status;
    if (dt == kRunLength) status = readRunLengthBitmap(&image, s, rle, request.stop);
    else if (dt == kGroup4) status = codec::readGroup4Bitmap(&image, s.wholeGroup4(), rle, request.stop);
    else status = readTiledBitmap(&image, s, rle, request.stop);
    if (status) return status;
    out.picture.hold(image, s.size, rle ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP);
    *out.size = s.size;
    return 0;
}

}  // namespace vek::ingr
