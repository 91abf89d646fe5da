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

int cals_readFileInfo(ImageSize *size, int *mode, const char *path);
int cals_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                       unsigned char *blue, int *count, const char *path, int stop);
int cals_readFileToBitMap(void **image, ImageSize *size, int rle, const char *path, int stop);

int fax_readFileInfo(ImageSize *size, int *mode, const char *path);
int fax_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                      unsigned char *blue, int *count, const char *path, int stop);
int fax_readFileToBitMap(void **image, ImageSize *size, int rle, const char *path, int stop);

int rlc_readFileInfo(ImageSize *size, int *mode, const char *path);
int rlc_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                      unsigned char *blue, int *count, const char *path, int stop);
int rlc_readFileToBitMap(void **image, ImageSize *size, int rle, const char *path, int stop);

}  // namespace vek::fax
