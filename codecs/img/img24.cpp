// Img 24-bit: a header file naming the size and three plane files beside it.
#include <cstring>

#include "codecs/img/img.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::img {
namespace {

constexpr OnStop kOnStop = OnStop::One;

// The size from the header file: two fields, then four spaces that are not examined.
int readHeader24(const Source &source, ImageSize &size) {
    File in = File::open(source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    unsigned char header[kImg24Header];
    if (in.readSome(header, sizeof header) != sizeof header) return IMAGE_ERROR;
    auto width = readField(header, kShortField);
    auto height = readField(header + kShortField, kShortField);
    if (!width || !height || *width == 0 || *height == 0) return IMAGE_ERROR;
    size = {int32_t(*width), int32_t(*height)};
    return 0;
}

}  // namespace

int img24_isImg24File(const Source &source, int) {
    ImageSize size;
    const int status = readHeader24(source, size);
    return status == IMAGE_ERR_CANNOT_OPEN ? IMAGE_ERROR : status;
}

int img24_readFileInfo(const ReadRequest &request, ReadResult &out) {
    ImageSize s;
    if (int status = readHeader24(request.source, s)) return status;
    if (out.size) *out.size = s;
    if (out.mode) *out.mode = COLORMODE_RGB;
    return 0;
}

// The planes are files beside the named header file: a header in memory has none.
int img24_readFileToRGB(const ReadRequest &request, ReadResult &out) {
    ImageSize s;
    if (int status = readHeader24(request.source, s)) return status;
    if (request.source.inMemory()) return IMAGE_ERR_CANNOT_OPEN;
    const size_t x = size_t(s.x), y = size_t(s.y);
    // All three planes must be there, each with every row, before the picture is made.
    const PlaneNames names = img24_planeNames(request.source.path);
    File planes[3];
    for (int c = 0; c < 3; ++c) {
        planes[c] = File::open(names.name[c].c_str(), "rb");
        if (!planes[c]) return IMAGE_ERR_CANNOT_OPEN;
    }
    for (File &plane : planes) {
        const long length = plane.length();
        if (length < 0 || uint64_t(length) < uint64_t(x) * y) return IMAGE_ERROR;
    }
    auto bytes = checkedProduct(s.x, s.y, 3);
    if (!bytes) return IMAGE_ERROR;
    HostBlock rgb = HostBlock::alloc(*bytes);
    if (!rgb) return IMAGE_ERR_NO_MEMORY;
    for (int c = 0; c < 3; ++c) {
        for (size_t j = 0; j < y; ++j) {
            if (int answer = request.stop.progress(s.y, int(j))) return stopStatus(kOnStop, answer);
            if (!planes[c].read(rgb.data() + j * 3 * x + size_t(c) * x, x)) return IMAGE_ERROR;
        }
        planes[c].close();
    }
    if (out.size) *out.size = s;
    out.picture.hold(rgb.release(), s, IMAGEFORMAT_RGB);
    return 0;
}

// The header file is emptied first and written last: until the three planes are complete it
// holds no size, so a stopped or failed write never leaves a set that reads as a picture (old
// planes beside a new header, or new ones cut short).
int img24_createFileFromRGB(const WriteRequest &w) {
    const char *path = w.name;
    const unsigned char *image = w.rgb();
    const ImageSize *size = w.size;
    if (size->x <= 0 || size->y <= 0) return IMAGE_ERR_BAD_ARG;
    if (uint32_t(size->x) >= kShortLimit || uint32_t(size->y) >= kShortLimit) return IMAGE_ERROR;
    const PlaneNames names = img24_planeNames(path);
    // A header named like one of its own planes would be overwritten by it.
    for (const std::string &name : names.name)
        if (path && name == path) return IMAGE_ERR_BAD_ARG;
    {
        File header = File::open(path, "wb");
        if (!header) return IMAGE_ERR_CANNOT_OPEN;
        if (!header.close()) return IMAGE_ERROR;
    }
    const size_t x = size_t(size->x);
    const StopPoll &poll = w.stop;
    for (int c = 0; c < 3; ++c) {
        File plane = File::open(names.name[c].c_str(), "wb");
        if (!plane) return IMAGE_ERR_CANNOT_OPEN;
        for (int32_t j = 0; j < size->y; ++j) {
            if (int answer = poll.plain()) return stopStatus(kOnStop, answer);
            if (!plane.write(image + size_t(j) * 3 * x + size_t(c) * x, x)) return IMAGE_ERROR;
        }
        if (!plane.close()) return IMAGE_ERROR;
    }
    char text[kImg24Header + 1];
    std::snprintf(text, sizeof text, "%4u%4u    ", unsigned(size->x), unsigned(size->y));
    File header = File::open(path, "wb");
    if (!header) return IMAGE_ERR_CANNOT_OPEN;
    if (header.write(text, kImg24Header) && header.close()) return 0;
    header.close();
    File::open(path, "wb");  // emptied again: a header cut short must not read as a size
    return IMAGE_ERROR;
}

}  // namespace vek::img
