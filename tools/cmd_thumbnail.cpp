// vekimage thumbnail: convert with a size, upright and without metadata, as the thumbnails of
// ImageMagick's -thumbnail and vipsthumbnail are. A reader that can decodes at a reduced scale.
#include <memory>

#include "tools/command.h"
#include "tools/convert_options.h"

namespace vektool {

Command addThumbnailCommand(CLI::App &parent) {
    auto o = std::make_shared<ConvertOptions>();
    o->size = "128x128";
    o->autoOrient = true;
    o->strip = true;
    o->noteOldMeanings = false;  // a command of today: its sizes and turns had no other meaning
    CLI::App *app = parent.add_subcommand(
        "thumbnail", "Small pictures of image files: convert with --size (default 128x128, fitting inside), turned "
                     "upright by their EXIF orientation and without metadata; JPEG decoded at 1/2 to 1/8 of its size "
                     "when that still holds the size");
    addConvertOptions(*app, *o);
    return {app, [o] { return runConvert(*o); }};
}

}  // namespace vektool
