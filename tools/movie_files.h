// Movies as the tool reads and saves them: FLI/FLC files and numbered still files through the
// movie API, the delay between frames as the file gives it.
#pragma once

#include <string>

#include "tools/picture.h"
#include "vekimage/vekimage.h"

namespace vektool {

// A movie that releases its frames.
struct MovieOwner {
    Movie m{};
    int milliseconds = 0;  // the delay between frames as the file gives it
    MovieOwner() = default;
    MovieOwner(const MovieOwner &) = delete;
    MovieOwner &operator=(const MovieOwner &) = delete;
    ~MovieOwner() { imageRUX_freeMovie(&m); }
};

bool isMovieType(int type);

// Reads a movie as true colour (or mapped to the palette when count > 0): an FLI/FLC file, or
// the numbered still files from `input` on; 0, or the exit status after the failure was printed.
int readMovie(MovieOwner &movie, const Input &input, const unsigned char *red = nullptr,
              const unsigned char *green = nullptr, const unsigned char *blue = nullptr, int count = 0);
int openMovie(MovieOwner &movie, const std::string &path, Input &input);

// Whether a name holds the number that numbered still files count up.
bool hasNumber(const std::string &path);

// Saves as FLI/FLC, or as numbered still files in true colour where the type offers it, else in
// its default mode; every file through the temporary files of the output.
int saveMovie(MovieOwner &movie, const std::string &typeOption, const std::string &output);

}  // namespace vektool
