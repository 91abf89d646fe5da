// Reading movies: FLI/FLC files frame by frame, or numbered sequences of still files.
#include <algorithm>
#include <cstring>
#include <string>

#include "io/animation.h"
#include "color/convert.h"
#include "core/guard.h"
#include "core/host.h"
#include "core/stop.h"
#include "io/dispatch.h"
#include "movie/movie.h"

namespace vek::movie {
namespace {

// Appends frames at the end of the list being read.
class FrameList {
public:
    explicit FrameList(Movie &m) : m_(m) {}
    // The first append sets the movie's firstFrame and later ones the next pointer of the last
    // node, so no walk to the end is needed. A frame belongs to the movie from here on and stays
    // reachable when a later frame fails. The list must be empty at the start, since last_ begins
    // as null.
    void append(MovieFrame *f) {
        (last_ ? last_->next : m_.firstFrame) = f;
        last_ = f;
    }

private:
    Movie &m_;
    MovieFrame *last_ = nullptr;
};

// Closes the file on each way out of readFli; it is created only after the open succeeded.
struct FliCloser {
    FliFile *f;
    ~FliCloser() { animation::fli_closeFile(f); }
};

// The pixels of a decoded rectangle as the movie keeps them: the caller's palette indices (map
// movie) or row-planar RGB, through the file's palette.
int convertRegion(unsigned char **image, const unsigned char *region, const ImageSize &size, const Movie &m,
                  const PaletteView &filePalette, unsigned char *rgb, double gamma, int stop) {
    // The region holds indices into the file's palette, not the caller's. An RGB movie needs one
    // lookup; a map movie goes through the rgb scratch rows and is then matched to its own
    // colours. For an RGB movie rgb is not touched and may be null.
    if (isRgb(m)) return mapToRgb(image, region, size, filePalette, stop);
    if (int status = mapToRgbRows(rgb, region, size, filePalette, stop)) return status;
    return rgbToMap(image, rgb, size, {m.red, m.green, m.blue, m.colorCount}, m.colorCount, gamma, stop);
}

int readFli(Movie &m, const char *path, double gamma, bool firstOnly, int stop, int progress) {
    FliFile *f = nullptr;
    int frames = 0;
    if (int status = animation::fli_openFile(&f, &m.size, &m.speed, &frames, path))
        return status == IMAGE_ERR_NO_MEMORY ? status : IMAGE_ERR_CANNOT_OPEN;
    FliCloser closer{f};
    // Provisional: readMovie replaces it with the number of frames in the list.
    m.frameCount = frames;
    // Index -1 announces the total before the first frame is read.
    reportProgress(progress, -1, frames);
    const int toRead = firstOnly ? 1 : frames;
    const size_t pixels = size_t(f->pixelCount);
    Scratch region = Scratch::tagged(tag("FLIr"), pixels);
    Scratch rgb;  // a map movie's frames pass through true colour
    if (!isRgb(m)) rgb = Scratch::tagged(tag("FLIb"), 3 * pixels);
    if (!region || (!isRgb(m) && !rgb)) return IMAGE_ERR_NO_MEMORY;
    // These live outside the frame loop because a frame's chunks may leave palette entries
    // unchanged, which then carry over from the frames before. filePalette points at the arrays
    // and so follows the changes.
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    const PaletteView filePalette{red, green, blue, 256};
    int colours = 0;
    // Corners are inclusive: a 320 by 200 picture gives 0, 0, 319, 199.
    const FliRect whole{0, 0, m.size.x - 1, m.size.y - 1};
    FrameList list(m);
    StopPoll poll(stop);
    bool stopped = false;
    for (int k = 0; k < toRead && !stopped; ++k) {
        if (poll.plain()) {
            stopped = true;
            break;
        }
        reportProgress(progress, k, toRead);
        const int chunks = animation::fli_readFrame(f);
        if (chunks < 0) return chunks;
        FliRect rect = animation::kEmptyRect;
        size_t cursor = 0;
        // Ends at the announced number of chunks or when the frame's data runs out, whichever
        // comes first.
        for (int c = 0; c < chunks && animation::fli_chunkLeft(f, cursor); ++c) {
            // A stop here leaves only the chunk loop: the frame is still built from the chunks
            // decoded so far and appended, then the outer loop ends.
            if (poll.plain()) {
                stopped = true;
                break;
            }
            const int status = animation::fli_decodeChunk({red, green, blue, &colours}, &rect, &cursor, f);
            // A status of -1 does not end the read; the loop goes on to the next chunk. Lower
            // values are returned as errors.
            if (status < -1) return status;
        }
        // The first frame of a movie covers the picture, whatever the file's first frame changed.
        if (k == 0) rect = whole;
        MovieFrame *frame = newFrame();
        if (!frame) return IMAGE_ERR_NO_MEMORY;
        // A frame that changes nothing is still appended, with a null image, so that it keeps its
        // place in the sequence.
        if (!animation::isEmpty(rect)) {
            const size_t w = size_t(rect.x1 - rect.x0 + 1);
            const ImageSize size{rect.x1 - rect.x0 + 1, rect.y1 - rect.y0 + 1};
            // Packs the rectangle without gaps: rows are m.size.x bytes apart in the frame buffer
            // but w apart in region. With x0 = 10 and x1 = 19, w is 10.
            for (int32_t y = 0; y < size.y; ++y)
                std::memcpy(region.data() + size_t(y) * w,
                            f->frameBuffer + size_t(rect.y0 + y) * size_t(m.size.x) + size_t(rect.x0), w);
            const int status = convertRegion(&frame->image, region.data(), size, m, filePalette, rgb.data(), gamma, stop);
            // The frame is not in the list yet, so it has to be released here; earlier frames stay
            // with the movie.
            if (status != 0) {
                releaseFrame(frame);
                return status;
            }
            frame->x0 = rect.x0, frame->y0 = rect.y0, frame->x1 = rect.x1, frame->y1 = rect.y1;
        }
        list.append(frame);
    }
    return stopped ? 1 : 0;
}

// The name of file i of a numbered sequence; the path itself when it holds no number.
std::string numberedName(const char *path, int i) {
    auto name = host().fileNames->incrementNumber(path, i);
    return name ? *name : std::string(path);
}

// A still picture as a frame of the movie: cut to the movie's size where it is larger (its own
// size where it is smaller, painted at the top left).
int stillFrame(MovieFrame *&frame, HostBlock rgb, ImageSize size, const Movie &m, double gamma, int stop) {
    // For a 100 by 80 movie, a 120 by 60 picture is cut to 100 by 60.
    const ImageSize cut{std::min(size.x, m.size.x), std::min(size.y, m.size.y)};
    if (cut.x != size.x || cut.y != size.y) {
        HostBlock part = HostBlock::alloc(std::max<size_t>(size_t(cut.x) * size_t(cut.y) * 3, 1));
        if (!part) return IMAGE_ERR_NO_MEMORY;
        // Each row holds its red, green and blue runs one after another, so plane p of row y
        // starts at (3y + p) times the width. For y = 2 and p = 1, that is byte 28 at width 4 and
        // byte 21 after a cut to width 3.
        for (int32_t y = 0; y < cut.y; ++y)
            for (int p = 0; p < 3; ++p)
                std::memcpy(part.data() + (size_t(y) * 3 + size_t(p)) * size_t(cut.x),
                            rgb.data() + (size_t(y) * 3 + size_t(p)) * size_t(size.x), size_t(cut.x));
        rgb = std::move(part);
        size = cut;
    }
    HostBlock image = std::move(rgb);
    if (!isRgb(m)) {
        unsigned char *map = nullptr;
        const int status = rgbToMap(&map, image.data(), size, {m.red, m.green, m.blue, m.colorCount}, m.colorCount,
                                    gamma, stop);
        // Adopted before the status is checked, so that a buffer handed back with a failure is
        // freed too.
        image = HostBlock::adopt(map);
        if (status != 0) return status;
    }
    frame = newFrame();
    if (!frame) return IMAGE_ERR_NO_MEMORY;
    // The block gives up ownership only once the node holds the pointer. x0 and y0 stay 0 from the
    // zero-filled node, which puts the picture at the top left.
    frame->image = image.data();
    image.release();
    frame->x1 = size.x - 1;
    frame->y1 = size.y - 1;
    return 0;
}

int readStills(Movie &m, const char *path, int type, double gamma, int stop, int progress) {
    m.speed = 5;
    int files = 0;
    // Counts files up to the first missing number: with 1, 2 and 4 present, a path naming 1 gives
    // two files.
    for (;; ++files) {
        auto name = host().fileNames->incrementNumber(path, files);
        if (!name) {
            files = 1;  // no number in the name: the file itself
            break;
        }
        if (!host().fileNames->findFile(name->c_str(), nullptr, nullptr)) break;
    }
    if (files == 0) return IMAGE_ERR_CANNOT_OPEN;
    reportProgress(progress, -1, files);
    FrameList list(m);
    for (int i = 0; i < files; ++i) {
        reportProgress(progress, i, files);
        const std::string name = numberedName(path, i);
        ImageSize size{};
        ReadResult read{.size = &size};
        const int status = dispatch::readToRgb({name.c_str(), type, false, stop}, read, nullptr);
        HostBlock rgb = HostBlock::adopt(read.picture.release());
        if (status != 0) return status;
        // Must come before stillFrame, which cuts against the movie's size; the first picture is
        // therefore never cut.
        if (i == 0) m.size = size;
        MovieFrame *frame = nullptr;
        if (int failed = stillFrame(frame, std::move(rgb), size, m, gamma, stop)) return failed;
        list.append(frame);
    }
    return 0;
}

}  // namespace

int readMovie(Movie *movie, const char *path, int type, const unsigned char *red, const unsigned char *green,
              const unsigned char *blue, int count, double gamma, int firstFrameOnly, int stop, int progress) {
    if (!movie) return IMAGE_ERR_BAD_ARG;
    // Clears the structure without freeing anything, so the movie passed in must not own frames.
    // After an early error it is an empty movie.
    std::memset(movie, 0, sizeof *movie);
    // A count of 0 asks for an RGB movie, and the palette pointers may then be null.
    if (count < 0 || count > 256 || (count > 0 && (!red || !green || !blue))) return IMAGE_ERR_BAD_ARG;
    if (!path) return IMAGE_ERR_CANNOT_OPEN;
    // The palette and the gamma are needed while the frames are mapped.
    movie->colorCount = count;
    movie->gamma = gamma;
    if (count > 0) {
        std::memcpy(movie->red, red, 256);
        std::memcpy(movie->green, green, 256);
        std::memcpy(movie->blue, blue, 256);
    }
    type = dispatch::resolveType(path, type);
    if (type < 0) return type == IMAGE_ERR_CANNOT_OPEN ? type : IMAGE_ERR_BAD_FORMAT;
    const int status = type == IMAGEFILE_FLI || type == IMAGEFILE_FLC
                           ? readFli(*movie, path, gamma, firstFrameOnly != 0, stop, progress)
                           : readStills(*movie, path, type, gamma, stop, progress);
    // Done on failure and stop as well, so that the count matches the frames kept in the list.
    movie->frameCount = countFrom(movie->firstFrame);
    return status;
}

}  // namespace vek::movie

using namespace vek;

extern "C" {

VEK_EXPORT int imageRUX_readMovie(Movie *movie, const char *path, int type, const unsigned char *red,
                                  const unsigned char *green, const unsigned char *blue, int count, double gamma,
                                  int firstFrameOnly, int stop, int progress) {
    return guarded([&] {
        return movie::readMovie(movie, path, type, red, green, blue, count, gamma, firstFrameOnly, stop, progress);
    });
}

// Asks the FLI reader directly: no movie is built and no file type is resolved.
VEK_EXPORT int vekMovie_readFileSpeed(const char *path, int *speed, int *milliseconds) {
    return guarded([&] { return animation::fli_readSpeed(path, speed, milliseconds); });
}

}  // extern "C"
