/* vekimage: bitmaps, greyscale, pack-byte and run-length rows.
 *
 * Pack-byte row: items, each a signed control byte c followed by c literal bytes (c = 1..127), or
 * by one byte standing for -c copies (c = -1..-128); c = 0 is an empty item. The items of a row
 * expand to exactly its width; a coded row never exceeds 2 * width bytes.
 *
 * Run-length bitmap row: unsigned 16-bit run lengths in machine byte order, alternately 0-bits and
 * 1-bits, the first run counting 0-bits.
 *
 * In the row-pointer images (IMAGEFORMAT_PACKBYTE, IMAGEFORMAT_RLEBITMAP) a null row pointer is
 * an absent row and reads as a row of 0 values. */
#ifndef VEKIMAGE_ROWS_H
#define VEKIMAGE_ROWS_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* Packs count values of `bits` bits each (1, 2, 4 or 8), most significant field first. */
VEK_EXPORT void imageRUX_packBuffer(unsigned char *out, const unsigned char *in, int bits, int count);
/* Unpacks count values of `bits` bits each into one byte per value. */
VEK_EXPORT void imageRUX_unpackBuffer(unsigned char *out, const unsigned char *in, int bits, int count);

/* Codes count bytes as a pack-byte row into out (2 * count bytes suffice); the coded length goes
 * to *length (length may be null) and is also returned. */
VEK_EXPORT int vekImage_packByteBuffer(unsigned char *out, int *length, const unsigned char *in, int count);
/* Expands a pack-byte row into exactly count bytes; a null row gives count zeros. */
VEK_EXPORT void vekImage_unpackByteBuffer(unsigned char *out, const unsigned char *in, int count);

/* Codes a bitmap row of x pixels ((x + 7) / 8 bytes) as runs; returns the coded length in bytes,
 * also stored in *length (may be null). out needs room for 8 * ((x + 7) / 8) + 1 runs. */
VEK_EXPORT int vekImage_runLengthEncodeBitMapRow(unsigned short *out, int *length, const unsigned char *row, int x);
/* Writes the runs into a bitmap row of x pixels; never writes beyond its (x + 7) / 8 bytes.
 * Null runs give a row of 0 bits. Returns 0. */
VEK_EXPORT int vekImage_runLengthDecodeBitMapRow(unsigned char *out, const unsigned short *runs, int x);

/* Bitmap to a run-length bitmap image (row-pointer array). *image is null on failure. */
VEK_EXPORT int vekImage_runLengthEncodeBitMap(unsigned short ***image, const unsigned char *bitmap,
                                              const ImageSize *size);
/* Replaces the run-length bitmap image in *image by a bitmap of the same size; on failure the
 * run-length image stays in *image untouched. */
VEK_EXPORT int vekImage_stretchRLEToBitMap(void **image, const ImageSize *size);

/* Greyscale (x * y bytes) through the grey tone curve; minimum and maximum receive the range. */
VEK_EXPORT int vekImage_rgbToGreyScale(unsigned char *grey, int *minimum, int *maximum,
                                       const unsigned char *rgb, const ImageSize *size);
VEK_EXPORT int vekImage_byteMapToGreyScale(unsigned char *grey, int *minimum, int *maximum,
                                           const unsigned char *map, const unsigned char *red,
                                           const unsigned char *green, const unsigned char *blue, int count,
                                           const ImageSize *size);
VEK_EXPORT int vekImage_packByteToGreyScale(unsigned char *grey, int *minimum, int *maximum,
                                            unsigned char **rows, const unsigned char *red,
                                            const unsigned char *green, const unsigned char *blue, int count,
                                            const ImageSize *size);

/* Greyscale to bitmap: method 0 ordered dither, 1 error diffusion (changes grey), any other method
 * leaves the bitmap unwritten. A 1-bit marks a dark pixel. */
VEK_EXPORT int vekImage_greyScaleToBitMap(unsigned char *bitmap, unsigned char *grey, const ImageSize *size,
                                          int minimum, int maximum, int method, int unused);
VEK_EXPORT int vekImage_rgbToBitMap(unsigned char *bitmap, const unsigned char *rgb, const ImageSize *size,
                                    int method, int unused);
VEK_EXPORT int vekImage_byteMapToBitMap(unsigned char *bitmap, const unsigned char *map, const unsigned char *red,
                                        const unsigned char *green, const unsigned char *blue, int count,
                                        const ImageSize *size, int method, int unused);
VEK_EXPORT int vekImage_packByteToBitMap(unsigned char *bitmap, unsigned char **rows, const unsigned char *red,
                                         const unsigned char *green, const unsigned char *blue, int count,
                                         const ImageSize *size, int method, int unused);

VEK_EXTERN_C_END

#endif
