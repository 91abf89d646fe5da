/*
 * Computes the bytes an image needs, frees images and polls the caller's stop function; the
 * exported C functions wrap these for outside callers. Freeing and polling go through host(), so
 * they use the services installed at the time of the call. An image must therefore be freed while
 * the allocator that made it is in place.
 */
#include "core/guard.h"
#include "core/host.h"
#include "core/image.h"
#include "core/stop.h"
#include "vekimage/model.h"

namespace vek {

int64_t memorySize(const ImageSize &size, int format) {
    // Widened before multiplying: 40000 x 20000 in RGBA is 3,200,000,000 bytes, too many for a
    // signed 32-bit product.
    const int64_t x = size.x, y = size.y;
    switch (format) {
    // Each row is padded to whole bytes: a width of 9 takes (9 + 7) >> 3 = 2 bytes.
    case IMAGEFORMAT_BITMAP: return ((x + 7) >> 3) * y;
    case IMAGEFORMAT_RLEBITMAP:
    case IMAGEFORMAT_PACKBYTE: return y * int64_t(sizeof(void *));
    case IMAGEFORMAT_BYTEMAP:
    case IMAGEFORMAT_GREYSCALE: return x * y;
    case IMAGEFORMAT_RGB:
    case IMAGEFORMAT_RGBINTERLEAVED: return 3 * x * y;
    case IMAGEFORMAT_RGBA: return 4 * x * y;
    default: return -1;
    }
}

void freeImage(void *image, const ImageSize &size, int format) {
    if (!image) return;
    if (isRowPointerFormat(format)) {
        auto **rows = static_cast<void **>(image);
        // Rows go first, since their pointers are in the array freed below.
        for (int32_t i = 0; i < size.y; ++i)
            if (rows[i]) host().memory->free(rows[i]);
    }
    host().memory->free(image);
}

int pollStop(int stopFunction) {
    if (stopFunction == 0) return 0;
    const int args[2] = {0, 0};
    return host().language->callFunction(stopFunction, args, 2);
}

int pollStop(int stopFunction, int total, int index) {
    if (stopFunction == 0) return 0;
    const int args[2] = {total, index};
    return host().language->callFunction(stopFunction, args, 2);
}

}  // namespace vek

extern "C" {

VEK_EXPORT int initialize(void) { return 0; }

VEK_EXPORT int vekImage_memorySize(ImageSize *size, int format) {
    if (!size) return -1;
    return int(vek::memorySize(*size, format));
}

VEK_EXPORT void vekImage_freeImage(void *image, ImageSize *size, int format) {
    if (!image) return;
    // Without a size the rows of a row-pointer image cannot be found; only the array goes.
    vek::freeImage(image, size ? *size : ImageSize{0, 0}, format);
}

VEK_EXPORT int imageUtil_stopped(int stopFunction) {
    return vek::guarded([&] { return vek::pollStop(stopFunction); });
}

}  // extern "C"
