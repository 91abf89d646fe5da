// vekimage: the command-line face of the library.
#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "tools/commands.h"

int main(int argc, char **argv) {
    CLI::App app{"vekimage: read, write and convert raster image files"};
    app.set_version_flag("--version", std::string("vekimage ") + VEK_VERSION);
    app.require_subcommand(1);

    auto *formats = app.add_subcommand("formats", "List the import and export formats");

    std::vector<std::string> infoFiles;
    auto *info = app.add_subcommand("info", "Show type, size, colour mode and origin of image files");
    info->add_option("files", infoFiles, "Image files")->required();

    vektool::ConvertOptions convert;
    auto *conv = app.add_subcommand("convert", "Convert an image file to another type, colour mode or size");
    conv->add_option("input", convert.input, "Input image file")->required();
    conv->add_option("output", convert.output, "Output image file")->required();
    conv->add_option("--type", convert.type, "Output type: a type code or extension (default: from the name)");
    conv->add_option("--mode", convert.mode, "Colour mode: rgb, 256, 16, grey, mono (default: the type's)")
        ->check(CLI::IsMember({"rgb", "256", "16", "grey", "gray", "mono"}));
    conv->add_option("--size", convert.size, "Output size WxH (default: the input's)");
    conv->add_option("--quality", convert.quality, "JPEG quality 0..90 (default 75)");
    conv->add_flag("--compress", convert.compress, "Compressed TIFF (LZW, Group 4 for bilevel)");
    conv->add_option("--crop", convert.crop,
                     "Keep columns X0..X1 and rows Y0..Y1 (X0,Y0,X1,Y1), scaled to --size when given");
    conv->add_option("--rotate", convert.rotate, "Turn by 90, 180 or 270 degrees counter-clockwise (after --crop)")
        ->check(CLI::IsMember({90, 180, 270}));
    conv->add_flag("--flip", convert.flip, "Mirror top to bottom (after --rotate)");
    conv->add_flag("--flop", convert.flop, "Mirror left to right (after --flip)");

    std::string cardOutput, cardSize;
    auto *card = app.add_subcommand("testcard", "Write a generated colour test card");
    card->add_option("output", cardOutput, "Output image file")->required();
    card->add_option("--size", cardSize, "Size WxH (default 640x480)");

    std::string drawInput, drawView, drawOutput;
    auto *draw = app.add_subcommand("draw", "Draw an image file into a view and save what the view shows");
    draw->add_option("input", drawInput, "Image file")->required();
    draw->add_option("--view", drawView, "View size WxH")->required();
    draw->add_option("-o,--output", drawOutput, "Output image file")->required();

    vektool::RasterOptions raster;
    auto *rast = app.add_subcommand("raster", "Write the design-file raster elements of an image file");
    rast->add_option("input", raster.input, "Image file")->required();
    rast->add_option("-o,--output", raster.output, "Output file of element bytes")->required();
    rast->add_option("--origin", raster.origin, "X,Y,Z of the top-left corner (default 0,0,0)");
    rast->add_option("--scale", raster.scale, "Units per pixel (default 1)");
    rast->add_option("--level", raster.level, "Level 0..63 (default 1)");
    rast->add_flag("--use-color-table", raster.useColorTable, "Use the active colour table unchanged");
    rast->add_flag("--background", raster.background, "Set the raster's background flag");

    auto *movie = app.add_subcommand("movie", "Read, make, split and join FLI/FLC animations");
    movie->require_subcommand(1);
    std::string movieFile, splitInput, splitOutput;
    auto *movieInfo = movie->add_subcommand("info", "Show the size, frames and speed of a movie");
    movieInfo->add_option("file", movieFile, "FLI/FLC file, or the first of numbered still files")->required();
    vektool::MovieMakeOptions make;
    auto *movieMake = movie->add_subcommand("make", "Make an FLI/FLC file of numbered still files");
    movieMake->add_option("output", make.output, "Output .fli or .flc file")->required();
    movieMake->add_option("first", make.first, "The first still file, such as frame000.bmp")->required();
    movieMake->add_option("--speed", make.speed, "Delay between frames in 1/70 s (default 5)")
        ->check(CLI::Range(0, 1 << 20));
    movieMake->add_option("--colors", make.colors, "Palette size 1..256 (default 256)")->check(CLI::Range(1, 256));
    auto *movieSplit = movie->add_subcommand("split", "Write every frame of a movie as a numbered still file");
    movieSplit->add_option("input", splitInput, "FLI/FLC file")->required();
    movieSplit->add_option("output", splitOutput, "The first output file, such as out000.gif")->required();
    vektool::MovieJoinOptions join;
    auto *movieJoin = movie->add_subcommand("join", "Join two movies with a transition");
    movieJoin->add_option("first", join.first, "The first movie")->required();
    movieJoin->add_option("second", join.second, "The movie that follows")->required();
    movieJoin->add_option("output", join.output, "Output FLI/FLC file or first still file")->required();
    movieJoin->add_option("--transition", join.transition, "none, wipe-left, wipe-top or crossfade (default none)")
        ->check(CLI::IsMember({"none", "wipe-left", "wipe-top", "crossfade"}));
    movieJoin->add_option("--steps", join.steps, "Transition frames (default 8)")->check(CLI::Range(0, 1000));
    movieJoin->add_flag("--overlap", join.overlap, "Blend over the frames on both sides instead of adding frames");

    CLI11_PARSE(app, argc, argv);

    if (formats->parsed()) return vektool::printFormats();
    if (info->parsed()) return vektool::info(infoFiles);
    if (conv->parsed()) return vektool::convert(convert);
    if (card->parsed()) return vektool::testCard(cardOutput, cardSize);
    if (draw->parsed()) return vektool::draw(drawInput, drawView, drawOutput);
    if (rast->parsed()) return vektool::raster(raster);
    if (movieInfo->parsed()) return vektool::movieInfo(movieFile);
    if (movieMake->parsed()) return vektool::movieMake(make);
    if (movieSplit->parsed()) return vektool::movieSplit(splitInput, splitOutput);
    if (movieJoin->parsed()) return vektool::movieJoin(join);
    return 0;
}
