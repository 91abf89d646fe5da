// Scaling a row-planar RGB image in memory with the row resampler.
#include <algorithm>
#include <cstring>

#include "core/guard.h"
#include "core/memory.h"
#include "geometry/resampler.h"
#include "core/stop.h"
#include "geometry/resize.h"
#include "vekimage/io.h"

namespace vek {
namespace {

// Rows of the source image, top first. Past the last row it reports IMAGE_ERROR and leaves the
// rows as they are, so the resampler repeats the last row taken.
struct MemoryRows {
    const unsigned char *image;
    size_t width;
    int32_t rows;
    int32_t next = 0;
};

int nextMemoryRow(void *context, uint8_t *red, uint8_t *green, uint8_t *blue) {
    auto &src = *static_cast<MemoryRows *>(context);
    if (src.next >= src.rows) return IMAGE_ERROR;
    const unsigned char *row = src.image + size_t(src.next) * 3 * src.width;
    std::memcpy(red, row, src.width);
    std::memcpy(green, row + src.width, src.width);
    std::memcpy(blue, row + 2 * src.width, src.width);
    ++src.next;
    return 0;
}

}  // namespace

int resize(unsigned char **image, const ImageSize *newSize, const unsigned char *source, const ImageSize *sourceSize,
           StopPoll stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    if (!newSize || !sourceSize || !source) return IMAGE_ERR_BAD_ARG;
    const ImageSize to = *newSize, from = *sourceSize;
    auto bytes = checkedProduct(to.x, to.y, 3);
    if (!bytes || !checkedProduct(from.x, from.y, 3)) return IMAGE_ERR_NO_MEMORY;
    HostBlock out = HostBlock::alloc(*bytes);
    if (!out) return IMAGE_ERR_NO_MEMORY;
    // The row source lives in this call, not in module storage, so resizes may even overlap.
    MemoryRows rows{source, size_t(from.x), from.y};
    RowResampler resampler;
    if (resampler.setupReading(from, to, nextMemoryRow, &rows) != 0) return IMAGE_ERR_NO_MEMORY;
    const size_t width = size_t(to.x);
    StopPoll poll(stop);
    int answer = 0;
    int32_t answerRow = 0;
    for (int32_t i = 0; i < to.y; ++i) {
        if ((answer = poll.progress(to.y, i))) {
            answerRow = i;
            break;
        }
        unsigned char *row = out.data() + size_t(i) * 3 * width;
        resampler.nextRow(row, row + width, row + 2 * width);
    }
    // After a stop the caller holds the image with the rows made so far; the rest are black
    // rather than whatever the allocator left there.
    if (answer) {
        const size_t made = 3 * width * size_t(std::max<int32_t>(0, answerRow));
        std::memset(out.data() + made, 0, *bytes - made);
    }
    *image = static_cast<unsigned char *>(out.release());
    return answer;
}

}  // namespace vek

extern "C" VEK_EXPORT int imageRUX_resize(unsigned char **image, const ImageSize *newSize,
                                          const unsigned char *source, const ImageSize *sourceSize, int stop) {
    return vek::guarded([&] { return vek::resize(image, newSize, source, sourceSize, stop); });
}
