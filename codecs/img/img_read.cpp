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

int img_isImgFile(const Source &source, int) {
    File in = File::open(source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader r(in);
    Header h;
    return img_readHeader(r, h);
}

int img_readFileInfo(const ReadRequest &request, ReadResult &out) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader r(in);
    Header h;
    if (int status = img_readHeader(r, h)) return status;
    if (out.size) *out.size = {int32_t(h.width), int32_t(h.height)};
    if (out.mode) *out.mode = h.colours > 15 ? COLORMODE_256COLOR : COLORMODE_16COLOR;
    return 0;
}

int img_readFileToMap(const ReadRequest &request, ReadResult &result) {
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader r(in);
    Header h;
    if (int status = img_readHeader(r, h)) return status;
    const int32_t x = int32_t(h.width), y = int32_t(h.height);
    // A picture without pixels has nothing to hand over.
    if (x == 0 || y == 0) return IMAGE_ERROR;
    *result.size = {x, y};
    *result.count = int(h.colours);
    const StopPoll &poll = request.stop;
    if (int answer = poll.plain()) return stopStatus(kOnStop, answer);

    // The palette section must hold every entry the count promises; anything after them is
    // skipped.
    unsigned char triples[3 * kMaxColours];
    const uint32_t paletteBytes = 3 * h.colours;
    auto cm = img_readSection(r, "CM");
    if (!cm || *cm < paletteBytes || !r.read(triples, paletteBytes) || !r.skip(*cm - paletteBytes))
        return IMAGE_ERROR;
    for (uint32_t i = 0; i < h.colours; ++i) {
        result.palette.red[i] = triples[3 * i];
        result.palette.green[i] = triples[3 * i + 1];
        result.palette.blue[i] = triples[3 * i + 2];
    }
    if (int answer = poll.plain()) return stopStatus(kOnStop, answer);

    // Every index must be in the file before the picture is made; bytes past w * h are ignored.
    const uint64_t pixels = uint64_t(x) * uint64_t(y);
    auto pd = img_readSection(r, "PD");
    if (!pd || *pd < pixels || r.remaining() < pixels) return IMAGE_ERROR;

    codec::IndexedImage out;
    if (int status = out.create({x, y}, request.packed, tag("IMGr"), tag("IMGe"))) return status;
    if (!request.packed) {
        if (!r.read(out.row(0), size_t(pixels))) return IMAGE_ERROR;
        out.handTo(result.picture);
        return 0;
    }
    for (int32_t j = 0; j < y; ++j) {
        if (int answer = poll.progress(y, j)) {
            // The rows read so far go to the caller; the others are absent.
            out.handTo(result.picture);
            return stopStatus(kOnStop, answer);
        }
        if (!r.read(out.row(j), size_t(x))) return IMAGE_ERROR;
        if (int status = out.finishRow(j)) return status;
    }
    out.handTo(result.picture);
    return 0;
}

}  // namespace vek::img
