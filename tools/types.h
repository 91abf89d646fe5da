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

// How the type of an input was found: by its content (the library's content detection: magic
// numbers, probes, header checks), else by its name's extension.
struct FoundType {
    int type = -1;
    bool byContent = false;
};
FoundType findType(const std::string &path);

// The picture API's codes by the words the tool prints and takes (those of the Python package
// too): layouts ("bilevel", "grey", "grey_alpha", "indexed", "rgb", "rgba"), compressions
// ("none", "lzw", "deflate", ...; "default" for none named), resolution units and how a type
// was found. Unknown codes give "unknown".
const char *layoutName(int layout);
const char *compressionName(int compression);
const char *unitName(int unit);
const char *foundByName(int foundBy);
// A compression named on the command line (any case; ImageMagick's "zip" and "fax" too); -1
// when it names none. "default" is not one of them.
int compressionFromName(const std::string &name);
std::string compressionNames();  // "none, lzw, deflate, ..."
// A resampling filter by name (box, linear, lanczos3, mitchell, nearest, default; ImageMagick's
// triangle, lanczos and point too); -1 when it names none.
int filterFromName(const std::string &name);
// Bytes a pixel of a layout (0 for bilevel, 1 bit a pixel), and whether it has alpha.
int layoutChannels(int layout);
bool hasAlpha(int layout);
// The picture's layout as `info` says it: "true colour", "greyscale with alpha", ...
const char *layoutWords(int layout);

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
// The picture layout of a colour mode: rgb, 256 and 16 (indexed), grey, mono (bilevel).
int layoutOfMode(int mode);
// The colour mode of a layout without alpha (indexed: 256); 0 for the alpha layouts.
int modeOfLayout(int layout);

}  // namespace vektool
