// Drawing image files into host views and byte maps into host windows.
#include <limits>

#include "core/guard.h"
#include "core/host.h"
#include "core/memory.h"
#include "display/display.h"
#include "io/dispatch.h"
#include "vekimage/display.h"

namespace vek::display {

int draw(int view, const char *name) {
    PixelPoint low, high;
    if (host().views->contentCorners(&low, &high, view, 1) != 0) return IMAGE_ERROR;
    // Both corners belong to the content, so every view row gets an image row and every row
    // drawn from low.x to high.x has exactly the pixels the image row holds.
    const int64_t width = int64_t(high.x) - low.x + 1, height = int64_t(high.y) - low.y + 1;
    constexpr int64_t side = std::numeric_limits<int32_t>::max();
    if (width < 1 || height < 1 || width > side || height > side) return IMAGE_ERR_BAD_ARG;
    const ImageSize size{int32_t(width), int32_t(height)};
    ReadResult read;
    const int status = dispatch::readToRgb({name, -1}, read, &size);
    HostBlock rgb = HostBlock::adopt(read.picture.release());
    if (status != 0) return status;
    const size_t x = size_t(width);
    for (int32_t row = 0; row < size.y; ++row) {
        const unsigned char *planes = rgb.data() + 3 * x * size_t(row);
        // The view's y grows upwards: the top image row goes to the top view row.
        host().views->drawClipRow(view, low.x, high.x, high.y - row, planes, planes + x, planes + 2 * x);
    }
    return 0;
}

void transparentRasterDraw(void *window, const ImageRect &rect, const unsigned char *data, intptr_t a, intptr_t b,
                           intptr_t c, intptr_t d, int transparent) {
    const int64_t width = int64_t(rect.x1) - rect.x0 + 1, height = int64_t(rect.y1) - rect.y0 + 1;
    if (width < 1 || height < 1 || !data) return;
    const size_t w = size_t(width);
    for (int64_t r = 0; r < height; ++r) {
        const unsigned char *row = data + size_t(r) * w;
        const int32_t y = int32_t(rect.y0 + r);
        size_t start = 0;
        while (start < w) {
            if (row[start] == transparent) {
                ++start;
                continue;
            }
            size_t end = start;
            while (end + 1 < w && row[end + 1] != transparent) ++end;
            const ImageRect span{int32_t(rect.x0 + int64_t(start)), y, int32_t(rect.x0 + int64_t(end)), y};
            host().views->rasterDataDraw(window, span, row + start, 0, a, b, c, d);
            start = end + 1;
        }
    }
}

}  // namespace vek::display

extern "C" {

VEK_EXPORT int imageRUX_draw(int view, const char *name) {
    return vek::guarded([&] { return vek::display::draw(view, name); });
}

VEK_EXPORT void vekWindow_transparentRasterDataDraw(void *window, const ImageRect *rect, const unsigned char *data,
                                                    int, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                                                    int transparent) {
    if (!rect) return;
    vek::guardedVoid([&] { vek::display::transparentRasterDraw(window, *rect, data, a, b, c, d, transparent); });
}

}  // extern "C"
