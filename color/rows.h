// Row codings shared by the codecs, the dispatch and the geometry code: pack-byte rows (byte per
// pixel, run-length coded), run-length bitmap rows (16-bit runs), the grey tone curve and the
// ordered-dither matrix.
//
// A null row pointer in a pack-byte or run-length bitmap image is an absent row: every function
// here reads it as a row of 0 values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vekimage/types.h"

namespace vek {

// Grey value by the weighted sum (30r)/100 + (59g)/100 + (11b)/100 (each term truncated, 0..254).
extern const unsigned char greyToneCurve[256];
inline int toneGrey(int red, int green, int blue) {
    return greyToneCurve[(30 * red) / 100 + (59 * green) / 100 + (11 * blue) / 100];
}

// The 8x8 Bayer matrix, indexed bayerMatrix[column % 8][row % 8].
extern const unsigned char bayerMatrix[8][8];

// ---- Small values packed into bytes, most significant field first (bits 1..8; 8 / bits values a
// byte). Values must be below 2^bits. Other widths do nothing.
void packValues(unsigned char *out, const unsigned char *in, int bits, size_t count);
void unpackValues(unsigned char *out, const unsigned char *in, int bits, size_t count);
// As packValues, but each value is first masked to its field, so that a stray palette index
// written into a file of small indices can never spill into its neighbours.
void packIndices(unsigned char *out, const unsigned char *in, int bits, size_t count);

// ---- Pack-byte rows

// Codes count bytes into out (2 * count bytes always suffice); returns the coded length.
size_t packByteEncode(unsigned char *out, const unsigned char *in, size_t count);

// Expands a coded row into exactly count bytes; items passing count are cut. A null row gives
// zeros. available bounds the bytes read from the row where its length is known; if the coded
// data ends first, the rest of the output is zeroed. Returns the coded bytes consumed.
size_t packByteDecode(unsigned char *out, size_t count, const unsigned char *row, size_t available = SIZE_MAX);

// Coded bytes of a row that cover count pixels; nullopt when `available` ends first. A null row
// has length 0.
std::optional<size_t> packByteRowLength(const unsigned char *row, size_t count, size_t available = SIZE_MAX);

// A position inside a pack-byte row of known width.
struct PackByteCursor {
    const unsigned char *p = nullptr;  // the current item's control byte
    int c = 0;     // > 0: c literal bytes left at p + 1 ...; < 0: p[1] stands for -c more copies;
                   // 0 only at the row's end
    int left = 0;  // pixels from the cursor to the row's end
    // The pixel at the cursor (not at the row's end).
    unsigned char value() const { return p[1]; }
};

// A cursor at the first pixel of a row of x pixels. A null row reads as one run of x zeros.
// Empty items are skipped, and item counts are cut at the row's end, so |c| <= left always.
PackByteCursor packByteCursor(const unsigned char *row, int x);
// Moves the cursor n pixels forward (at most to the row's end); the count left in the current item
// goes to *count (may be null) and is returned. The byte after the row's last item is never read.
int packByteAdvance(PackByteCursor &cursor, int *count, int n);

// One pixel forward (the cursor is not at the row's end).
inline void packByteStep(PackByteCursor &k) {
    if (k.c > 1) {
        ++k.p;
        --k.c;
        --k.left;
    } else if (k.c < -1) {
        ++k.c;
        --k.left;
    } else {
        packByteAdvance(k, nullptr, 1);
    }
}

// Packs row (x bytes) through scratch (2 * x bytes) into a block of exactly the coded length and
// stores it at rows[index]; IMAGE_ERR_NO_MEMORY if that block cannot be allocated.
int packRowIntoImage(unsigned char **rows, int32_t index, unsigned char *scratch, const unsigned char *row,
                     int32_t x);
// Map image (x * y bytes) to a pack-byte image; *image is null on failure.
int mapToPackByte(unsigned char ***image, const unsigned char *map, const ImageSize &size);

// ---- Run-length bitmap rows

// Most runs a coded row of x pixels holds: 8 * ((x + 7) / 8) + 1.
size_t maxBitmapRuns(int64_t x);
// Codes a bitmap row of x pixels (its whole (x + 7) / 8 bytes); returns the number of runs.
// Runs longer than 65535 are split by an empty run of the other colour.
size_t runLengthEncodeRow(uint16_t *runs, const unsigned char *row, int x);
// Writes runs into a bitmap row of x pixels until they reach x, never past the row's (x + 7) / 8
// bytes; bits the runs do not reach keep their value. Null runs give a row of 0 bits. runCount
// bounds the runs read where it is known.
void runLengthDecodeRow(unsigned char *row, const uint16_t *runs, int x, size_t runCount = SIZE_MAX);
// Runs of a coded row that reach x pixels (the row's coded length is twice this); nullopt when
// runCount ends first. A null row has 0 runs.
std::optional<size_t> runLengthRowRuns(const uint16_t *runs, int x, size_t runCount = SIZE_MAX);

// A position inside a run-length bitmap row of known width.
struct RunLengthCursor {
    const uint16_t *next = nullptr;  // the run after the current one
    uint32_t run = 0;                // pixels left in the current run; at least 1 before the row's end
    int colour = 0;                  // the current run's colour, 0 or 1
    int left = 0;                    // pixels from the cursor to the row's end
    int value() const { return colour; }
};

// A cursor at the first pixel of a row of x pixels; a null row reads as one run of x 0-bits.
// Empty runs flip the colour and are skipped.
RunLengthCursor runLengthCursor(const uint16_t *runs, int x);
// Moves the cursor n pixels forward (at most to the row's end). No run after the one holding the
// row's last pixel is read.
void runLengthAdvance(RunLengthCursor &cursor, int n);
inline void runLengthStep(RunLengthCursor &k) {
    if (k.run > 1) {
        --k.run;
        --k.left;
    } else {
        runLengthAdvance(k, 1);
    }
}

// Sets (colour 1) or clears bits [from, to) of a bitmap row, whole bytes at a time in between.
void fillBits(unsigned char *row, uint64_t from, uint64_t to, int colour);
// Clears the bits of a bitmap row's last byte that lie beyond x pixels.
inline void clearPaddingBits(unsigned char *row, int x) {
    if (x > 0 && (x & 7)) row[(x - 1) >> 3] &= uint8_t(0xFF << (8 - (x & 7)));
}

// Codes a bitmap row of x pixels through runs (maxBitmapRuns(x) entries) into a block of exactly
// the coded length and stores it at rows[index]; IMAGE_ERR_NO_MEMORY if that block cannot be
// allocated.
int runLengthRowIntoImage(unsigned char **rows, int32_t index, uint16_t *runs, const unsigned char *row, int32_t x);

// Bitmap (runLength false) or run-length bitmap image (true) to one byte per pixel, 0 or 1.
// IMAGE_ERR_NO_MEMORY, with out unwritten, when the scratch row cannot be allocated.
int bitmapToByteMap(unsigned char *out, const void *image, const ImageSize &size, bool runLength);

}  // namespace vek
