// The vekimage tool's commands; each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace vektool {

struct ConvertOptions {
    std::string input, output;
    std::string type;     // type code or extension; empty: from the output name
    std::string mode;     // rgb, 256, 16, grey, mono; empty: the type's default
    std::string size;     // WxH; empty: the input's size
    int quality = 75;     // JPEG
    bool compress = false;  // TIFF: compressed rather than uncompressed
    // Geometry, in this order: the crop rectangle (scaled to `size` when given), the turn, the
    // mirrors.
    std::string crop;     // X0,Y0,X1,Y1: first and last column and row; empty: the whole image
    int rotate = 0;       // 0, 90, 180 or 270 degrees counter-clockwise
    bool flip = false;    // top to bottom
    bool flop = false;    // left to right
};

struct RasterOptions {
    std::string input, output;
    std::string origin = "0,0,0";  // X,Y,Z of the image's top-left corner
    double scale = 1.0;             // units per pixel
    int level = 1;
    bool useColorTable = false;     // keep the active colour table instead of adding the image's palette
    bool background = false;
};

struct MovieMakeOptions {
    std::string output;  // .fli or .flc
    std::string first;   // the first of the numbered still files, such as frame000.bmp
    int speed = 5;       // delay between frames in 1/70 s
    int colors = 0;      // palette size; 0: 256 colours chosen by the movie writer
};

struct MovieJoinOptions {
    std::string first, second, output;
    std::string transition = "none";  // none, wipe-left, wipe-top, crossfade
    int steps = 8;
    bool overlap = false;  // blend over the frames on both sides instead of adding frames
};

int printFormats();
int info(const std::vector<std::string> &files);
int convert(const ConvertOptions &options);
int testCard(const std::string &output, const std::string &size);
// Draws the file into a standalone view of the size and saves what the view shows.
int draw(const std::string &input, const std::string &viewSize, const std::string &output);
// Writes the raster elements of the file (a header and its components) to the output.
int raster(const RasterOptions &options);

// Movies: what a movie holds, FLI/FLC from numbered still files, numbered still files from a
// movie, two movies joined with a transition.
int movieInfo(const std::string &file);
int movieMake(const MovieMakeOptions &options);
int movieSplit(const std::string &input, const std::string &output);
int movieJoin(const MovieJoinOptions &options);

}  // namespace vektool
