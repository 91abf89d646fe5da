// The PICT writers: indexed pictures from map images or from true colour reduced to a palette or
// to grey, and direct-colour pictures through the row back end.
#include <algorithm>

#include "codecs/common/index_rows.h"
#include "codecs/pict/pict.h"
#include "core/image.h"
#include "core/image_file.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::pict {
namespace {

// rowBytes (W for 8-bit pixels) keeps its two top bits for flags; the rectangles hold 16-bit
// signed values.
constexpr int32_t kMostIndexedWidth = 0x3FFE;
constexpr int32_t kMostHeight = 0x7FFF;

bool indexedSizeOk(const ImageSize *size) {
    return size && size->x > 0 && size->y > 0 && size->x <= kMostIndexedWidth && size->y <= kMostHeight;
}

// A colour table value at full scale: 255 becomes 0xFFFF, so readers that take the high byte
// and readers that scale by 65535 both get the palette back.
uint32_t fullScale(unsigned char v) { return uint32_t(v) * 257; }

// One packed-bits pixel map of 8-bit indices with its colour table. nextRow(i, row) points row at
// the W indices of image row i, or answers nonzero to stop; the picture is then finished with
// the rows written so far and that answer is returned.
template <class NextRow>
int writeIndexed(const char *name, const ImageSize &size, const PaletteView &palette, NextRow &&nextRow) {
    const int32_t w = size.x, h = size.y;
    const uint32_t rowBytes = uint32_t(w);
    Scratch packing = Scratch::tagged(tag("PCTb"), 2 + packBitsBound(size_t(w)));
    if (!packing) return IMAGE_ERR_NO_MEMORY;
    File out = File::open(name, "wb+");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;

    // At least one entry: a table of size -1 would read as 65535 entries.
    const int entries = std::clamp(palette.count, 1, 256);
    ByteWriter head;
    putHead(head, w, h);
    head.be16(0x0098).be16(rowBytes | 0x8000);  // packed bits rectangle of a pixel map
    putRect(head, h, w);
    head.be16(0).be16(4).be32(0);                // pixmap version, pack type, pack size
    head.be32(0x00480000).be32(0x00480000);      // 72 dpi
    head.be16(0).be16(8).be16(1).be16(8);        // indexed pixels of 8 bits
    head.be32(0).be32(0).be32(0);                // plane bytes, colour table handle, reserved
    head.be32(0x0000FFFF).be16(0x8000).be16(uint32_t(entries - 1));
    for (int i = 0; i < entries; ++i) {
        head.be16(0x0800);
        if (i < palette.count)
            head.be16(fullScale(palette.red[i])).be16(fullScale(palette.green[i])).be16(fullScale(palette.blue[i]));
        else
            head.be16(0).be16(0).be16(0);
    }
    putRect(head, h, w);  // source
    putRect(head, h, w);  // destination
    head.be16(0);         // transfer mode: copy
    if (!out.write(head.data().data(), head.size())) return IMAGE_ERROR;

    int answer = 0;
    for (int32_t i = 0; i < h; ++i) {
        const unsigned char *row = nullptr;
        if ((answer = nextRow(i, row)) != 0) break;
        const bool ok = rowsPacked(rowBytes)
                            ? out.write(packing.data(), packRow(packing.data(), rowBytes, {row}, size_t(w)))
                            : out.write(row, size_t(w));
        if (!ok) return IMAGE_ERROR;
    }
    if (!finishPicture(out)) return IMAGE_ERROR;
    return answer;
}

// True colour through the row back end, as the row-file write does it: progress polling, the
// stop answer returned, the picture finished with the rows written.
int writeDirect(const char *name, const unsigned char *image, const ImageSize &size, const StopPoll &stop) {
    ImageFile file{};
    file.fileSize = file.imageSize = size;
    file.rowCounter = -1;
    if (int status = pict_createRowFile(&file, name)) return status;
    const size_t x = size_t(size.x);
    int answer = 0;
    bool failed = false;
    for (int32_t i = 0; i < size.y; ++i) {
        if ((answer = stop.progress(size.y, i)) != 0) break;
        const unsigned char *row = image + size_t(i) * 3 * x;
        file.rowCounter = i;
        if (pict_putRow(&file, row, row + x, row + 2 * x) != 0) {
            failed = true;
            break;
        }
    }
    if (pict_closeRowFile(&file) != 0) failed = true;
    if (answer) return answer;
    return failed ? IMAGE_ERROR : 0;
}

}  // namespace

int pict_createFileFromMap(const WriteRequest &w) {
    if (w.mode != COLORMODE_16COLOR && w.mode != COLORMODE_256COLOR) return IMAGE_ERR_BAD_ARG;
    if (!indexedSizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromMap(w, tag("PCTc"))) return status;
    return writeIndexed(w.name, *w.size, rows.palette(), [&](int32_t i, const unsigned char *&row) {
        if (int answer = w.stop.progress(w.size->y, i)) return answer;
        row = rows.row(i);
        return 0;
    });
}

int pict_createFileFromRGB(const WriteRequest &w) {
    if (w.mode < COLORMODE_RGB || w.mode > COLORMODE_GREYSCALE) return IMAGE_ERR_BAD_ARG;
    if (w.mode == COLORMODE_RGB) return writeDirect(w.name, w.rgb(), *w.size, w.stop);
    if (!indexedSizeOk(w.size)) return IMAGE_ERR_BAD_ARG;
    codec::IndexRows rows;
    if (int status = rows.fromRgb(w, w.mode == COLORMODE_16COLOR ? 16 : 256, tag("PCTd"))) return status;
    return writeIndexed(w.name, *w.size, rows.palette(), [&](int32_t i, const unsigned char *&row) {
        if (int answer = w.stop.plain()) return answer;
        row = rows.row(i);
        return 0;
    });
}

}  // namespace vek::pict
