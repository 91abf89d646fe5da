// vekimage info: type, kind, size, colour mode and origin of image files.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/file_kind.h"
#include "tools/messages.h"
#include "tools/picture.h"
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

// Prints one line for one file, or reports the failure and returns its status for the caller to
// weigh against the others.
int infoOf(const std::string &file) {
    Input input;
    if (int failed = openInput(file, input)) return failed;
    const int type = input.found.type;
    ImageSize size{0, 0};
    int mode = 0, origin = 0;
    // The type that openInput settled on is passed along, so the library reads the header as the
    // same type that the line names.
    const int status = imageRUX_readFileInfo(&size, &mode, &origin, input.file.path().c_str(), type);
    if (status != 0) return fail(input.file.shown(), readFailure(status, type));
    std::printf("%s: %s (type %d, by %s)%s, %d x %d, %s, origin %s\n", input.file.shown().c_str(),
                formatName(type).c_str(), type, input.found.byContent ? "content" : "extension",
                kindNotes(input.file.path(), type).c_str(), size.x, size.y, modeName(mode), originName(origin));
    return 0;
}

}  // namespace

Command addInfoCommand(CLI::App &parent) {
    // The list is shared with the lambda below, since the parser fills it only after this function
    // has returned.
    auto files = std::make_shared<std::vector<std::string>>();
    CLI::App *app = parent.add_subcommand(
        "info", "Show type, kind, size, colour mode and origin of image files (pages of a TIFF, frames of a GIF, "
                "a JPEG's EXIF orientation); - reads standard input");
    app->add_option("files", *files, "Image files")->required();
    return {app, [files] {
                int exitStatus = 0;
                // A failed file does not end the run: the others are still shown and the highest
                // status is kept, so 0, 1, 0 ends as 1.
                for (const auto &file : *files) {
                    const int status = infoOf(file);
                    if (status > exitStatus) exitStatus = status;
                    // An interruption ends the whole list. The test comes after the maximum is
                    // taken, so the interrupted status is the one returned.
                    if (status >= kExitInterrupted) break;
                }
                return exitStatus;
            }};
}

}  // namespace vektool
