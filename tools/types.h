// File types and colour modes as the tool names them: one table of type names and extensions
// (the library's own extensions and the usual aliases), the format labels of the library's menus,
// and how a file's type is found.
#pragma once

#include <string>

namespace vektool {

// A type code (as a number) or a name from the table ("gif", "tiff-lzw", "ingr-rle", "jpg", ...);
// -1 when it names no type.
int typeFromName(const std::string &text);
// The type the file name's extension stands for (any case), -1 when none; ".tif" and ".tiff" give
// 3, as the library's own lookup does.
int typeFromExtension(const std::string &path);
// The type of an output: --type when given, else the target's name (a ".tif" is uncompressed
// TIFF); -1 when neither names one.
int outputTypeOf(const std::string &typeOption, const std::string &target);
// The extension written for a type ("tif", "jpg", ...), without the dot.
std::string extensionOf(int type);
// The names --type accepts for a type, the first the main one: "tiff-lzw".
std::string mainName(int type);
std::string otherNames(int type);
// The library's menu label ("Windows BMP", "TIFF (Compressed)"), "type N" for a code it lacks.
std::string formatName(int type);
// Menu labels without their keyboard marks.
std::string plainLabel(const char *label);

bool isReadable(int type);   // in the import list
bool isTiff(int type);

// How the type of an input was found: by its name, or by its content (the library's probes, then
// the tool's own for the formats the library finds by name only).
struct FoundType {
    int type = -1;
    bool byContent = false;
};
FoundType findType(const std::string &path);

// Colour modes: the words of --mode (rgb, 256, 16, grey, mono) and the words of info.
int modeFromWord(const std::string &word);  // 0 when none
const char *modeWord(int mode);
const char *modeName(int mode);
// The modes a type writes: bit (1 << mode) for each offered mode; 0 when the type has no writer.
struct ExportModes {
    int defaultMode = 0;
    unsigned offered = 0;
    bool offers(int mode) const { return (offered >> mode) & 1; }
    std::string words() const;  // "rgb, 256, grey"
};
ExportModes exportModes(int type);

}  // namespace vektool
