/* vekimage: dithering and palette optimisation. */
#ifndef VEKIMAGE_PALETTE_H
#define VEKIMAGE_PALETTE_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* Median-cut palette of at most maxColors colours (1..256; any other value means 256) for a
 * row-planar RGB image. The three arrays need room for that many entries. Returns 0 with the
 * palette and *colorCount stored, or 1 when the stop function asked to stop (nothing stored). */
VEK_EXPORT int imageRUX_getOptimizedPalette(unsigned char *red, unsigned char *green, unsigned char *blue,
                                            int *colorCount, int maxColors, const unsigned char *image,
                                            const ImageSize *size, int stopFunction);

/* Error-diffusion ditherer: one module-level instance. Initialise with a palette (kept by
 * reference until cleanup; at most the first 255 entries are used, so index 255 never appears)
 * and the widest row, dither rows top to bottom, then clean up. The initialisers return -1 when
 * the error rows cannot be allocated (the ditherer then stays uninitialised), else 0. */
VEK_EXPORT int imageRUX_ditherInitializeWithGamma(int paletteCount, const unsigned char *red,
                                                  const unsigned char *green, const unsigned char *blue,
                                                  int width, double gamma);
VEK_EXPORT int imageRUX_ditherInitialize(int paletteCount, const unsigned char *red, const unsigned char *green,
                                         const unsigned char *blue, int width);
/* Pixel k's samples are red[k*step], green[k*step], blue[k*step]. Writes pixelCount indices, or
 * nothing when the ditherer is not initialised or pixelCount exceeds its width. Returns -1. */
VEK_EXPORT int imageRUX_ditherRowWithOffset(unsigned char *mapRow, const unsigned char *red,
                                            const unsigned char *green, const unsigned char *blue,
                                            int pixelCount, int step);
VEK_EXPORT int imageRUX_ditherRow(unsigned char *mapRow, const unsigned char *red, const unsigned char *green,
                                  const unsigned char *blue, int pixelCount);
VEK_EXPORT void imageRUX_ditherCleanup(void);

VEK_EXTERN_C_END

#endif
