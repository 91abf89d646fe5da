/*
 * Holds a picture while a reader fills it, either as one block of indices or as separately coded
 * rows. A create call sets the form and size; then row() gives the place to write, finishRow()
 * stores it, and release() passes the result on. For a plain map row() points into the final
 * block. For packed output every row goes through the same buffer, so finishRow(y) must come
 * before the next row is filled.
 */
#include "codecs/common/indexed_image.h"

#include <algorithm>
#include <cstring>

#include "color/rows.h"

namespace vek::codec {

int IndexedImage::create(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag) {
    if (int status = prepare(size, packed, rowTag, codingTag)) return status;
    return (packed ? reserveRows(size.y) : reserveMap(size.y)) ? 0 : IMAGE_ERR_NO_MEMORY;
}

int IndexedImage::createGrowing(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag) {
    if (int status = prepare(size, packed, rowTag, codingTag)) return status;
    // Starts small whatever height is claimed: at most 16 row entries, or a single byte for a map,
    // since reserveMap turns a request of 0 into 1.
    return (packed ? reserveRows(std::min<int32_t>(size.y, 16)) : reserveMap(0)) ? 0 : IMAGE_ERR_NO_MEMORY;
}

// The size checked and, for pack-byte output, the row and coding buffers.
int IndexedImage::prepare(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag) {
    packed_ = packed;
    size_ = size;
    auto codingBytes = checkedProduct(size.x, 2);
    auto mapBytes = checkedProduct(size.x, size.y);
    if (size.y < 0 || !mapBytes || !codingBytes) return IMAGE_ERR_NO_MEMORY;
    // Zero-sized pictures still get a block, so that only a failed allocation reads as one.
    map_ = GrowingBlock(*mapBytes ? *mapBytes : 1);
    if (!packed) return 0;
    rowBuffer_ = Scratch::tagged(rowTag, size.x ? size_t(size.x) : 1);
    coding_ = Scratch::tagged(codingTag, *codingBytes ? *codingBytes : 1);
    return rowBuffer_ && coding_ ? 0 : IMAGE_ERR_NO_MEMORY;
}


bool IndexedImage::reserveMap(int32_t rows) { return map_.reserve(std::max<size_t>(size_t(rows) * size_t(size_.x), 1)); }

bool IndexedImage::reserveRows(int32_t rows) { return rows_.reserve(rows, size_.y); }

unsigned char *IndexedImage::row(int32_t y) {
    if (packed_) return rowBuffer_.data();
    // Reserves through the end of row y, not just its start: with a width of 100, row 3 needs 400
    // bytes and begins at 300.
    if (!reserveMap(y + 1)) return nullptr;
    return map_.data() + size_t(y) * size_t(size_.x);
}

int IndexedImage::finishRow(int32_t y) {
    if (!packed_) return 0;
    if (!reserveRows(y + 1)) return IMAGE_ERR_NO_MEMORY;
    return packRowIntoImage(rows_.rows(), y, coding_.data(), rowBuffer_.data(), size_.x);
}

void *IndexedImage::release() {
    if (!packed_) return map_.release();
    // The row array is brought to full height first, because rows may have stopped early and the
    // receiver indexes it by the picture's height.
    return reserveRows(size_.y) ? static_cast<void *>(rows_.release()) : nullptr;
}

}  // namespace vek::codec
