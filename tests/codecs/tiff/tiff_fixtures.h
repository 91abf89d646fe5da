// TIFF fixtures for the tests: files written with libtiff itself, tags read back with libtiff, and
// a host that keeps the library's messages instead of printing them.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/host.h"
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
};

// Writes height scanlines, each TIFFScanlineSize bytes of `rows`.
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

}  // namespace vek::test
