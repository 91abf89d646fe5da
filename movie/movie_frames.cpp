// The frame list: painting and composing pictures, making frames full, inserting and deleting
// single frames, releasing a movie.
#include <algorithm>
#include <cstring>

#include "color/convert.h"
#include "core/guard.h"
#include "core/host.h"
#include "movie/movie.h"

namespace vek::movie {

// Keeps a movie as a singly linked list of frames, each a rectangle of pixels, where the picture
// at an index is what painting the frames from the first up to it gives. A frame that is not full
// therefore depends on those before it, and makeFull ends that by composing the whole picture into
// it. Inserting and deleting do this to the following frame while the old links still stand.
// Pictures and frame images share one layout: row by row, with the planes of a row one after
// another.
size_t pictureBytes(const Movie &m) {
    const auto bytes = checkedProduct(std::max(m.size.x, 0), std::max(m.size.y, 0), planes(m));
    // Zero is kept for a size that cannot be computed, so a picture without pixels counts as one
    // byte.
    return bytes ? std::max<size_t>(*bytes, 1) : 0;
}

HostBlock newPicture(const Movie &m) {
    const size_t bytes = pictureBytes(m);
    return bytes ? HostBlock::alloc(bytes) : HostBlock();
}

MovieFrame *newFrame() { return static_cast<MovieFrame *>(HostBlock::zeroed(1, sizeof(MovieFrame)).release()); }

// Does not unlink the frame, so the caller must read next beforehand. The image goes first because
// its pointer lives in the record.
void releaseFrame(MovieFrame *frame) {
    if (!frame) return;
    HostBlock::adopt(frame->image).reset();
    HostBlock::adopt(frame).reset();
}

// Corners are inclusive: a 320 by 200 movie gets x1 = 319 and y1 = 199.
void setFull(const Movie &m, MovieFrame &frame) {
    frame.x0 = frame.y0 = 0;
    frame.x1 = m.size.x - 1;
    frame.y1 = m.size.y - 1;
}

bool isFull(const Movie &m, const MovieFrame &f) {
    return f.image && f.x0 == 0 && f.y0 == 0 && f.x1 == m.size.x - 1 && f.y1 == m.size.y - 1;
}

void paint(unsigned char *picture, const Movie &m, const MovieFrame &f) {
    if (!f.image || f.x1 < f.x0 || f.y1 < f.y0) return;
    const int64_t w = int64_t(f.x1) - f.x0 + 1;
    const int64_t x0 = std::max<int64_t>(f.x0, 0), x1 = std::min<int64_t>(f.x1, int64_t(m.size.x) - 1);
    const int64_t y0 = std::max<int64_t>(f.y0, 0), y1 = std::min<int64_t>(f.y1, int64_t(m.size.y) - 1);
    if (x1 < x0 || y1 < y0) return;
    const int p = planes(m);
    const size_t x = size_t(m.size.x), n = size_t(x1 - x0 + 1);
    for (int64_t y = y0; y <= y1; ++y) {
        // Steps by the frame's own width, not the clipped one: with f.x0 = -2 and f.x1 = 5, w is
        // 8, x0 is 0 and copying starts 2 bytes into each row of a plane.
        const unsigned char *src = f.image + size_t(y - f.y0) * size_t(w) * size_t(p) + size_t(x0 - f.x0);
        for (int plane = 0; plane < p; ++plane)
            std::memcpy(picture + (size_t(y) * size_t(p) + size_t(plane)) * x + size_t(x0), src + size_t(plane) * size_t(w), n);
    }
}

// A frame that is not yet full must be in the movie's list; otherwise it is left unchanged and the
// call fails.
int makeFull(Movie &m, MovieFrame *frame) {
    if (!frame) return IMAGE_ERR_BAD_ARG;
    if (isFull(m, *frame)) return 0;
    HostBlock picture = newPicture(m);
    if (!picture) return IMAGE_ERR_NO_MEMORY;
    std::memset(picture.data(), 0, pictureBytes(m));
    const MovieFrame *f = m.firstFrame;
    for (; f && f != frame; f = f->next) paint(picture.data(), m, *f);
    if (!f) return IMAGE_ERR_BAD_ARG;
    paint(picture.data(), m, *frame);
    // The old image was needed for the last paint, so it can go only now.
    HostBlock::adopt(frame->image).reset();
    frame->image = picture.data();
    picture.release();
    setFull(m, *frame);
    return 0;
}

MovieFrame *lastFrame(const Movie &m) {
    MovieFrame *f = m.firstFrame;
    while (f && f->next) f = f->next;
    return f;
}

int indexOf(const Movie &m, const MovieFrame *frame) {
    int i = 0;
    for (const MovieFrame *f = m.firstFrame; f; f = f->next, ++i)
        if (f == frame) return i;
    return -1;
}

int countFrom(const MovieFrame *frame) {
    int n = 0;
    for (; frame; frame = frame->next) ++n;
    return n;
}

// A progress of 0 means no callback. The readers pass index -1 to announce the total before the
// first frame.
void reportProgress(int progress, int index, int total) {
    if (progress == 0) return;
    const int args[3] = {index, total, 0};
    host().language->callFunction(progress, args, 3);
}

void freeMovie(Movie *movie) {
    if (!movie) return;
    // The exchange reads next before the frame is released.
    for (MovieFrame *f = movie->firstFrame; f;) releaseFrame(std::exchange(f, f->next));
    std::memset(movie, 0, sizeof *movie);
}

// The picture is not cleared here: areas no frame covers keep what the caller put there.
int getMovieFrame(unsigned char *picture, MovieFrame **frame, const Movie *movie, int index) {
    if (frame) *frame = nullptr;
    if (!picture || !movie || index < 0) return IMAGE_ERR_BAD_ARG;
    MovieFrame *f = movie->firstFrame;
    int passed = 0;
    for (; f && passed < index; f = f->next, ++passed) paint(picture, *movie, *f);
    if (f) paint(picture, *movie, *f);
    if (frame) *frame = f;
    return passed == index ? 0 : IMAGE_ERR_NO_FRAME;
}

// A null after appends at the end. An RGB movie takes over the caller's image on success; a map
// movie keeps a mapped copy instead and leaves the image with the caller.
int insertMovieFrame(Movie *movie, MovieFrame *after, unsigned char *image, int stop) {
    if (!movie || !image) return IMAGE_ERR_BAD_ARG;
    if (after && indexOf(*movie, after) < 0) return IMAGE_ERR_BAD_ARG;
    HostBlock mapped;
    if (!isRgb(*movie)) {
        unsigned char *map = nullptr;
        const int status = rgbToMap(&map, image, movie->size, {movie->red, movie->green, movie->blue, movie->colorCount},
                                    movie->colorCount, movie->gamma, stop);
        mapped = HostBlock::adopt(map);
        if (status != 0) return status;
    }
    MovieFrame *frame = newFrame();
    if (!frame) return IMAGE_ERR_NO_MEMORY;
    if (!after) after = lastFrame(*movie);
    // The frame that follows keeps its picture: it is made whole before the new frame goes in.
    if (after && after->next) {
        if (int status = makeFull(*movie, after->next)) {
            releaseFrame(frame);
            return status;
        }
    }
    setFull(*movie, *frame);
    frame->image = isRgb(*movie) ? image : static_cast<unsigned char *>(mapped.release());
    if (after) {
        frame->next = after->next;
        after->next = frame;
    } else {
        movie->firstFrame = frame;
    }
    ++movie->frameCount;
    return 0;
}

// A null *frame selects the first frame. Afterwards *frame is the following frame, the one before
// if the last was deleted, or null when the list is empty.
int deleteMovieFrame(Movie *movie, MovieFrame **frame) {
    if (!movie || !frame) return IMAGE_ERR_BAD_ARG;
    MovieFrame *f = *frame ? *frame : movie->firstFrame;
    if (!f) return 0;
    MovieFrame *before = nullptr;
    if (f != movie->firstFrame) {
        for (before = movie->firstFrame; before && before->next != f; before = before->next) {
        }
        if (!before) return IMAGE_ERR_BAD_ARG;
    }
    // The next frame's picture must not depend on the one that goes; if it cannot be made whole,
    // nothing is deleted.
    if (f->next) {
        if (int status = makeFull(*movie, f->next)) return status;
    }
    MovieFrame *next = f->next;
    if (before)
        before->next = next;
    else
        movie->firstFrame = next;
    releaseFrame(f);
    *frame = next ? next : before;
    --movie->frameCount;
    return 0;
}

}  // namespace vek::movie

using namespace vek;

extern "C" {

VEK_EXPORT void imageRUX_freeMovie(Movie *movie) {
    guardedVoid([&] { movie::freeMovie(movie); });
}

VEK_EXPORT int imageRUX_getMovieFrame(unsigned char *picture, MovieFrame **frame, const Movie *movie, int index) {
    return guarded([&] { return movie::getMovieFrame(picture, frame, movie, index); });
}

VEK_EXPORT int imageRUX_insertMovieFrame(Movie *movie, MovieFrame *after, unsigned char *image, int stop) {
    return guarded([&] { return movie::insertMovieFrame(movie, after, image, stop); });
}

VEK_EXPORT int imageRUX_deleteMovieFrame(Movie *movie, MovieFrame **frame) {
    return guarded([&] { return movie::deleteMovieFrame(movie, frame); });
}

}  // extern "C"
