// The picture a map reader hands over: x * y palette indices in one host block, or pack-byte rows
// (a row-pointer array from the host allocator, each row a block of its coded length). A reader
// fills each row's indices where row() says and calls finishRow(); nothing is handed over until
// release(), so every failure exit frees what was made.
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "vekimage/types.h"

namespace vek::codec {

class IndexedImage {
public:
    // Allocates the picture: a plain map zeroed (pixels the data never reaches read as index 0),
    // or the row array (absent rows read as index 0) with a row buffer and a coding buffer taken
    // from the tagged allocator under the reader's tags. IMAGE_ERR_NO_MEMORY when any allocation
    // fails or the size cannot be held.
    int create(const ImageSize &size, bool packed, uint32_t rowTag, uint32_t codingTag);

    bool packed() const { return packed_; }
    // Where row y's x indices go: the map's row, or the row buffer.
    unsigned char *row(int32_t y) const;
    // Packs the row buffer into row y (plain maps: nothing to do); IMAGE_ERR_NO_MEMORY.
    int finishRow(int32_t y);
    // The map block or the row array, for the caller of the reader.
    void *release();

private:
    bool packed_ = false;
    ImageSize size_{};
    HostBlock map_;
    RowArray rows_;
    Scratch rowBuffer_, coding_;
};

}  // namespace vek::codec
