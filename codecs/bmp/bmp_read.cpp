#include <climits>

#include "codecs/bmp/bmp.h"
#include "codecs/common/indexed_image.h"
#include "color/convert.h"
#include "color/rows.h"
#include "core/bytes.h"
#include "core/memory.h"

namespace vek::bmp {
namespace {

// The stored rows must be in the file, except that the last row may lack its padding (some
// writers leave it out). Checked before anything is allocated, so a short file claiming a huge
// picture costs nothing. The image size field (or the file size standing in for it when it is 0)
// is not consulted: rows are taken at the row length from the pixel data offset, which also reads
// the files whose writers left the padding out of that field.
int checkPixelData(File &in, const Header &h, uint64_t pixelBytes) {
    long length = in.length();
    if (length < 0) return IMAGE_ERR_READ;
    uint64_t required = pixelBytes - (h.rowBytes() - h.dataBytes());
    if (uint64_t(length) < h.dataOffset || uint64_t(length) - h.dataOffset < required) return IMAGE_ERR_READ;
    return 0;
}

}  // namespace

int bmp_readHeader(File &in, Header &h) {
    unsigned char bytes[kFileHeaderBytes + kInfoHeaderBytes];
    if (!in.seek(0) || in.readSome(bytes, sizeof bytes) != sizeof bytes) return IMAGE_ERR_READ;
    ByteReader r(bytes, sizeof bytes);
    h.dataOffset = r.le32(10);
    h.infoSize = r.le32(14);
    h.width = r.sle32(18);
    int32_t storedHeight = r.sle32(22);
    h.bits = r.le16(28);
    h.compression = r.le32(30);
    // The 12-byte header of the oldest files lays its fields out differently; read with this
    // layout they would be nonsense.
    if (h.infoSize < kInfoHeaderBytes) return IMAGE_ERR_BAD_FORMAT;
    if (h.width <= 0 || storedHeight == 0 || storedHeight == INT32_MIN) return IMAGE_ERR_BAD_FORMAT;
    h.topDown = storedHeight < 0;
    h.height = h.topDown ? -storedHeight : storedHeight;
    // The whole information header must be in the file: a size running past its end (up to
    // 4 GiB, past any 32-bit offset) would put the palette nowhere.
    long length = in.length();
    if (length < 0 || uint64_t(length) < h.paletteOffset()) return IMAGE_ERR_READ;
    return 0;
}

int bmp_readFileInfo(ImageSize *size, int *mode, const char *name) {
    File in = File::open(name, "rb");
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = bmp_readHeader(in, h)) return status;
    if (size) *size = {h.width, h.height};
    if (mode) {
        switch (h.bits) {
            case 1: *mode = COLORMODE_MONOCHROME; break;
            case 4: *mode = COLORMODE_16COLOR; break;
            case 8: *mode = COLORMODE_256COLOR; break;
            case 24: *mode = COLORMODE_RGB; break;
            default: break;
        }
    }
    return 0;
}

int bmp_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                      unsigned char *blue, int *count, const char *name, int packed, int) {
    *image = nullptr;
    File in = File::open(name, "rb");
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = bmp_readHeader(in, h)) return status;
    if (h.bits != 1 && h.bits != 2 && h.bits != 4 && h.bits != 8) return IMAGE_ERR_BAD_FORMAT;
    if (h.compression != 0) return IMAGE_ERR_BAD_FORMAT;
    const int32_t x = h.width, y = h.height;
    auto pixelBytes = checkedProduct(int64_t(h.rowBytes()), y);
    if (!pixelBytes || !checkedProduct(x, y)) return IMAGE_ERR_BAD_FORMAT;
    if (int status = checkPixelData(in, h, *pixelBytes)) return status;

    codec::IndexedImage out;
    if (int status = out.create({x, y}, packed != 0, tag("BMPr"), tag("BMPe"))) return status;
    // Zeroed, so a missing padding at the end of the last row reads as 0.
    Scratch pixels = Scratch::zeroed(tag("BMPi"), *pixelBytes);
    if (!pixels) return IMAGE_ERR_NO_MEMORY;

    const int entries = 1 << h.bits;
    unsigned char palette[4 * 256] = {};
    if (!in.seek(long(h.paletteOffset()))) return IMAGE_ERR_READ;
    in.readSome(palette, size_t(4 * entries));
    for (int i = 0; i < entries; ++i) {
        blue[i] = palette[4 * i];
        green[i] = palette[4 * i + 1];
        red[i] = palette[4 * i + 2];
    }

    if (!in.seek(long(h.dataOffset))) return IMAGE_ERR_READ;
    in.readSome(pixels.data(), *pixelBytes);

    const size_t rowBytes = size_t(h.rowBytes());
    for (int32_t k = 0; k < y; ++k) {
        const int32_t row = h.imageRow(k);
        unpackValues(out.row(row), pixels.data() + size_t(k) * rowBytes, h.bits, size_t(x));
        if (int status = out.finishRow(row)) return status;
    }

    *count = entries;
    *size = {x, y};
    *image = out.release();
    return 0;
}

int bmp_readFileToRGB(unsigned char **image, ImageSize *size, const char *name, int) {
    *image = nullptr;
    File in = File::open(name, "rb");
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = bmp_readHeader(in, h)) return status;
    if (h.bits != 24 || h.compression != 0) return IMAGE_ERR_BAD_FORMAT;
    const int32_t x = h.width, y = h.height;
    auto pixelBytes = checkedProduct(int64_t(h.rowBytes()), y);
    auto rgbBytes = checkedProduct(x, y, 3);
    if (!pixelBytes || !rgbBytes) return IMAGE_ERR_BAD_FORMAT;
    if (int status = checkPixelData(in, h, *pixelBytes)) return status;

    HostBlock rgb = HostBlock::alloc(*rgbBytes);
    if (!rgb) return IMAGE_ERR_NO_MEMORY;
    const size_t rowBytes = size_t(h.rowBytes());
    Scratch fileRow = Scratch::tagged(tag("BmpB"), rowBytes);
    if (!fileRow) return IMAGE_ERR_NO_MEMORY;

    if (!in.seek(long(h.dataOffset))) return IMAGE_ERR_READ;
    for (int32_t k = 0; k < y; ++k) {
        const unsigned char *p = fileRow.data();
        size_t got = in.readSome(fileRow.data(), rowBytes);
        if (got < 3 * size_t(x)) return IMAGE_ERR_READ;
        unsigned char *r = rgb.data() + size_t(h.imageRow(k)) * 3 * size_t(x);
        // Stored blue, green, red.
        splitPixels(p, r + 2 * x, r + x, r, size_t(x));
    }

    *size = {x, y};
    *image = rgb.data();
    rgb.release();
    return 0;
}

}  // namespace vek::bmp
