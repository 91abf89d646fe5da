// vekimage convert: a file to another type, layout, size or orientation through the picture API;
// many files into a folder with --jobs worker processes.
#include <sys/stat.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/animation.h"
#include "tools/batch.h"
#include "tools/capabilities.h"
#include "tools/command.h"
#include "tools/convert_options.h"
#include "tools/messages.h"
#include "tools/picture.h"
#include "tools/pictures.h"
#include "tools/progress.h"
#include "tools/sizes.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// The output type of a conversion: --type, else the output's name; TIFF compressed when asked.
int outputType(const ConvertOptions &o, const std::string &output) {
    int type = outputTypeOf(o.type, output);
    if (type == IMAGEFILE_TIFF && o.compress) type = IMAGEFILE_TIFF_COMPRESSED;
    return type;
}

// The options that do not apply to the output type are refused, not ignored. 0 or the status.
int checkOptions(const ConvertOptions &o, const std::string &output, int type) {
    const std::string shown = shownOutput(output);
    const ExportModes modes = exportModes(type);
    if (!modes.offered) return usageError(shown, "cannot write " + formatName(type) + " files");
    if (!o.mode.empty() && !modes.offers(modeFromWord(o.mode)))
        return usageError(shown, "colour mode not supported by " + formatName(type) + ": --mode " + o.mode + " (it writes " +
                                     modes.words() + ")");
    if (o.compress && !isTiff(type))
        return usageError(shown, "--compress applies to TIFF only; " + formatName(type) + " files have no such choice");
    const int compression = o.compression.empty() ? VEK_COMPRESSION_DEFAULT : compressionFromName(o.compression);
    if (o.quality >= 0 && !hasQuality(type, compression, VEK_LAYOUT_RGB)) {
        const bool withJpeg = compression == VEK_COMPRESSION_DEFAULT && hasQuality(type, VEK_COMPRESSION_JPEG, VEK_LAYOUT_RGB);
        return usageError(shown, "--quality applies to lossy codings only; " + formatName(type) + " files have no quality" +
                                     (withJpeg ? " unless written with --compress jpeg" : ""));
    }
    return 0;
}

// The compression to write: the one named; else the input's own where the type writes it too
// (lossy codings only when asked for); else the type's default.
int chosenCompression(const ConvertOptions &o, int type, int inputCompression, int layout) {
    if (!o.compression.empty()) return compressionFromName(o.compression);
    const bool lossless = inputCompression != VEK_COMPRESSION_DEFAULT && inputCompression != VEK_COMPRESSION_JPEG &&
                          inputCompression != VEK_COMPRESSION_LOSSY;
    if (o.compress || type == IMAGEFILE_TIFF_COMPRESSED || !lossless) return VEK_COMPRESSION_DEFAULT;
    return writesCompression(type, inputCompression, layout) ? inputCompression : VEK_COMPRESSION_DEFAULT;
}

// The layout to write: --mode's; bilevel for the fax codings; grey or true colour for JPEG
// inside TIFF; else the input's own (the type's nearest when it has not that one).
int wantedLayout(const ConvertOptions &o, int inputLayout) {
    if (!o.mode.empty()) return layoutOfMode(modeFromWord(o.mode));
    const int compression = compressionFromName(o.compression);
    if (compression == VEK_COMPRESSION_GROUP4 || compression == VEK_COMPRESSION_GROUP3) return VEK_LAYOUT_BILEVEL;
    const bool grey = inputLayout == VEK_LAYOUT_BILEVEL || inputLayout == VEK_LAYOUT_GREY || inputLayout == VEK_LAYOUT_GREY_ALPHA;
    if (compression == VEK_COMPRESSION_JPEG) return grey ? VEK_LAYOUT_GREY : VEK_LAYOUT_RGB;
    return inputLayout;
}

// A compression named for a type that does not write it with the layout is refused, saying
// which ones it writes.
int checkCompression(const std::string &output, int type, int compression, int layout) {
    if (compression == VEK_COMPRESSION_DEFAULT || writesCompression(type, compression, layout)) return 0;
    std::string names;
    for (int c : compressionsWritten(type, layout)) names += (names.empty() ? "" : ", ") + std::string(compressionName(c));
    return usageError(shownOutput(output), "--compress " + std::string(compressionName(compression)) +
                                               ": not a compression " + formatName(type) + " has for " +
                                               layoutWords(layout) + " pictures (it has " + (names.empty() ? "none" : names) +
                                               ")");
}

// Under -v: the layout written when the type has not the one wanted (for a type that is not read
// back, when the type has no colour mode for it).
void noteNearest(const std::string &output, int type, int wanted) {
    const int written = writtenLayout(type, wanted);
    const ExportModes modes = exportModes(type);
    const int mode = modeOfLayout(wanted);
    const bool offered = mode && (modes.offers(mode) || (mode == COLORMODE_256COLOR && modes.offers(COLORMODE_16COLOR)));
    if (written == wanted || (written == 0 && offered)) return;
    note(shownOutput(output), formatName(type) + " files hold no " + layoutWords(wanted) + " pictures; written " +
                                  (written ? std::string("as ") + layoutWords(written)
                                           : "in the nearest mode the type offers (" + modes.words() + ")"));
}

VekWriteOptions writeOptionsFor(const ConvertOptions &o, int type, int layout, int compression) {
    VekWriteOptions w;
    vekPicture_initWriteOptions(&w);
    w.type = type;
    w.layout = layout;
    w.colors = o.mode.empty() ? 0 : exactCapacity(modeFromWord(o.mode));
    w.quality = o.quality;
    w.compression = compression;
    w.dither = o.dither ? 1 : 0;
    w.background = o.background;
    w.flags = o.strip ? VEK_WRITE_STRIP_METADATA : 0;
    w.stop = pictureStop;
    return w;
}

// An animation to an animation type, no page named and no option that changes its pictures:
// every frame, with its delay, the loop count and transparency. -1 when it is not such a case,
// else the exit status. Standard input is read from the picture input's memory file.
int convertAnimation(const ConvertOptions &o, const PictureInput &input, const std::string &output, int type) {
    const bool plain = o.mode.empty() && o.size.empty() && o.crop.empty() && o.rotate == 0 && !o.flip && !o.flop &&
                       !o.autoOrient && o.gamma == 1.0;
    const bool pageNamed = input.shown() != shownInput(input.argument());  // NAME[N]
    if (!plain || !isAnimationType(type) || pageNamed) return -1;
    if (!isAnimationType(findType(input.name()).type)) return -1;
    Input in;
    if (int failed = openInput(input.name(), in, input.shown())) return failed;
    if (!isMovieType(in.found.type) && frameCountOf(in) < 2) return -1;  // a GIF of one frame is a still
    return convertFrames(in, output, type);
}

// One input to one output of the given type (-1: from the options and the output's name).
int convertFile(const ConvertOptions &o, const std::string &input, const std::string &output, int type) {
    if (type < 0) type = outputType(o, output);
    if (type < 0)
        return usageError(shownOutput(output), output == "-" ? "name the output type with --type"
                                                               : "unknown output type (name one with --type)");
    if (int bad = checkOptions(o, output, type)) return bad;
    PictureInput in;
    if (int failed = openPictureInput(input, in)) return failed;
    if (int done = convertAnimation(o, in, output, type); done >= 0) return done;
    PicturePtr picture;
    OutputFile out;  // made before the read, so that an unwritable target is found before a long one
    if (int failed = prepareOutput(out, output, type)) return failed;
    ImageSize fullSize{};
    if (int failed = readForConversion(o, in, picture, fullSize)) return failed;
    const int inputLayout = picture->layout, inputCompression = picture->compression;
    if (int failed = reshape(o, in.shown(), fullSize, picture)) return failed;
    if (int failed = layOverBackground(o, type, in.shown(), picture)) return failed;
    const int layout = wantedLayout(o, inputLayout);
    const int compression = chosenCompression(o, type, inputCompression, layout);
    if (int bad = checkCompression(output, type, compression, layout)) return bad;
    if (o.mode.empty()) noteNearest(output, type, layout);
    return writeOutput(out, output, *picture, writeOptionsFor(o, type, layout, compression));
}

bool isFolder(const std::string &path) {
    struct stat st;
    return (!path.empty() && path.back() == '/') || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::string baseName(const std::string &path) {
    const size_t slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    return dot != std::string::npos && dot > 0 ? file.substr(0, dot) : file;
}

// Inputs into a folder: each named after its input with the extension of its type (--type, or
// the input's own type).
int convertIntoFolder(const ConvertOptions &o, const std::vector<std::string> &inputs, const std::string &folder) {
    std::vector<BatchItem> items;
    std::map<std::string, std::string> taken;  // output -> input
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const auto &input : inputs) {
        if (input == "-") return usageError("standard input cannot be one of several inputs");
        const std::string file = withoutIndex(input);
        int type = outputType(o, "");
        if (type < 0) type = findType(file).type;  // kept as it is
        const std::string extension = extensionOf(type);
        const std::string output = prefix + baseName(file) + (extension.empty() ? "" : "." + extension);
        // A second input for the same output is not converted; the first one and the others are.
        std::string refusal;
        if (auto [it, fresh] = taken.emplace(output, input); !fresh)
            refusal = "not converted: " + it->second + " is written to " + output + " already";
        items.push_back({input, output, type, refusal});
    }
    return runBatch(items, o.jobs, [&o](const BatchItem &item) {
        if (item.type < 0) return fail(item.input, "unknown file type; name an output type with --type");
        return convertFile(o, item.input, item.output, item.type);
    });
}

}  // namespace

int runConvert(const ConvertOptions &o) {
    if (o.output.empty()) {
        if (o.files.size() != 2)
            return usageError("convert takes an input and an output (IN OUT, or IN... -o OUT)");
        if (isFolder(o.files[1]) && o.files[1] != "-") return convertIntoFolder(o, {o.files[0]}, o.files[1]);
        return convertFile(o, o.files[0], o.files[1], -1);
    }
    if (isFolder(o.output) && o.output != "-") return convertIntoFolder(o, o.files, o.output);
    if (o.files.size() != 1) return usageError("-o " + o.output + ": several inputs need an output folder (-o DIR/)");
    return convertFile(o, o.files[0], o.output, -1);
}

Command addConvertCommand(CLI::App &parent) {
    auto o = std::make_shared<ConvertOptions>();
    CLI::App *app = parent.add_subcommand(
        "convert", "Convert image files to another type, layout, size or orientation. A picture keeps its own layout "
                   "(bilevel, grey, palette, true colour, alpha) where the output type holds it. The output is "
                   "written to a temporary file and put in place only when complete; - reads standard input or writes "
                   "standard output; IN[N] reads page or frame N (from 0)");
    addConvertOptions(*app, *o);
    return {app, [o] { return runConvert(*o); }};
}

}  // namespace vektool
