// The in-memory image model shared by every subsystem.
#pragma once

#include <cstdint>

#include "vekimage/types.h"

namespace vek {

// A palette as three arrays of samples, of which the first `count` entries are meaningful.
struct PaletteView {
    const unsigned char *red = nullptr, *green = nullptr, *blue = nullptr;
    int count = 0;
};

// Where a reader stores a palette: three arrays of 256 entries, any of them may be null (then
// that channel is not stored).
struct PaletteOut {
    unsigned char *red = nullptr, *green = nullptr, *blue = nullptr;
};

// The grey value of a true-colour pixel, rounded in floating point.
inline int greyValue(int red, int green, int blue) {
    return int(0.30 * red + 0.59 * green + 0.11 * blue + 0.5);
}

// Bytes of one image of a format (row-pointer formats: the pointer array), -1 for an unknown format.
int64_t memorySize(const ImageSize &size, int format);

inline bool isRowPointerFormat(int format) {
    return format == IMAGEFORMAT_RLEBITMAP || format == IMAGEFORMAT_PACKBYTE;
}

// Releases an image to the host: for the row-pointer formats each row that is not null, then the
// pointer array; for the other formats the single buffer.
void freeImage(void *image, const ImageSize &size, int format);

// An image made for a caller, in one of the in-memory formats: released when the owner goes,
// unless it was handed over.
class ImageOwner {
public:
    ImageOwner() = default;
    ImageOwner(const ImageOwner &) = delete;
    ImageOwner &operator=(const ImageOwner &) = delete;
    ~ImageOwner() { reset(); }

    // Takes over an image of a size and format (releasing what it held before).
    void hold(void *image, const ImageSize &size, int format) {
        reset();
        image_ = image;
        size_ = size;
        format_ = format;
    }
    void *get() const { return image_; }
    explicit operator bool() const { return image_ != nullptr; }
    void *release() {
        void *image = image_;
        image_ = nullptr;
        return image;
    }
    void reset() {
        if (image_) freeImage(release(), size_, format_);
    }

private:
    void *image_ = nullptr;
    ImageSize size_{};
    int format_ = IMAGEFORMAT_BYTEMAP;
};

}  // namespace vek
