// TIFF through libtiff: the probe, the whole-file readers and writers and the row back end.
// Argument orders are those of the TIFF operations themselves; tiff_codec.cpp adapts them to the
// codec table's signatures.
#pragma once

#include <cstdint>

#include "core/codec.h"
#include "core/format.h"
#include "core/image.h"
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
int tiff_isTiffFile(const Source &source, int type = IMAGEFILE_TIFF_COMPRESSED);

// The codec's entries: information (with the origin: 2 for a file stored bottom-up), bitmaps of
// bilevel files, maps of palette and grey files, RGB of any file libtiff decodes; the writers
// compress for IMAGEFILE_TIFF_COMPRESSED (LZW, Group 4 for bilevel files).
ReadFunction tiff_readFileInfo, tiff_readFileToBitMap, tiff_readFileToMap, tiff_readFileToRGB;
WriteFunction tiff_createFileFromBitMap, tiff_createFileFromMap, tiff_createFileFromRGB;

// The sample layout of a file written.
struct SampleLayout {
    int bitsPerSample;
    int samplesPerPixel;
    int photometric;
};
// The tags shared by the map and RGB writers; the colour map (from the palette) only for palette
// files.
void tiff_setCommonTags(TIFF *tiff, const ImageSize &size, const SampleLayout &layout, bool compressed,
                        const PaletteView &palette);

// Row back end.
int tiff_openRowFile(ImageFile *file, const char *path);
int tiff_createRowFile(ImageFile *file, const char *path);
int tiff_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
int tiff_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
int tiff_closeRowFile(ImageFile *file);

}  // namespace vek::tiff
