/*
 * Carries animations between files, lists of pictures (Frames) and movies (Movie). readFrames and
 * saveFrames deal in frames and go through a movie for the movie types; openAnyMovie and
 * saveAnyMovie deal in a movie and go through frames for an animated GIF. framesToMovie and
 * movieToFrames join the two sides, changing both the sample layout and the unit of time. These
 * two return a bare library status and leave the message to their callers, which pass it to fail.
 */
#include "tools/animation.h"

#include <cstring>

#include "tools/messages.h"
#include "tools/progress.h"

namespace vektool {
namespace {

VekReadOptions readOptions(const Input &input, int index) {
    VekReadOptions o;
    vekPicture_initReadOptions(&o);
    o.type = input.found.type;
    o.index = index;
    o.stop = pictureStop;
    return o;
}

// A picture of the picture API, released with it.
struct PictureOwner {
    VekPicture *p = nullptr;
    PictureOwner() = default;
    // Not copyable, since two owners would free the same picture.
    PictureOwner(const PictureOwner &) = delete;
    PictureOwner &operator=(const PictureOwner &) = delete;
    ~PictureOwner() { vekPicture_free(p); }
};

// Interruption is asked about first: a read stopped by pictureStop also ends with a failure
// status, which would otherwise be blamed on the file.
int readFailed(const Input &input, int status) {
    if (int stopped = checkInterrupted(input.file.shown(), "")) return stopped;
    return fail(input.file.shown(), readFailure(status, input.found.type));
}

// The picture in another layout (the same picture when it has it).
int converted(const VekPicture &in, int layout, PictureOwner &out) {
    VekConvertOptions o;
    vekPicture_initConvertOptions(&o);
    o.stop = pictureStop;
    return vekPicture_convert(&out.p, &in, layout, &o);
}

// Row-planar RGB (each row its reds, greens, blues) of an RGB picture into a host block.
HostBuffer planarOf(const VekPicture &rgb) {
    const size_t x = size_t(rgb.width);
    HostBuffer out = HostBuffer::alloc(x * size_t(rgb.height) * 3);
    if (!out) return out;
    for (int32_t y = 0; y < rgb.height; ++y) {
        const unsigned char *in = rgb.pixels + size_t(y) * size_t(rgb.stride);
        unsigned char *row = out.get() + size_t(y) * 3 * x;
        // At a width of 40, the three samples of pixel i go to row[i], row[40 + i] and row[80 +
        // i].
        for (size_t i = 0; i < x; ++i) row[i] = in[3 * i], row[x + i] = in[3 * i + 1], row[2 * x + i] = in[3 * i + 2];
    }
    return out;
}

// The picture a movie composes: RGB of row-planar RGB, or indexed with the movie's palette.
int pictureOfMovie(const Movie &movie, const unsigned char *composed, VekPicture *&out) {
    const ImageSize size = movie.size;
    const bool map = movie.colorCount > 0;
    if (int status = vekPicture_create(&out, size.x, size.y, map ? VEK_LAYOUT_INDEXED : VEK_LAYOUT_RGB)) return status;
    const size_t x = size_t(size.x);
    for (int32_t y = 0; y < size.y; ++y) {
        // Rows are found by the picture's stride, which need not equal the width in bytes, whereas
        // the composed rows follow each other without a gap.
        unsigned char *px = out->pixels + size_t(y) * size_t(out->stride);
        if (map) {
            std::memcpy(px, composed + size_t(y) * x, x);
            continue;
        }
        const unsigned char *row = composed + size_t(y) * 3 * x;
        for (size_t i = 0; i < x; ++i) px[3 * i] = row[i], px[3 * i + 1] = row[x + i], px[3 * i + 2] = row[2 * x + i];
    }
    if (map) {
        out->paletteCount = movie.colorCount;
        for (int i = 0; i < movie.colorCount; ++i) out->palette[i] = VekColor{movie.red[i], movie.green[i], movie.blue[i], 255};
    }
    return 0;
}

// The frames in order: each is drawn on the one before it, not composed again from the first.
int readGifFrames(const Input &input, Frames &frames) {
    const VekReadOptions o = readOptions(input, 0);
    Phase phase("reading", input.file.shown());
    VekFrames *reader = nullptr;
    int status = vekPicture_openFrames(&reader, input.file.path().c_str(), &o);
    // Each frame joins the list as soon as it is read, so the destructor of Frames releases those
    // read before a failure. If opening failed, the loop does not run and its status reaches the
    // test below.
    for (VekPicture *frame = nullptr; status == 0 && (status = vekPicture_readNextFrame(reader, &frame)) == 0;)
        frames.list.push_back(frame);
    vekPicture_closeFrames(reader);
    // Running out of frames after at least one is the only good ending; any other status, or an
    // empty list, is a failed read.
    if (status != IMAGE_ERR_NO_FRAME || frames.list.empty()) return readFailed(input, status);
    // A file without a loop count plays once.
    frames.loopCount = frames.list[0]->loopCount < 0 ? 1 : frames.list[0]->loopCount;
    return 0;
}

// A picture of the movie's palette or true colour, row-planar, as frames.
int readMovieFrames(const Input &input, Frames &frames) {
    MovieOwner movie;
    if (int failed = readMovie(movie, input)) return failed;
    if (int status = movieToFrames(movie.m, frames)) return fail(input.file.shown(), readFailure(status, input.found.type));
    frames.loopCount = 0;  // movies play over and over
    return 0;
}

VekWriteOptions writeOptions(int type, int32_t loopCount) {
    VekWriteOptions o;
    vekPicture_initWriteOptions(&o);
    o.type = type;
    o.loopCount = loopCount;
    o.stop = pictureStop;
    return o;
}

int saveGif(const std::string &target, int type, const Frames &frames, int32_t loopCount) {
    OutputFile out;
    if (int failed = prepareOutput(out, target, type)) return failed;
    const std::string shown = shownOutput(target);
    const VekWriteOptions o = writeOptions(type, loopCount);
    int status;
    {
        // The inner block ends the phase before any message is printed.
        Phase phase("writing", shown);
        status = vekPicture_writeAnimation(frames.list.data(), int32_t(frames.list.size()), out.path().c_str(), &o);
    }
    if (int stopped = checkInterrupted(shown, out.targetExisted() ? "the old file is kept" : "nothing written")) return stopped;
    if (status != 0) return fail(shown, writeFailure(status, type, 0));
    // The commit comes last, after both checks, so an interrupted or failed write never gets as
    // far as replacing the target.
    if (std::string cause = out.commit(); !cause.empty()) return fail(shown, cause);
    return 0;
}

}  // namespace

Frames::~Frames() {
    for (VekPicture *p : list) vekPicture_free(p);
}

bool isAnimationType(int type) { return type == IMAGEFILE_GIF || isMovieType(type); }

int frameCountOf(const Input &input) {
    VekReadOptions o = readOptions(input, 0);
    o.flags = VEK_READ_HEADER_ONLY;
    PictureOwner header;
    // An unreadable file counts as one frame, which sends openAnyMovie on to readMovie, and the
    // failure is left for that to report.
    if (vekPicture_read(&header.p, input.file.path().c_str(), &o) != 0) return 1;
    return header.p->count > 1 ? header.p->count : 1;
}

int readFrames(const Input &input, Frames &frames) {
    return input.found.type == IMAGEFILE_GIF ? readGifFrames(input, frames) : readMovieFrames(input, frames);
}

// Needs at least one frame: the first sets the size all the others must have and, with a negative
// speed, the timing of the whole movie.
int framesToMovie(const Frames &frames, Movie &movie, int speed) {
    const VekPicture &first = *frames.list[0];
    movie.size = {first.width, first.height};
    // From milliseconds to seventieths of a second, rounded: 100 gives 7500 / 1000 = 7, and 50
    // gives 4000 / 1000 = 4.
    movie.speed = speed >= 0 ? speed : (first.delay * 70 + 500) / 1000;
    movie.gamma = 1.0;
    for (const VekPicture *frame : frames.list) {
        if (frame->width != first.width || frame->height != first.height) return IMAGE_ERR_BAD_ARG;
        PictureOwner rgb;
        if (int status = converted(*frame, VEK_LAYOUT_RGB, rgb)) return status;
        HostBuffer planar = planarOf(*rgb.p);
        if (!planar) return IMAGE_ERR_NO_MEMORY;
        // On failure the function returns before the release, so planar still frees the block.
        if (int status = imageRUX_insertMovieFrame(&movie, nullptr, planar.get(), stopFunction())) return status;
        planar.release();  // the movie took it over
    }
    return 0;
}

int movieToFrames(const Movie &movie, Frames &frames) {
    const size_t samples = movie.colorCount > 0 ? 1 : 3;
    HostBuffer picture = HostBuffer::alloc(size_t(movie.size.x) * size_t(movie.size.y) * samples);
    if (!picture) return IMAGE_ERR_NO_MEMORY;
    for (int i = 0; i < movie.frameCount; ++i) {
        if (int status = imageRUX_getMovieFrame(picture.get(), nullptr, &movie, i)) return status;
        VekPicture *frame = nullptr;
        if (int status = pictureOfMovie(movie, picture.get(), frame)) return status;
        // Back to milliseconds, rounded down: speed 7 gives 100 again, but speed 4 gives 57, where
        // the frame may have had 50. Callers that know the exact delay keep it in
        // movie.milliseconds.
        frame->delay = movie.speed * 1000 / 70;
        frames.list.push_back(frame);
    }
    return 0;
}

int saveFrames(const std::string &target, int type, const Frames &frames, int32_t loopCount) {
    // A negative count asks for the frames' own, and if that is negative too, for 0, the value
    // readMovieFrames uses for endless play.
    if (loopCount < 0) loopCount = frames.loopCount < 0 ? 0 : frames.loopCount;
    if (type == IMAGEFILE_GIF) return saveGif(target, type, frames, loopCount);
    MovieOwner movie;
    if (int status = framesToMovie(frames, movie.m)) return fail(shownOutput(target), writeFailure(status, type, 0));
    movie.milliseconds = frames.list[0]->delay;
    return saveMovie(movie, std::to_string(type), target);
}

int openAnyMovie(MovieOwner &movie, const std::string &path, Input &input) {
    if (int failed = openInput(path, input)) return failed;
    // A GIF with a single frame takes the ordinary way through readMovie.
    if (input.found.type != IMAGEFILE_GIF || frameCountOf(input) < 2) return readMovie(movie, input);
    Frames frames;
    if (int failed = readFrames(input, frames)) return failed;
    if (int status = framesToMovie(frames, movie.m)) return fail(input.file.shown(), readFailure(status, input.found.type));
    // Kept beside the speed, which holds only whole seventieths of a second.
    movie.milliseconds = frames.list[0]->delay;
    return 0;
}

int saveAnyMovie(MovieOwner &movie, const std::string &typeOption, const std::string &output, bool animation,
                 int32_t loopCount) {
    int status = 0;
    const int type = outputTypeOrFail(typeOption, output, status);
    if (status) return status;
    if (type != IMAGEFILE_GIF || !animation) return saveMovie(movie, typeOption, output);
    Frames frames;
    if (int failed = movieToFrames(movie.m, frames)) return fail(shownOutput(output), writeFailure(failed, type, 0));
    // Replaces the delay worked out from the speed, so that 50 milliseconds are not written as 57.
    for (VekPicture *frame : frames.list) frame->delay = movie.milliseconds;
    return saveGif(output, type, frames, loopCount < 0 ? 0 : loopCount);
}

int convertFrames(const Input &input, const std::string &target, int type) {
    Frames frames;
    if (int failed = readFrames(input, frames)) return failed;
    return saveFrames(target, type, frames);
}

}  // namespace vektool
