// FLI and FLC files frame by frame, for the movie frame lists: the FLI codec's frame operations
// (reading, the incremental writer), reached through the format layer so that no layer above it
// names a codec.
#pragma once

#include "codecs/fli/fli.h"

namespace vek::animation {

using fli::ChunkPalette;
using fli::completeFli;
using fli::createFli;
using fli::fli_chunkLeft;
using fli::fli_closeFile;
using fli::fli_decodeChunk;
using fli::fli_openFile;
using fli::fli_readFrame;
using fli::fli_readSpeed;
using fli::isEmpty;
using fli::kEmptyRect;
using fli::appendFliFromMap;
using fli::appendFliFromRGB;

}  // namespace vek::animation
