// Reading Img files.
#include <cstring>

#include "codecs/common/indexed_image.h"
#include "codecs/img/img.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::img {
namespace {

constexpr OnStop kOnStop = OnStop::One;

}  // namespace

int img_isImgFile(const Source &source) {
    File in = File::open(source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader r(in);
    Header h;
    return img_readHeader(r, h);
}

int img_readFileInfo(ImageSize *size, int *mode, const char *path) {
    File in = File::open(path, "rb");
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader r(in);
    Header h;
    if (int status = img_readHeader(r, h)) return status;
    if (size) *size = {int32_t(h.width), int32_t(h.height)};
    if (mode) *mode = h.colours > 15 ? COLORMODE_256COLOR : COLORMODE_16COLOR;
    return 0;
}

int img_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                      unsigned char *blue, int *count, const char *path, int packed, int stop) {
    *image = nullptr;
    File in = File::open(path, "rb");
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader r(in);
    Header h;
    if (int status = img_readHeader(r, h)) return status;
    const int32_t x = int32_t(h.width), y = int32_t(h.height);
    // A picture without pixels has nothing to hand over.
    if (x == 0 || y == 0) return IMAGE_ERROR;
    *size = {x, y};
    *count = int(h.colours);
    StopPoll poll(stop);
    if (int answer = poll.plain()) return stopStatus(kOnStop, answer);

    // The palette section must hold every entry the count promises; anything after them is
    // skipped.
    unsigned char triples[3 * kMaxColours];
    const uint32_t paletteBytes = 3 * h.colours;
    auto cm = img_readSection(r, "CM");
    if (!cm || *cm < paletteBytes || !r.read(triples, paletteBytes) || !r.skip(*cm - paletteBytes))
        return IMAGE_ERROR;
    for (uint32_t i = 0; i < h.colours; ++i) {
        red[i] = triples[3 * i];
        green[i] = triples[3 * i + 1];
        blue[i] = triples[3 * i + 2];
    }
    if (int answer = poll.plain()) return stopStatus(kOnStop, answer);

    // Every index must be in the file before the picture is made; bytes past w * h are ignored.
    const uint64_t pixels = uint64_t(x) * uint64_t(y);
    auto pd = img_readSection(r, "PD");
    if (!pd || *pd < pixels || r.remaining() < pixels) return IMAGE_ERROR;

    codec::IndexedImage out;
    if (int status = out.create({x, y}, packed != 0, tag("IMGr"), tag("IMGe"))) return status;
    if (!packed) {
        if (!r.read(out.row(0), size_t(pixels))) return IMAGE_ERROR;
        *image = out.release();
        return 0;
    }
    for (int32_t j = 0; j < y; ++j) {
        if (int answer = poll.progress(y, j)) {
            // The rows read so far go to the caller; the others are absent.
            *image = out.release();
            return stopStatus(kOnStop, answer);
        }
        if (!r.read(out.row(j), size_t(x))) return IMAGE_ERROR;
        if (int status = out.finishRow(j)) return status;
    }
    *image = out.release();
    return 0;
}

}  // namespace vek::img
