/*
 * Decodes CCITT Group 4 data to maps, bitmaps or run-length rows, and encodes bitmap rows to Group
 * 4, with libtiff doing the coding both ways. For decoding, the coded bytes are copied behind a
 * small TIFF header built in memory, so libtiff sees an ordinary one-strip file. The decoding
 * forms share decodeRows, which opens a Group4Decoder, steps it row by row and gives each row to a
 * callback that stores it. The encoder is driven by start, then add for each row, then finish,
 * which locates the coded stream inside the memory file.
 */
#include "codecs/common/group4.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "color/rows.h"
#include "core/bytes.h"
#include "core/host.h"
#include "core/stop.h"

namespace vek::codec {

namespace {

constexpr uint32_t kCodedTag = tag("G4cd");   // the coded bytes with their TIFF wrapping
constexpr uint32_t kRowTag = tag("G4rw");     // one decoded or to-be-coded row
constexpr uint32_t kRunTag = tag("G4rl");     // a row's runs
constexpr uint32_t kStreamTag = tag("CITs");  // the encoder's output

// The decoder's rows are preceded by the address of the report that libtiff's row fill, which is
// handed nothing but the row, writes to.
constexpr size_t kReportSlot = 16;
static_assert(sizeof(Group4Decoder::RowReport *) <= kReportSlot);

// The TIFF wrapping of the decoder: header, one directory of ten entries, then the coded bytes.
constexpr int kEntries = 10;
// 8 bytes of header, 2 for the entry count, 120 for the entries and 4 for the next-directory
// offset put the coded bytes at 134.
constexpr uint64_t kDataStart = 8 + 2 + 12 * kEntries + 4;

// The end-of-facsimile block (two EOL codes) with byte padding, least significant bit first: the
// whole stream of an image without rows.
constexpr unsigned char kEmptyStream[] = {0x00, 0x08, 0x80};


// ---- Decoding

// libtiff's row fill replaced: the runs (white first) become 1 bits for black, cut at the width;
// the report tells that the row was filled. Runs that miss the width come only with a message of
// libtiff's (its own clean-up of a row warns), which is what makes such a row corrupt.
void fillRow(unsigned char *row, uint32_t *runs, uint32_t *end, uint32_t lastx) {
    // Reads back the address that Group4Decoder::open stored ahead of the row. This works only
    // while libtiff decodes straight into that buffer, as next() has it do.
    Group4Decoder::RowReport *report;
    std::memcpy(&report, row - kReportSlot, sizeof report);
    const uint64_t bits = lastx;
    std::memset(row, 0, size_t((bits + 7) / 8));
    uint64_t x = 0;
    int colour = 0;
    // Runs 3, 4, 3 at width 10 set bits 3 to 6. The position is kept in 64 bits, so adding up
    // 32-bit runs that overshoot the width does not wrap before the cut.
    for (; runs < end; ++runs, colour ^= 1) {
        const uint64_t next = x + *runs;
        if (colour) fillBits(row, std::min(x, bits), std::min(next, bits), 1);
        x = next;
    }
    report->filled = true;
}

// Appends one directory entry with a count of 1 and moves p past it. A SHORT fills the first two
// bytes of the little-endian value field, and the other two stay zero.
void putEntry(unsigned char *&p, uint16_t tagCode, uint16_t type, uint32_t value) {
    putLe16(p, tagCode);
    putLe16(p + 2, type);
    putLe32(p + 4, 1);
    putLe32(p + 8, 0);
    if (type == TIFF_SHORT) putLe16(p + 8, value);
    else putLe32(p + 8, value);
    p += 12;
}

// Entries stand in ascending tag order, as TIFF requires, and their number must match kEntries,
// since kDataStart is derived from it. All rows go in one strip because the coded data is one
// continuous stream.
void writeWrapping(unsigned char *b, const Group4Stream &s) {
    b[0] = 'I';
    b[1] = 'I';
    putLe16(b + 2, 42);
    putLe32(b + 4, 8);
    putLe16(b + 8, kEntries);
    unsigned char *p = b + 10;
    putEntry(p, TIFFTAG_IMAGEWIDTH, TIFF_LONG, uint32_t(s.width));
    putEntry(p, TIFFTAG_IMAGELENGTH, TIFF_LONG, uint32_t(s.rows));
    putEntry(p, TIFFTAG_BITSPERSAMPLE, TIFF_SHORT, 1);
    putEntry(p, TIFFTAG_COMPRESSION, TIFF_SHORT, COMPRESSION_CCITTFAX4);
    putEntry(p, TIFFTAG_PHOTOMETRIC, TIFF_SHORT, s.minIsBlack ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    putEntry(p, TIFFTAG_FILLORDER, TIFF_SHORT, s.lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    putEntry(p, TIFFTAG_STRIPOFFSETS, TIFF_LONG, uint32_t(kDataStart));
    putEntry(p, TIFFTAG_SAMPLESPERPIXEL, TIFF_SHORT, 1);
    putEntry(p, TIFFTAG_ROWSPERSTRIP, TIFF_LONG, uint32_t(s.rows));
    putEntry(p, TIFFTAG_STRIPBYTECOUNTS, TIFF_LONG, uint32_t(s.byteCount));
    putLe32(p, 0);
}

// Closes the TIFF before freeing its options and clears both pointers, so a second call does
// nothing. The destructors call it from their bodies, while the memory block and row buffer that
// libtiff works on still exist.
void closeTiff(TIFF *&tiff, TIFFOpenOptions *&options) {
    if (tiff) TIFFClose(tiff);
    if (options) TIFFOpenOptionsFree(options);
    tiff = nullptr;
    options = nullptr;
}

}  // namespace

// ---- Group4Decoder

Group4Decoder::~Group4Decoder() { closeTiff(tiff_, options_); }

int group4Plausible(const Group4Stream &s) {
    if (!s.file || !*s.file || !s.messages || s.width <= 0 || s.rows <= 0) return IMAGE_ERR_BAD_ARG;
    // The offset is tested before it is subtracted from the length, so the unsigned difference
    // cannot wrap.
    const long length = s.file->length();
    if (length < 0 || s.byteCount == 0 || s.offset > uint64_t(length) || s.byteCount > uint64_t(length) - s.offset)
        return IMAGE_ERR_READ;
    // Every row costs at least one bit (a vertical code), so fewer bits than rows cannot hold them.
    if (uint64_t(s.rows) > 8 * s.byteCount) return IMAGE_ERR_CORRUPT;
    // The directory counts bytes in 32 bits; libtiff keeps run arrays of 16 bytes a pixel of width.
    if (s.byteCount > std::numeric_limits<uint32_t>::max() - kDataStart) return IMAGE_ERR_NO_MEMORY;
    if (16 * (uint64_t(s.width) + 64) > libtiffMemoryFor(s.byteCount)) return IMAGE_ERR_NO_MEMORY;
    return 0;
}

// Refuses a picture that is too large for memory or out of proportion to its coded data. The
// second test counts pixels, not pictureBytes, so maps and bitmaps meet the same limit.
int group4PictureFits(const Group4Stream &s, uint64_t pictureBytes) {
    if (!pictureFits(pictureBytes)) return IMAGE_ERR_NO_MEMORY;
    const uint64_t pixels = uint64_t(s.width) * uint64_t(s.rows);
    // Each coded byte may account for 32768 pixels, with a floor of 4194304 pixels. 100 bytes
    // would give 3276800, so the floor applies; 1000 bytes allow 32768000. Capping the count at
    // 2^40 first keeps the product at 2^55, within 64 bits.
    const uint64_t byData = std::max<uint64_t>(uint64_t(4) << 20, std::min<uint64_t>(s.byteCount, uint64_t(1) << 40) * 32768);
    return pixels <= byData ? 0 : IMAGE_ERR_CORRUPT;
}

int Group4Decoder::open(const Group4Stream &s) {
    if (int status = group4Plausible(s)) return status;

    memory_.block = Scratch::tagged(kCodedTag, size_t(kDataStart + s.byteCount));
    if (!memory_.block) return IMAGE_ERR_NO_MEMORY;
    memory_.size = kDataStart + s.byteCount;
    // The offset must fit a long before the cast. The data is read in behind the space left for
    // the wrapping, which is filled in afterwards.
    if (s.offset > uint64_t(std::numeric_limits<long>::max()) || !s.file->seek(long(s.offset)) ||
        !s.file->read(memory_.block.data() + kDataStart, size_t(s.byteCount)))
        return IMAGE_ERR_READ;
    writeWrapping(memory_.block.data(), s);

    rowBytes_ = (size_t(s.width) + 7) / 8;
    rowBlock_ = Scratch::tagged(kRowTag, kReportSlot + rowBytes_);
    if (!rowBlock_) return IMAGE_ERR_NO_MEMORY;
    // The row buffer now holds the address of this object's own report_, so the decoder must stay
    // where it is once opened.
    RowReport *report = &report_;
    std::memcpy(rowBlock_.data(), &report, sizeof report);

    messages_ = s.messages;
    options_ = libtiffOptions(messages_, libtiffMemoryFor(s.byteCount));
    if (!options_) return IMAGE_ERR_NO_MEMORY;
    tiff_ = openMemoryTiff(s.name ? s.name : "", "r", memory_, options_);
    if (!tiff_) return IMAGE_ERR_NO_MEMORY;  // the wrapping is ours: only memory can fail
    // The replacement must be in place before the first row is read, since next() takes a row that
    // fillRow did not report as corrupt.
    if (TIFFSetField(tiff_, TIFFTAG_FAXFILLFUNC, fillRow) != 1) return IMAGE_ERROR;
    width_ = uint32_t(s.width);
    rows_ = s.rows;
    nextRow_ = 0;
    invert_ = s.minIsBlack;
    return 0;
}

// The same buffer serves all rows, so a row is valid only until the following next().
const unsigned char *Group4Decoder::row() const { return rowBlock_.data() + kReportSlot; }

// Decodes the following row into the shared buffer. The row number advances even if decoding
// fails, and a call after the last row answers corrupt.
int Group4Decoder::next() {
    if (!tiff_ || nextRow_ >= rows_) return IMAGE_ERR_CORRUPT;
    unsigned char *row = rowBlock_.data() + kReportSlot;
    // Cleared for each row, so that a flag left by the previous one cannot vouch for this one.
    report_ = {};
    const int before = messages_->count();
    const int status = TIFFReadScanline(tiff_, row, uint32_t(nextRow_++), 0);
    // The return status alone is not enough: libtiff can patch up a damaged row, warn and still
    // report success. Comparing the message count with its value before the call catches that, and
    // ignores messages from earlier rows.
    if (status < 0 || !report_.filled || messages_->count() != before)
        return IMAGE_ERR_CORRUPT;
    // fillRow sets 1 for black, so pictures where 0 is black are complemented. That also turns the
    // padding bits to 1, and the mask clears them again: at width 10 the last byte keeps its top
    // two bits, mask 0xC0.
    if (invert_) {
        for (size_t i = 0; i < rowBytes_; ++i) row[i] = uint8_t(~row[i]);
        if (width_ % 8) row[rowBytes_ - 1] &= uint8_t(0xFF << (8 - width_ % 8));
    }
    return 0;
}

// ---- The three decoding forms

namespace {
constexpr OnStop kOnStop = OnStop::Aborted;
}  // namespace

// Copies nbits from the start of src to bit dstBit of dst, most significant bit first, leaving the
// neighbouring bits of dst as they were.
void copyBits(unsigned char *dst, uint64_t dstBit, const unsigned char *src, uint64_t nbits) {
    if (dstBit % 8 == 0) {
        unsigned char *d = dst + dstBit / 8;
        const size_t whole = size_t(nbits / 8);
        std::memcpy(d, src, whole);
        // For 11 bits, one whole byte is copied and mask 0xE0 merges the last three. With no tail,
        // neither buffer is touched past the whole bytes.
        if (const unsigned tail = unsigned(nbits % 8)) {
            const uint8_t mask = uint8_t(0xFF << (8 - tail));
            d[whole] = uint8_t((d[whole] & ~mask) | (src[whole] & mask));
        }
        return;
    }
    // Off a byte boundary, bits move one at a time. With dstBit 5 the first lands under mask 0x04,
    // and the fourth goes to the top of the next byte.
    for (uint64_t i = 0; i < nbits; ++i) {
        const int bit = (src[i / 8] >> (7 - i % 8)) & 1;
        const uint64_t at = dstBit + i;
        const uint8_t mask = uint8_t(0x80 >> (at % 8));
        dst[at / 8] = bit ? uint8_t(dst[at / 8] | mask) : uint8_t(dst[at / 8] & ~mask);
    }
}

namespace {

// Decodes the stream's rows in order, polling before each, and hands each to place(r, row).
template <class Place>
int decodeRows(const Group4Stream &stream, const StopPoll &stop, Place place) {
    // Local to this call, so libtiff's handles are closed on every way out, including a stop or a
    // failed place().
    Group4Decoder decoder;
    if (int status = decoder.open(stream)) return status;
    StopPoll poll(stop);
    for (int32_t r = 0; r < stream.rows; ++r) {
        if (poll.progress(stream.rows, r)) return stopStatus(kOnStop, 1);
        if (int status = decoder.next()) return status;
        if (int status = place(r, decoder.row())) return status;
    }
    return 0;
}

}  // namespace

// Writes the stream into part of an existing map, with its first pixel at row top, column left.
// The map must have room for the stream's width and rows from there.
int ccitt_decodeToMap(IndexedImage &image, int32_t top, int32_t left, const Group4Stream &stream, StopPoll stop) {
    return decodeRows(stream, stop, [&](int32_t r, const unsigned char *bits) {
        unsigned char *row = image.row(top + r);
        if (!row) return IMAGE_ERR_NO_MEMORY;
        unpackValues(row + left, bits, 1, size_t(stream.width));
        return image.finishRow(top + r);
    });
}

// Like ccitt_decodeToMap, but the rows stay packed and the horizontal position is in bits. Pixels
// beside the pasted area survive, even within a shared byte.
int ccitt_decodeToBitMap(IndexedImage &bitmap, int32_t top, uint64_t leftBit, const Group4Stream &stream,
                         StopPoll stop) {
    return decodeRows(stream, stop, [&](int32_t r, const unsigned char *bits) {
        unsigned char *row = bitmap.row(top + r);
        if (!row) return IMAGE_ERR_NO_MEMORY;
        copyBits(row, leftBit, bits, uint64_t(stream.width));
        return bitmap.finishRow(top + r);
    });
}

int ccitt_decodeToRunLength(void **image, const Group4Stream &stream, StopPoll stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    // decoder.open repeats this test, but the row array and run buffer below are sized from the
    // stream's claims and should not be allocated for an implausible one.
    if (int status = group4Plausible(stream)) return status;
    RowArray rows = RowArray::zeroed(stream.rows);
    Scratch runs = Scratch::tagged(kRunTag, maxBitmapRuns(stream.width) * sizeof(uint16_t));
    if (!rows || !runs) return IMAGE_ERR_NO_MEMORY;
    const int status = decodeRows(stream, stop, [&](int32_t r, const unsigned char *bits) {
        return runLengthRowIntoImage(rows.rows(), r, runs.as<uint16_t>(), bits, stream.width);
    });
    // The picture is handed over only when all rows are in; after a stop or an error the caller
    // keeps the null set above.
    if (status == 0) *image = rows.release();
    return status;
}

int readGroup4Map(void **image, const Group4Stream &stream, bool packed, uint32_t rowTag, uint32_t codingTag,
                  StopPoll stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    if (int status = group4Plausible(stream)) return status;
    IndexedImage map;
    // Checked at one byte a pixel, before the map is created.
    if (int status = group4PictureFits(stream, uint64_t(stream.width) * uint64_t(stream.rows))) return status;
    if (int status = map.createGrowing({stream.width, stream.rows}, packed, rowTag, codingTag)) return status;
    if (int status = ccitt_decodeToMap(map, 0, 0, stream, stop)) return status;
    *image = map.release();
    return *image ? 0 : IMAGE_ERR_NO_MEMORY;
}

int readGroup4Bitmap(void **image, const Group4Stream &stream, int rle, StopPoll stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    if (int status = group4Plausible(stream)) return status;
    const uint64_t rowBytes64 = (uint64_t(stream.width) + 7) / 8;
    if (int status = group4PictureFits(stream, rowBytes64 * uint64_t(stream.rows))) return status;
    // The run-length form builds its own row array, so it branches off before a bitmap is created,
    // though after the size check made for the plain bitmap.
    if (rle) return ccitt_decodeToRunLength(image, stream, stop);
    // A bitmap is a map whose entries are the bytes of its rows.
    const auto rowBytes = int32_t((int64_t(stream.width) + 7) / 8);
    IndexedImage bitmap;
    // The width given here is in bytes: 1001 pixels make a map 126 entries wide.
    if (int status = bitmap.createGrowing({rowBytes, stream.rows}, false, 0, 0)) return status;
    if (int status = ccitt_decodeToBitMap(bitmap, 0, 0, stream, stop)) return status;
    *image = bitmap.release();
    return *image ? 0 : IMAGE_ERR_NO_MEMORY;
}

// Index 0 is black and 1 is white, which is what the bits mean once next() has inverted them for
// minIsBlack.
void bilevelPalette(unsigned char *red, unsigned char *green, unsigned char *blue) {
    red[0] = green[0] = blue[0] = 0;
    red[1] = green[1] = blue[1] = 255;
}

// ---- Group4Encoder

Group4Encoder::~Group4Encoder() { closeTiff(tiff_, options_); }

int Group4Encoder::start(int32_t width, int32_t rows, LibtiffMessages &messages) {
    if (width <= 0 || rows <= 0) return IMAGE_ERR_BAD_ARG;
    const size_t rowBytes = (size_t(width) + 7) / 8;
    auto initial = checkedProduct(int64_t(rowBytes), rows);
    if (!initial) return IMAGE_ERR_NO_MEMORY;
    // Starts at the uncoded size, but at least 512 bytes, so that a tiny picture still has room
    // for the TIFF structures around its data.
    memory_.block = Scratch::tagged(kStreamTag, std::max<size_t>(*initial, 512));
    row_ = Scratch::tagged(kRowTag, rowBytes);
    if (!memory_.block || !row_) return IMAGE_ERR_NO_MEMORY;
    memory_.writable = true;
    memory_.growTag = kStreamTag;
    options_ = libtiffOptions(&messages, libtiffMemoryFor(std::numeric_limits<uint32_t>::max()));
    if (!options_) return IMAGE_ERR_NO_MEMORY;
    tiff_ = openMemoryTiff("Group 4", "w", memory_, options_);
    if (!tiff_) return memory_.failed ? IMAGE_ERR_NO_MEMORY : IMAGE_ERROR;
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, uint32_t(rows));
    TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // With this setting 1 bits are black, so add() expects rows in that form.
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff_, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    // A single strip for all rows lets finish() take strip 0 as the whole stream.
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
    if (TIFFSetField(tiff_, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4) != 1) return IMAGE_ERROR;
    rowsAdded_ = 0;
    return 0;
}

// Codes one row, which must hold (width + 7) / 8 bytes. It is copied first because
// TIFFWriteScanline takes a buffer it may write to, while the caller's row is const.
int Group4Encoder::add(const unsigned char *row) {
    if (!tiff_) return IMAGE_ERROR;
    std::memcpy(row_.data(), row, row_.size());
    if (TIFFWriteScanline(tiff_, row_.data(), uint32_t(rowsAdded_), 0) < 0)
        return memory_.failed ? IMAGE_ERR_NO_MEMORY : IMAGE_ERROR;
    ++rowsAdded_;
    return 0;
}

// Leaves the position and length of the coded stream within the memory block. The position is an
// offset, not a pointer, as the block may be moved when it grows.
int Group4Encoder::finish() {
    if (!tiff_) return IMAGE_ERROR;
    if (rowsAdded_ == 0) {
        // libtiff codes nothing for an image without rows; the stream is the end block alone.
        if (!reserveMemoryTiff(memory_, memory_.size + sizeof kEmptyStream)) return IMAGE_ERR_NO_MEMORY;
        streamStart_ = size_t(memory_.size);
        std::memcpy(memory_.block.data() + streamStart_, kEmptyStream, sizeof kEmptyStream);
        streamLength_ = sizeof kEmptyStream;
        return 0;
    }
    // Pushes out the coded data libtiff still buffers; before this, the strip's offset and byte
    // count are not final.
    if (TIFFFlushData(tiff_) != 1) return memory_.failed ? IMAGE_ERR_NO_MEMORY : IMAGE_ERROR;
    const uint64_t offset = TIFFGetStrileOffset(tiff_, 0), count = TIFFGetStrileByteCount(tiff_, 0);
    // An empty strip, or one reaching beyond the bytes written, is refused, so the recorded range
    // lies inside the block.
    if (count == 0 || offset > memory_.size || count > memory_.size - offset) return IMAGE_ERROR;
    streamStart_ = size_t(offset);
    streamLength_ = size_t(count);
    return 0;
}

}  // namespace vek::codec
