#include "codecs/common/indexed_image.h"

#include "color/rows.h"

namespace vek::codec {

int IndexedImage::create(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag) {
    packed_ = packed;
    size_ = size;
    auto pixels = checkedProduct(size.x, size.y);
    auto codingBytes = checkedProduct(size.x, 2);
    if (!pixels || !codingBytes) return IMAGE_ERR_NO_MEMORY;
    // Zero-sized pictures still get blocks, so that only a failed allocation reads as one.
    if (!packed) {
        map_ = HostBlock::zeroed(*pixels ? *pixels : 1, 1);
        return map_ ? 0 : IMAGE_ERR_NO_MEMORY;
    }
    rows_ = RowArray::zeroed(size.y);
    rowBuffer_ = Scratch::tagged(rowTag, size.x ? size_t(size.x) : 1);
    coding_ = Scratch::tagged(codingTag, *codingBytes ? *codingBytes : 1);
    return rows_ && rowBuffer_ && coding_ ? 0 : IMAGE_ERR_NO_MEMORY;
}

unsigned char *IndexedImage::row(int32_t y) const {
    return packed_ ? rowBuffer_.data() : map_.data() + size_t(y) * size_t(size_.x);
}

int IndexedImage::finishRow(int32_t y) {
    if (!packed_) return 0;
    return packRowIntoImage(rows_.rows(), y, coding_.data(), rowBuffer_.data(), size_.x);
}

void *IndexedImage::release() { return packed_ ? static_cast<void *>(rows_.release()) : map_.release(); }

}  // namespace vek::codec
