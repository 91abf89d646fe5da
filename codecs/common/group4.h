// CCITT Group 4 (T.6) coding through libtiff, for the formats that keep bare Group 4 streams
// (Intergraph CIT and TG4 tiles, CALS, raw fax). The coded bytes are presented to libtiff as the
// single strip of a TIFF held in memory; its messages go to the host's message area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/common/indexed_image.h"
#include "codecs/common/libtiff.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stop.h"

typedef struct tiff TIFF;
typedef struct TIFFOpenOptions TIFFOpenOptions;

namespace vek::codec {

// One Group 4 coded image: byteCount bytes at offset of an open file.
struct Group4Stream {
    File *file = nullptr;
    uint64_t offset = 0;
    uint64_t byteCount = 0;
    int32_t width = 0;
    int32_t rows = 0;
    bool lsbFirst = false;    // bit order of the coded bytes (TIFF FillOrder 2)
    bool minIsBlack = false;  // coded white gives 1; otherwise coded black gives 1
    const char *name = "";    // the file name, for libtiff's messages
    LibtiffMessages *messages = nullptr;
};

// What open checks before it reads anything: the stream lies in the file and can hold its rows
// (IMAGE_ERR_READ, IMAGE_ERR_CORRUPT), and the width leaves libtiff room (IMAGE_ERR_NO_MEMORY).
// Readers ask it before they allocate a picture.
int group4Plausible(const Group4Stream &stream);

// Whether a picture of so many bytes made from the stream is plausible: IMAGE_ERR_NO_MEMORY beyond
// the host's largest block; IMAGE_ERR_CORRUPT for a picture of more than 4 Mi pixels with fewer
// than one coded byte for each 32768 of them. A white row codes in one bit whatever its width, so
// the data alone bound nothing; a blank page scanned at 400 dpi codes about 28000 pixels a byte.
int group4PictureFits(const Group4Stream &stream, uint64_t pictureBytes);

// Decodes rows one at a time. open reads the coded bytes (IMAGE_ERR_READ when the file does not
// hold them; IMAGE_ERR_CORRUPT when they cannot hold the rows, every row costing at least one
// bit) and prepares libtiff; next decodes the following row into row(), (width + 7) / 8 bytes,
// most significant bit first, padding bits 0. A row that libtiff cannot decode in full, or about
// which it complains (bad code words, data ending early), is IMAGE_ERR_CORRUPT: libtiff itself
// only warns and pads such rows.
class Group4Decoder {
public:
    Group4Decoder() = default;
    Group4Decoder(const Group4Decoder &) = delete;
    Group4Decoder &operator=(const Group4Decoder &) = delete;
    ~Group4Decoder();

    int open(const Group4Stream &stream);
    int next();
    const unsigned char *row() const;
    size_t rowBytes() const { return rowBytes_; }

    // Where libtiff's row fill reports that it filled the row.
    struct RowReport {
        bool filled = false;
    };

private:
    MemoryTiff memory_;  // header, directory, coded bytes
    Scratch rowBlock_;  // the report's address, then the row
    RowReport report_;
    TIFFOpenOptions *options_ = nullptr;
    TIFF *tiff_ = nullptr;
    LibtiffMessages *messages_ = nullptr;
    size_t rowBytes_ = 0;
    uint32_t width_ = 0;
    int32_t rows_ = 0, nextRow_ = 0;
    bool invert_ = false;
};

// The three decoding forms. Each polls the stop function (progress polling over the rows, stop 0
// for none) before each row and ends with IMAGE_ERR_ABORTED when asked to stop.
// Map: row r's pixels, one byte each (0 or 1), go to image row top + r from column left; the
// image finishes each row when it holds pack-byte rows (then left must be 0).
int ccitt_decodeToMap(IndexedImage &image, int32_t top, int32_t left, const Group4Stream &stream, StopPoll stop);
// Bitmap: an IndexedImage whose "pixels" are bytes of bitmap rows; row r goes to row top + r
// starting at bit column leftBit (any bit, so tiles of any size fit).
int ccitt_decodeToBitMap(IndexedImage &bitmap, int32_t top, uint64_t leftBit, const Group4Stream &stream,
                         StopPoll stop);
// Run-length bitmap: a row table of stream.rows entries, one coded row each (rows not made
// before a stop or a failure are released with the table; nothing is handed on failure).
int ccitt_decodeToRunLength(void **image, const Group4Stream &stream, StopPoll stop);

// Whole pictures of one Group 4 stream, growing with the rows actually decoded (the coded data
// bound the rows, not the width): a map (plain, or pack-byte rows under the reader's tags), or a
// bitmap (packed rows of (width + 7) / 8 bytes, or run-length rows when rle is nonzero).
int readGroup4Map(void **image, const Group4Stream &stream, bool packed, uint32_t rowTag, uint32_t codingTag,
                  StopPoll stop);
int readGroup4Bitmap(void **image, const Group4Stream &stream, int rle, StopPoll stop);

// The palette of bilevel maps: entry 0 black, entry 1 white (count 2).
void bilevelPalette(unsigned char *red, unsigned char *green, unsigned char *blue);

// Copies nbits bits from the start of src into dst from bit dstBit on (most significant bit
// first); the bits of dst around them keep their values.
void copyBits(unsigned char *dst, uint64_t dstBit, const unsigned char *src, uint64_t nbits);

// Encodes rows with libtiff's Group 4 encoder (one strip, FillOrder 2, black = 1 bits) into a
// host buffer that grows as needed. finish ends the stream with the end-of-facsimile block and
// byte padding, also after fewer rows than announced; the coded bytes stay valid until the
// encoder goes.
class Group4Encoder {
public:
    Group4Encoder() = default;
    Group4Encoder(const Group4Encoder &) = delete;
    Group4Encoder &operator=(const Group4Encoder &) = delete;
    ~Group4Encoder();

    // IMAGE_ERR_NO_MEMORY, or IMAGE_ERROR when libtiff refuses.
    int start(int32_t width, int32_t rows, LibtiffMessages &messages);
    // A packed row of (width + 7) / 8 bytes, most significant bit first, 1 = black.
    int add(const unsigned char *row);
    int finish();
    const unsigned char *bytes() const { return memory_.block.data() + streamStart_; }
    size_t length() const { return streamLength_; }

private:
    MemoryTiff memory_;
    TIFFOpenOptions *options_ = nullptr;
    TIFF *tiff_ = nullptr;
    Scratch row_;
    int32_t rowsAdded_ = 0;
    size_t streamStart_ = 0, streamLength_ = 0;
};

}  // namespace vek::codec
