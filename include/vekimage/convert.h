/* vekimage: pixel format conversions.
 *
 * RGB images are row-planar (each row: x red, x green, x blue bytes). Palettes are three arrays
 * red, green, blue. A stop function answering nonzero ends a loop at that row; the answer is then
 * returned as the status and the rows done so far stay done. */
#ifndef VEKIMAGE_CONVERT_H
#define VEKIMAGE_CONVERT_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* 4 bytes per pixel: red, green, blue, 0. rgba holds 4 * x * y bytes. */
VEK_EXPORT int imageRUX_RGBToRGBA(unsigned char *rgba, const unsigned char *rgb, const ImageSize *size, int stop);

/* Dithers to palette indices. A null *map gets a fresh x * y buffer; a non-null one is filled. */
VEK_EXPORT int imageRUX_RGBToMapWithGamma(unsigned char **map, const unsigned char *rgb, const ImageSize *size,
                                          const unsigned char *red, const unsigned char *green,
                                          const unsigned char *blue, int count, double gamma, int stop);
VEK_EXPORT int imageRUX_RGBToMap(unsigned char **map, const unsigned char *rgb, const ImageSize *size,
                                 const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                                 int count, int stop);
/* Dithers to a pack-byte image (row-pointer array); after a stop the rows not made are null. */
VEK_EXPORT int vekImage_RGBToPackByteWithGamma(unsigned char ***rows, const unsigned char *rgb,
                                               const ImageSize *size, const unsigned char *red,
                                               const unsigned char *green, const unsigned char *blue, int count,
                                               double gamma, int stop);
VEK_EXPORT int vekImage_RGBToPackByte(unsigned char ***rows, const unsigned char *rgb, const ImageSize *size,
                                      const unsigned char *red, const unsigned char *green,
                                      const unsigned char *blue, int count, int stop);
/* packed != 0: a pack-byte image, 0: a map image. */
VEK_EXPORT int vekImage_extRGBToMap(void **image, const unsigned char *rgb, const ImageSize *size,
                                    const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                                    int count, int packed, int stop);

/* Palette indices to row-planar RGB. */
VEK_EXPORT int imageRUX_mapToRGBBuffer(unsigned char *rgb, const unsigned char *map, const ImageSize *size,
                                       const unsigned char *red, const unsigned char *green,
                                       const unsigned char *blue, int stop);
VEK_EXPORT int imageRUX_mapToRGB(unsigned char **rgb, const unsigned char *map, const ImageSize *size,
                                 const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                                 int stop);
/* image is a map image (packed = 0) or a pack-byte row array (packed != 0). */
VEK_EXPORT int vekImage_extMapToRGB(unsigned char **rgb, const void *image, const ImageSize *size,
                                    const unsigned char *red, const unsigned char *green, const unsigned char *blue,
                                    int packed, int stop);

/* Gamma correction; out may be in. gamma 1.0 is no correction. */
VEK_EXPORT void imageRUX_applyGamma(unsigned char *out, const unsigned char *in, const ImageSize *size, double gamma);
VEK_EXPORT void imageRUX_applyGammaToPalette(unsigned char *red, unsigned char *green, unsigned char *blue,
                                             int count, double gamma);

/* Every byte v becomes 255 - v; out may be in. */
VEK_EXPORT void imageRUX_negate(unsigned char *out, const unsigned char *in, const ImageSize *size);
VEK_EXPORT int imageRUX_negatePalette(unsigned char *red, unsigned char *green, unsigned char *blue, int count);

/* Tint: three factors (red, green, blue); a sample v becomes factor * v / 255. */
VEK_EXPORT int vekImage_tintPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int count,
                                    const unsigned char *tint);
VEK_EXPORT void vekImage_tintImage(unsigned char *rgb, const ImageSize *size, const unsigned char *tint, int stop);

/* usage: 256 bytes. Map image: 1 for each index that occurs. Pack-byte image: pixel counts,
 * saturating at 255. */
VEK_EXPORT void vekImage_getMapUsage(unsigned char *usage, const void *image, const ImageSize *size, int packed);
/* Stores index in every pixel whose RGB sample equals color (red, green, blue). In pack-byte rows
 * a run takes the index when its first pixel matches. */
VEK_EXPORT void vekImage_setMapIfRGBMatch(void *image, int index, const unsigned char *rgb, const ImageSize *size,
                                          const unsigned char *color, int packed);

VEK_EXTERN_C_END

#endif
