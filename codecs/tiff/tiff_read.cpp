// The TIFF probe, information reader and the bitmap, map and RGB readers.
#include <algorithm>
#include <cstring>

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

int tiff_isTiffFile(const char *path) {
    File in = File::open(path, "rb");
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    unsigned char magic[2];
    if (!in.read(magic, 2)) return IMAGE_ERROR;
    bool tiff = (magic[0] == 0x4D && magic[1] == 0x4D) || (magic[0] == 0x49 && magic[1] == 0x49);
    return tiff ? 0 : IMAGE_ERROR;
}

int tiff_readFileInfo(ImageSize *size, int *mode, int *origin, const char *path) {
    TiffHandle tiff = openForReading(path);
    if (!tiff) return IMAGE_ERR_CANNOT_OPEN;
    uint16_t photometric = 0;
    if (!hasField16(tiff.get(), TIFFTAG_PHOTOMETRIC, photometric)) return IMAGE_ERR_BAD_FORMAT;
    uint16_t bits = field16(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);

    int colorMode = COLORMODE_RGB;
    if (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) {
        colorMode = bits == 1 ? COLORMODE_MONOCHROME : COLORMODE_GREYSCALE;
    } else if (photometric == PHOTOMETRIC_PALETTE) {
        if (bits == 4) colorMode = COLORMODE_16COLOR;
        else if (bits == 8) colorMode = COLORMODE_256COLOR;
        else return IMAGE_ERR_BAD_FORMAT;
    }
    uint16_t orientation = 0;
    bool bottomUp = hasField16(tiff.get(), TIFFTAG_ORIENTATION, orientation) && orientation == ORIENTATION_BOTLEFT;
    ImageSize fileSize;
    if (!readImageSize(tiff.get(), fileSize)) return IMAGE_ERR_BAD_FORMAT;

    if (mode) *mode = colorMode;
    if (origin) *origin = bottomUp ? 2 : 0;
    if (size) *size = fileSize;
    return 0;
}

int tiff_readFileToBitMap(void **image, ImageSize *size, int rle, const char *path, int stop) {
    if (!image || !size) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    TiffHandle tiff = openForReading(path);
    if (!tiff) return IMAGE_ERR_CANNOT_OPEN;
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
    StopPoll poll(stop);

    if (!rle) {
        auto bytes = checkedProduct(int64_t(rowBytes), y);
        if (!bytes) return IMAGE_ERR_BAD_FORMAT;
        // Zeroed, so a row libtiff cannot read comes out as 0 bits rather than as stale memory.
        HostBlock bitmap = HostBlock::zeroed(*bytes, 1);
        if (!bitmap) return IMAGE_ERR_NO_MEMORY;
        for (int32_t i = 0; i < y; ++i) {
            if (int answer = poll.progress(y, i)) return stopStatus(kOnStop, answer);
            TIFFReadScanline(t, bitmap.data() + size_t(i) * rowBytes, uint32_t(i), 0);
        }
        *image = bitmap.release();
        *size = fileSize;
        return 0;
    }

    auto runBytes = checkedProduct(int64_t(maxBitmapRuns(x)), sizeof(uint16_t));
    if (!runBytes) return IMAGE_ERR_BAD_FORMAT;
    RowArray rows = RowArray::zeroed(y);
    Scratch line = Scratch::tagged(tag("TIFr"), rowBytes);
    Scratch runs = Scratch::tagged(tag("TIFe"), *runBytes);
    if (!rows || !line || !runs) return IMAGE_ERR_NO_MEMORY;
    for (int32_t i = 0; i < y; ++i) {
        if (int answer = poll.progress(y, i)) return stopStatus(kOnStop, answer);
        // A row libtiff cannot read stays absent (null), which stands for an all-0 row.
        if (TIFFReadScanline(t, line.data(), uint32_t(i), 0) < 0) continue;
        const size_t length = runLengthEncodeRow(runs.as<uint16_t>(), line.data(), x) * sizeof(uint16_t);
        auto *row = static_cast<unsigned char *>(host().memory->malloc(length));
        if (!row) return IMAGE_ERR_NO_MEMORY;
        std::memcpy(row, runs.data(), length);
        rows[i] = row;
    }
    *image = rows.release();
    *size = fileSize;
    return 0;
}

int tiff_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                       unsigned char *blue, int *count, const char *path, int packByte, int stop) {
    if (!image || !size || !red || !green || !blue || !count) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    TiffHandle tiff = openForReading(path);
    if (!tiff) return IMAGE_ERR_CANNOT_OPEN;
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

    if (!checkedProduct(x, y)) return IMAGE_ERR_BAD_FORMAT;
    codec::IndexedImage out;
    if (int status = out.create(fileSize, packByte != 0, tag("TIFr"), tag("TIFe"))) return status;
    Scratch packed;
    if (bits < 8) {
        // Zeroed: for 3, 5, 6 and 7 bits the line is longer than libtiff's scanline, and the bytes
        // past it must not carry what the memory held before.
        packed = Scratch::zeroed(tag("TIFr"), lineBytes);
        if (!packed) return IMAGE_ERR_NO_MEMORY;
    }

    StopPoll poll(stop);
    for (int32_t i = 0; i < y; ++i) {
        if (int answer = poll.progress(y, i)) return stopStatus(kOnStop, answer);
        unsigned char *dest = out.row(i);
        bool read;
        if (bits == 8) {
            read = TIFFReadScanline(t, dest, uint32_t(i), 0) >= 0;
        } else {
            read = TIFFReadScanline(t, packed.data(), uint32_t(i), 0) >= 0;
            if (read) unpackValues(dest, packed.data(), bits, size_t(x));
        }
        // A row libtiff cannot read stays 0: zeroed in a plain map, absent in pack-byte rows.
        if (read && out.finishRow(i) != 0) return IMAGE_ERR_NO_MEMORY;
    }

    std::memcpy(red, r, size_t(entries));
    std::memcpy(green, g, size_t(entries));
    std::memcpy(blue, b, size_t(entries));
    *count = entries;
    *size = fileSize;
    *image = out.release();
    return 0;
}

namespace {

// Orientations whose first stored row is the bottom of the picture; the RGBA interface turns them
// upright, so a band of file rows lands at the mirrored picture rows.
bool storedBottomUp(uint16_t orientation) {
    return orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
           orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
}

// Whether every strip (or tile) of the picture lies in the file: libtiff cannot decode one that is
// empty or runs past the end of the file, and an uncompressed one must hold all its rows. Checked
// before the picture's memory is taken, so that a damaged directory claiming a huge picture over a
// small file costs nothing. Old-style JPEG data is found by other means and is left to libtiff.
bool stripsInFile(TIFF *t, uint32_t height) {
    const uint16_t compression = field16(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (compression == COMPRESSION_OJPEG) return true;
    const uint64_t fileLength = TIFFGetSizeProc(t)(TIFFClientdata(t));
    const bool tiled = TIFFIsTiled(t);
    const uint32_t count = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    const uint32_t stripsPerPlane = uint32_t((uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip);
    for (uint32_t s = 0; s < count; ++s) {
        const uint64_t offset = TIFFGetStrileOffset(t, s), bytes = TIFFGetStrileByteCount(t, s);
        if (bytes == 0 || bytes > fileLength || offset > fileLength - bytes) return false;
        if (compression != COMPRESSION_NONE) continue;
        const uint32_t first = (s % stripsPerPlane) * rowsPerStrip;
        const uint64_t needed = tiled ? TIFFTileSize64(t) : TIFFVStripSize64(t, std::min(rowsPerStrip, height - first));
        if (bytes < needed) return false;
    }
    return true;
}

struct RgbaImage {
    TIFFRGBAImage image{};
    bool begun = false;
    ~RgbaImage() {
        if (begun) TIFFRGBAImageEnd(&image);
    }
};

}  // namespace

int tiff_readFileToRGB(unsigned char **image, ImageSize *size, const char *path, int stop) {
    if (!image || !size) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    TiffHandle tiff = openForReading(path);
    if (!tiff) return IMAGE_ERR_CANNOT_OPEN;
    TIFF *t = tiff.get();
    ImageSize fileSize;
    if (!readImageSize(t, fileSize)) return IMAGE_ERR_BAD_FORMAT;
    const int32_t x = fileSize.x, y = fileSize.y;

    // Decoding goes in bands of one strip (or one row of tiles) so that the stop function can be
    // asked between them; libtiff's RGBA interface reads a band at any row offset.
    uint32_t band = 0;
    if (TIFFIsTiled(t)) TIFFGetField(t, TIFFTAG_TILELENGTH, &band);
    else TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &band);
    band = std::clamp<uint32_t>(band, 1, uint32_t(y));

    auto rgbBytes = checkedProduct(x, y, 3);
    auto rasterBytes = checkedProduct(x, band, 4);
    if (!rgbBytes || !rasterBytes) return IMAGE_ERR_BAD_FORMAT;
    if (!stripsInFile(t, uint32_t(y))) return IMAGE_ERR_READ;
    HostBlock rgb = HostBlock::alloc(*rgbBytes);
    HostBlock raster = HostBlock::alloc(*rasterBytes);
    if (!rgb || !raster) return IMAGE_ERR_NO_MEMORY;

    char message[1024] = "";
    RgbaImage rgba;
    if (!TIFFRGBAImageOK(t, message) || !TIFFRGBAImageBegin(&rgba.image, t, 0, message)) {
        TIFFErrorExt(nullptr, TIFFFileName(t), "%s", message);
        return IMAGE_ERR_READ;
    }
    rgba.begun = true;
    rgba.image.req_orientation = ORIENTATION_TOPLEFT;
    const bool bottomUp = storedBottomUp(rgba.image.orientation);

    StopPoll poll(stop);
    const auto *pixels = raster.as<const uint32_t>();
    for (uint32_t first = 0; first < uint32_t(y); first += band) {
        if (int answer = poll.progress(y, int(first))) return stopStatus(kOnStop, answer);
        const uint32_t rows = std::min(band, uint32_t(y) - first);
        rgba.image.row_offset = int(first);
        rgba.image.col_offset = 0;
        std::memset(raster.data(), 0, size_t(x) * rows * 4);
        if (!TIFFRGBAImageGet(&rgba.image, raster.as<uint32_t>(), uint32_t(x), rows)) return IMAGE_ERR_READ;
        const uint32_t top = bottomUp ? uint32_t(y) - first - rows : first;
        for (uint32_t k = 0; k < rows; ++k) {
            if (int answer = poll.plain()) return stopStatus(kOnStop, answer);
            const uint32_t *from = pixels + size_t(k) * size_t(x);
            unsigned char *redPlane = rgb.data() + size_t(top + k) * size_t(x) * 3;
            unsigned char *greenPlane = redPlane + x, *bluePlane = greenPlane + x;
            for (int32_t i = 0; i < x; ++i) {
                redPlane[i] = static_cast<unsigned char>(TIFFGetR(from[i]));
                greenPlane[i] = static_cast<unsigned char>(TIFFGetG(from[i]));
                bluePlane[i] = static_cast<unsigned char>(TIFFGetB(from[i]));
            }
        }
    }
    *image = rgb.data();
    rgb.release();
    *size = fileSize;
    return 0;
}

}  // namespace vek::tiff
