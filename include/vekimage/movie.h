/* vekimage: FLI/FLC animation files and in-memory movies.
 *
 * A movie is a list of frames; each frame holds only the rectangle of the picture that changed
 * from the frame before, so the picture of frame k is frames 0..k painted in order. The first
 * frame always covers the whole picture. */
#ifndef VEKIMAGE_MOVIE_H
#define VEKIMAGE_MOVIE_H

#include <stdio.h>

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* An open FLI or FLC file, from imageRUX_createFli to imageRUX_completeFli. The library
 * allocates it (its own bookkeeping follows the record) and releases it; callers only read it. */
typedef struct FliFile {
    int flc;                    /* 0: FLI (speed in 1/70 s), nonzero: FLC (speed in ms) */
    FILE *file;
    unsigned char *firstFrame;  /* width * height: a copy of the first frame written */
    unsigned char *chunkBuffer; /* the chunks of the frame being composed */
    unsigned char *ditherMap;   /* width * height: the last picture imageRUX_appendFliFromRGB made */
    unsigned char *frameBuffer; /* width * height: the previous frame */
    int pixelCount;             /* width * height */
    uint16_t frameCount;
    uint16_t width;
    uint16_t height;
    uint32_t speed;             /* as stored in the file */
    uint32_t frame1Offset;      /* file offsets of the first and the second image frame */
    uint32_t frame2Offset;
} FliFile;

/* Inclusive bounds of the pixels a chunk changed. */
typedef struct FliRect {
    int32_t x0, y0, x1, y1;
} FliRect;

/* One frame: w = x1 - x0 + 1 columns and h = y1 - y0 + 1 rows of the picture. A map movie holds
 * w * h palette indices, an RGB movie row-planar RGB of width w. A null image changes nothing. */
typedef struct MovieFrame {
    unsigned char *image;
    int x0, y0, x1, y1;
    struct MovieFrame *next;
} MovieFrame;

typedef struct Movie {
    MovieFrame *firstFrame; /* null for an empty movie */
    ImageSize size;         /* the size of every picture */
    int frameCount;
    int speed;              /* delay between frames in 1/70 s */
    unsigned char red[256];
    unsigned char green[256];
    unsigned char blue[256];
    int colorCount;         /* 0: an RGB movie; n > 0: a map movie on the first n palette entries */
    double gamma;           /* with which RGB pictures are mapped to the palette */
} Movie;

/* Writing FLI (flc = 0) and FLC (flc != 0) files frame by frame: one create, one or more appends,
 * one complete (which releases the handle). speed is in 1/70 s. The palette of the first frame
 * is the palette of the file. */
VEK_EXPORT int imageRUX_createFli(FliFile **handle, const ImageSize *size, int speed, const char *path, int flc);
VEK_EXPORT int imageRUX_appendFliFromMap(FliFile *handle, const unsigned char *map, const unsigned char *red,
                                         const unsigned char *green, const unsigned char *blue, int count,
                                         int stop);
VEK_EXPORT int imageRUX_appendFliFromRGB(FliFile *handle, const unsigned char *red, const unsigned char *green,
                                         const unsigned char *blue, int count, const unsigned char *image,
                                         int stop);
VEK_EXPORT void imageRUX_completeFli(FliFile *handle);

/* Reads an FLI/FLC file (type 14 or 15) frame by frame, or a numbered sequence of still files
 * (any other type; a negative type is found from the name or the content first). count 0 makes
 * an RGB movie, count > 0 a map movie on the given palette. On failure the frames read so far
 * stay in the movie, which the caller releases with imageRUX_freeMovie. progress is a host
 * function called with (frame index, frame total, 0); 0 for none. */
VEK_EXPORT int imageRUX_readMovie(Movie *movie, const char *path, int type, const unsigned char *red,
                                  const unsigned char *green, const unsigned char *blue, int count, double gamma,
                                  int firstFrameOnly, int stop, int progress);

/* The delay between the frames of an FLI or FLC file, as a movie keeps it (1/70 s) and in
 * milliseconds. imageRUX_readMovie gives an FLC's milliseconds times 70 / 1000, cut (71 ms, what
 * the speed 5 is saved as, becomes 4), so that every read and save shortens it; the speed here is
 * rounded up instead, so that a movie saved with it stores the file's own delay again wherever
 * 1/70 s can express it (in every file the library writes). An FLI file stores 1/70 s: the speed
 * is its own. Either output may be null. */
VEK_EXPORT int vekMovie_readFileSpeed(const char *path, int *speed, int *milliseconds);
VEK_EXPORT void imageRUX_freeMovie(Movie *movie);
/* Composes the picture of frame index (x * y bytes for a map movie, 3 * x * y for RGB) into the
 * caller's buffer; index = frame count gives the last picture and a null frame. */
VEK_EXPORT int imageRUX_getMovieFrame(unsigned char *picture, MovieFrame **frame, const Movie *movie, int index);
/* Inserts a whole picture (row-planar RGB of the movie's size) after `after`, or at the end when
 * it is null. An RGB movie takes the picture over (a host block) when the call succeeds. */
VEK_EXPORT int imageRUX_insertMovieFrame(Movie *movie, MovieFrame *after, unsigned char *image, int stop);
VEK_EXPORT int imageRUX_deleteMovieFrame(Movie *movie, MovieFrame **frame);
/* Moves the frames of `other` (same size and kind) behind `after` (the first frame when null)
 * with a transition: 0 none, 1 wipe from the left, 2 wipe from the top, 3 crossfade; insertFrames
 * != 0 adds steps transition frames, 0 blends over the frames on both sides. `other` is left
 * without frames. */
VEK_EXPORT int imageRUX_insertMovie(Movie *movie, MovieFrame *after, Movie *other, int kind, int steps,
                                    int insertFrames, int stop);
/* Saves as FLI/FLC (type 14, 15) or as numbered still files of any writable type. */
VEK_EXPORT int imageRUX_saveMovie(const char *path, int type, int mode, Movie *movie, int stop, int progress);
VEK_EXPORT int imageRUX_extendedSaveMovie(const char *path, int type, int mode, Movie *movie, int quality, int stop,
                                          int progress);

VEK_EXTERN_C_END

#endif
