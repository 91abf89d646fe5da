// The bilevel fax family, read only: CALS Type I (a 2048-byte text header, then a Group 4 image),
// raw fax (a bare Group 4 image of 1728 x 84 pixels) and RLC (rows of set segments). Maps hold 0
// and 1 with the palette black, white; CALS and raw fax pages show their own colours (white
// paper is 1), set RLC pixels are 1.
#pragma once

#include <cstddef>

#include "core/codec.h"
#include "core/format.h"
#include "vekimage/types.h"

namespace vek::fax {

extern const Codec calsCodec;
extern const Codec faxCodec;
extern const Codec rlcCodec;
extern const FormatList formats;  // types 21, 22 and 24

// The first 128-byte record of the header whose text starts with keyword, or null.
const char *cals_findRecord(const char *keyword, const unsigned char *header, size_t headerLength);

// The readers of the three formats: information, maps (no pack-byte rows: the dispatch packs
// them) and bitmaps. A stop ends a read with IMAGE_ERR_ABORTED.
ReadFunction cals_readFileInfo, cals_readFileToMap, cals_readFileToBitMap;
ReadFunction fax_readFileInfo, fax_readFileToMap, fax_readFileToBitMap;
ReadFunction rlc_readFileInfo, rlc_readFileToMap, rlc_readFileToBitMap;

}  // namespace vek::fax
