// vekimage info: what image files hold, read without their pixels: one line a file, or with
// --json one JSON object a file.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/file_kind.h"
#include "tools/messages.h"
#include "tools/pictures.h"
#include "tools/sizes.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// The origin is an index into the table, so 2 gives "lower left". The range test keeps any other
// value from reading outside the four entries.
const char *originName(int origin) {
    static const char *const names[] = {"upper left", "upper right", "lower left", "lower right"};
    return origin >= 0 && origin < 4 ? names[origin] : "unknown";
}

// How each EXIF orientation is shown upright with the tool's own options (turns clockwise).
const char *orientationRemedy(int orientation) {
    static const char *const remedies[] = {"",
                                           "upright",
                                           "upright with --flop",
                                           "upright with --rotate 180",
                                           "upright with --flip",
                                           "upright with --rotate 90 --flop",
                                           "upright with --rotate 90",
                                           "upright with --rotate 90 --flip",
                                           "upright with --rotate 270"};
    return orientation >= 1 && orientation <= 8 ? remedies[orientation] : "unknown";
}

std::string resolutionNote(const VekPicture &p) {
    if (p.xResolution <= 0 || p.yResolution <= 0) return "";
    const std::string x = numberText(p.xResolution), y = numberText(p.yResolution);
    if (p.resolutionUnit == VEK_UNIT_NONE) return x == y ? "" : ", pixel aspect " + x + ":" + y;
    const std::string unit = p.resolutionUnit == VEK_UNIT_INCH ? " dpi" : " dots per cm";
    return ", " + (x == y ? x : x + " x " + y) + unit;
}

// What the picture API tells beyond the plug-in's line: alpha, resolution, orientation, profile.
std::string pictureNotes(const VekPicture &p) {
    std::string notes = hasAlpha(p.layout) ? ", alpha" : "";
    if (p.layout == VEK_LAYOUT_INDEXED && p.transparentIndex >= 0)
        notes += ", transparent colour " + std::to_string(p.transparentIndex);
    notes += resolutionNote(p);
    if (p.orientation >= 2)  // 1 is upright, as a picture without one
        notes += ", EXIF orientation " + std::to_string(p.orientation) + " (" + orientationRemedy(p.orientation) + ")";
    if (p.icc) notes += ", ICC profile";
    return notes;
}

// The line of a file: the type, how it was found, the kind, size, colour mode and origin as the
// plug-in interface reads them (the layout's words where it does not), then the picture's notes.
void printLine(const PictureInput &input, const VekPicture &p) {
    ImageSize size{p.width, p.height};
    int mode = 0, origin = 0;
    const std::string name = input.name();
    const bool plugin = imageRUX_readFileInfo(&size, &mode, &origin, name.c_str(), p.fileType) == 0;
    std::printf("%s: %s (type %d, by %s)%s, %d x %d, %s, origin %s%s\n", input.shown().c_str(),
                formatName(p.fileType).c_str(), p.fileType, foundByName(p.foundBy), kindNotes(name, p.fileType, input.index()).c_str(),
                p.width, p.height, plugin ? modeName(mode) : layoutWords(p.layout), originName(plugin ? origin : 0),
                pictureNotes(p).c_str());
}

using Json = nlohmann::ordered_json;

// The delay of every frame (of the one chosen when the name chooses one), in milliseconds.
Json delaysOf(const PictureInput &input, const VekPicture &p) {
    Json delays = Json::array({p.delay});
    VekReadOptions options = readOptions();
    options.flags = VEK_READ_HEADER_ONLY;
    for (int index = 1; input.index() == 0 && index < p.count; ++index) {
        PicturePtr frame;
        if (input.read(frame, options, index) != 0) break;
        delays.push_back(frame->delay);
    }
    return delays;
}

// The keys of the Python package's vekimage.info(), in its order.
void printJson(const PictureInput &input, const VekPicture &p) {
    Json record;
    record["type"] = mainName(p.fileType);
    record["type_code"] = p.fileType;
    record["found_by"] = foundByName(p.foundBy);
    record["width"] = p.width;
    record["height"] = p.height;
    record["layout"] = layoutName(p.layout);
    record["alpha"] = hasAlpha(p.layout) || (p.layout == VEK_LAYOUT_INDEXED && p.transparentIndex >= 0);
    record["bits"] = p.bitsPerSample;
    record["palette_count"] = p.layout == VEK_LAYOUT_INDEXED ? p.paletteCount : 0;
    record["pages"] = p.count;
    record["page"] = p.index;
    record["delays"] = delaysOf(input, p);
    record["loop"] = p.loopCount;
    record["resolution"] = {{"x", p.xResolution}, {"y", p.yResolution}, {"unit", unitName(p.resolutionUnit)}};
    record["orientation"] = p.orientation;
    record["icc"] = p.icc != nullptr;
    record["exif"] = p.exif != nullptr;
    record["compression"] = compressionName(p.compression);
    record["comment"] = p.comment ? Json(p.comment) : Json(nullptr);
    record["file"] = input.argument();
    std::printf("%s\n", record.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
}

int infoOf(const std::string &file, bool json) {
    PictureInput input;
    if (int failed = openPictureInput(file, input)) return failed;
    VekReadOptions options = readOptions();
    options.flags = VEK_READ_HEADER_ONLY;
    PicturePtr header;
    if (int failed = readPicture(input, header, options)) return failed;
    if (json) printJson(input, *header);
    else printLine(input, *header);
    return 0;
}

}  // namespace

Command addInfoCommand(CLI::App &parent) {
    auto files = std::make_shared<std::vector<std::string>>();
    auto json = std::make_shared<bool>(false);
    CLI::App *app = parent.add_subcommand(
        "info", "Show what image files hold: type and how it was found, kind, size, colour mode, origin, alpha, "
                "resolution, EXIF orientation, ICC profile, the pages of a TIFF and the frames of a GIF; - reads "
                "standard input, FILE[N] tells of page or frame N");
    app->add_option("files", *files, "Image files")->required();
    app->add_flag("--json", *json, "One JSON object a file, a line each (the keys are listed in the README)");
    return {app, [files, json] {
                int exitStatus = 0;
                for (const auto &file : *files) {
                    const int status = infoOf(file, *json);
                    if (status > exitStatus) exitStatus = status;
                    if (status >= kExitInterrupted) break;
                }
                return exitStatus;
            }};
}

}  // namespace vektool
