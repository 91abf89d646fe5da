// The picture a map reader hands over: x * y palette indices in one host block, or pack-byte rows
// (a row-pointer array from the host allocator, each row a block of its coded length). A reader
// fills each row's indices where row() says and calls finishRow(); nothing is handed over until
// release(), so every failure exit frees what was made.
#pragma once

#include <cstdint>

#include "core/image.h"
#include "core/memory.h"
#include "vekimage/types.h"

namespace vek::codec {

// Whether one block of a picture's bytes can ever be had: readers refuse a bigger picture
// (IMAGE_ERR_NO_MEMORY) before they allocate or decode anything.
inline bool pictureFits(uint64_t bytes) { return bytes <= host().memory->largestBlock(); }

class IndexedImage {
public:
    // Allocates the whole picture: a plain map zeroed (pixels the data never reaches read as index
    // 0), or the row array (absent rows read as index 0) with a row buffer and a coding buffer
    // from the tagged allocator under the reader's tags. IMAGE_ERR_NO_MEMORY when any allocation
    // fails or the size cannot be held. For codings whose data bound the picture they can hold.
    int create(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag);
    // As create, but the map (or the row array) grows with the rows asked for, doubling, so that
    // a file whose data end after ten rows costs ten rows of memory. For codings whose data give
    // no useful bound on the picture (fax codes, LZW strips).
    int createGrowing(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag);

    bool packed() const { return packed_; }
    // Where row y's x indices go (rows in any order): the map's row, or the row buffer. Null when
    // a growing picture cannot grow to hold row y.
    unsigned char *row(int32_t y);
    // Packs the row buffer into row y (plain maps: nothing to do); IMAGE_ERR_NO_MEMORY.
    int finishRow(int32_t y);
    // The map block or the row array of the whole picture, for the caller of the reader; null
    // when a growing picture cannot be completed to its full height.
    void *release();
    // The whole picture into a reader's result (nothing when it cannot be completed).
    void handTo(ImageOwner &owner) { owner.hold(release(), size_, packed_ ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP); }

private:
    int prepare(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag);
    bool reserveRows(int32_t rows);
    bool reserveMap(int32_t rows);

    bool packed_ = false;
    ImageSize size_{};
    GrowingBlock map_{0};
    RowArray rows_;
    Scratch rowBuffer_, coding_;
};

}  // namespace vek::codec
