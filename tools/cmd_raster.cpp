// vekimage raster: the design-file raster elements of an image file (a header and its components).
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/messages.h"
#include "tools/picture.h"
#include "tools/progress.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

struct RasterOptions {
    std::string input, output;
    std::string origin = "0,0,0";  // X,Y,Z of the image's top-left corner
    double scale = 1.0;             // units per pixel
    int level = 1;
    bool useColorTable = false;  // keep the active colour table instead of adding the image's palette
    bool background = false;
};

// The extra %c catches trailing text: "1,2,3" converts three items, "1,2,3x" four and "1,2" two,
// and only three is accepted. The array may be partly filled when this returns false.
bool parseOrigin(const std::string &text, double (&origin)[3]) {
    char extra = 0;
    return std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &origin[0], &origin[1], &origin[2], &extra) == 3;
}

// The two causes named here need different remedies from the user; other codes share one general
// sentence.
const char *rasterCause(int status) {
    switch (status) {
    case IMAGE_ERR_BAD_ARG: return "image, scale, level or origin out of range for raster elements";
    case IMAGE_ERR_NO_MEMORY: return "not enough memory for the raster elements";
    default: return "raster elements not made";
    }
}

// The element bytes into the output, through its temporary file.
int writeBytes(const std::string &target, const std::vector<unsigned char> &bytes) {
    const std::string shown = shownOutput(target);
    OutputFile out;
    // The bytes are no image format, so -1 is passed where other commands give a type.
    if (int failed = prepareOutput(out, target, -1)) return failed;
    std::FILE *file = std::fopen(out.path().c_str(), "wb");
    if (!file) return fail(shown, "cannot create file: " + osReason(errno));
    // An empty list of bytes counts as written, since 0 of 0 bytes went out.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Saved at once, because the fclose that follows may change errno.
    const int error = errno;
    // fclose stands first so that the file is closed even after a short write. It can also fail by
    // itself when buffered bytes reach the disk, and then errno is the fresh one.
    if (std::fclose(file) != 0 || !written) return fail(shown, "write failed: " + osReason(written ? errno : error));
    if (std::string cause = out.commit(); !cause.empty()) return fail(shown, cause);
    return 0;
}

// The image is read as RGB and turned into an element list, and the list is flattened to bytes for
// writeBytes. The list is owned here from its creation until it is freed, so the failure paths
// release it too.
int makeRaster(const RasterOptions &o) {
    double origin[3];
    if (!parseOrigin(o.origin, origin)) return usageError("--origin " + o.origin + ": bad origin (want X,Y,Z)");
    Input in;
    if (int failed = openInput(o.input, in)) return failed;
    Picture picture;
    if (int failed = readRgb(in, picture)) return failed;
    void *list = nullptr;
    const int status = imageRUX_createRasterFromRGB(&list, picture.pixels.get(), &picture.size, origin, o.scale, o.level,
                                                    o.useColorTable, o.background, stopFunction());
    // Looked at before the status, so that a stop by the user is not told as a failure. A list may
    // already exist at that point and has to be freed.
    if (int stopped = checkInterrupted(in.file.shown(), "")) {
        if (list) vekHost_freeElementList(list);
        return stopped;
    }
    if (status != 0) {
        if (list) vekHost_freeElementList(list);
        return fail(in.file.shown(), rasterCause(status));
    }
    // Asked twice: without a buffer the call gives the length, then the second call fills a vector
    // of that size. A negative length becomes 0, so it cannot turn into a huge size_t.
    const long length = vekHost_getElementBytes(list, nullptr, 0);
    std::vector<unsigned char> bytes(size_t(length > 0 ? length : 0));
    vekHost_getElementBytes(list, bytes.data(), bytes.size());
    // The vector now holds its own copy, so the list can go before the file is written.
    vekHost_freeElementList(list);
    if (int failed = writeBytes(o.output, bytes)) return failed;
    // The summary goes to standard output, so it is left out when the output is "-" and the bytes
    // take that way.
    if (o.output != "-")
        std::printf("%s: %d x %d pixels, %zu bytes of raster elements\n", o.output.c_str(), picture.size.x,
                    picture.size.y, bytes.size());
    return 0;
}

}  // namespace

Command addRasterCommand(CLI::App &parent) {
    auto o = std::make_shared<RasterOptions>();
    CLI::App *app = parent.add_subcommand("raster", "Write the design-file raster elements of an image file");
    app->add_option("input", o->input, "Image file")->required();
    app->add_option("-o,--output", o->output, "Output file of element bytes")->required();
    app->add_option("--origin", o->origin, "X,Y,Z of the top-left corner (default 0,0,0)");
    app->add_option("--scale", o->scale, "Units per pixel (default 1)");
    app->add_option("--level", o->level, "Level 0..63 (default 1)");
    app->add_flag("--use-color-table", o->useColorTable, "Use the active colour table unchanged");
    app->add_flag("--background", o->background, "Set the raster's background flag");
    // The shared pointer in the lambda keeps the options alive from parsing until the command
    // runs.
    return {app, [o] { return makeRaster(*o); }};
}

}  // namespace vektool
