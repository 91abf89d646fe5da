// The picture model of the picture API (vekimage/picture.h): one record, VekPicture, serves the
// public interface, the codecs' picture readers and writers, the conversions and the geometry.
// Inside the library a picture is held by a PictureOwner, which releases the record, its pixels
// and its metadata blocks (all from the host allocator) unless release() hands it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vekimage/picture.h"

namespace vek {

inline bool validLayout(int layout) { return layout >= VEK_LAYOUT_BILEVEL && layout <= VEK_LAYOUT_RGBA; }

// Samples a pixel of the layout holds (bilevel: 1, a bit).
int layoutChannels(int layout);
inline bool layoutHasAlpha(int layout) { return layout == VEK_LAYOUT_GREY_ALPHA || layout == VEK_LAYOUT_RGBA; }

// The bytes one row of pixels needs (no padding); nullopt beyond what the library can hold.
std::optional<size_t> layoutRowBytes(int64_t width, int layout);

// Whether a block of this many bytes may be taken under the host's limit.
bool blockFits(uint64_t bytes);

// Releases a picture handed over by the library or made by vekPicture_create (null is ignored).
void freePicture(VekPicture *picture);

// Sets the fields of a record that describes no pixels yet: sizes, layout, palette count 0, no
// transparent index, no metadata, loop count -1, file type -1.
void clearPicture(VekPicture &picture);

class PictureOwner {
public:
    PictureOwner() = default;
    PictureOwner(PictureOwner &&other) noexcept;
    PictureOwner &operator=(PictureOwner &&other) noexcept;
    PictureOwner(const PictureOwner &) = delete;
    PictureOwner &operator=(const PictureOwner &) = delete;
    ~PictureOwner() { reset(); }

    // A record with the given size and layout and, unless headerOnly, pixels of the smallest
    // stride (zeroed when `zero`). IMAGE_ERR_BAD_ARG for sizes below 1 or an unknown layout,
    // IMAGE_ERR_NO_MEMORY when the pixels exceed the host's limit or cannot be had; on failure
    // the owner is left empty.
    int create(int32_t width, int32_t height, int layout, bool zero = true, bool headerOnly = false);
    // Takes over a record handed by the library (null gives an empty owner).
    static PictureOwner adopt(VekPicture *picture);

    explicit operator bool() const { return p_ != nullptr; }
    VekPicture *get() const { return p_; }
    VekPicture *operator->() const { return p_; }
    VekPicture &operator*() const { return *p_; }
    unsigned char *row(int32_t y) const { return p_->pixels + size_t(y) * size_t(p_->stride); }
    VekPicture *release();
    void reset();

    // Metadata copies (host blocks); IMAGE_ERR_NO_MEMORY when a block cannot be had. A null or
    // empty input clears the field.
    int setIcc(const void *bytes, size_t size);
    int setExif(const void *bytes, size_t size);
    int setComment(const char *text, size_t length);
    int setComment(const char *text);
    // Every metadata field and the frame fields of `from` (not the size, layout, palette or pixels).
    int copyMetadata(const VekPicture &from);

private:
    VekPicture *p_ = nullptr;
};

// A copy of the whole picture (pixels with the smallest stride, palette, metadata).
int copyPicture(PictureOwner &out, const VekPicture &picture);

}  // namespace vek
