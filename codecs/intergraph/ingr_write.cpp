// The whole-file Intergraph writers: run-length (data type 9), COT (2, grey levels) and CIT (24,
// one Group 4 stream).
#include <algorithm>
#include <cstring>

#include "codecs/common/group4.h"
#include "codecs/intergraph/ingr.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/image.h"
#include "core/stop.h"

namespace vek::ingr {
namespace {

constexpr size_t kHeaderBytes = 1536;
constexpr uint16_t kLineRecord = 0x5900;
constexpr uint32_t kMaxRun = 0xFFFF;

bool sizeOk(const ImageSize *size) { return size && size->x > 0 && size->y > 0; }

// The bilevel writers' threshold: on when the weighted sum, unrounded, is above 128.
bool onPixel(const unsigned char *rgbRow, size_t x, size_t i) {
    return 0.3 * rgbRow[i] + 0.59 * rgbRow[x + i] + 0.11 * rgbRow[2 * x + i] > 128;
}

const unsigned char *rgbRow(const unsigned char *image, const ImageSize &size, int32_t r) {
    return image + size_t(r) * 3 * size_t(size.x);
}

// A map row (plain or pack-byte) as bytes 0 and 1: any index but 0 is on.
void mapRow(unsigned char *out, const void *image, const ImageSize &size, bool packed, int32_t r) {
    const size_t x = size_t(size.x);
    if (packed) packByteDecode(out, x, static_cast<unsigned char *const *>(image)[r]);
    else std::memcpy(out, static_cast<const unsigned char *>(image) + size_t(r) * x, x);
    for (size_t i = 0; i < x; ++i) out[i] = out[i] != 0;
}

}  // namespace

bool ingr_writeHeader(File &file, const ImageSize &size, int dataType, int scannable, int version) {
    unsigned char h[kHeaderBytes] = {};
    putLe16(h, kHeaderType);
    putLe16(h + 2, (kHeaderBytes - 4) / 2);
    putLe16(h + 4, uint32_t(dataType));
    putLe32(h + 184, uint32_t(size.x));
    putLe32(h + 188, uint32_t(size.y));
    h[194] = 4;
    h[195] = uint8_t(scannable);
    h[511] = uint8_t(version);
    return file.write(h, sizeof h);
}

// ---- Line records

int LineRecords::prepare(int32_t x) {
    x_ = x;
    // A row of x bytes gives at most x + 1 runs, and a split of every run of 65535 adds two.
    const size_t most = size_t(x) + 3 + 2 * (size_t(x) / kMaxRun);
    runs_ = Scratch::tagged(tag("RLEc"), most * sizeof(uint16_t));
    record_ = Scratch::tagged(tag("RLEc"), 8 + kRunsPerRecord * sizeof(uint16_t));
    return runs_ && record_ ? 0 : IMAGE_ERR_NO_MEMORY;
}

namespace {

// Records of up to 762 runs; each continuing record names the pixel where its runs start (word 3,
// held at 65535 in lines wider than 16 bits can count, so that it never reads as a new line).
bool writeRecords(File &file, int32_t row, const uint16_t *runs, size_t count, unsigned char *record) {
    uint64_t offset = 0;
    size_t done = 0;
    do {
        const size_t k = std::min(count - done, kRunsPerRecord);
        putLe16(record, kLineRecord);
        putLe16(record + 2, uint32_t(k + 2));
        putLe16(record + 4, uint32_t(row));
        putLe16(record + 6, uint32_t(std::min<uint64_t>(offset, kMaxRun)));
        for (size_t i = 0; i < k; ++i) {
            putLe16(record + 8 + 2 * i, runs[done + i]);
            offset += runs[done + i];
        }
        if (!file.write(record, 8 + 2 * k)) return false;
        done += k;
    } while (done < count);
    return true;
}

}  // namespace

bool ingr_writeLineRecord(File &file, int32_t row, const unsigned char *bytes, LineRecords &scratch) {
    uint16_t *runs = scratch.runs();
    size_t n = 0;
    unsigned value = 0;
    uint32_t run = 0;
    for (int32_t i = 0; i < scratch.width(); ++i) {
        const unsigned pixel = bytes[i] != 0;
        if (pixel != value) {
            runs[n++] = uint16_t(run);
            value = pixel;
            run = 0;
        }
        if (++run == kMaxRun) {
            // A full run is stored with an empty run of the other value after it.
            runs[n++] = uint16_t(run);
            runs[n++] = 0;
            run = 0;
        }
    }
    if (run) runs[n++] = uint16_t(run);
    return writeRecords(file, row, runs, n, scratch.record());
}

bool ingr_writeRunRecords(File &file, const uint16_t *runs, int32_t row, LineRecords &scratch) {
    if (runs) return writeRecords(file, row, runs, *runLengthRowRuns(runs, scratch.width()), scratch.record());
    // An absent row is all off.
    uint16_t *off = scratch.runs();
    size_t n = 0;
    for (uint64_t left = uint64_t(scratch.width()); left > 0;) {
        const uint32_t run = uint32_t(std::min<uint64_t>(left, kMaxRun));
        off[n++] = uint16_t(run);
        left -= run;
        if (left) off[n++] = 0;
    }
    return writeRecords(file, row, off, n, scratch.record());
}

// ---- Run-length and COT writers

namespace {

// What the header of a run-length or COT file says, and how its writer reports a stop.
struct FileKind {
    int dataType, scannable, version;
    OnStop onStop;
};

// Creates the file and writes its header, then row(file, r) for each row, polling the stop
// function before each: a stopped file keeps the header and the rows written so far.
template <class Row>
int writeRows(const WriteRequest &w, const FileKind &kind, Row row) {
    const ImageSize &s = *w.size;
    File file = File::open(w.name, "wb");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    bool ok = ingr_writeHeader(file, s, kind.dataType, kind.scannable, kind.version);
    int answer = 0;
    for (int32_t r = 0; r < s.y && ok; ++r) {
        if ((answer = w.stop.progress(s.y, r))) break;
        ok = row(file, r);
    }
    if (!file.close() || !ok) return IMAGE_ERROR;
    return answer ? stopStatus(kind.onStop, answer) : 0;
}

// The buffers of a run-length writer, had before the file is made so that a memory failure
// leaves no file behind.
struct RunLengthRows {
    Scratch bytes;
    LineRecords records;
    int prepare(int32_t x) {
        bytes = Scratch::tagged(tag("RLEc"), size_t(x));
        return bytes && records.prepare(x) == 0 ? 0 : IMAGE_ERR_NO_MEMORY;
    }
};

}  // namespace

int ingrRle_createFileFromBitMap(const WriteRequest &w) {
    if (!sizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    const ImageSize s = *w.size;
    RunLengthRows rows;
    if (int status = rows.prepare(s.x)) return status;
    const size_t rowBytes = (size_t(s.x) + 7) / 8;
    return writeRows(w, {kRunLength, 1, 2, OnStop::Aborted}, [&](File &file, int32_t r) {
        if (w.packed) return ingr_writeRunRecords(file, static_cast<const uint16_t *const *>(w.image)[r], r, rows.records);
        unpackValues(rows.bytes.data(), static_cast<const unsigned char *>(w.image) + size_t(r) * rowBytes, 1,
                     size_t(s.x));
        return ingr_writeLineRecord(file, r, rows.bytes.data(), rows.records);
    });
}

int ingrRle_createFileFromMap(const WriteRequest &w) {
    if (w.mode != COLORMODE_MONOCHROME) return IMAGE_ERR_BAD_FORMAT;
    if (!sizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    const ImageSize s = *w.size;
    RunLengthRows rows;
    if (int status = rows.prepare(s.x)) return status;
    // The run-length map writer hands on the stop function's own answer.
    return writeRows(w, {kRunLength, 1, 2, OnStop::Answer}, [&](File &file, int32_t r) {
        mapRow(rows.bytes.data(), w.image, s, w.packed, r);
        return ingr_writeLineRecord(file, r, rows.bytes.data(), rows.records);
    });
}

int ingrRle_createFileFromRGB(const WriteRequest &w) {
    if (w.mode != COLORMODE_MONOCHROME) return IMAGE_ERR_BAD_FORMAT;
    if (!sizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    const ImageSize s = *w.size;
    RunLengthRows rows;
    if (int status = rows.prepare(s.x)) return status;
    const size_t x = size_t(s.x);
    return writeRows(w, {kRunLength, 1, 2, OnStop::Aborted}, [&](File &file, int32_t r) {
        const unsigned char *row = rgbRow(w.rgb(), s, r);
        for (size_t i = 0; i < x; ++i) rows.bytes.data()[i] = onPixel(row, x, i);
        return ingr_writeLineRecord(file, r, rows.bytes.data(), rows.records);
    });
}

int ingrCot_createFileFromRGB(const WriteRequest &w) {
    if (!sizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    const ImageSize s = *w.size;
    Scratch grey = Scratch::tagged(tag("COTc"), size_t(s.x));
    if (!grey) return IMAGE_ERR_NO_MEMORY;
    const size_t x = size_t(s.x);
    return writeRows(w, {kByte, 0, 3, OnStop::Aborted}, [&](File &file, int32_t r) {
        const unsigned char *row = rgbRow(w.rgb(), s, r);
        for (size_t i = 0; i < x; ++i) grey.data()[i] = uint8_t(greyValue(row[i], row[x + i], row[2 * x + i]));
        return file.write(grey.data(), x);
    });
}

// ---- CIT

namespace {

// The rows of a CIT file come packed, most significant bit first, 1 = on; row(r) gives row r.
template <class Row>
int writeCit(const char *path, const ImageSize &s, const StopPoll &poll, Row row) {
    codec::LibtiffMessages messages;
    codec::Group4Encoder encoder;
    if (int status = encoder.start(s.x, s.y, messages)) return status;
    File file = File::open(path, "wb");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    const bool headerOk = ingr_writeHeader(file, s, kGroup4, 0, 3);
    bool stopped = false;
    for (int32_t r = 0; r < s.y && headerOk; ++r) {
        if (poll.progress(s.y, r)) {
            stopped = true;
            break;
        }
        if (int status = encoder.add(row(r))) return status;
    }
    // A stopped file still ends its stream properly, with the rows coded so far.
    if (int status = encoder.finish()) return status;
    const bool ok = headerOk && file.write(encoder.bytes(), encoder.length());
    if (!file.close() || !ok) return IMAGE_ERROR;
    return stopped ? IMAGE_ERR_ABORTED : 0;
}

}  // namespace

int ingrCit_createFileFromBitMap(const WriteRequest &w) {
    if (!sizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    const ImageSize s = *w.size;
    const size_t rowBytes = (size_t(s.x) + 7) / 8;
    if (!w.packed) {
        auto *bits = static_cast<const unsigned char *>(w.image);
        return writeCit(w.name, s, w.stop, [&](int32_t r) { return bits + size_t(r) * rowBytes; });
    }
    Scratch row = Scratch::tagged(tag("CITc"), rowBytes);
    if (!row) return IMAGE_ERR_NO_MEMORY;
    auto *rows = static_cast<const uint16_t *const *>(w.image);
    return writeCit(w.name, s, w.stop, [&](int32_t r) {
        std::memset(row.data(), 0, rowBytes);
        runLengthDecodeRow(row.data(), rows[r], s.x);
        return static_cast<const unsigned char *>(row.data());
    });
}

int ingrCit_createFileFromPicture(const char *path, const VekPicture &picture, const StopPoll &stop) {
    if (picture.layout != VEK_LAYOUT_BILEVEL || !picture.pixels || picture.width < 1 || picture.height < 1)
        return IMAGE_ERR_BAD_ARG;
    // A bilevel picture's rows are the coded rows as they are: white (1) is on, as the map readers
    // show on pixels.
    return writeCit(path, {picture.width, picture.height}, stop, [&](int32_t r) {
        return static_cast<const unsigned char *>(picture.pixels + size_t(r) * size_t(picture.stride));
    });
}

int ingrCit_createFileFromMap(const WriteRequest &w) {
    if (w.mode != COLORMODE_MONOCHROME) return IMAGE_ERR_BAD_FORMAT;
    if (!sizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    const ImageSize s = *w.size;
    Scratch bytes = Scratch::tagged(tag("CITc"), size_t(s.x));
    Scratch packed = Scratch::tagged(tag("CITc"), (size_t(s.x) + 7) / 8);
    if (!bytes || !packed) return IMAGE_ERR_NO_MEMORY;
    return writeCit(w.name, s, w.stop, [&](int32_t r) {
        mapRow(bytes.data(), w.image, s, w.packed, r);
        packValues(packed.data(), bytes.data(), 1, size_t(s.x));
        return static_cast<const unsigned char *>(packed.data());
    });
}

int ingrCit_createFileFromRGB(const WriteRequest &w) {
    if (!sizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    const ImageSize s = *w.size;
    const size_t x = size_t(s.x);
    Scratch packed = Scratch::tagged(tag("CITc"), (x + 7) / 8);
    if (!packed) return IMAGE_ERR_NO_MEMORY;
    return writeCit(w.name, s, w.stop, [&](int32_t r) {
        const unsigned char *rgb = rgbRow(w.rgb(), s, r);
        std::memset(packed.data(), 0, packed.size());
        for (size_t i = 0; i < x; ++i)
            if (onPixel(rgb, x, i)) packed.data()[i / 8] |= uint8_t(0x80 >> (i % 8));
        return static_cast<const unsigned char *>(packed.data());
    });
}

}  // namespace vek::ingr
