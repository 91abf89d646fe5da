// Animations between files: animated GIF through the picture API (every frame as viewers show
// it, its delay, the loop count, transparency), FLI/FLC and numbered still files through the
// movie API, each frame a picture with its delay.
#pragma once

#include <string>
#include <vector>

#include "tools/movie_files.h"
#include "tools/picture.h"
#include "vekimage/picture.h"

namespace vektool {

// The frames of an animation, released with it.
struct Frames {
    std::vector<VekPicture *> list;
    int32_t loopCount = -1;  // 0 for ever, n plays n times, -1 not said
    Frames() = default;
    Frames(const Frames &) = delete;
    Frames &operator=(const Frames &) = delete;
    ~Frames();
};

bool isAnimationType(int type);  // GIF, FLI, FLC

// The frames (or pages) the input holds through the picture API, 1 when it does not say.
int frameCountOf(const Input &input);

// Every frame of an animated GIF, an FLI/FLC file or numbered still files; 0, or the exit status
// after the failure was printed.
int readFrames(const Input &input, Frames &frames);

// The frames as an RGB movie of the first frame's size, `speed` in 1/70 s (the first frame's
// delay when negative).
int framesToMovie(const Frames &frames, Movie &movie, int speed = -1);
// The pictures of a movie as frames, each shown for the movie's speed.
int movieToFrames(const Movie &movie, Frames &frames);

// Writes the frames to the target: animated GIF with the loop count (-1: the frames'), FLI/FLC
// or numbered still files through the movie; 0, or the exit status after the failure was printed.
int saveFrames(const std::string &target, int type, const Frames &frames, int32_t loopCount = -1);

// A movie of an animated GIF (its frames as an RGB movie, the first frame's delay between all of
// them), or of an FLI/FLC file or numbered still files as readMovie reads them.
int openAnyMovie(MovieOwner &movie, const std::string &path, Input &input);
// Saves a movie: as an animated GIF (every frame shown for the movie's delay, loopCount as the
// picture record counts, -1 for ever) where the target is GIF and `animation` says so, else as
// saveMovie does.
int saveAnyMovie(MovieOwner &movie, const std::string &typeOption, const std::string &output, bool animation,
                 int32_t loopCount = -1);

// Every frame of the input written to the target (the conversion of one animation to another):
// delays, loop count and transparency kept as the target holds them.
int convertFrames(const Input &input, const std::string &target, int type);

}  // namespace vektool
