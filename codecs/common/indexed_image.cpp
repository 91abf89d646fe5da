#include "codecs/common/indexed_image.h"

#include <algorithm>
#include <cstring>

#include "color/rows.h"

namespace vek::codec {

int IndexedImage::create(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag) {
    if (int status = prepare(size, packed, rowTag, codingTag)) return status;
    return allocate(size.y);
}

int IndexedImage::createGrowing(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag) {
    if (int status = prepare(size, packed, rowTag, codingTag)) return status;
    return allocate(std::min<int32_t>(size.y, 16));
}

// The size checked and, for pack-byte output, the row and coding buffers.
int IndexedImage::prepare(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag) {
    packed_ = packed;
    size_ = size;
    auto codingBytes = checkedProduct(size.x, 2);
    if (size.y < 0 || !checkedProduct(size.x, size.y) || !codingBytes) return IMAGE_ERR_NO_MEMORY;
    if (!packed) return 0;
    rowBuffer_ = Scratch::tagged(rowTag, size.x ? size_t(size.x) : 1);
    coding_ = Scratch::tagged(codingTag, *codingBytes ? *codingBytes : 1);
    return rowBuffer_ && coding_ ? 0 : IMAGE_ERR_NO_MEMORY;
}

// A map (or row array) of `rows` rows holding the rows so far.
int IndexedImage::allocate(int32_t rows) {
    if (packed_) {
        if (!rows_ ? !(rows_ = RowArray::zeroed(rows)) : !rows_.resize(rows)) return IMAGE_ERR_NO_MEMORY;
    } else {
        const size_t rowBytes = size_t(size_.x);
        // Zero-sized pictures still get a block, so that only a failed allocation reads as one.
        HostBlock bigger = HostBlock::zeroed(std::max<size_t>(size_t(rows) * rowBytes, 1), 1);
        if (!bigger) return IMAGE_ERR_NO_MEMORY;
        if (map_) std::memcpy(bigger.data(), map_.data(), size_t(capacity_) * rowBytes);
        map_ = std::move(bigger);
    }
    capacity_ = rows;
    return 0;
}

bool IndexedImage::reserve(int32_t rows) {
    if (rows <= capacity_) return true;
    const int32_t doubled = capacity_ > size_.y / 2 ? size_.y : 2 * capacity_;
    return allocate(std::max(rows, doubled)) == 0;
}

unsigned char *IndexedImage::row(int32_t y) {
    if (packed_) return rowBuffer_.data();
    if (!reserve(y + 1)) return nullptr;
    return map_.data() + size_t(y) * size_t(size_.x);
}

int IndexedImage::finishRow(int32_t y) {
    if (!packed_) return 0;
    if (!reserve(y + 1)) return IMAGE_ERR_NO_MEMORY;
    return packRowIntoImage(rows_.rows(), y, coding_.data(), rowBuffer_.data(), size_.x);
}

void *IndexedImage::release() {
    if (!reserve(size_.y)) return nullptr;
    return packed_ ? static_cast<void *>(rows_.release()) : map_.release();
}

}  // namespace vek::codec
