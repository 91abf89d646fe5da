// In-memory movies: the operations behind the exported imageRUX_* movie functions, and the pieces
// they share. Frames and their images come from the host allocator and belong to the movie.
#pragma once

#include <cstddef>

#include "core/memory.h"
#include "vekimage/movie.h"

namespace vek::movie {

int readMovie(Movie *movie, const char *path, int type, const unsigned char *red, const unsigned char *green,
              const unsigned char *blue, int count, double gamma, int firstFrameOnly, int stop, int progress);
void freeMovie(Movie *movie);
int getMovieFrame(unsigned char *picture, MovieFrame **frame, const Movie *movie, int index);
int insertMovieFrame(Movie *movie, MovieFrame *after, unsigned char *image, int stop);
int deleteMovieFrame(Movie *movie, MovieFrame **frame);
int insertMovie(Movie *movie, MovieFrame *after, Movie *other, int kind, int steps, int insertFrames, int stop);
int saveMovie(const char *path, int type, int mode, Movie *movie, int stop, int progress);
int extendedSaveMovie(const char *path, int type, int mode, Movie *movie, int quality, int stop, int progress);

// ---- Shared pieces

inline bool isRgb(const Movie &m) { return m.colorCount == 0; }
inline int planes(const Movie &m) { return isRgb(m) ? 3 : 1; }
// Bytes of one picture: x * y indices, or 3 * x * y bytes of row-planar RGB (at least 1).
size_t pictureBytes(const Movie &m);
// A picture buffer from the host allocator; empty when it cannot be allocated.
HostBlock newPicture(const Movie &m);
// A frame node, zero-filled, and its release (image, then node).
MovieFrame *newFrame();
void releaseFrame(MovieFrame *frame);
void setFull(const Movie &m, MovieFrame &frame);
bool isFull(const Movie &m, const MovieFrame &frame);

// Paints a frame onto a picture buffer of the movie's size; parts outside the picture are cut.
void paint(unsigned char *picture, const Movie &m, const MovieFrame &frame);
// Makes a frame hold its whole picture, so that its picture no longer depends on the frames
// before it. IMAGE_ERR_BAD_ARG when it is not in the list, IMAGE_ERR_NO_MEMORY.
int makeFull(Movie &m, MovieFrame *frame);

MovieFrame *lastFrame(const Movie &m);
// The position of a frame in the list, or -1.
int indexOf(const Movie &m, const MovieFrame *frame);
int countFrom(const MovieFrame *frame);

// Calls the host-language progress function with (index, total, 0); its answer is ignored.
void reportProgress(int progress, int index, int total);

}  // namespace vek::movie
