// FLI (magic 0xAF11) and FLC (0xAF12) animations: 8-bit palette frames of one size, the first
// stored whole and every later one as its difference from the frame before, then a ring frame
// back to the first. The incremental movie writer, the one-frame writers of the writing
// dispatch, and the readers: header, probe, first frame, and frame by frame for movies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "core/image.h"
#include "core/stop.h"
#include "vekimage/movie.h"
#include "vekimage/types.h"

namespace vek::fli {

extern const Codec codec;
extern const FormatList formats;  // types 14 and 15

// The header's magic numbers, after the 32-bit file size.
constexpr uint16_t kFliMagic = 0xAF11;
constexpr uint16_t kFlcMagic = 0xAF12;

// Chunk types.
enum : uint16_t {
    kColor256 = 4,  // palette, intensities 0..255 (FLC)
    kWordDelta = 7,
    kColor64 = 11,  // palette, intensities 0..63 (FLI)
    kLineDelta = 12,
    kBlack = 13,
    kByteRun = 15,
    kCopy = 16,
};
constexpr size_t kHeaderBytes = 128;
constexpr size_t kFrameHeaderBytes = 16;
constexpr size_t kChunkHeaderBytes = 6;
constexpr size_t kColorChunkBytes = 778;

// The handle behind a FliFile: the record the caller sees comes first, so a FliFile pointer is
// the handle; the bookkeeping that sizes the buffers from the data follows it.
struct Handle {
    FliFile file;
    size_t chunkCapacity;  // bytes of the chunk buffer
    size_t frameBytes;     // data bytes of the frame last read
    uint64_t fileLength;   // reading: the file's length
    bool black;            // reading: the frame buffer is all 0 since the last black chunk
};
inline Handle &handleOf(FliFile *f) { return *reinterpret_cast<Handle *>(f); }

// ---- The incremental writer (the exported imageRUX_*Fli functions).
int createFli(FliFile **handle, const ImageSize *size, int speed, const char *path, int flc);
int appendFliFromMap(FliFile *handle, const unsigned char *map, const PaletteView &palette, const StopPoll &stop);
int appendFliFromRGB(FliFile *handle, const PaletteView &palette, const unsigned char *image, const StopPoll &stop);
void completeFli(FliFile *handle);

// ---- One-frame files for the writing dispatch (FLC for type 15). Colour mode COLORMODE_256COLOR
// only (IMAGE_ERR_BAD_FORMAT otherwise); a stop while the rows are written gives
// IMAGE_ERR_ABORTED and leaves the file as written.
WriteFunction fli_createFileFromMap, fli_createFileFromRGB;

// ---- Reading.
// Frame `request.index` as a picture (count: the header's frames, delay from the speed): the
// frames before it decoded in turn, each the difference from the one before; the layout its
// palette gives (indexed with exactly the palette, or bilevel, or grey). A header-only read
// decodes the colour chunks only. IMAGE_ERR_NO_FRAME past the last frame.
int readPicture(const PictureRead &request, PictureOwner &out);
// fli_readFileInfo: width, height and COLORMODE_256COLOR. fli_readFileToMap: the first frame as a
// map or pack-byte rows with its palette; 1, with the frame as decoded so far handed over, when
// the stop function (polled before each chunk) asked to stop.
ReadFunction fli_readFileInfo, fli_readFileToMap;
// 0 when the header is valid and its magic fits the type (0xAF11 for 14, 0xAF12 for 15, either
// for any other type); IMAGE_ERR_BAD_FORMAT otherwise; IMAGE_ERR_CANNOT_OPEN.
int fli_isFliFile(const Source &source, int type);

// A stored speed in milliseconds: FLC stores milliseconds, FLI 1/70 s.
constexpr uint64_t speedMilliseconds(bool flc, uint64_t stored) { return flc ? stored : stored * 1000 / 70; }
// The file's delay between frames in 1/70 s, rounded up for FLC so that saving it again stores
// the same milliseconds wherever 1/70 s can, and in milliseconds. Outputs may be null.
int fli_readSpeed(const char *path, int *seventieths, int *milliseconds);
// Opens for reading at the first frame; speed in 1/70 s. Outputs may be null.
int fli_openFile(FliFile **handle, ImageSize *size, int *speed, int *frameCount, const Source &source);
// Reads the next frame's data into the chunk buffer; returns its chunk count (>= 0) or a status:
// IMAGE_ERR_BAD_FORMAT (not a frame), IMAGE_ERR_READ (the file ends first), IMAGE_ERR_CORRUPT.
int fli_readFrame(FliFile *handle);
// True while a whole chunk header lies at the cursor inside the frame's data.
bool fli_chunkLeft(const FliFile *handle, size_t cursor);
// Where the colour chunks go: three arrays of 256 entries and the count, which grows to the entry
// past the last one stored.
struct ChunkPalette {
    unsigned char *red, *green, *blue;
    int *count;
};
// Decodes the chunk at the cursor into the palette and the frame buffer, widens the rectangle to
// cover what the chunk changed, and moves the cursor to the next chunk. -1 for a colour chunk, 0
// for any other, IMAGE_ERR_CORRUPT when the chunk does not fit the frame or its own size.
int fli_decodeChunk(const ChunkPalette &palette, FliRect *rect, size_t *cursor, FliFile *handle);
// As fli_decodeChunk for a colour chunk; any other chunk is stepped over without touching the
// frame (0), so that a frame's palette can be had without its pixels.
int fli_paletteChunk(const ChunkPalette &palette, size_t *cursor, FliFile *handle);
// Releases the buffers, closes the file, releases the handle; accepts null.
void fli_closeFile(FliFile *handle);

// A rectangle that covers nothing yet (x1 < x0), and its test.
constexpr FliRect kEmptyRect{0, 0, -1, -1};
inline bool isEmpty(const FliRect &r) { return r.x1 < r.x0 || r.y1 < r.y0; }

}  // namespace vek::fli
