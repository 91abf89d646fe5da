// What convert and thumbnail do to a picture between reading and writing, and how they write
// it: the options they share, the read (at a reduced scale when only a smaller size is wanted),
// and the steps in their order: upright, crop, size, turn, mirrors, gamma.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "tools/pictures.h"
#include "vekimage/vekimage.h"

namespace vektool {

struct ConvertOptions {
    std::vector<std::string> files;  // inputs, and the output last when -o is not given
    std::string output;
    std::string type;  // a type code or name; empty: from the output's name
    std::string mode;  // empty: the picture's own layout where the type holds it
    std::string size;
    int quality = -1;  // -1: the coder's default
    bool compress = false;    // --compress alone: compressed TIFF
    std::string compression;  // --compress NAME
    double gamma = 1.0;
    std::string crop;
    double rotate = 0;  // degrees clockwise
    bool flip = false, flop = false, autoOrient = false, strip = false, dither = true;
    VekColor background{255, 255, 255, 255};
    int filter = VEK_FILTER_DEFAULT;
    int jobs = 1;
    bool noteOldMeanings = true;  // -v tells where WxH and quarter turns now differ from before
};

// The files, -o, --type, --mode, --jobs, --size (--resize), --filter, --quality, --compress,
// --compression, --gamma, --crop, --rotate, --flip, --flop, --auto-orient, --strip, --dither and
// --no-dither, --background.
void addConvertOptions(CLI::App &app, ConvertOptions &o);

// Reads the input for a conversion; `fullSize` is the picture's size as its file holds it (the
// reader may have decoded it smaller, never smaller than --size needs). 0 or the exit status.
int readForConversion(const ConvertOptions &o, const PictureInput &input, PicturePtr &picture, ImageSize &fullSize);
// The steps of the options on the picture; 0, or the exit status after the failure was printed.
int reshape(const ConvertOptions &o, const std::string &shown, ImageSize fullSize, PicturePtr &picture);

// Alpha the output type does not keep, laid over --background: a palette writer would drop a
// transparent entry's alpha and show its colour. 0, or the exit status after the failure was
// printed.
int layOverBackground(const ConvertOptions &o, int type, const std::string &shown, PicturePtr &picture);

// Converts as the options say (in cmd_convert.cpp): the exit status.
int runConvert(const ConvertOptions &o);

}  // namespace vektool
