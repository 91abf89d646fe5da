// TIFF fixtures for the tests: files written with libtiff itself, tags read back with libtiff, and
// a host that keeps the library's messages instead of printing them.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/codec.h"
#include "core/host.h"
#include "bench/drawing.h"
#include "tests/support/test_support.h"

namespace vek::test {

struct TiffLayout {
    uint32_t width = 4, height = 3;
    uint16_t bits = 8, samples = 1;
    int photometric = PHOTOMETRIC_MINISBLACK;  // -1: no tag
    uint16_t compression = COMPRESSION_NONE;
    int orientation = 0;        // 0: no tag
    uint32_t rowsPerStrip = 0;  // 0: no tag
    std::vector<uint16_t> colorMap = {};  // red, green, blue tables of 2^bits entries each
    std::vector<uint16_t> extraSamples = {};  // empty: one unassociated alpha for 2 samples
    uint16_t sampleFormat = 0;                // 0: no tag
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint32_t tileWidth = 0, tileLength = 0;   // 0: strips
    uint16_t predictor = 0;                   // 0: no tag
};

// Writes height scanlines, each TIFFScanlineSize bytes of `rows` (for separate planes, all the
// scanlines of plane 0, then of plane 1 ...), in strips or cut into tiles. JPEG with YCbCr takes
// the rows as RGB.
void makeTiff(const std::string &path, const TiffLayout &layout, const Bytes &rows);

// Tags of the first directory as libtiff reads them.
class TiffTags {
public:
    explicit TiffTags(const std::string &path);
    ~TiffTags();
    TiffTags(const TiffTags &) = delete;
    TiffTags &operator=(const TiffTags &) = delete;
    explicit operator bool() const { return tiff_ != nullptr; }
    TIFF *get() const { return tiff_; }
    bool has(uint32_t tag) const;
    uint32_t u32(uint32_t tag) const;  // 0 when absent
    uint16_t u16(uint32_t tag) const;  // 0 when absent
    float rational(uint32_t tag) const;
    // The raw strip rows, as TIFFReadScanline delivers them.
    Bytes scanlines() const;

private:
    TIFF *tiff_ = nullptr;
};

// The tag numbers of a little-endian classic TIFF file's first directory, in stored order; empty
// when the file is not one.
std::vector<uint16_t> directoryTags(const Bytes &file);

// The same little-endian classic TIFF laid out with its directory right after the header and the
// strips last, so that a truncated copy keeps its tags and loses image data.
Bytes directoryFirst(const Bytes &file);

// Keeps libtiff's messages instead of printing them.
using MessageHost = MessageRecorder;

// ColorMap tables of 2^bits entries from 8-bit palettes, entry i = value * 257 (0 beyond them).
std::vector<uint16_t> colorMapOf(int bits, const std::vector<uint8_t> &red, const std::vector<uint8_t> &green,
                                 const std::vector<uint8_t> &blue);

// A drawing as libvips codes it in a Group 4 TIFF (1 bit, min-is-black, strips of 128 rows), the
// peer's file of the bilevel road; false when libvips fails.
bool vipsGroup4Page(const TempDir &dir, const drawing::Page &page, const std::string &tiff);

// ---- Pictures through the codec's picture entries

struct PictureResult {
    int status = 0;
    PictureOwner picture;
};
PictureResult readTiffPicture(const Source &source, int index = 0, bool headerOnly = false, StopPoll stop = {},
                              int threads = 1);
inline PictureResult readTiffPicture(const std::string &path, int index = 0, bool headerOnly = false) {
    return readTiffPicture(Source::file(path.c_str()), index, headerOnly);
}

// The rows of a picture without the padding of its stride, one after another.
Bytes pictureBytes(const VekPicture &picture);
// A picture of the layout whose rows (without padding) are `rows`.
PictureOwner makePicture(int32_t width, int32_t height, int layout, const Bytes &rows);

// Write options as vekPicture_initWriteOptions gives them, with a compression.
VekWriteOptions writeOptions(int compression = VEK_COMPRESSION_DEFAULT);
int writeTiffPicture(const std::string &path, const VekPicture &picture, const VekWriteOptions &options,
                     int type = IMAGEFILE_TIFF, StopPoll stop = {});

}  // namespace vek::test
