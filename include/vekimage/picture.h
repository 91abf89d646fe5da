/* vekimage: the picture API. Pictures in the form their files hold them (bilevel, grey, indexed,
   true colour, with or without alpha), interleaved samples with a row stride, the metadata users
   keep, reading from and writing to files or memory, with options, conversions and geometry.

   Every function returns 0 or a status of vekimage/types.h; vekImage_statusText() puts one into
   words. Pictures handed to the caller are released with vekPicture_free(), byte blocks with
   vekPicture_freeBytes(). Nothing is handed over on failure (the output pointer is set to null). */
#ifndef VEKIMAGE_PICTURE_H
#define VEKIMAGE_PICTURE_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* Layouts. Samples are 8 bits, interleaved, rows top first, `stride` bytes apart. */
#define VEK_LAYOUT_AS_FILE 0   /* in options: the layout the file holds (reading), the picture's own
                                  if the target type holds it, else the nearest one (writing) */
#define VEK_LAYOUT_BILEVEL 1   /* 1 bit a pixel, the leftmost in the high bit; 0 black, 1 white */
#define VEK_LAYOUT_GREY 2      /* 1 byte a pixel */
#define VEK_LAYOUT_GREY_ALPHA 3 /* grey, alpha */
#define VEK_LAYOUT_INDEXED 4   /* 1 byte a pixel: an index into the palette */
#define VEK_LAYOUT_RGB 5       /* red, green, blue */
#define VEK_LAYOUT_RGBA 6      /* red, green, blue, alpha (straight, not premultiplied) */

/* A palette entry; alpha 255 is opaque. */
typedef struct VekColor {
    uint8_t r, g, b, a;
} VekColor;

#define VEK_UNIT_NONE 0        /* the resolution gives the pixels' aspect only */
#define VEK_UNIT_INCH 1
#define VEK_UNIT_CENTIMETRE 2

/* What happens to a frame's rectangle before the next frame is drawn (animations). */
#define VEK_DISPOSE_UNSPECIFIED 0
#define VEK_DISPOSE_KEEP 1
#define VEK_DISPOSE_BACKGROUND 2 /* cleared to transparent */
#define VEK_DISPOSE_PREVIOUS 3   /* restored to what it was before the frame */

/* How the type of a file was found. */
#define VEK_FOUND_BY_TYPE 0      /* the caller named it */
#define VEK_FOUND_BY_CONTENT 1
#define VEK_FOUND_BY_EXTENSION 2

/* Compressions, for writing (and as read, in `compression`). Each type takes those it has. */
#define VEK_COMPRESSION_DEFAULT 0
#define VEK_COMPRESSION_NONE 1
#define VEK_COMPRESSION_LZW 2
#define VEK_COMPRESSION_DEFLATE 3
#define VEK_COMPRESSION_PACKBITS 4
#define VEK_COMPRESSION_GROUP4 5
#define VEK_COMPRESSION_JPEG 6
#define VEK_COMPRESSION_RLE 7    /* the format's own run-length coding */
#define VEK_COMPRESSION_LOSSLESS 8 /* WebP lossless */
#define VEK_COMPRESSION_LOSSY 9    /* WebP lossy */
#define VEK_COMPRESSION_GROUP3 10
#define VEK_COMPRESSION_ASCII 11  /* PNM: plain samples as decimal text */

typedef struct VekPicture {
    int32_t width;
    int32_t height;
    int32_t layout;          /* VEK_LAYOUT_* (never VEK_LAYOUT_AS_FILE) */
    int32_t stride;          /* bytes from one row to the next, at least the row's own bytes */
    unsigned char *pixels;   /* height * stride bytes; null in a picture read with VEK_READ_HEADER_ONLY */

    /* Indexed pictures: the palette's entries (1..256); transparentIndex is the entry shown
       transparent (its alpha is 0 too), or -1. Other layouts: 0 and -1. */
    int32_t paletteCount;
    int32_t transparentIndex;
    VekColor palette[256];

    /* Metadata, kept from the file where it has them. */
    double xResolution;      /* pixels per unit; 0 when the file says nothing */
    double yResolution;
    int32_t resolutionUnit;  /* VEK_UNIT_* */
    int32_t orientation;     /* EXIF orientation 1..8; 0 when the file says nothing */
    unsigned char *icc;      /* the ICC profile, or null */
    size_t iccSize;
    unsigned char *exif;     /* the EXIF block from its byte-order mark ("II" or "MM"), or null */
    size_t exifSize;
    char *comment;           /* a null-terminated comment or description, or null */

    /* Pages and frames. */
    int32_t index;           /* this page or frame, from 0 */
    int32_t count;           /* the pages or frames the file holds (0: not counted) */
    int32_t delay;           /* milliseconds this frame is shown; 0 for none */
    int32_t left, top;       /* the frame's place on the screen */
    int32_t screenWidth;     /* the animation's logical screen; 0 when it is the picture's own size */
    int32_t screenHeight;
    int32_t disposal;        /* VEK_DISPOSE_* */
    int32_t loopCount;       /* 0 loops forever, n plays n times, -1 when the file gives none */

    /* What the file was (informational; writers ignore them). */
    int32_t fileType;        /* the type code read, -1 for a picture made in memory */
    int32_t foundBy;         /* VEK_FOUND_BY_* */
    int32_t bitsPerSample;   /* as stored: 1, 2, 4, 8, 16, 32 (float) ... */
    int32_t compression;     /* VEK_COMPRESSION_* as stored, DEFAULT when unknown */
} VekPicture;

/* A stop callback: asked once a row (total rows, row index) or with (0, 0); nonzero stops, and the
   operation returns IMAGE_ERR_ABORTED. It is called on the caller's thread. */
typedef int (*VekStopCallback)(void *context, int total, int index);

#define VEK_READ_HEADER_ONLY 1   /* size, layout, metadata and page count, without pixels */

typedef struct VekReadOptions {
    int32_t type;            /* a type code, or -1: found by content, then by the name's extension */
    int32_t index;           /* the page or frame, from 0 */
    int32_t layout;          /* VEK_LAYOUT_AS_FILE, or the layout wanted */
    int64_t pixelLimit;      /* most pixels (width * height) accepted, 0 for no limit of its own */
    int64_t memoryLimit;     /* largest block in bytes, 0 for the library's limit */
    int32_t targetWidth;     /* shrink on load: a reader may decode at a reduced scale that still */
    int32_t targetHeight;    /*   holds this size (0, 0: full size); the caller resizes the rest */
    int32_t threads;         /* workers inside the read: 0 the machine's cores, 1 none */
    int32_t flags;           /* VEK_READ_* */
    VekStopCallback stop;
    void *stopContext;
} VekReadOptions;

#define VEK_WRITE_STRIP_METADATA 1 /* write no ICC profile, EXIF, comment or resolution */

typedef struct VekWriteOptions {
    int32_t type;            /* a type code, or -1: from the name's extension */
    int32_t layout;          /* VEK_LAYOUT_AS_FILE, or the layout to write */
    int32_t quality;         /* 0..100 for lossy coders; -1 the type's default */
    int32_t compression;     /* VEK_COMPRESSION_* */
    int32_t predictor;       /* TIFF: -1 default (horizontal for LZW and Deflate of 8-bit samples), 0 none, 1 horizontal */
    int32_t level;           /* Deflate/PNG effort 0..9, -1 default */
    int32_t interlace;       /* PNG Adam7, GIF interlacing: 1 on */
    int32_t dither;          /* reductions: 1 error diffusion (default), 0 nearest colour */
    int32_t colors;          /* reductions: most palette entries, 0 for the layout's or mode's */
    VekColor background;     /* alpha is flattened on it where the target has none (white) */
    int32_t loopCount;       /* animations: 0 forever (default), n plays */
    int32_t threads;         /* as in VekReadOptions */
    int32_t flags;           /* VEK_WRITE_* */
    VekStopCallback stop;
    void *stopContext;
} VekWriteOptions;

/* Resampling filters. */
#define VEK_FILTER_DEFAULT 0     /* Lanczos 3 for reductions, Mitchell for enlargements */
#define VEK_FILTER_BOX 1         /* the library's box average (reductions) and linear interpolation */
#define VEK_FILTER_LINEAR 2
#define VEK_FILTER_LANCZOS3 3
#define VEK_FILTER_MITCHELL 4
#define VEK_FILTER_NEAREST 5

typedef struct VekConvertOptions {
    int32_t dither;          /* 1 error diffusion (default), 0 nearest colour */
    int32_t colors;          /* most palette entries of an indexed result, 0 for 256 */
    VekColor background;     /* fill of turned canvases, flattening of alpha (white) */
    int32_t filter;          /* VEK_FILTER_* for resizing */
    int32_t threads;         /* 0 the machine's cores, 1 none */
    VekStopCallback stop;
    void *stopContext;
} VekConvertOptions;

VEK_EXPORT void vekPicture_initReadOptions(VekReadOptions *options);
VEK_EXPORT void vekPicture_initWriteOptions(VekWriteOptions *options);
VEK_EXPORT void vekPicture_initConvertOptions(VekConvertOptions *options);

/* Pictures made and released. `create` gives zeroed pixels with the smallest stride. */
VEK_EXPORT int vekPicture_create(VekPicture **picture, int32_t width, int32_t height, int32_t layout);
VEK_EXPORT int vekPicture_copy(VekPicture **copy, const VekPicture *picture);
VEK_EXPORT void vekPicture_free(VekPicture *picture);
VEK_EXPORT int vekPicture_setIcc(VekPicture *picture, const void *bytes, size_t size);
VEK_EXPORT int vekPicture_setExif(VekPicture *picture, const void *bytes, size_t size);
VEK_EXPORT int vekPicture_setComment(VekPicture *picture, const char *text);

/* Reading; options may be null (every default). */
VEK_EXPORT int vekPicture_read(VekPicture **picture, const char *path, const VekReadOptions *options);
VEK_EXPORT int vekPicture_readMemory(VekPicture **picture, const void *bytes, size_t size,
                                     const VekReadOptions *options);

/* Frames one after the other: every frame of an animation or page of a file, each read costing
   what the frame adds (reading frame i by its index composes frames 0..i again where frames build
   on the ones before them, as in GIF). The options are those of vekPicture_read and are kept for
   every frame, the stop callback and its context included; the index is the first frame handed
   (the ones before it are still composed), and VEK_READ_HEADER_ONLY is refused
   (IMAGE_ERR_BAD_ARG). Bytes in memory must stay in place until the frames are closed. */
typedef struct VekFrames VekFrames;
VEK_EXPORT int vekPicture_openFrames(VekFrames **frames, const char *path, const VekReadOptions *options);
VEK_EXPORT int vekPicture_openFramesMemory(VekFrames **frames, const void *bytes, size_t size,
                                           const VekReadOptions *options);
/* The next frame, IMAGE_ERR_NO_FRAME after the last. After any other failure (a stop included)
   every later call gives that status. */
VEK_EXPORT int vekPicture_readNextFrame(VekFrames *frames, VekPicture **picture);
VEK_EXPORT void vekPicture_closeFrames(VekFrames *frames);

/* Writing; options may be null. Memory output is released with vekPicture_freeBytes(). */
VEK_EXPORT int vekPicture_write(const VekPicture *picture, const char *path, const VekWriteOptions *options);
VEK_EXPORT int vekPicture_writeMemory(const VekPicture *picture, unsigned char **bytes, size_t *size,
                                      const VekWriteOptions *options);
VEK_EXPORT void vekPicture_freeBytes(void *bytes);

/* Animations: `count` frames with their delay, left and top; the loop count from the options. */
VEK_EXPORT int vekPicture_writeAnimation(const VekPicture *const *frames, int32_t count, const char *path,
                                         const VekWriteOptions *options);
VEK_EXPORT int vekPicture_writeAnimationMemory(const VekPicture *const *frames, int32_t count,
                                               unsigned char **bytes, size_t *size,
                                               const VekWriteOptions *options);

/* Conversions and geometry: each makes a new picture and leaves its input as it is.

   vekPicture_convert: exact wherever the colours fit. Alpha is laid over the background for
   layouts without it; grey is 0.30 red + 0.59 green + 0.11 blue, rounded; bilevel is grey
   thresholded at 128 (dither 0) or error-diffused. An indexed result keeps an indexed picture's
   palette, gives bilevel the palette black, white and grey the 256 greys, and otherwise holds
   exactly the picture's colours when there are at most `colors` (sorted; every pixel of alpha 0
   sharing one transparent entry, the last); a picture of more colours is reduced to a median-cut
   palette of them, dithered or mapped to the nearest entry, its pixels of alpha below 128 on one
   transparent entry after the others. */
VEK_EXPORT int vekPicture_convert(VekPicture **result, const VekPicture *picture, int32_t layout,
                                  const VekConvertOptions *options);
/* To width x height with the filter of the options. Nearest keeps every layout; the other filters
   resample premultiplied alpha and give a bilevel picture as grey and an indexed one as RGB (RGBA
   when its palette has alpha). Box and linear are the same resampler: area averages where an axis
   shrinks, linear interpolation where it grows (the bytes of imageRUX_resize). */
VEK_EXPORT int vekPicture_resize(VekPicture **result, const VekPicture *picture, int32_t width, int32_t height,
                                 const VekConvertOptions *options);
/* Turns clockwise by any angle; multiples of 90 are exact, others fill the corners with the
   background of the options on a canvas that holds the whole turned picture. */
VEK_EXPORT int vekPicture_rotate(VekPicture **result, const VekPicture *picture, double degrees,
                                 const VekConvertOptions *options);
VEK_EXPORT int vekPicture_flip(VekPicture **result, const VekPicture *picture); /* top to bottom */
VEK_EXPORT int vekPicture_flop(VekPicture **result, const VekPicture *picture); /* left to right */
/* The rectangle from (x, y), clipped to the picture; IMAGE_ERR_BAD_ARG when none of it is inside. */
VEK_EXPORT int vekPicture_crop(VekPicture **result, const VekPicture *picture, int32_t x, int32_t y,
                               int32_t width, int32_t height);
/* Applies the EXIF orientation so that the picture is upright (orientation becomes 1). */
VEK_EXPORT int vekPicture_autoOrient(VekPicture **result, const VekPicture *picture);

VEK_EXTERN_C_END

#endif
