// Helpers shared by the TIFF readers, writers and row back end.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "codecs/common/libtiff.h"
#include "core/file.h"
#include "core/memory.h"
#include "vekimage/types.h"

namespace vek::tiff {


// A libtiff handle with its own message handlers and memory limit (the host's largest block, and
// no more than the file could justify), closed when it goes out of scope. Not movable: libtiff
// keeps the address of its message budget.
class TiffHandle {
public:
    TiffHandle() = default;
    ~TiffHandle() { reset(); }
    TiffHandle(const TiffHandle &) = delete;
    TiffHandle &operator=(const TiffHandle &) = delete;

    // Opens an existing file, or a TIFF in memory that the caller keeps, for reading; false when
    // libtiff cannot.
    bool openForReading(const char *path);
    bool openForReading(const Source &source);
    // Creates (truncates) a file for writing, little-endian, classic or BigTIFF. libtiff reads the
    // mode letter "b" as big-endian, so the binary-mode letter of stdio must not be passed.
    bool createForWriting(const char *path, bool big = false);
    // Flushes what libtiff still holds (the last strip and the directory) and closes the file;
    // false when that writing failed.
    bool finishWriting();
    void reset();

    TIFF *get() const { return tiff_; }
    explicit operator bool() const { return tiff_ != nullptr; }
    bool dataEnded() const { return messages_.dataEnded(); }
    // For a handle used on a thread that may not call the host: from now on its messages go to
    // `kept`, which the caller shows with messages().takeKept.
    void keepMessagesIn(codec::KeptMessages *kept) { messages_.keepIn(kept); }
    codec::LibtiffMessages &messages() { return messages_; }

private:
    bool open(const char *path, const char *mode, uint64_t allocationLimit);
    TIFF *tiff_ = nullptr;
    codec::LibtiffMessages messages_;
    codec::MemoryTiff memory_;
};

// A 16-bit tag's value, or the fallback when the file does not have it.
uint16_t field16(TIFF *tiff, uint32_t tag, uint16_t fallback);
bool hasField16(TIFF *tiff, uint32_t tag, uint16_t &value);

// ImageWidth and ImageLength when both are present and fit the image size record (1 .. 2^31-1).
bool readImageSize(TIFF *tiff, ImageSize &size);

// The high bytes of the first n ColorMap entries; false when the file has none.
bool colorMapHighBytes(TIFF *tiff, int n, unsigned char *red, unsigned char *green, unsigned char *blue);

// Strips of about 8 KB, counted at three bytes per pixel whatever the sample layout.
inline uint32_t rowsPerStrip(int32_t width) { return uint32_t(std::max<int64_t>(1, 8192 / (3 * int64_t(width)))); }

// The tags of every file the library writes: size, samples, photometric interpretation and
// chunky planes.
void setLayoutTags(TIFF *tiff, const ImageSize &size, int bitsPerSample, int samplesPerPixel, int photometric);
// The tags of files written in strips of about 8 KB: NewSubfileType 0, Orientation top-left and
// RowsPerStrip.
void setStripTags(TIFF *tiff, const ImageSize &size);

// The most bytes the strips (or tiles) of the picture can decode to: each one's stored size times
// its coding's largest expansion (uncompressed strips must hold their rows). nullopt when a strip
// is empty or lies outside the file (IMAGE_ERR_READ); UINT64_MAX when the coding gives no useful
// bound (fax codes, JPEG, codings this libtiff may decode but the library does not know): such
// pictures grow as their rows are decoded. Checked before any picture is allocated.
// `stored`, when given, receives the strips' (or tiles') stored bytes.
std::optional<uint64_t> decodableBytes(TIFF *tiff, uint32_t height, uint64_t *stored = nullptr);
// 0 when the picture's data can deliver `needed` decoded bytes (or nobody can tell);
// IMAGE_ERR_READ when strips are missing, IMAGE_ERR_CORRUPT when they are too small to hold it.
int checkDecodable(TIFF *tiff, uint32_t height, uint64_t needed);
inline bool unbounded(uint64_t decodable) { return decodable == UINT64_MAX; }

// How a file's rows turn into true colour one scanline at a time: RGB of three or more
// interleaved 8-bit samples (extra samples ignored), or grey and palette pixels of 1, 2, 4 or 8
// bits (grey ramps, and the high bytes of the ColorMap).
struct ScanlineLayout {
    uint16_t photometric = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint64_t scanline = 0;  // libtiff's scanline size
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};

    // 0 with the layout filled, or ROWFILE_UNSUPPORTED for rows that cannot be taken so.
    int describe(TIFF *tiff, const ImageSize &size);
    // One scanline of x pixels into the three planes.
    void toRgb(const unsigned char *line, unsigned char *red, unsigned char *green, unsigned char *blue,
               int32_t x) const;
};

// The rows of a band of libtiff's RGBA interface: one strip (or one row of tiles), within 1 MiB of
// raster, so that a stop can be asked between bands; the interface reads a band at any row offset.
uint32_t rgbaBandRows(TIFF *tiff, const ImageSize &size);

// libtiff's RGBA interface over one directory, decoding bands of rgbaBandRows rows. Pixels are
// libtiff's packed ABGR words (TIFFGetR ...), alpha premultiplied.
class RgbaBands {
public:
    RgbaBands() = default;
    RgbaBands(const RgbaBands &) = delete;
    RgbaBands &operator=(const RgbaBands &) = delete;
    ~RgbaBands();

    // 0, or IMAGE_ERR_READ when the interface refuses the file (its reason goes to libtiff's
    // messages). `upright`: rows top first as shown, else in stored order.
    int begin(TIFF *tiff, const ImageSize &size, bool upright);
    uint32_t bandRows() const { return band_; }
    bool hasAlpha() const { return image_.alpha != 0; }
    // Decodes the rows top .. top + rows - 1 (picture rows, at most a band): IMAGE_ERR_READ when
    // libtiff fails, IMAGE_ERR_NO_MEMORY.
    int decode(uint32_t top, uint32_t rows);
    const uint32_t *row(uint32_t k) const { return raster_.as<const uint32_t>() + size_t(k) * size_t(width_); }

private:
    TIFFRGBAImage image_{};
    bool begun_ = false, flipped_ = false;
    HostBlock raster_;
    uint32_t band_ = 1, width_ = 0, height_ = 0;
};

// Whether the scanline interface can read the image at all: strips, not tiles, and a compression
// scheme this libtiff decodes.
bool readableByScanline(TIFF *tiff);

}  // namespace vek::tiff
