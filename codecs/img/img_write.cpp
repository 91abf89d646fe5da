// Writing Img files, from a map (plain or pack-byte rows) or from true colour.
#include "codecs/common/index_rows.h"
#include "codecs/img/img.h"
#include "core/bytes.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::img {
namespace {

constexpr OnStop kOnStop = OnStop::One;

bool validSize(const ImageSize *size) { return size && size->x > 0 && size->y > 0; }

// Every number must fit its four-character field, and the palette arrays hold 256 entries.
bool fitsFields(const ImageSize &size, int colours) {
    return uint32_t(size.x) < kShortLimit && uint32_t(size.y) < kShortLimit && colours >= 0 &&
           uint32_t(colours) <= kMaxColours;
}

// Everything before the indices: signature, version, "AT", "CM" and the "PD" section header.
ByteWriter headerBytes(const ImageSize &size, const PaletteView &palette) {
    const uint32_t count = uint32_t(palette.count);
    unsigned char field[kLongField];
    ByteWriter w;
    w.bytes("SCMI", 4);
    writeField(field, kShortField, 1);
    w.bytes(field, kShortField);
    unsigned char section[kSectionHeader];
    writeSectionHeader(section, "AT", 3 * kShortField);
    w.bytes(section, sizeof section);
    for (uint32_t v : {uint32_t(size.x), uint32_t(size.y), count}) {
        writeField(field, kShortField, v);
        w.bytes(field, kShortField);
    }
    writeSectionHeader(section, "CM", 3 * count);
    w.bytes(section, sizeof section);
    for (uint32_t i = 0; i < count; ++i) w.u8(palette.red[i]).u8(palette.green[i]).u8(palette.blue[i]);
    writeSectionHeader(section, "PD", uint32_t(size.x) * uint32_t(size.y));
    w.bytes(section, sizeof section);
    return w;
}

// Writes the whole file; row(j) gives the indices of row j, or null once the stop function asked
// to stop (its answer in *answer). The file is left as written when anything fails.
template <class Row>
int writeImg(const char *path, const ImageSize &size, const PaletteView &palette, Row &&row) {
    File out = File::open(path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    const ByteWriter head = headerBytes(size, palette);
    if (!out.write(head.data().data(), head.size())) return IMAGE_ERROR;
    int answer = 0;
    for (int32_t j = 0; j < size.y; ++j) {
        const unsigned char *indices = row(j, &answer);
        if (!indices) break;
        if (!out.write(indices, size_t(size.x))) return IMAGE_ERR_WRITE;
    }
    // Buffered indices reach the file only here.
    if (!out.close()) return IMAGE_ERR_WRITE;
    return answer ? stopStatus(kOnStop, answer) : 0;
}

}  // namespace

int img_createFileFromMap(const WriteRequest &w) {
    const ImageSize *size = w.size;
    const int count = w.palette.count;
    if (!validSize(size)) return IMAGE_ERR_BAD_ARG;
    if (!fitsFields(*size, count)) return IMAGE_ERROR;
    const int32_t x = size->x, y = size->y;
    codec::IndexRows rows;
    if (int status = rows.fromMap(w, tag("IMGc"))) return status;
    // An index without a palette entry would make a file no reader can show: refused before the
    // file is made (pack-byte rows too).
    for (int32_t j = 0; j < y; ++j) {
        const unsigned char *p = rows.row(j);
        for (int32_t i = 0; i < x; ++i)
            if (p[i] >= count) return IMAGE_ERROR;
    }
    const StopPoll &poll = w.stop;
    return writeImg(w.name, *size, rows.palette(), [&](int32_t j, int *answer) -> const unsigned char * {
        // A plain map is asked once (plain polling), pack-byte rows before each row.
        *answer = w.packed ? poll.progress(y, j) : j == 0 ? poll.plain() : 0;
        return *answer ? nullptr : rows.row(j);
    });
}

int img_createFileFromRGB(const WriteRequest &w) {
    const ImageSize *size = w.size;
    if (w.mode != COLORMODE_16COLOR && w.mode != COLORMODE_256COLOR && w.mode != COLORMODE_GREYSCALE)
        return IMAGE_ERR_BAD_ARG;
    if (!validSize(size)) return IMAGE_ERR_BAD_ARG;
    if (!fitsFields(*size, 0)) return IMAGE_ERROR;
    codec::IndexRows rows;
    if (int status = rows.fromRgb(w, w.mode == COLORMODE_16COLOR ? 16 : 256, tag("IMGd"))) return status;
    const StopPoll &poll = w.stop;
    if (int answer = poll.plain()) return stopStatus(kOnStop, answer);
    return writeImg(w.name, *size, rows.palette(), [&](int32_t j, int *answer) -> const unsigned char * {
        *answer = poll.plain();
        return *answer ? nullptr : rows.row(j);
    });
}

}  // namespace vek::img
