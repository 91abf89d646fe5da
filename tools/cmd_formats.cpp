// vekimage formats: the import and export lists, with the names --type takes, and the types the
// library reads or writes beyond them.
#include <cstdio>
#include <set>
#include <string>

#include "tools/command.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// The modes a type writes, the default one marked.
std::string modeWords(int type) {
    // The words come out in the fixed order of the loop below, whatever the default is; the star
    // follows the default mode's word. A type that offers none of the five modes gives an empty
    // string, which printOthers relies on.
    const ExportModes modes = exportModes(type);
    std::string words;
    for (int mode : {COLORMODE_RGB, COLORMODE_256COLOR, COLORMODE_16COLOR, COLORMODE_GREYSCALE, COLORMODE_MONOCHROME}) {
        if (!modes.offers(mode)) continue;
        words += (words.empty() ? "" : " ") + std::string(modeWord(mode)) + (mode == modes.defaultMode ? "*" : "");
    }
    return words;
}

// The types on neither menu: "read", "read, written in ...", "written in ...".
void printOthers(const std::set<int> &listed) {
    // The heading waits for the first type that is not listed, so nothing at all is printed when
    // the menus cover every type.
    bool first = true;
    for (int type : allTypes()) {
        if (listed.count(type)) continue;
        if (first) {
            std::printf("\nOther types (not on the menus):\n");
            std::printf("  %-22s %5s  %-12s %-9s %s\n", "format", "type", "name", "extension", "read, modes written");
            first = false;
        }
        const std::string modes = modeWords(type);
        // A type that is read but has no modes shows "read" alone, without a trailing comma; one
        // that is not read shows just its modes.
        const std::string what = isReadable(type) ? (modes.empty() ? "read" : "read, " + modes) : modes;
        std::printf("  %-22s %5d  %-12s %-9s %s\n", formatName(type).c_str(), type, mainName(type).c_str(),
                    extensionOf(type).c_str(), what.c_str());
    }
}

// Both menus are walked by index until the library returns a nonzero status, with label and type
// refilled on each call.
int printFormats() {
    std::printf("Import formats (--type takes the name, an other name or the type code):\n");
    std::printf("  %-22s %5s  %-12s %s\n", "format", "type", "name", "other names");
    char label[32];
    int type = 0;
    std::set<int> listed;
    for (int i = 0; imageRUX_getImportFormat(label, &type, i) == 0; ++i) {
        // A negative type code stands for no single type, so its name stays blank and a star
        // replaces the other names.
        std::printf("  %-22s %5d  %-12s %s\n", plainLabel(label).c_str(), type, type < 0 ? "" : mainName(type).c_str(),
                    type < 0 ? "*" : otherNames(type).c_str());
        listed.insert(type);
    }

    std::printf("\nExport formats (colour modes offered, * = default):\n");
    std::printf("  %-22s %5s  %-12s %-9s %s\n", "format", "type", "name", "extension", "modes");
    for (int i = 0; imageRUX_getExportFormat(label, &type, i) == 0; ++i) {
        std::printf("  %-22s %5d  %-12s %-9s %s\n", plainLabel(label).c_str(), type, mainName(type).c_str(),
                    extensionOf(type).c_str(), modeWords(type).c_str());
        listed.insert(type);
    }
    // Has to come after both loops: a type on either menu must be in the set by now, or it would
    // be printed a second time among the others.
    printOthers(listed);
    std::printf("\nLossless: rgb, and 256 or 16 for a picture of at most that many colours (its exact colours);\n"
                "reduced: 256 and 16 for more colours (an optimised palette), grey and mono for colour pictures;\n"
                "JPEG loses detail in every mode.\n");
    return 0;
}

}  // namespace

Command addFormatsCommand(CLI::App &parent) {
    CLI::App *app = parent.add_subcommand("formats", "List the import and export formats and the names of their types");
    // The command takes no options, so the plain function serves as its action and no shared
    // options object is needed, unlike in convert.
    return {app, printFormats};
}

}  // namespace vektool
