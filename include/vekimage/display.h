/* vekimage: screen palettes, screen capture, drawing into host views and windows, the host's
 * image display dialog, and raster elements of the host's design file. */
#ifndef VEKIMAGE_DISPLAY_H
#define VEKIMAGE_DISPLAY_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* ---- Screen palettes and remapping */

/* A fixed 256-colour palette: entries 0..215 the 6 x 6 x 6 cube of the levels 0, 51, ..., 255
 * (red slowest, blue fastest), entries 216..255 the greys 6, 12, ..., 240. *count becomes 256. */
VEK_EXPORT void imageRUX_getBalancedPalette(unsigned char *red, unsigned char *green, unsigned char *blue,
                                            int *count);

/* True colour dithered to the screen's palette with the screen's gamma. A null *map is allocated;
 * a non-null one receives the x * y indices. IMAGE_ERR_BAD_SCREEN for a screen number outside
 * 0 .. screens - 1, IMAGE_ERROR when the host cannot deliver the screen's palette; otherwise the
 * conversion's status. */
VEK_EXPORT int imageRUX_RGBToScreenMap(unsigned char **map, const unsigned char *rgb, const ImageSize *size,
                                       int screen, int stopFunction);
/* The same; with packed nonzero a pack-byte image is made (always allocated). */
VEK_EXPORT int vekImage_extRGBToScreenMap(void **image, const unsigned char *rgb, const ImageSize *size, int screen,
                                          int packed, int stopFunction);
/* mapping[i] = the screen palette entry nearest to colour i (i < count) in HSV: value, saturation
 * and hue differences squared and summed, the hue left out for a colour whose saturation is below
 * 3. Returns 0; when the screen's palette cannot be fetched, IMAGE_ERR_BAD_SCREEN (no such
 * screen) or IMAGE_ERROR (the host has none), and the mapping is left as it was. */
VEK_EXPORT int vekImage_computeScreenMap(unsigned char *mapping, int screen, const unsigned char *red,
                                         const unsigned char *green, const unsigned char *blue, int count);
/* Each of the x * y indices of in, taken with the palette of count entries, becomes the index of
 * the nearest screen palette entry, in out (may be in). Indices at or above count become 0. When
 * the screen's palette cannot be fetched, out is left as it was. */
VEK_EXPORT void vekImage_remapToScreenPalette(unsigned char *out, const unsigned char *in, const ImageSize *size,
                                              const unsigned char *red, const unsigned char *green,
                                              const unsigned char *blue, int count, int screen);

/* ---- Screens */

/* A rectangle of a screen (corners in either order; |x1 - x0| + 1 by |y1 - y0| + 1 pixels) as
 * a map image of palette indices (format IMAGEFORMAT_BYTEMAP) or as pixel-interleaved RGB
 * (IMAGEFORMAT_RGBINTERLEAVED), in a host block for the caller. IMAGE_ERR_BAD_ARG for another
 * format, a screen beyond the host's highest, or a rectangle too large to hold; IMAGE_ERR_CAPTURE
 * (and no image) when the host captured nothing. */
VEK_EXPORT int imageRUX_captureScreen(unsigned char **image, const ImageRect *rect, int screen, int format);
VEK_EXPORT int imageRUX_captureScreenMap(unsigned char **image, const ImageRect *rect, int screen);
/* The screen's palette into three arrays of 256 entries; a screen without palette entries gives
 * black and white, count 2. IMAGE_ERR_BAD_ARG for a screen number outside 0 .. screens - 1,
 * IMAGE_ERROR when the host has no palette for the screen. */
VEK_EXPORT int imageRUX_getScreenPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int *count,
                                         int screen);
/* Not available: always IMAGE_ERROR. */
VEK_EXPORT int imageRUX_displayViewBackground(void);

/* ---- Views, windows and the display dialog */

/* Reads the file (type from its name or content) at the size of the view's content rectangle,
 * counting both corners, and draws it there, its top row at the rectangle's top. The read status
 * is passed on; IMAGE_ERROR for a view the host does not have. */
VEK_EXPORT int imageRUX_draw(int view, const char *name);
/* Draws the rectangle's (x1 - x0 + 1) * (y1 - y0 + 1) bytes of data into the window, row by row,
 * leaving the pixels whose byte equals transparent as they were. a, b, c and d go unchanged to
 * the host's raster draw. */
VEK_EXPORT void vekWindow_transparentRasterDataDraw(void *window, const ImageRect *rect, const unsigned char *data,
                                                    int ignored, intptr_t a, intptr_t b, intptr_t c, intptr_t d,
                                                    int transparent);
/* Shows the file in the host's image display dialog. The name is looked up in the directories of
 * the configuration variable TX_IMAGEOUT (default extension .jpg); a negative type is taken from
 * its extension. IMAGE_ERROR, with a host message box, when the file is not found or its type
 * cannot be read; IMAGE_ERROR without one when the extension names no type or the dialog does not
 * open. */
VEK_EXPORT int imageRUX_display(const char *name, int type, int displayValue);

/* ---- Raster elements */

/* A raster header element and its component elements for the row-planar RGB image, in a new host
 * element descriptor for the caller. origin: x, y, z of the image's top-left corner; scale: units
 * per pixel (> 0); level 0..63. With useColorTable 0 an optimised palette of at most 240 colours
 * is placed at the top of the active colour table, which is attached as "Image Palette". Images
 * of at most two colours are stored as bilevel run lengths, others as one byte per pixel.
 * IMAGE_ERR_BAD_ARG for an image outside 1..65535 pixels a side, a level, scale or origin out
 * of range; IMAGE_ERROR when the host fails; 1 when stopped during the palette optimisation
 * (nothing made); the stop function's answer when stopped during the rows (the rows made so far
 * are in the descriptor). */
VEK_EXPORT int imageRUX_createRasterFromRGB(void **descriptor, const unsigned char *rgb, const ImageSize *size,
                                            const double *origin, double scale, int level, int useColorTable,
                                            int background, int stopFunction);

VEK_EXTERN_C_END

#endif
