// One call's libjpeg state and the decoding and encoding loops shared by the plug-in entries
// (jpeg_codec.cpp) and the picture entries (jpeg_picture.cpp).
//
// libjpeg reports errors by a long jump back to the function that set it up: the functions here
// that make libjpeg calls hold nothing with a destructor, and the Session above them releases
// what they leave.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "core/memory.h"
#include "core/stop.h"
#include "vekimage/types.h"

namespace vek::jpeg {

// Everything one call keeps, in one zeroed block from the tagged allocator. libjpeg hands the
// error exit a pointer to `err`; it is the first member so the record can be found from it.
struct Record {
    jpeg_error_mgr err;
    std::jmp_buf escape;
    jpeg_decompress_struct decompressor;
    jpeg_compress_struct compressor;
    int width, height;
    int greyscale;
    int separated;  // reader: CMYK or YCCK data, delivered by libjpeg as CMYK
    const unsigned char *source;
    unsigned char *image;  // reader output; owned by the record until handed over
    size_t capacity;       // bytes of image so far: it grows with the rows when no bound exists
};
static_assert(std::is_standard_layout_v<Record> && std::is_trivially_destructible_v<Record>);

// Owns the record for one call: libjpeg's memory (jpeg_destroy is a no-op for an object that
// was never created, the record being zeroed) and a reader's output not yet handed over.
class Session {
public:
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    Record *operator->() const { return rec_; }
    Record *get() const { return rec_; }

private:
    Scratch block_;
    Record *rec_ = nullptr;
};

// The status of an error exit: memory libjpeg could not have, or a damaged file.
int failure(const Record *rec);

// Four-component files: CMYK, or YCCK that libjpeg turns into CMYK.
bool isSeparated(j_decompress_ptr d);

// Reads the headers; with keepMarkers the APP1 (EXIF), APP2 (ICC) and comment markers are kept
// for the caller.
int readHeader(Record *rec, std::FILE *file, bool keepMarkers = false);

// Chooses the output (grey, RGB, or CMYK for separated files; 1 / scaleDenom of the size), checks
// that the file can hold the picture it claims and starts the decompressor: rec->width, height,
// greyscale and separated are set.
int startDecode(Record *rec, std::FILE *file, unsigned scaleDenom = 1);

// After startDecode: the largest block the host gives, and whether the coded data bound the
// picture (Huffman coding: the whole picture may be allocated at once).
size_t largestBlock();
bool boundedByData(const Record *rec);

// A CMYK row (samples as Adobe's programs store them, inverted) to RGB: pixel i's red at
// out[i * step], green at out[i * step + plane], blue at out[i * step + 2 * plane].
void cmykToRgb(const unsigned char *in, unsigned char *out, size_t x, size_t step, size_t plane);

// Decodes every row after startDecode: row(y, samples) takes each (false: no memory for it). The
// stop is asked before each MCU row; it ends the decoding with `stopStatus`.
bool awaitedRestart(j_decompress_ptr d);
template <class Row>
int decodeRows(Record *rec, const StopPoll &poll, int stopStatus, Row &&row) {
    j_decompress_ptr d = &rec->decompressor;
    if (setjmp(rec->escape)) return failure(rec);
    const int samples = d->output_components;
    JSAMPARRAY line = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                              JDIMENSION(size_t(d->output_width) * size_t(samples)), 1);
    // libjpeg decodes one MCU row at a time; the stop function is asked before each.
    const unsigned group = unsigned(d->max_v_samp_factor * d->min_DCT_scaled_size);
    while (d->output_scanline < d->output_height) {
        const unsigned y = d->output_scanline;
        if (group > 0 && y % group == 0 && poll.progress(rec->height, int(y))) return stopStatus;
        if (jpeg_read_scanlines(d, line, 1) != 1) return IMAGE_ERR_CORRUPT;
        // The arithmetic decoder says nothing when its data end at a marker: it goes on decoding
        // zeros. A marker other than a restart met while more than the rows already decoded
        // remain means the data ended early.
        if (d->arith_code && d->unread_marker && !awaitedRestart(d) &&
            d->output_height - d->output_scanline > 2 * group)
            return IMAGE_ERR_CORRUPT;
        if (!row(y, line[0])) return IMAGE_ERR_NO_MEMORY;
    }
    jpeg_finish_decompress(d);
    return 0;
}

// What an encoder writes besides the rows: the JFIF density, and markers after the frame header.
struct Markers {
    int densityUnit = 0;  // 0 aspect only, 1 inch, 2 centimetre
    uint16_t xDensity = 1, yDensity = 1;
    const unsigned char *exif = nullptr;  // from its byte-order mark
    size_t exifSize = 0;
    const unsigned char *icc = nullptr;
    size_t iccSize = 0;
    const char *comment = nullptr;
};

// Sets up the compressor for rec->width x rec->height, grey when rec->greyscale, and writes the
// headers and markers.
int startEncode(Record *rec, std::FILE *file, int quality, const Markers &markers);

// Encodes every row after startEncode: fill(y, samples) builds row y. The stop is asked before
// each MCU row; it ends the encoding with `stopStatus`.
template <class Fill>
int encodeRows(Record *rec, const StopPoll &poll, int stopStatus, Fill &&fill) {
    j_compress_ptr c = &rec->compressor;
    if (setjmp(rec->escape)) return IMAGE_ERROR;
    JSAMPARRAY line = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE,
                                              JDIMENSION(size_t(rec->width) * size_t(c->input_components)), 1);
    const int group = c->max_v_samp_factor * DCTSIZE;
    for (int y = 0; y < rec->height; ++y) {
        if (y % group == 0 && poll.progress(rec->height, y)) return stopStatus;
        fill(y, line[0]);
        jpeg_write_scanlines(c, line, 1);
    }
    jpeg_finish_compress(c);
    return 0;
}

}  // namespace vek::jpeg
