// File types and colour modes as the tool names them: the type names, extensions, titles and
// modes of the library's format query, and how a file's type is found.
#pragma once

#include <string>
#include <vector>

namespace vektool {

// A type code (as a number) or a name from the table ("gif", "tiff-lzw", "ingr-rle", "jpg", ...);
// -1 when it names no type.
int typeFromName(const std::string &text);
// Every type code the library knows, in code order.
std::vector<int> allTypes();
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
// The library's title of the type ("Windows BMP", "TIFF"), "type N" for a code it lacks.
std::string formatName(int type);
// Menu labels without their keyboard marks.
std::string plainLabel(const char *label);

bool isReadable(int type);   // the library reads files of the type
bool isTiff(int type);

// How the type of an input was found: by its name, or by its content (the library's content
// detection: magic numbers, probes, header checks).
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
