/* vekimage: shared types, constants and status codes. */
#ifndef VEKIMAGE_TYPES_H
#define VEKIMAGE_TYPES_H

#include <stddef.h>
#include <stdint.h>

#if defined(VEK_BUILDING_LIBRARY)
#define VEK_EXPORT __attribute__((visibility("default")))
#else
#define VEK_EXPORT
#endif

#ifdef __cplusplus
#define VEK_EXTERN_C_BEGIN extern "C" {
#define VEK_EXTERN_C_END }
#else
#define VEK_EXTERN_C_BEGIN
#define VEK_EXTERN_C_END
#endif

VEK_EXTERN_C_BEGIN

/* Width (columns) first, then height (rows). */
typedef struct ImageSize {
    int32_t x;
    int32_t y;
} ImageSize;

/* A rectangle of screen or window pixels; both corners are inside it. */
typedef struct ImageRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
} ImageRect;

/* In-memory image layouts. */
#define IMAGEFORMAT_BITMAP 1
#define IMAGEFORMAT_RLEBITMAP 2
#define IMAGEFORMAT_BYTEMAP 3
#define IMAGEFORMAT_GREYSCALE 4
#define IMAGEFORMAT_RGB 5
#define IMAGEFORMAT_RGBINTERLEAVED 6
#define IMAGEFORMAT_RGBA 7
#define IMAGEFORMAT_PACKBYTE 8

/* Colour organisation of a file. */
#define COLORMODE_RGB 1
#define COLORMODE_16COLOR 2
#define COLORMODE_256COLOR 3
#define COLORMODE_GREYSCALE 4
#define COLORMODE_MONOCHROME 5

/* File type codes. */
#define IMAGEFILE_TIFF 0
#define IMAGEFILE_INGR_RGB 1
#define IMAGEFILE_TARGA 2
#define IMAGEFILE_TIFF_COMPRESSED 3
#define IMAGEFILE_PICT 4
#define IMAGEFILE_PCX 5
#define IMAGEFILE_POSTSCRIPT 6
#define IMAGEFILE_GIF 7
#define IMAGEFILE_WPG 8
#define IMAGEFILE_BMP 9
#define IMAGEFILE_SUNRASTER 10
#define IMAGEFILE_IMG 11
#define IMAGEFILE_IMG24 12
#define IMAGEFILE_INGR_RLE 13
#define IMAGEFILE_FLI 14
#define IMAGEFILE_FLC 15
#define IMAGEFILE_INGR_BUMP 16
#define IMAGEFILE_INGR_COT 17
#define IMAGEFILE_JPEG 18
#define IMAGEFILE_INGR_CIT 19
#define IMAGEFILE_INGR_TG4 20
#define IMAGEFILE_FAX 21
#define IMAGEFILE_CALS 22
#define IMAGEFILE_INGR_RASTER 23
#define IMAGEFILE_RLC 24
#define IMAGEFILE_INGR_TYPE29 25
/* Types beyond the plug-in interface's own. */
#define IMAGEFILE_PNG 26
#define IMAGEFILE_WEBP 27
#define IMAGEFILE_PNM 28 /* PBM, PGM, PPM (P1..P6) */
#define IMAGEFILE_PAM 29 /* P7 */

/* Status codes. */
#define IMAGE_ERR_WRITE (-111)
#define IMAGE_ERR_CANNOT_OPEN (-113)
#define IMAGE_ERR_NO_FRAME (-114)
#define IMAGE_ERR_NO_MEMORY (-116)
#define IMAGE_ERR_BAD_FORMAT (-119)
#define IMAGE_ERR_READ (-120)
#define IMAGE_ERR_BAD_ARG (-126)
#define IMAGE_ERR_CAPTURE (-141)
#define IMAGE_ERR_ABORTED (-144)
#define IMAGE_ERR_BAD_SCREEN (-152)
#define IMAGE_ERR_CORRUPT (-154)
#define IMAGE_ERROR 0x8000

/* Row-file statuses. */
#define ROWFILE_CANNOT_OPEN 1
#define ROWFILE_SHORT_HEADER 2
#define ROWFILE_WRONG_FORMAT 3
#define ROWFILE_END 4
#define ROWFILE_UNSUPPORTED 5

/* Row-file handle; its layout is private to the library. */
typedef struct ImageFile ImageFile;

VEK_EXTERN_C_END

#endif
