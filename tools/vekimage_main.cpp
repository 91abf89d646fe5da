// vekimage: the command-line face of the library.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "vekimage/vekimage.h"

namespace {

std::string plainLabel(const char *label) {
    std::string out;
    for (const char *c = label; *c; ++c)
        if (*c != '~') out += *c;
    return out;
}

std::string extensionOf(int type) {
    char ext[32];
    return imageRUX_getExtension(ext, type) == 0 ? ext : "*";
}

int printFormats() {
    std::printf("Import formats:\n");
    std::printf("  %-22s %5s  %s\n", "format", "type", "extension");
    char label[32];
    int type = 0;
    for (int i = 0; imageRUX_getImportFormat(label, &type, i) == 0; ++i)
        std::printf("  %-22s %5d  %s\n", plainLabel(label).c_str(), type, extensionOf(type).c_str());

    std::printf("\nExport formats (colour modes offered, * = default):\n");
    std::printf("  %-22s %5s  %-9s %s\n", "format", "type", "extension", "modes");
    static const char *const modeNames[] = {"rgb", "256", "16", "grey", "mono"};
    for (int i = 0; imageRUX_getExportFormat(label, &type, i) == 0; ++i) {
        int def = 0, flags[5] = {};
        std::string modes;
        if (imageRUX_getExportSupport(&def, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4], type) == 0) {
            // Modes are numbered 1 rgb, 2 16 colours, 3 256 colours, 4 grey, 5 mono.
            static const int modeCode[] = {COLORMODE_RGB, COLORMODE_256COLOR, COLORMODE_16COLOR, COLORMODE_GREYSCALE,
                                           COLORMODE_MONOCHROME};
            for (int m = 0; m < 5; ++m) {
                if (!flags[m]) continue;
                if (!modes.empty()) modes += ' ';
                modes += modeNames[m];
                if (modeCode[m] == def) modes += '*';
            }
        }
        std::printf("  %-22s %5d  %-9s %s\n", plainLabel(label).c_str(), type, extensionOf(type).c_str(),
                    modes.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    CLI::App app{"vekimage: read, write and convert raster image files"};
    app.set_version_flag("--version", std::string("vekimage ") + VEK_VERSION);
    app.require_subcommand(1);

    auto *formats = app.add_subcommand("formats", "List the import and export formats");

    CLI11_PARSE(app, argc, argv);

    if (formats->parsed()) return printFormats();
    return 0;
}
