/* vekimage: rotating, mirroring, warping, sub-images and polygon fill of in-memory images.
 *
 * Images are in any of the IMAGEFORMAT_* layouts (the row-pointer formats 2 and 8 hold one coded
 * row per pointer; a null row is absent and reads as 0 pixels). Every image handed over comes
 * from the host allocator and belongs to the caller (vekImage_freeImage releases it). Stop
 * functions are asked once per row with (total, index). */
#ifndef VEKIMAGE_GEOMETRY_H
#define VEKIMAGE_GEOMETRY_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* A new image turned by angle 90 (counter-clockwise: input (r, c) goes to (x - 1 - c, r)), 180 or
 * 270 (clockwise: (c, y - 1 - r)) into *image, its size into *newSize (may be null; for formats 3
 * to 7 written only for 90 and 270). When input is the image *image held, it is released.
 * IMAGE_ERR_BAD_ARG for another format or angle, IMAGE_ERR_NO_MEMORY, IMAGE_ERR_ABORTED on a stop;
 * on failure *image and the input are unchanged. newSize may be inputSize. */
VEK_EXPORT int vekImage_rotate(void **image, ImageSize *newSize, void *input, const ImageSize *inputSize,
                               int format, int angle, int stop);
/* Mirrors the image in place, left to right (nonzero flag) or top to bottom. A stop leaves the rows
 * done so far mirrored (IMAGE_ERR_ABORTED); IMAGE_ERR_NO_MEMORY keeps the row that could not be
 * made as it was. */
VEK_EXPORT int vekImage_mirror(void *image, const ImageSize *size, int format, int leftToRight, int stop);
/* Brings an image stored in scanline orientation 0..7 (the row files' code) upright: first row at
 * the top, rows horizontal, first pixel at the left. *image and *size are replaced. */
VEK_EXPORT int vekImage_convertToUpperLeftHorizontal(void **image, ImageSize *size, int orientation, int format,
                                                     int stop);

/* A new image of outputSize (formats 1, 2, 3, 4, 5, 8) sampling the input at the nearest pixel:
 * output (row i, column j) is the point (j, Y - i, 0), transformed by the host matrix (for the
 * standalone host 12 doubles, three rows of four) to (x', y'); the input pixel is column
 * round(x'), row H - round(y'), or the background where that lies outside: background[0] for
 * byte pixels (for bitmaps: nonzero is 1), background[0..2] for RGB. After a stop
 * (IMAGE_ERR_ABORTED) *image holds the rows made so far (the rest 0, or null rows). */
VEK_EXPORT int vekImage_warp(void **image, const ImageSize *outputSize, const void *input, const ImageSize *inputSize,
                             int format, const double *transform, const unsigned char *background, int stop);

/* Sub-images: the rectangle {x0, y0, x1, y1} of the input (null: the whole input) sampled at the
 * nearest pixel into an output of the caller's size and buffer; the first output column samples
 * x0 and the last x1, likewise for rows. Samples outside the input take its nearest edge. table
 * (256 bytes, may be null) maps every byte pixel. Coded outputs are arrays of outputSize->y row
 * pointers filled with new rows (every entry is overwritten). */
VEK_EXPORT void vekImage_extractSubImage(void *output, const ImageSize *outputSize, const void *input,
                                         const ImageSize *inputSize, const double *rectangle, int format);
VEK_EXPORT int vekImage_extractBitMapSubImage(unsigned char *output, const ImageSize *outputSize,
                                              const unsigned char *input, const ImageSize *inputSize,
                                              const double *rectangle);
VEK_EXPORT int vekImage_extractByteMapSubImage(unsigned char *output, const ImageSize *outputSize,
                                               const unsigned char *input, const ImageSize *inputSize,
                                               const double *rectangle, const unsigned char *table);
VEK_EXPORT int vekImage_extractRGBSubImage(unsigned char *output, const ImageSize *outputSize,
                                           const unsigned char *input, const ImageSize *inputSize,
                                           const double *rectangle);
/* IMAGE_ERR_NO_MEMORY when a row cannot be made; the rows made so far stay, the others are null. */
VEK_EXPORT int vekImage_extractPackByteSubImage(unsigned char **output, const ImageSize *outputSize,
                                                unsigned char *const *input, const ImageSize *inputSize,
                                                const double *rectangle, const unsigned char *table);
/* Bilevel input (a bitmap, or run-length rows when runLength is nonzero) to a byte map of the two
 * values. */
VEK_EXPORT int vekImage_subByteMapFromBitMap(unsigned char *output, const ImageSize *outputSize, const void *input,
                                             const ImageSize *inputSize, const double *rectangle, int oneValue,
                                             int zeroValue, int runLength);
VEK_EXPORT int vekImage_subByteMapFromRLEBitMap(unsigned char *output, const ImageSize *outputSize,
                                                unsigned short *const *input, const ImageSize *inputSize,
                                                const double *rectangle, int oneValue, int zeroValue);
VEK_EXPORT int vekImage_subByteMapFromPackByte(unsigned char *output, const ImageSize *outputSize,
                                               unsigned char *const *input, const ImageSize *inputSize,
                                               const double *rectangle, const unsigned char *table);

/* Paints the polygon (count points x, y, the last repeating the first; pixel (c, r) covers (c, r)
 * to (c + 1, r + 1)), or with `outside` set everything outside it, by the even-odd rule on each
 * row's centre line: a span between crossings xa and xb paints columns ceil(xa) .. floor(xb) - 1.
 * Formats 1, 2 (value nonzero sets bits), 3, 4, 8 (value as a byte); RGB (format 5) with the
 * colour red, green, blue. *painted (may be null) tells whether any pixel was painted.
 * IMAGE_ERR_BAD_ARG, IMAGE_ERR_NO_MEMORY, IMAGE_ERR_ABORTED (rows painted so far stay). */
VEK_EXPORT int vekImage_setMapPolygon(void *image, int *painted, const ImageSize *size, int format,
                                      const double *points, int count, int outside, int value, int stop);
VEK_EXPORT int vekImage_setRGBPolygon(unsigned char *image, int *painted, const ImageSize *size,
                                      const double *points, int count, int outside, const unsigned char *colour,
                                      int stop);

VEK_EXTERN_C_END

#endif
