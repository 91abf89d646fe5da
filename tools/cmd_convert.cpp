// vekimage convert: a file to another type, colour mode, size or orientation; many files into a
// folder with --jobs worker processes.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/animation.h"
#include "tools/batch.h"
#include "tools/command.h"
#include "tools/messages.h"
#include "tools/picture.h"
#include "tools/progress.h"
#include "tools/sizes.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

constexpr int kDefaultQuality = 75;

struct ConvertOptions {
    std::vector<std::string> files;  // inputs, and the output last when -o is not given
    std::string output;
    std::string type;  // a type code or name; empty: from the output's name
    std::string mode;  // empty: the type's default
    std::string size;
    int quality = kDefaultQuality;
    bool qualityGiven = false;
    bool compress = false;
    double gamma = 1.0;
    // Geometry, in this order: the crop rectangle (scaled to the size when given), the turn, the
    // mirrors.
    std::string crop;
    int rotate = 0;
    bool flip = false, flop = false;
    int jobs = 1;
};

bool isPaletteMode(int mode) {
    return mode == COLORMODE_16COLOR || mode == COLORMODE_256COLOR || mode == COLORMODE_MONOCHROME;
}

// The crop (sampled to `scaled` when given), the turn and the mirrors of the picture, in place.
int reshape(Picture &p, const ConvertOptions &o, const double *rect, const ImageSize *scaled) {
    const int format = p.isMap() ? IMAGEFORMAT_BYTEMAP : IMAGEFORMAT_RGB;
    if (rect) {
        ImageSize cut = scaled ? *scaled : ImageSize{int(rect[2] - rect[0]) + 1, int(rect[3] - rect[1]) + 1};
        HostBuffer out = HostBuffer::alloc(size_t(vekImage_memorySize(&cut, format)));
        if (!out) return IMAGE_ERR_NO_MEMORY;
        const int status = format == IMAGEFORMAT_RGB
                               ? vekImage_extractRGBSubImage(out.get(), &cut, p.pixels.get(), &p.size, rect)
                               : vekImage_extractByteMapSubImage(out.get(), &cut, p.pixels.get(), &p.size, rect, nullptr);
        if (status != 0) return status;
        p.pixels = std::move(out);
        p.size = cut;
    }
    if (o.rotate != 0) {
        void *image = p.pixels.get();
        if (int status = vekImage_rotate(&image, &p.size, image, &p.size, format, o.rotate, stopFunction())) return status;
        p.pixels.release();  // the turn released it and made `image`
        p.pixels.reset(image);
    }
    if (o.flip)
        if (int status = vekImage_mirror(p.pixels.get(), &p.size, format, 0, stopFunction())) return status;
    if (o.flop)
        if (int status = vekImage_mirror(p.pixels.get(), &p.size, format, 1, stopFunction())) return status;
    return 0;
}

void applyGamma(Picture &p, double gamma) {
    if (gamma == 1.0) return;
    if (p.isMap())
        imageRUX_applyGammaToPalette(p.red, p.green, p.blue, p.count, gamma);
    else
        imageRUX_applyGamma(p.pixels.get(), p.pixels.get(), &p.size, gamma);
}

// The output type of a conversion: --type, else the output's name; TIFF compressed when asked.
int outputType(const ConvertOptions &o, const std::string &output) {
    int type = outputTypeOf(o.type, output);
    if (type == IMAGEFILE_TIFF && o.compress) type = IMAGEFILE_TIFF_COMPRESSED;
    return type;
}

// The options that do not apply to the output type are refused, not ignored. 0 or the status.
int checkOptions(const ConvertOptions &o, const std::string &output, int type, int &mode) {
    const std::string shown = shownOutput(output);
    const ExportModes modes = exportModes(type);
    if (!modes.offered) return usageError(shown, "cannot write " + formatName(type) + " files");
    mode = o.mode.empty() ? modes.defaultMode : modeFromWord(o.mode);
    if (!modes.offers(mode))
        return usageError(shown, "colour mode not supported by " + formatName(type) + ": --mode " + o.mode + " (it writes " +
                                     modes.words() + ")");
    if (o.qualityGiven && type != IMAGEFILE_JPEG)
        return usageError(shown, "--quality applies to JPEG only; " + formatName(type) + " files have no quality");
    if (o.compress && !isTiff(type))
        return usageError(shown, "--compress applies to TIFF only; " + formatName(type) + " files have no such choice");
    return 0;
}

// The file as its plug-in readers give it: palette files go to palette outputs without a detour
// through true colour; true colour scaled to *requested when given.
int readWhole(const Input &in, int inMode, int mode, const ImageSize *requested, Picture &picture) {
    bool mapRead = !requested && (isPaletteMode(inMode) || inMode == COLORMODE_GREYSCALE) && isPaletteMode(mode);
    if (mapRead) {
        bool noMapReader = false;  // JPEG greys: through true colour
        if (int failed = readMap(in, picture, &noMapReader)) return failed;
        mapRead = !noMapReader;
    }
    return mapRead ? 0 : readRgb(in, picture, requested);
}

// A frame read in true colour, scaled to the size asked for.
int resizeFrame(const Input &in, Picture &picture, const ImageSize &requested) {
    unsigned char *scaled = nullptr;
    const int status = imageRUX_resize(&scaled, &requested, picture.pixels.get(), &picture.size, stopFunction());
    if (status != 0) {
        if (int stopped = checkInterrupted(in.file.shown(), "")) return stopped;
        return fail(in.file.shown(), readFailure(status, in.found.type));
    }
    picture.pixels.reset(scaled);
    picture.size = requested;
    return 0;
}

// An animation to an animation type, with no option that changes its pictures: every frame.
bool keepsFrames(const ConvertOptions &o, const Input &in, int type) {
    const bool plain = o.mode.empty() && o.size.empty() && o.crop.empty() && o.rotate == 0 && !o.flip && !o.flop &&
                       o.gamma == 1.0;
    if (!plain || !isAnimationType(in.found.type) || !isAnimationType(type)) return false;
    return isMovieType(in.found.type) || frameCountOf(in) > 1;  // a GIF of one frame is a still
}

// One input to one output of the given type (-1: from the options and the output's name).
int convertFile(const ConvertOptions &o, const std::string &inputName, const std::string &output, int type) {
    if (type < 0) type = outputType(o, output);
    if (type < 0)
        return usageError(shownOutput(output), output == "-" ? "name the output type with --type"
                                                               : "unknown output type (name one with --type)");
    int mode = 0;
    if (int bad = checkOptions(o, output, type, mode)) return bad;
    SizeRequest sizeSpec;
    parseSizeRequest(o.size, sizeSpec);  // checked on the command line

    std::string input = inputName;
    const int frame = frameSelector(input);  // "anim.gif[3]", "pages.tif[1]"
    Input in;
    if (int failed = openInput(input, in)) return failed;
    if (frame < 0 && keepsFrames(o, in, type)) return convertFrames(in, output, type);
    const std::string &shown = in.file.shown();
    Picture picture;  // a named frame is read first: its size is the frame's
    ImageSize size{0, 0};
    int inMode = 0;
    if (frame >= 0) {
        if (int failed = readFrame(in, frame, picture, !o.size.empty() && o.crop.empty())) return failed;
        size = picture.size;
    } else if (int status = imageRUX_readFileInfo(&size, &inMode, nullptr, in.file.path().c_str(), in.found.type)) {
        return fail(shown, readFailure(status, in.found.type));
    }
    double rect[4];
    const bool crop = !o.crop.empty();
    if (crop && !parseCrop(o.crop, size, rect))
        return usageError(shown, "bad crop \"" + o.crop + "\" (want X0,Y0,X1,Y1 inside the " + std::to_string(size.x) +
                                     " x " + std::to_string(size.y) + " image)");
    // A crop is scaled by the sub-image sampling; without one the resampler scales while reading.
    const ImageSize cropSize = crop ? ImageSize{int(rect[2] - rect[0]) + 1, int(rect[3] - rect[1]) + 1} : size;
    const ImageSize requested = sizeSpec.given() ? sizeSpec.resolve(cropSize) : cropSize;
    const bool resize = sizeSpec.given() && !crop;

    OutputFile out;  // made now, so that an unwritable target is found before a long read
    if (int failed = prepareOutput(out, output, type)) return failed;

    if (frame >= 0) {
        if (resize)
            if (int failed = resizeFrame(in, picture, requested)) return failed;
    } else if (int failed = readWhole(in, inMode, mode, resize ? &requested : nullptr, picture)) {
        return failed;
    }
    if (int status = reshape(picture, o, crop ? rect : nullptr, crop && sizeSpec.given() ? &requested : nullptr)) {
        if (int stopped = checkInterrupted(shown, "")) return stopped;
        return fail(shown, readFailure(status, in.found.type));
    }
    applyGamma(picture, o.gamma);
    // A picture of no more colours than the mode holds keeps them exactly; the optimiser's palette
    // would move them onto its grid.
    toExactColours(picture, exactCapacity(mode));
    if (int stopped = checkInterrupted(shown, "")) return stopped;
    const int quality = type == IMAGEFILE_JPEG ? o.quality : kDefaultQuality;
    return savePicture(out, output, type, mode, picture, quality);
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
        int type = outputType(o, "");
        if (type < 0) type = findType(input).type;  // kept as it is
        const std::string extension = extensionOf(type);
        const std::string output = prefix + baseName(input) + (extension.empty() ? "" : "." + extension);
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

}  // namespace

Command addConvertCommand(CLI::App &parent) {
    auto o = std::make_shared<ConvertOptions>();
    CLI::App *app = parent.add_subcommand(
        "convert", "Convert image files to another type, colour mode, size or orientation. The output is written "
                   "to a temporary file and put in place only when complete; - reads standard input or writes "
                   "standard output");
    app->add_option("files", o->files, "IN OUT, or the inputs when -o is given")->required();
    app->add_option("-o,--output", o->output,
                    "Output file, or a folder (DIR/) for the outputs of many inputs, each named after its input");
    app->add_option("-t,--type", o->type,
                    "Output type: a name or code of vekimage formats (gif, tiff, tiff-lzw, jpeg, ingr-rle, ...); "
                    "default: from the output's name")
        ->check(typeCheck());
    app->add_option("-m,--mode", o->mode,
                    "Colour mode: rgb, 256, 16, grey or mono (default: the type's). rgb is lossless; 256 and 16 keep a "
                    "picture of at most that many colours exactly and reduce more (lossy); grey and mono are lossy "
                    "for colour pictures; JPEG is lossy in every mode")
        ->check(modeCheck());
    app->add_option("-s,--size", o->size,
                    "Output size: WxH (exactly; WxH! too), Wx or xH (the other side keeps the aspect), or N%")
        ->check(sizeCheck());
    app->add_option("-Q,--quality", o->quality, "JPEG quality 0..90 (default 75)")
        ->check(CLI::Validator(
            [](std::string &text) {
                char *end = nullptr;
                const long q = std::strtol(text.c_str(), &end, 10);
                return !text.empty() && !*end && q >= 0 && q <= 90
                           ? std::string()
                           : "JPEG quality " + text + " is outside 0..90 (the most the library writes is 90)";
            },
            "0..90"))
        ->each([o](const std::string &) { o->qualityGiven = true; });
    app->add_flag("--compress", o->compress, "Compressed TIFF (LZW, Group 4 for monochrome); the same as --type tiff-lzw");
    app->add_option("--gamma", o->gamma, "Gamma correction, 1 for none (default 1)")->check(gammaCheck());
    app->add_option("--crop", o->crop,
                    "Keep columns X0..X1 and rows Y0..Y1 (X0,Y0,X1,Y1), scaled to --size when given");
    app->add_option("--rotate", o->rotate, "Turn by 90, 180 or 270 degrees counter-clockwise (after --crop)")
        ->check(CLI::IsMember({0, 90, 180, 270}));
    app->add_flag("--flip", o->flip, "Mirror top to bottom (after --rotate)");
    app->add_flag("--flop", o->flop, "Mirror left to right (after --flip)");
    app->add_option("-j,--jobs", o->jobs, "Worker processes for many inputs (default 1)")->check(CLI::Range(1, 256));
    return {app, [o] { return runConvert(*o); }};
}

}  // namespace vektool
