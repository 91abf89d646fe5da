// The block structure of a whole GIF file, walked once without decoding: the logical screen, every
// image with what its graphic control extension says, the loop count and the comments. The frame
// reader composes frames from it.
#pragma once

#include <cstdint>

#include "codecs/common/file_reader.h"
#include "codecs/gif/gif_blocks.h"

namespace vek::gif {

struct ImageEntry {
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int16_t transparent = -1;      // the transparent index, or -1
    uint8_t disposal = kDisposeNone;
    uint16_t delay = 0;            // centiseconds
    int32_t palette = 0;           // images with equal colour tables have equal numbers
    uint64_t tableOffset = 0;      // its colour table (the global one when it has none of its own)
    int tableEntries = 0;          // 0: no table at all
    uint64_t dataOffset = 0;       // the code size byte
    int codeSize = 0;              // as stored (the decoder refuses sizes outside 2..11)
    uint64_t dataBytes = 0;        // the bytes of its data sub-blocks
};

struct Scan {
    explicit Scan() : images(tag("GIFi")), comment(tag("GIFn")) {}

    int32_t screenWidth = 0, screenHeight = 0;
    int background = 0;            // the background colour's index in the global table
    int globalEntries = 0;         // 0: no global table
    unsigned char globalTable[3 * 256] = {};
    int loopCount = -1;            // the picture record's meaning: 0 forever, n plays, -1 none
    uint64_t mostPixels = 0;       // what the data of every image can give together (mostPixels)
    ScratchList<ImageEntry> images;
    ScratchList<char> comment;     // every comment extension, one after the other

    // Frames end at each image with a delay, and at the last image.
    int32_t frameCount() const;
    // The image that ends frame `frame` (below frameCount()).
    size_t frameEnd(int32_t frame) const;
};

// Walks the file from its start. The walk ends at the trailer, at the end of the file, or at a
// byte that starts no block (what follows the images is of no use). IMAGE_ERR_BAD_FORMAT for a
// file that is not a GIF file or holds no image, IMAGE_ERR_READ when it ends inside an
// extension before the first image, IMAGE_ERR_NO_MEMORY.
int scanFile(codec::FileReader &in, Scan &scan);

}  // namespace vek::gif
