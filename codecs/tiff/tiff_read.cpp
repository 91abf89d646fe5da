// The TIFF probe, information reader and the bitmap, map and RGB readers.
#include <algorithm>
#include <cstring>
#include <optional>

#include "codecs/common/indexed_image.h"
#include "codecs/tiff/tiff.h"
#include "codecs/tiff/tiff_support.h"
#include "color/convert.h"
#include "color/rows.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::tiff {

namespace {
// The readers end with IMAGE_ERR_ABORTED when the stop function asks them to.
constexpr OnStop kOnStop = OnStop::Aborted;
}  // namespace

int tiff_isTiffFile(const Source &source, int) {
    File in = File::open(source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    unsigned char magic[2];
    if (!in.read(magic, 2)) return IMAGE_ERROR;
    bool tiff = (magic[0] == 0x4D && magic[1] == 0x4D) || (magic[0] == 0x49 && magic[1] == 0x49);
    return tiff ? 0 : IMAGE_ERROR;
}

int tiff_readFileInfo(const ReadRequest &request, ReadResult &out) {
    TiffHandle tiff;
    if (!tiff.openForReading(request.source)) return IMAGE_ERR_CANNOT_OPEN;
    uint16_t photometric = 0;
    if (!hasField16(tiff.get(), TIFFTAG_PHOTOMETRIC, photometric)) return IMAGE_ERR_BAD_FORMAT;
    uint16_t bits = field16(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);

    int colorMode = COLORMODE_RGB;
    if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
        colorMode = bits == 1 ? COLORMODE_MONOCHROME : COLORMODE_GREYSCALE;
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        // Palettes of 1 and 2 bits (as GraphicsMagick writes them) count among the 16-colour files.
        if (bits == 1 || bits == 2 || bits == 4) colorMode = COLORMODE_16COLOR;
        else if (bits == 8) colorMode = COLORMODE_256COLOR;
        else return IMAGE_ERR_BAD_FORMAT;
    }
    uint16_t orientation = 0;
    bool bottomUp = hasField16(tiff.get(), TIFFTAG_ORIENTATION, orientation) && orientation == ORIENTATION_BOTLEFT;
    ImageSize fileSize;
    if (!readImageSize(tiff.get(), fileSize)) return IMAGE_ERR_BAD_FORMAT;

    if (out.mode) *out.mode = colorMode;
    if (out.origin) *out.origin = bottomUp ? 2 : 0;
    if (out.size) *out.size = fileSize;
    return 0;
}

namespace {

// Run-length rows of a bilevel picture, the row array growing (doubling) with the rows delivered
// when the file's coding gives no bound on its rows.
class RunRows {
public:
    RunRows(int32_t height, bool growing) : height_(height), growing_(growing) {}
    bool start() { return reserve(growing_ ? std::min<int32_t>(height_, 16) : height_); }
    // Row i as a block of exactly `bytes` bytes copied from runs.
    bool store(int32_t i, const unsigned char *runs, size_t bytes) {
        if (!reserve(i + 1)) return false;
        HostBlock row = HostBlock::alloc(bytes);
        if (!row) return false;
        std::memcpy(row.data(), runs, bytes);
        rows_[i] = row.data();
        row.release();
        return true;
    }
    void **release() { return reserve(height_) ? rows_.release() : nullptr; }

private:
    bool reserve(int32_t rows) { return rows_.reserve(rows, height_); }
    RowArray rows_;
    int32_t height_;
    bool growing_;
};

}  // namespace

int tiff_readFileToBitMap(const ReadRequest &request, ReadResult &out) {
    TiffHandle tiff;
    if (!tiff.openForReading(request.source)) return IMAGE_ERR_CANNOT_OPEN;
    TIFF *t = tiff.get();
    uint16_t photometric = 0;
    if (!hasField16(t, TIFFTAG_PHOTOMETRIC, photometric)) return IMAGE_ERR_BAD_FORMAT;
    uint16_t bits = field16(t, TIFFTAG_BITSPERSAMPLE, 1);
    if ((photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK) || bits != 1)
        return IMAGE_ERR_BAD_FORMAT;
    ImageSize fileSize;
    if (!readImageSize(t, fileSize) || !readableByScanline(t)) return IMAGE_ERR_BAD_FORMAT;
    const int32_t x = fileSize.x, y = fileSize.y;
    const size_t rowBytes = (size_t(x) + 7) / 8;
    // A scanline wider than one bit per pixel (extra samples) would not fit the row.
    if (TIFFScanlineSize64(t) > rowBytes) return IMAGE_ERR_BAD_FORMAT;
    auto bytes = checkedProduct(int64_t(rowBytes), y);
    auto runBytes = checkedProduct(int64_t(maxBitmapRuns(x)), sizeof(uint16_t));
    if (!bytes || !runBytes) return IMAGE_ERR_BAD_FORMAT;
    const std::optional<uint64_t> decodable = decodableBytes(t, uint32_t(y));
    if (!decodable) return IMAGE_ERR_READ;
    if (!unbounded(*decodable) && *decodable < *bytes) return IMAGE_ERR_CORRUPT;
    if (*bytes > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;
    const bool growing = unbounded(*decodable);
    const StopPoll &poll = request.stop;

    if (!request.packed) {
        // Zeroed as it grows; the whole at once when the data can hold it.
        GrowingBlock bitmap(*bytes);
        if (!bitmap.reserve(growing ? 0 : *bytes)) return IMAGE_ERR_NO_MEMORY;
        for (int32_t i = 0; i < y; ++i) {
            if (int answer = poll.progress(y, i)) return stopStatus(kOnStop, answer);
            if (!bitmap.reserve((size_t(i) + 1) * rowBytes)) return IMAGE_ERR_NO_MEMORY;
            // The data end here: the picture is not handed over as if it were whole.
            if (TIFFReadScanline(t, bitmap.data() + size_t(i) * rowBytes, uint32_t(i), 0) < 0 || tiff.dataEnded())
                return IMAGE_ERR_CORRUPT;
        }
        void *bits = bitmap.release();
        if (!bits) return IMAGE_ERR_NO_MEMORY;
        out.picture.hold(bits, fileSize, IMAGEFORMAT_BITMAP);
        *out.size = fileSize;
        return 0;
    }

    RunRows rows(y, growing);
    Scratch line = Scratch::tagged(tag("TIFr"), rowBytes);
    Scratch runs = Scratch::tagged(tag("TIFe"), *runBytes);
    if (!rows.start() || !line || !runs) return IMAGE_ERR_NO_MEMORY;
    for (int32_t i = 0; i < y; ++i) {
        if (int answer = poll.progress(y, i)) return stopStatus(kOnStop, answer);
        if (TIFFReadScanline(t, line.data(), uint32_t(i), 0) < 0 || tiff.dataEnded()) return IMAGE_ERR_CORRUPT;
        // The fax decoders leave the bits past the last pixel as they were: runs must not see them.
        clearPaddingBits(line.data(), x);
        const size_t length = runLengthEncodeRow(runs.as<uint16_t>(), line.data(), x) * sizeof(uint16_t);
        if (!rows.store(i, runs.data(), length)) return IMAGE_ERR_NO_MEMORY;
    }
    void **runRows = rows.release();
    if (!runRows) return IMAGE_ERR_NO_MEMORY;
    out.picture.hold(runRows, fileSize, IMAGEFORMAT_RLEBITMAP);
    *out.size = fileSize;
    return 0;
}

int tiff_readFileToMap(const ReadRequest &request, ReadResult &result) {
    TiffHandle tiff;
    if (!tiff.openForReading(request.source)) return IMAGE_ERR_CANNOT_OPEN;
    TIFF *t = tiff.get();
    uint16_t photometric = 0;
    if (!hasField16(t, TIFFTAG_PHOTOMETRIC, photometric)) return IMAGE_ERR_BAD_FORMAT;
    uint16_t bits = field16(t, TIFFTAG_BITSPERSAMPLE, 1);
    if ((photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK &&
         photometric != PHOTOMETRIC_PALETTE) ||
        bits < 1 || bits > 8)
        return IMAGE_ERR_BAD_FORMAT;
    ImageSize fileSize;
    if (!readImageSize(t, fileSize) || !readableByScanline(t)) return IMAGE_ERR_BAD_FORMAT;
    const int32_t x = fileSize.x, y = fileSize.y;
    // Samples below 8 bits arrive packed, 8 / bits of them per byte.
    const int perByte = 8 / bits;
    const size_t lineBytes = bits == 8 ? size_t(x) : (size_t(x) + perByte - 1) / perByte;
    // More than one sample per pixel would overflow the row.
    if (TIFFScanlineSize64(t) > lineBytes) return IMAGE_ERR_BAD_FORMAT;

    const int entries = 1 << bits;
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    if (photometric == PHOTOMETRIC_PALETTE) {
        if (!colorMapHighBytes(t, entries, r, g, b)) return IMAGE_ERR_BAD_FORMAT;
    } else {
        greyRampPalette(r, g, b, entries, photometric == PHOTOMETRIC_MINISWHITE);
    }

    auto pixels = checkedProduct(x, y);
    if (!pixels) return IMAGE_ERR_BAD_FORMAT;
    const std::optional<uint64_t> decodable = decodableBytes(t, uint32_t(y));
    if (!decodable) return IMAGE_ERR_READ;
    if (!unbounded(*decodable) && *decodable < uint64_t(TIFFScanlineSize64(t)) * uint64_t(y)) return IMAGE_ERR_CORRUPT;
    if (*pixels > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;
    codec::IndexedImage out;
    const int status = unbounded(*decodable) ? out.createGrowing(fileSize, request.packed, tag("TIFr"), tag("TIFe"))
                                             : out.create(fileSize, request.packed, tag("TIFr"), tag("TIFe"));
    if (status != 0) return status;
    Scratch packed;
    if (bits < 8) {
        // Zeroed: for 3, 5, 6 and 7 bits the line is longer than libtiff's scanline, and the bytes
        // past it must not carry what the memory held before.
        packed = Scratch::zeroed(tag("TIFr"), lineBytes);
        if (!packed) return IMAGE_ERR_NO_MEMORY;
    }

    for (int32_t i = 0; i < y; ++i) {
        if (int answer = request.stop.progress(y, i)) return stopStatus(kOnStop, answer);
        unsigned char *dest = out.row(i);
        if (!dest) return IMAGE_ERR_NO_MEMORY;
        // The data end at a row libtiff cannot read: the picture is not handed over as if whole.
        if (TIFFReadScanline(t, bits == 8 ? dest : packed.data(), uint32_t(i), 0) < 0 || tiff.dataEnded())
            return IMAGE_ERR_CORRUPT;
        if (bits < 8) unpackValues(dest, packed.data(), bits, size_t(x));
        if (out.finishRow(i) != 0) return IMAGE_ERR_NO_MEMORY;
    }

    std::memcpy(result.palette.red, r, size_t(entries));
    std::memcpy(result.palette.green, g, size_t(entries));
    std::memcpy(result.palette.blue, b, size_t(entries));
    out.handTo(result.picture);
    if (!result.picture) return IMAGE_ERR_NO_MEMORY;
    *result.count = entries;
    *result.size = fileSize;
    return 0;
}

namespace {

// Whether the RGB reader takes the rows one scanline at a time, giving exactly what libtiff's RGBA
// interface would: grey, 8-bit RGB without extra samples, and palettes of 16-bit ColorMap entries
// (the RGBA interface takes a ColorMap of values below 256 as 8-bit), stored from the top left.
bool takenByScanline(TIFF *t, const ImageSize &size, ScanlineLayout &layout) {
    const uint16_t compression = field16(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG) return false;
    if (field16(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) != ORIENTATION_TOPLEFT) return false;
    if (layout.describe(t, size) != 0) return false;
    if (layout.photometric == PHOTOMETRIC_RGB) return layout.samplesPerPixel == 3;
    if (layout.samplesPerPixel != 1) return false;
    if (layout.photometric != PHOTOMETRIC_PALETTE) return true;
    uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b);
    for (int i = 0; i < 1 << layout.bitsPerSample; ++i)
        if (r[i] > 255 || g[i] > 255 || b[i] > 255) return true;
    return false;
}

// The picture made, completed to its full size, into the result.
int handRgb(GrowingBlock &rgb, const ImageSize &size, ReadResult &out) {
    void *picture = rgb.release();
    if (!picture) return IMAGE_ERR_NO_MEMORY;
    out.picture.hold(picture, size, IMAGEFORMAT_RGB);
    if (out.size) *out.size = size;
    return 0;
}

}  // namespace

int tiff_readFileToRGB(const ReadRequest &request, ReadResult &out) {
    TiffHandle tiff;
    if (!tiff.openForReading(request.source)) return IMAGE_ERR_CANNOT_OPEN;
    TIFF *t = tiff.get();
    ImageSize fileSize;
    if (!readImageSize(t, fileSize)) return IMAGE_ERR_BAD_FORMAT;
    const int32_t x = fileSize.x, y = fileSize.y;
    // libtiff's RGBA interface allocates by these before it looks at the data; layouts it cannot
    // turn into RGB anyway are refused first.
    const uint16_t samples = field16(t, TIFFTAG_SAMPLESPERPIXEL, 1), bits = field16(t, TIFFTAG_BITSPERSAMPLE, 1);
    if (samples < 1 || samples > 8 || (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16))
        return IMAGE_ERR_BAD_FORMAT;

    auto rgbBytes = checkedProduct(x, y, 3);
    if (!rgbBytes) return IMAGE_ERR_BAD_FORMAT;
    const std::optional<uint64_t> decodable = decodableBytes(t, uint32_t(y));
    if (!decodable) return IMAGE_ERR_READ;
    const uint64_t stored = uint64_t(TIFFScanlineSize64(t)) * uint64_t(y);
    if (!unbounded(*decodable) && *decodable < stored) return IMAGE_ERR_CORRUPT;
    if (*rgbBytes > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;

    GrowingBlock rgb(*rgbBytes);
    if (!rgb.reserve(unbounded(*decodable) ? 0 : *rgbBytes)) return IMAGE_ERR_NO_MEMORY;
    const StopPoll &poll = request.stop;
    const size_t rowBytes = size_t(x) * 3;
    const uint32_t band = rgbaBandRows(t, fileSize);

    // The plain layouts go scanline by scanline, in one pass over the data; libtiff's RGBA
    // interface decodes a band from its strip's start each time, which for one huge strip of fax
    // or LZW data would take time quadratic in the rows.
    ScanlineLayout layout;
    if (takenByScanline(t, fileSize, layout)) {
        Scratch line = Scratch::tagged(tag("TIFr"), size_t(layout.scanline));
        if (!line) return IMAGE_ERR_NO_MEMORY;
        for (uint32_t row = 0; row < uint32_t(y); ++row) {
            if (row % band == 0)
                if (int answer = poll.progress(y, int(row))) return stopStatus(kOnStop, answer);
            if (int answer = poll.plain()) return stopStatus(kOnStop, answer);
            if (TIFFReadScanline(t, line.data(), row, 0) < 0 || tiff.dataEnded()) return IMAGE_ERR_READ;
            if (!rgb.reserve((size_t(row) + 1) * rowBytes)) return IMAGE_ERR_NO_MEMORY;
            unsigned char *planes = rgb.data() + size_t(row) * rowBytes;
            layout.toRgb(line.data(), planes, planes + x, planes + 2 * size_t(x), x);
        }
        return handRgb(rgb, fileSize, out);
    }

    RgbaBands rgba;
    if (int status = rgba.begin(t, fileSize, true)) return status;
    // The picture grows band by band from its top (all at once when the data can fill it), so a
    // file whose data end early costs only what it delivered.
    for (uint32_t top = 0; top < uint32_t(y); top += band) {
        if (int answer = poll.progress(y, int(top))) return stopStatus(kOnStop, answer);
        const uint32_t rows = std::min(band, uint32_t(y) - top);
        if (int status = rgba.decode(top, rows)) return status;
        if (tiff.dataEnded()) return IMAGE_ERR_CORRUPT;
        if (!rgb.reserve((size_t(top) + rows) * rowBytes)) return IMAGE_ERR_NO_MEMORY;
        for (uint32_t k = 0; k < rows; ++k) {
            if (int answer = poll.plain()) return stopStatus(kOnStop, answer);
            const uint32_t *from = rgba.row(k);
            unsigned char *redPlane = rgb.data() + size_t(top + k) * rowBytes;
            unsigned char *greenPlane = redPlane + x, *bluePlane = greenPlane + x;
            for (int32_t i = 0; i < x; ++i) {
                redPlane[i] = static_cast<unsigned char>(TIFFGetR(from[i]));
                greenPlane[i] = static_cast<unsigned char>(TIFFGetG(from[i]));
                bluePlane[i] = static_cast<unsigned char>(TIFFGetB(from[i]));
            }
        }
    }
    return handRgb(rgb, fileSize, out);
}

}  // namespace vek::tiff
