/*
 * Creates image storage and edits it row by row, for plain and coded formats alike. An image holds
 * either one block of fixed-length rows or an array of row pointers, and its view exposes
 * whichever exists. Plain rows are edited in place; coded rows are decoded into one scratch row
 * and encoded again on commit, so a coded row must be committed before the next edit overwrites
 * it.
 */
#include "geometry/image_view.h"

#include <algorithm>

namespace vek::geo {

size_t plainRowBytes(int format, int32_t x) {
    const size_t w = size_t(std::max(x, 0));
    switch (format) {
    case IMAGEFORMAT_BITMAP:
    // Bits round up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, leaving 6 padding bits.
    case IMAGEFORMAT_RLEBITMAP: return (w + 7) / 8;
    case IMAGEFORMAT_BYTEMAP:
    case IMAGEFORMAT_GREYSCALE:
    case IMAGEFORMAT_PACKBYTE: return w;
    case IMAGEFORMAT_RGB:
    case IMAGEFORMAT_RGBINTERLEAVED: return 3 * w;
    case IMAGEFORMAT_RGBA: return 4 * w;
    default: return 0;
    }
}

NewImage NewImage::allocate(ImageSize size, int format) {
    NewImage image;
    if (size.x < 0 || size.y < 0 || !isImageFormat(format)) return image;
    image.size_ = size;
    image.format_ = format;
    if (isRowPointerFormat(format)) {
        image.rows_ = RowArray::zeroed(size.y);
        return image;
    }
    // If the product overflows, the block stays empty although size and format are already set, so
    // those two don't prove success.
    auto bytes = checkedProduct(int64_t(plainRowBytes(format, size.x)), size.y);
    if (bytes) image.block_ = HostBlock::alloc(*bytes);
    return image;
}

ImageView NewImage::view() const {
    return {rows_ ? static_cast<void *>(rows_.rows()) : static_cast<void *>(block_.data()), size_, format_};
}

RowWriter::RowWriter(const ImageView &image)
    : image_(image), coded_(isRowPointerFormat(image.format)), rowBytes_(plainRowBytes(image.format, image.size.x)) {
    if (!coded_) return;
    const int32_t x = std::max(image.size.x, 0);
    const size_t codeBytes = image.format == IMAGEFORMAT_PACKBYTE ? 2 * size_t(x) : 2 * maxBitmapRuns(x);
    row_ = Scratch::tagged(tag("GEOr"), std::max<size_t>(rowBytes_, 1));
    code_ = Scratch::tagged(tag("GEOc"), std::max<size_t>(codeBytes, 2));
}

unsigned char *RowWriter::edit(int32_t r) {
    if (!coded_) return row(r);
    const unsigned char *old = image_.rows()[r];
    if (image_.format == IMAGEFORMAT_PACKBYTE) {
        packByteDecode(row_.data(), rowBytes_, old);
    } else {
        // Runs that end short of the row leave bits as they were; start from 0.
        std::memset(row_.data(), 0, rowBytes_);
        runLengthDecodeRow(row_.data(), reinterpret_cast<const uint16_t *>(old), image_.size.x);
    }
    return row_.data();
}

int RowWriter::commit(int32_t r) {
    const int32_t x = image_.size.x;
    const bool bits = image_.format == IMAGEFORMAT_BITMAP || image_.format == IMAGEFORMAT_RLEBITMAP;
    if (bits) clearPaddingBits(row(r), x);
    if (!coded_) return 0;
    unsigned char **rows = image_.rows();
    unsigned char *old = rows[r];
    // The old row is freed only after encoding succeeds; a null old pointer is a slot not yet
    // filled, as in a newly allocated image.
    const int status = bits ? runLengthRowIntoImage(rows, r, code_.as<uint16_t>(), row_.data(), x)
                            : packRowIntoImage(rows, r, code_.data(), row_.data(), x);
    if (status) return status;
    if (old) host().memory->free(old);
    return 0;
}

// For coded images, row `from` must be the last one edited; plain images can copy from any row
// already written.
int RowWriter::repeat(int32_t r, int32_t from) {
    // A coded row is coded again from the scratch row, which still holds row `from`.
    if (coded_) return commit(r);
    std::memcpy(row(r), row(from), rowBytes_);
    return 0;
}

}  // namespace vek::geo
