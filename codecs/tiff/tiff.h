// TIFF through libtiff: the probe, the whole-file readers and writers and the row back end.
// Argument orders are those of the TIFF operations themselves; tiff_codec.cpp adapts them to the
// codec table's signatures.
#pragma once

#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "vekimage/types.h"

typedef struct tiff TIFF;

namespace vek::tiff {

extern const Codec codec;
extern const RowBackEnd rowBackEnd;
extern const FormatList formats;  // types 0 and 3

// Routes libtiff's errors and warnings to the host's message area. Process-wide in libtiff, so
// every entry point installs it again before it calls libtiff.
void tiff_installHandlers();

// 0 when the file starts with "II" or "MM", IMAGE_ERROR otherwise, IMAGE_ERR_CANNOT_OPEN.
int tiff_isTiffFile(const Source &source);

int tiff_readFileInfo(ImageSize *size, int *mode, int *origin, const char *path);
int tiff_readFileToBitMap(void **image, ImageSize *size, int rle, const char *path, int stop);
int tiff_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                       unsigned char *blue, int *count, const char *path, int packByte, int stop);
int tiff_readFileToRGB(unsigned char **image, ImageSize *size, const char *path, int stop);

int tiff_createFileFromBitMap(const char *path, const void *image, int rle, const ImageSize *size,
                              int compressed, int stop);
int tiff_createFileFromMap(const char *path, const void *image, const unsigned char *red,
                           const unsigned char *green, const unsigned char *blue, int count,
                           const ImageSize *size, int mode, int compressed, int packByte, int stop);
int tiff_createFileFromRGB(const char *path, const unsigned char *image, const ImageSize *size, int mode,
                           int compressed, int stop);
// The tags shared by the map and RGB writers; the colour maps are used only for palette files.
void tiff_setCommonTags(const ImageSize *size, int bitsPerSample, int samplesPerPixel, int photometric,
                        int compressed, uint16_t *redMap, uint16_t *greenMap, uint16_t *blueMap, TIFF *tiff);

// Row back end.
int tiff_openRowFile(ImageFile *file, const char *path);
int tiff_createRowFile(ImageFile *file, const char *path);
int tiff_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
int tiff_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
int tiff_closeRowFile(ImageFile *file);

}  // namespace vek::tiff
