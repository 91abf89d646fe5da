/*
 * Carries one picture through a conversion and declares the command-line options that steer it.
 * The picture is first read, at a reduced scale if the wanted size allows, then reshaped, and laid
 * over a background if the output type cannot keep its transparency. Operations that make a new
 * picture go through one helper, which swaps it in on success and otherwise yields an exit status.
 * The full size travels beside the picture, because sizes are reckoned from it even when fewer
 * pixels were decoded.
 */
#include "tools/convert_options.h"

#include <cmath>
#include <utility>

#include "tools/capabilities.h"
#include "tools/command.h"
#include "tools/messages.h"
#include "tools/picture.h"
#include "tools/progress.h"
#include "tools/sizes.h"
#include "tools/types.h"

namespace vektool {
namespace {

// Starts from the library's defaults, so fields not set here keep them. The stop hook lets a long
// operation be interrupted; step then checks for that.
VekConvertOptions convertOptions(const ConvertOptions &o) {
    VekConvertOptions c;
    vekPicture_initConvertOptions(&c);
    c.dither = o.dither ? 1 : 0;
    c.background = o.background;
    c.filter = o.filter;
    c.stop = pictureStop;
    return c;
}

// One step on the picture: make(&result) gives the status and the new picture, which replaces
// the old one. 0, or the exit status after the failure was printed.
template <class Make>
int step(const char *verb, const std::string &shown, PicturePtr &picture, Make &&make) {
    VekPicture *made = nullptr;
    int status;
    {
        // The phase lives in a block of its own so that it has ended before any message below is
        // printed.
        Phase phase(verb, shown);
        status = make(&made);
    }
    // Takes ownership before the first return, so a picture made by an interrupted or failed
    // operation is released as well.
    PicturePtr result(made);
    // An interruption is looked for before the status, so that it gets its own exit status instead
    // of being told as a failed operation.
    if (int stopped = checkInterrupted(shown, "")) return stopped;
    if (status != 0) return fail(shown, vekImage_statusText(status));
    // The old picture is replaced last, since the operation reads from it; after a failure the
    // caller still holds it unchanged.
    picture = std::move(result);
    return 0;
}

// EXIF orientations 5 to 8 involve a quarter turn, so width and height change places when the
// picture is set upright; 1 to 4 keep them.
bool turnsSides(int orientation) { return orientation >= 5 && orientation <= 8; }

ImageSize swapped(ImageSize s) { return {s.y, s.x}; }

// The rectangle is measured on the picture as it stands, which is whole here, because
// readForConversion asks for no reduced scale when there is a crop.
int cropStep(const ConvertOptions &o, const std::string &shown, PicturePtr &picture, ImageSize &fullSize) {
    const ImageSize size{picture->width, picture->height};
    CropRect r;
    if (!parseCrop(o.crop, size, r))
        return usageError(shown, "bad crop \"" + o.crop + "\" (want WxH+X+Y reaching into the " + std::to_string(size.x) +
                                     " x " + std::to_string(size.y) + " image, or X0,Y0,X1,Y1 inside it)");
    // From here on the crop counts as the full size: a 200 x 100 crop with a size of 50% ends as
    // 100 x 50, whatever the image measured before.
    fullSize = {r.width, r.height};
    return step("cropping", shown, picture,
                [&](VekPicture **made) { return vekPicture_crop(made, picture.get(), r.x, r.y, r.width, r.height); });
}

std::string sizeText(ImageSize s) { return std::to_string(s.x) + "x" + std::to_string(s.y); }

// WxH was once an exact size; under -v scripts of that time are told where it now gives another.
void noteAspectKept(const SizeRequest &request, const std::string &shown, ImageSize target) {
    const ImageSize asked{request.width, request.height};
    // Only a bare WxH has changed its meaning; the forms that shrink or enlarge only, or that do
    // not fit inside, need no note. With 100x100 asked of a 400 x 200 picture the result is
    // 100x50, and the note is given.
    const bool plain = request.fit == SizeRequest::Fit::Inside && !request.onlyShrink && !request.onlyEnlarge;
    if (plain && asked.x > 0 && asked.y > 0 && (target.x != asked.x || target.y != asked.y))
        note(shown, "--size " + sizeText(asked) + " fits inside keeping the aspect: " + sizeText(target) + " (" +
                        sizeText(asked) + "! is that size exactly)");
}

// Brings the picture to the size asked for; without a size it leaves the picture as it is.
int sizeStep(const ConvertOptions &o, const std::string &shown, ImageSize fullSize, PicturePtr &picture) {
    SizeRequest request;
    if (!parseSizeRequest(o.size, request) || !request.given()) return 0;
    // Resolved against the full size, not the picture's own. If 50% is asked of a 4000 x 3000
    // image that was decoded at 2000 x 1500, the target must be 2000 x 1500; reckoned from the
    // decoded pixels it would be halved twice.
    const ImageSize target = request.resolve(fullSize);
    if (o.noteOldMeanings) noteAspectKept(request, shown, target);
    // The reduced decoding may have hit the target already, and then no resampling is done.
    if (target.x == picture->width && target.y == picture->height) return 0;
    const VekConvertOptions c = convertOptions(o);
    return step("resizing", shown, picture,
                [&](VekPicture **made) { return vekPicture_resize(made, picture.get(), target.x, target.y, &c); });
}

int turnStep(const ConvertOptions &o, const std::string &shown, PicturePtr &picture) {
    // Whole turns such as 0, 360 or -720 change nothing and are skipped. The note below is for odd
    // quarter turns, 90, 270 or -90; a half turn is the same either way round.
    if (std::fmod(o.rotate, 360.0) == 0) return 0;
    // Quarter turns once went counter-clockwise; under -v scripts of that time are told.
    if (o.noteOldMeanings && std::fabs(std::fmod(o.rotate, 180.0)) == 90)
        note(shown, "--rotate turns clockwise (the counter-clockwise turn is --rotate " + numberText(-o.rotate) + ")");
    const VekConvertOptions c = convertOptions(o);
    return step("turning", shown, picture,
                [&](VekPicture **made) { return vekPicture_rotate(made, picture.get(), o.rotate, &c); });
}

// Flip comes before flop, each as a step of its own, so the second works on the result of the
// first.
int mirrorSteps(const ConvertOptions &o, const std::string &shown, PicturePtr &picture) {
    if (o.flip)
        if (int failed = step("mirroring", shown, picture, [&](VekPicture **made) { return vekPicture_flip(made, picture.get()); }))
            return failed;
    if (o.flop)
        return step("mirroring", shown, picture, [&](VekPicture **made) { return vekPicture_flop(made, picture.get()); });
    return 0;
}

// Builds a check around a lookup that gives a negative code for an unknown name. The text itself
// is left alone, so the option keeps the name; the strings are captured by value because the check
// outlives this call.
CLI::Validator byName(int (*code)(const std::string &), const std::string &what, const std::string &names) {
    return CLI::Validator(
        [=](std::string &text) {
            return code(text) >= 0 ? std::string() : "unknown " + what + " \"" + text + "\" (want " + names + ")";
        },
        "NAME");
}

}  // namespace

// Reads the header first when a reduced decoding might do, then the picture itself, and returns in
// fullSize the dimensions the picture would have undecimated and, if it is to be turned upright,
// upright.
int readForConversion(const ConvertOptions &o, const PictureInput &input, PicturePtr &picture, ImageSize &fullSize) {
    VekReadOptions options = readOptions();
    SizeRequest request;
    PicturePtr header;
    VekReadOptions headerOnly = options;
    headerOnly.flags = VEK_READ_HEADER_ONLY;
    // A reader may decode at a reduced scale that still holds the size wanted (JPEG's 1/2 to 1/8);
    // a crop needs the whole picture. The full read says why a header cannot be read.
    const bool shrink = parseSizeRequest(o.size, request) && request.given() && o.crop.empty();
    // This read prints nothing if it fails; the work then goes on with a normal full read.
    if (shrink && input.read(header, headerOnly) == 0) {
        const bool turned = o.autoOrient && turnsSides(header->orientation);
        const ImageSize full{header->width, header->height};
        // The size is meant for the upright picture, while the reader works on the stored one, so
        // sides are swapped before and after. Stored 4000 x 3000 with orientation 6 and a size of
        // 300x400: upright 3000 x 4000, target 300 x 400, wanted from the reader 400 x 300.
        const ImageSize target = request.resolve(turned ? swapped(full) : full);
        const ImageSize wanted = turned ? swapped(target) : target;
        // A reduced decoding is asked for only if both sides shrink; otherwise the options keep
        // their defaults and the picture is read in full.
        if (wanted.x < full.x && wanted.y < full.y) options.targetWidth = wanted.x, options.targetHeight = wanted.y;
    }
    if (int failed = readPicture(input, picture, options)) return failed;
    // The header's dimensions are preferred, since the picture may have come back smaller than the
    // file says.
    fullSize = header ? ImageSize{header->width, header->height} : ImageSize{picture->width, picture->height};
    if (o.autoOrient && turnsSides(picture->orientation)) fullSize = swapped(fullSize);
    return 0;
}

// The order is fixed: upright first, so that crop and size refer to the picture as seen, then
// crop, size, turn and mirrors. The full size is passed by value, and cropStep updates this local
// copy for sizeStep.
int reshape(const ConvertOptions &o, const std::string &shown, ImageSize fullSize, PicturePtr &picture) {
    if (o.autoOrient)
        if (int failed = step("turning", shown, picture, [&](VekPicture **made) { return vekPicture_autoOrient(made, picture.get()); }))
            return failed;
    if (!o.crop.empty())
        if (int failed = cropStep(o, shown, picture, fullSize)) return failed;
    if (int failed = sizeStep(o, shown, fullSize, picture)) return failed;
    if (int failed = turnStep(o, shown, picture)) return failed;
    if (int failed = mirrorSteps(o, shown, picture)) return failed;
    applyGamma(*picture, o.gamma);
    // One picture is written: a frame's place on its animation's screen is no longer its own.
    picture->left = picture->top = picture->screenWidth = picture->screenHeight = 0;
    return 0;
}

int layOverBackground(const ConvertOptions &o, int type, const std::string &shown, PicturePtr &picture) {
    const int layout = picture->layout;
    // Nothing is done if the picture has no transparency or the output type keeps it in this
    // layout.
    if (!hasTransparency(*picture) || keepsAlpha(type, layout)) return 0;
    // With a palette it is enough to blend the colours in place, so no new picture is made.
    if (layout == VEK_LAYOUT_INDEXED) return layPaletteOver(*picture, o.background), 0;
    const VekConvertOptions c = convertOptions(o);
    // Drops the alpha channel but keeps the kind of picture: RGBA becomes RGB, and the other
    // layout that gets here becomes grey. The background colour goes along in the convert options.
    const int opaque = layout == VEK_LAYOUT_RGBA ? VEK_LAYOUT_RGB : VEK_LAYOUT_GREY;
    return step("converting", shown, picture,
                [&](VekPicture **made) { return vekPicture_convert(made, picture.get(), opaque, &c); });
}

// The options are bound to the fields of the struct by reference, so it must outlive the parsing.
// Values set in it beforehand stay as defaults, which is how the thumbnail command presets its
// size.
void addConvertOptions(CLI::App &app, ConvertOptions &o) {
    app.add_option("files", o.files, "IN OUT, or the inputs when -o is given")->required();
    app.add_option("-o,--output", o.output,
                   "Output file, or a folder (DIR/) for the outputs of many inputs, each named after its input");
    app.add_option("-t,--type", o.type,
                   "Output type: a name or code of vekimage formats (gif, tiff, tiff-lzw, jpeg, ingr-rle, ...); "
                   "default: from the output's name")
        ->check(typeCheck());
    app.add_option("-m,--mode", o.mode,
                   "Colour mode: rgb, 256, 16, grey or mono (default: the picture's own where the type holds it, else "
                   "the nearest it offers; -v says which). 256 and 16 keep a picture of at most that many colours "
                   "exactly and reduce more; grey and mono lose the colours; JPEG is lossy in every mode")
        ->check(modeCheck());
    app.add_option("-j,--jobs", o.jobs, "Worker processes for many inputs (default 1)")->check(CLI::Range(1, 256));
    app.add_option("-s,--size,--resize", o.size,
                   "Output size as ImageMagick's geometry: WxH fits inside keeping the aspect, WxH! exactly, WxH> only "
                   "shrinks, WxH< only enlarges, WxH^ covers, Wx or xH one side, N% or N%xM%, P@ at most P pixels (WxH "
                   "was exact in earlier versions: write WxH! for that)")
        ->check(sizeCheck());
    // A transform, not a check: it rewrites the text, so that the name is replaced by its numeric
    // code before the parser converts it into the field.
    app.add_option("--filter", o.filter, "Resize filter: box, linear, lanczos3, mitchell, nearest (default lanczos3 "
                                         "to reduce, mitchell to enlarge)")
        ->transform(CLI::Validator(
            [](std::string &text) {
                const int code = filterFromName(text);
                if (code < 0) return "unknown filter \"" + text + "\" (want box, linear, lanczos3, mitchell or nearest)";
                text = std::to_string(code);
                return std::string();
            },
            "NAME"));
    app.add_option("-Q,--quality", o.quality, "Quality 0..100 of lossy codings (JPEG, TIFF with --compress jpeg; "
                                              "default 75)")
        ->check(CLI::Validator(
            [](std::string &text) {
                // The end pointer catches trailing characters such as in "75x". Empty text needs
                // its own test, as strtol gives 0 for it with nothing left over; a number too big
                // for a long comes back as the largest long and fails the upper limit.
                char *end = nullptr;
                const long q = std::strtol(text.c_str(), &end, 10);
                return !text.empty() && !*end && q >= 0 && q <= 100 ? std::string()
                                                                    : "quality " + text + " is outside 0..100";
            },
            "0..100"));
    app.add_flag("--compress", o.compress,
                 "Compressed TIFF (LZW, Group 4 for bilevel pictures), the same as --type tiff-lzw; --compress NAME "
                 "names the compression (as --compression NAME)");
    app.add_option("--compression", o.compression,
                   "Compression, of those the output type has: " + compressionNames() +
                       " (default: the input's own where the type has it and it is lossless, else the type's)")
        ->check(byName(compressionFromName, "compression", compressionNames()));
    app.add_option("--gamma", o.gamma, "Gamma correction, 1 for none (default 1)")->check(gammaCheck());
    app.add_option("--crop", o.crop,
                   "Keep a rectangle: WxH+X+Y (offsets may be negative: WxH-X-Y), or the corners X0,Y0,X1,Y1");
    app.add_option("--rotate", o.rotate, "Turn clockwise by degrees (after --crop and --size); multiples of 90 exactly, "
                                         "other angles on a canvas holding the whole turned picture, filled with "
                                         "--background (earlier versions turned quarter turns counter-clockwise: "
                                         "negate the angle of old scripts)")
        ->check(CLI::Validator(
            [](std::string &text) {
                // The parsed angle is thrown away; this only decides whether the text is
                // acceptable.
                double degrees = 0;
                return parseDegrees(text, degrees) ? std::string() : "bad angle \"" + text + "\" (want degrees, clockwise)";
            },
            "DEGREES"));
    app.add_flag("--flip", o.flip, "Mirror top to bottom (after --rotate)");
    app.add_flag("--flop", o.flop, "Mirror left to right (after --flip)");
    app.add_flag("--auto-orient", o.autoOrient, "Turn the picture upright by its EXIF orientation first");
    app.add_flag("--strip", o.strip, "Write no metadata (ICC profile, EXIF, comment, resolution)");
    // The exclamation mark makes --no-dither the negative of the same flag, so both spellings set
    // one field.
    app.add_flag("--dither,!--no-dither", o.dither,
                 "Error diffusion when colours are reduced (the default), or the nearest colour");
    // The colour is stored by a callback, which the parser runs after the check below has accepted
    // the text.
    app.add_option_function<std::string>(
           "--background", [&o](const std::string &text) { parseColour(text, o.background); },
           "Colour for the corners of turned pictures and under alpha where the output has none: #RRGGBB, "
           "#RRGGBBAA or a name (default white)")
        ->check(CLI::Validator(
            [](std::string &text) {
                // Parsed into a scratch colour, so a refused value never reaches the options.
                VekColor c;
                return parseColour(text, c) ? std::string() : "unknown colour \"" + text + "\" (want #RRGGBB or a name)";
            },
            "COLOUR"));
}

}  // namespace vektool
