/*
 * Builds, copies and releases picture records whose pixels and metadata are separate host blocks.
 * Creation checks the sizes before allocating and attaches the record to its owner only when
 * complete, so a failure leaves the owner empty. The metadata setters share one replace routine,
 * and copying a picture combines creation, metadata copy and a row-by-row pixel copy.
 */
#include "core/picture.h"

#include <cstring>
#include <utility>

#include "core/host.h"
#include "core/memory.h"

namespace vek {
namespace {

void releaseBlock(void *&block) {
    if (block) host().memory->free(std::exchange(block, nullptr));
}

// A host copy of `size` bytes (one more, zero, for texts), or null.
void *copyBlock(const void *bytes, size_t size, bool terminate) {
    HostBlock block = HostBlock::alloc(size + (terminate ? 1 : 0));
    if (!block) return nullptr;
    if (size) std::memcpy(block.data(), bytes, size);
    if (terminate) block.data()[size] = 0;
    return block.release();
}

// The old block is released before the new one is copied, so `bytes` must not point into it. When
// allocation fails the field stays null with size 0. The recorded size leaves out the terminating
// zero.
template <class T>
int replaceBlock(T *&field, size_t *sizeField, const void *bytes, size_t size, bool terminate) {
    void *old = field;
    releaseBlock(old);
    field = nullptr;
    if (sizeField) *sizeField = 0;
    if (!bytes || size == 0) return 0;
    void *copy = copyBlock(bytes, size, terminate);
    if (!copy) return IMAGE_ERR_NO_MEMORY;
    field = static_cast<T *>(copy);
    if (sizeField) *sizeField = size;
    return 0;
}

}  // namespace

int layoutChannels(int layout) {
    switch (layout) {
    case VEK_LAYOUT_BILEVEL:
    case VEK_LAYOUT_GREY:
    case VEK_LAYOUT_INDEXED: return 1;
    case VEK_LAYOUT_GREY_ALPHA: return 2;
    case VEK_LAYOUT_RGB: return 3;
    case VEK_LAYOUT_RGBA: return 4;
    default: return 0;
    }
}

std::optional<size_t> layoutRowBytes(int64_t width, int layout) {
    if (!validLayout(layout) || width < 0) return std::nullopt;
    // Eight pixels share a byte and a partly used last byte counts whole: width 10 gives 17 / 8 =
    // 2 bytes.
    if (layout == VEK_LAYOUT_BILEVEL) return checkedProduct((width + 7) / 8, 1);
    return checkedProduct(width, layoutChannels(layout));
}

bool blockFits(uint64_t bytes) { return bytes <= host().memory->largestBlock(); }

void clearPicture(VekPicture &p) {
    std::memset(&p, 0, sizeof p);
    // Zero would name the first palette entry, so "none" needs -1.
    p.transparentIndex = -1;
    p.loopCount = -1;
    p.fileType = -1;
    p.foundBy = VEK_FOUND_BY_TYPE;
}

void freePicture(VekPicture *picture) {
    if (!picture) return;
    // The array holds copies of the pointers, read before the record itself is freed.
    void *blocks[] = {picture->pixels, picture->icc, picture->exif, picture->comment};
    for (void *&block : blocks) releaseBlock(block);
    host().memory->free(picture);
}

PictureOwner::PictureOwner(PictureOwner &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}

PictureOwner &PictureOwner::operator=(PictureOwner &&other) noexcept {
    if (this != &other) {
        reset();
        p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
}

PictureOwner PictureOwner::adopt(VekPicture *picture) {
    PictureOwner owner;
    owner.p_ = picture;
    return owner;
}

VekPicture *PictureOwner::release() { return std::exchange(p_, nullptr); }

void PictureOwner::reset() { freePicture(std::exchange(p_, nullptr)); }

int PictureOwner::create(int32_t width, int32_t height, int layout, bool zero, bool headerOnly) {
    reset();
    if (width < 1 || height < 1 || !validLayout(layout)) return IMAGE_ERR_BAD_ARG;
    auto rowBytes = layoutRowBytes(width, layout);
    auto bytes = rowBytes ? checkedProduct(int64_t(*rowBytes), height) : std::nullopt;
    // The stride is a 32-bit field, so a longer row is refused even if memory would allow it: RGBA
    // at width 600,000,000 needs 2,400,000,000 bytes, above 2,147,483,647.
    if (!bytes || *rowBytes > size_t(INT32_MAX)) return IMAGE_ERR_NO_MEMORY;
    // A header-only record takes no pixel block, so the host's limit does not apply to it.
    if (!headerOnly && !blockFits(*bytes)) return IMAGE_ERR_NO_MEMORY;
    HostBlock record = HostBlock::alloc(sizeof(VekPicture));
    if (!record) return IMAGE_ERR_NO_MEMORY;
    auto *p = record.as<VekPicture>();
    clearPicture(*p);
    p->width = width;
    p->height = height;
    p->layout = layout;
    p->stride = int32_t(*rowBytes);
    p->bitsPerSample = layout == VEK_LAYOUT_BILEVEL ? 1 : 8;
    if (!headerOnly) {
        HostBlock pixels = zero ? HostBlock::zeroed(*bytes, 1) : HostBlock::alloc(*bytes);
        // Returning here lets `record` free the half-made picture, and p_ is still null from the
        // reset above.
        if (!pixels) return IMAGE_ERR_NO_MEMORY;
        p->pixels = pixels.as<unsigned char>();
        // The record holds the pointer now; without this release the block would be freed at the
        // end of the scope.
        pixels.release();
    }
    p_ = record.as<VekPicture>();
    record.release();
    return 0;
}

int PictureOwner::setIcc(const void *bytes, size_t size) {
    return replaceBlock(p_->icc, &p_->iccSize, bytes, size, false);
}

int PictureOwner::setExif(const void *bytes, size_t size) {
    return replaceBlock(p_->exif, &p_->exifSize, bytes, size, false);
}

int PictureOwner::setComment(const char *text, size_t length) {
    return replaceBlock(p_->comment, nullptr, text, length, true);
}

// Null text becomes length 0, which clears the comment.
int PictureOwner::setComment(const char *text) { return setComment(text, text ? std::strlen(text) : 0); }

// Needs a record in this owner, and `from` must be a different picture, since each setter frees
// the old block before copying. On failure the plain fields and any earlier blocks have already
// been replaced.
int PictureOwner::copyMetadata(const VekPicture &from) {
    VekPicture &to = *p_;
    to.xResolution = from.xResolution;
    to.yResolution = from.yResolution;
    to.resolutionUnit = from.resolutionUnit;
    to.orientation = from.orientation;
    to.index = from.index;
    to.count = from.count;
    to.delay = from.delay;
    to.left = from.left;
    to.top = from.top;
    to.screenWidth = from.screenWidth;
    to.screenHeight = from.screenHeight;
    to.disposal = from.disposal;
    to.loopCount = from.loopCount;
    to.fileType = from.fileType;
    to.foundBy = from.foundBy;
    to.bitsPerSample = from.bitsPerSample;
    to.compression = from.compression;
    if (int status = setIcc(from.icc, from.iccSize)) return status;
    if (int status = setExif(from.exif, from.exifSize)) return status;
    return setComment(from.comment);
}

// Works on a local copy, so `out` keeps its old picture on failure and `picture` may even be the
// one `out` holds.
int copyPicture(PictureOwner &out, const VekPicture &picture) {
    PictureOwner copy;
    if (int status = copy.create(picture.width, picture.height, picture.layout, false, !picture.pixels)) return status;
    copy->paletteCount = picture.paletteCount;
    copy->transparentIndex = picture.transparentIndex;
    std::memcpy(copy->palette, picture.palette, sizeof picture.palette);
    if (int status = copy.copyMetadata(picture)) return status;
    if (picture.pixels) {
        const size_t rowBytes = size_t(copy->stride);
        // Rows are copied singly because the source stride may include padding: an RGB row of
        // width 5 takes 15 bytes here even if the source rows lie 16 apart.
        for (int32_t y = 0; y < picture.height; ++y)
            std::memcpy(copy.row(y), picture.pixels + size_t(y) * size_t(picture.stride), rowBytes);
    }
    out = std::move(copy);
    return 0;
}

}  // namespace vek
