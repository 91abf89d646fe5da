// vekimage draw: a file drawn into a standalone view, and what the view shows saved.
#include <memory>
#include <string>

#include "tools/command.h"
#include "tools/files.h"
#include "tools/messages.h"
#include "tools/picture.h"
#include "tools/sizes.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

struct DrawOptions {
    std::string input, view, output, type;
};

// Every argument is checked and the input opened before the view is made, so a bad option ends
// here with nothing drawn or written. The picture passes from the file into view 1, from there
// into a buffer, and on to saveTrueColour.
int drawFile(const DrawOptions &o) {
    int status = 0;
    const int type = outputTypeOrFail(o.type, o.output, status);
    if (status) return status;
    ImageSize size{0, 0};
    if (!parseWxH(o.view, size) || size.x > 32768 || size.y > 32768)
        return usageError("--view " + o.view + ": bad view size (want WxH, at most 32768 a side)");
    Input in;
    if (int failed = openInput(o.input, in)) return failed;
    // The corners are inclusive: a 640x480 view runs from 0,0 to 639,479.
    if (vekHost_createView(1, 0, 0, size.x - 1, size.y - 1) != 0) return fail(o.view, "the view cannot be made");
    // The draw finds the type from the name or the content itself; the tool knows more names and
    // contents.
    const char *name = in.file.path().c_str();
    int libraryType = imageRUX_typeFromExtension(name);
    if (libraryType < 0) libraryType = vekImage_typeFromFile(name);
    // The two TIFF types count as one here, so a difference in compression alone does not ask for
    // another name. When the types do differ, the draw gets a name with the extension of the type
    // that openInput found.
    const bool same = libraryType == in.found.type || (isTiff(libraryType) && isTiff(in.found.type));
    NamedAs named(in.file.path(), same ? "" : extensionOf(in.found.type));
    if (int drawn = imageRUX_draw(1, named.path().c_str()))
        return fail(in.file.shown(), readFailure(drawn, in.found.type));
    Picture shown;
    shown.size = size;
    // The size_t casts come before the products: 32768 x 32768 x 3 is 3221225472, more than a
    // 32-bit int holds.
    const size_t bytes = size_t(size.x) * size_t(size.y) * 3;
    shown.pixels = HostBuffer::alloc(bytes);
    if (!shown.pixels) return fail(shownOutput(o.output), "not enough memory for the picture");
    if (vekHost_getViewPixels(1, shown.pixels.get(), bytes, nullptr) != 0) return fail(shownOutput(o.output), "view lost");
    // The pixels are already copied into shown, so the save does not need the view.
    vekHost_destroyView(1);
    return saveTrueColour(o.output, type, shown);
}

}  // namespace

Command addDrawCommand(CLI::App &parent) {
    auto o = std::make_shared<DrawOptions>();
    CLI::App *app = parent.add_subcommand("draw", "Draw an image file into a view and save what the view shows");
    app->add_option("input", o->input, "Image file")->required();
    app->add_option("--view,--size", o->view, "View size WxH")->required();
    app->add_option("-o,--output", o->output, "Output image file")->required();
    app->add_option("-t,--type", o->type, "Output type (default: from the output's name)")->check(typeCheck());
    // The lambda shares ownership of the options, because the parser fills them and run reads them
    // after this function has returned.
    return {app, [o] { return drawFile(*o); }};
}

}  // namespace vektool
