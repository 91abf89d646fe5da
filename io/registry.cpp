/*
 * Answers questions about image file types from constant tables: which type a name or a file's
 * content points to, which extension and OS type a code has, and which formats the import and
 * export lists offer. Name lookups cut off the extension, change its case and search a table;
 * content detection runs the codec probes found through the route table. The exported functions at
 * the end are thin wrappers over the namespace's functions and tables. Nothing here is modified at
 * run time, so calls may come in any order, though probing results depend on the codecs the routes
 * hold at that moment.
 */
#include "io/registry.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/file.h"
#include "core/guard.h"
#include "core/host.h"
#include "core/memory.h"
#include "io/routes.h"
#include "vekimage/registry.h"

namespace vek::registry {
namespace {

// Indexed directly by type code, so the position of an entry is its code: "gif" stands at index 7,
// IMAGEFILE_GIF. Inserting or reordering entries would shift the codes after them.
constexpr TypeEntry kTypes[kTypeCount] = {
    {"tif", tag("TIFF")}, {"rgb", tag("TEXT")}, {"tga", tag("TPIC")}, {"tif", tag("TIFF")}, {"pct", tag("PICT")},
    {"pcx", tag("TEXT")}, {"eps", tag("EPSF")}, {"gif", tag("GIFf")}, {"wpg", tag("TEXT")}, {"bmp", tag("TEXT")},
    {"rs", tag("TEXT")},  {"p", tag("TEXT")},   {"a", tag("TEXT")},   {"rle", tag("TEXT")}, {"fli", tag("TEXT")},
    {"flc", tag("TEXT")}, {"bum", tag("TEXT")}, {"cot", tag("TEXT")}, {"jpg", tag("TEXT")}, {"cit", tag("TEXT")},
    {"tg4", tag("TEXT")}, {"fax", tag("TEXT")}, {"cal", tag("TEXT")}, {"int", tag("TEXT")}, {"rlc", tag("TEXT")},
};

// The order matters twice: it is the index callers pass to imageRUX_getImportFormat, and the order
// in which typeFromFile tries the probes. The last entry's type of -1 makes resolveType work the
// type out when it is handed to a reading call.
const ImportEntry kImports[] = {
    {"~CALS (Type I)", IMAGEFILE_CALS, false},
    {"~FLI", IMAGEFILE_FLI, true},
    {"F~LC", IMAGEFILE_FLC, true},
    {"~GIF", IMAGEFILE_GIF, true},
    {"~Img", IMAGEFILE_IMG, true},
    {"I~mg (24 Bit)", IMAGEFILE_IMG24, true},
    {"Intergraph B~ump", IMAGEFILE_INGR_BUMP, true},
    {"Intergraph CIT", IMAGEFILE_INGR_CIT, true},
    {"Intergraph ~COT", IMAGEFILE_INGR_COT, true},
    {"Intergraph ~RGB", IMAGEFILE_INGR_RGB, true},
    {"Intergraph RL~E", IMAGEFILE_INGR_RLE, true},
    {"Intergraph TG~4", IMAGEFILE_INGR_TG4, true},
    {"Intergraph Raster", IMAGEFILE_INGR_RASTER, true},
    {"~JPEG (JFIF)", IMAGEFILE_JPEG, false},
    {"~PCX", IMAGEFILE_PCX, false},
    {"RLC", IMAGEFILE_RLC, false},
    {"~Sun Raster", IMAGEFILE_SUNRASTER, false},
    {"T~arga", IMAGEFILE_TARGA, false},
    {"~TIFF", IMAGEFILE_TIFF_COMPRESSED, true},
    {"Windows ~BMP", IMAGEFILE_BMP, false},
    {"All Files [*.*]", -1, false},
};

// The position is the public index and is unrelated to the type code: index 0 is GIF, code 7. Each
// type listed here also has a row in kSupport; keep the two in step.
constexpr ExportEntry kExports[] = {
    {"CompuServe ~GIF", IMAGEFILE_GIF},
    {"~FLI", IMAGEFILE_FLI},
    {"F~LC", IMAGEFILE_FLC},
    {"~Img", IMAGEFILE_IMG},
    {"I~mg (24 Bit)", IMAGEFILE_IMG24},
    {"Intergraph ~CIT", IMAGEFILE_INGR_CIT},
    {"Intergraph ~COT", IMAGEFILE_INGR_COT},
    {"Intergraph ~RGB", IMAGEFILE_INGR_RGB},
    {"Intergraph R~LE", IMAGEFILE_INGR_RLE},
    {"~JPEG (JFIF)", IMAGEFILE_JPEG},
    {"Windows ~BMP", IMAGEFILE_BMP},
    {"PC~X", IMAGEFILE_PCX},
    {"~PICT", IMAGEFILE_PICT},
    {"P~ostScript", IMAGEFILE_POSTSCRIPT},
    {"~Sun Raster", IMAGEFILE_SUNRASTER},
    {"T~arga", IMAGEFILE_TARGA},
    {"TI~FF (Compressed)", IMAGEFILE_TIFF_COMPRESSED},
    {"~TIFF (Uncompressed)", IMAGEFILE_TIFF},
    {"~WordPerfect (WPG)", IMAGEFILE_WPG},
};

// Fields follow ExportSupport: type, default mode, then flags for true colour, 256 colours, 16
// colours, greyscale and monochrome. The GIF row 3, 0, 1, 0, 1, 0 means default
// COLORMODE_256COLOR, with 256 colours and greyscale offered. In every row the default mode's own
// flag is set.
constexpr ExportSupport kSupport[] = {
    {IMAGEFILE_TIFF, 1, 1, 1, 1, 1, 1},       {IMAGEFILE_TIFF_COMPRESSED, 1, 1, 1, 1, 1, 1},
    {IMAGEFILE_INGR_RGB, 1, 1, 0, 0, 0, 0},   {IMAGEFILE_TARGA, 1, 1, 0, 0, 0, 0},
    {IMAGEFILE_PICT, 1, 1, 1, 0, 1, 0},       {IMAGEFILE_PCX, 3, 0, 1, 1, 1, 0},
    {IMAGEFILE_POSTSCRIPT, 4, 1, 0, 0, 1, 0}, {IMAGEFILE_GIF, 3, 0, 1, 0, 1, 0},
    {IMAGEFILE_WPG, 3, 0, 1, 1, 1, 0},        {IMAGEFILE_BMP, 3, 1, 1, 1, 1, 0},
    {IMAGEFILE_SUNRASTER, 3, 0, 1, 0, 1, 0},  {IMAGEFILE_IMG, 3, 0, 1, 1, 1, 0},
    {IMAGEFILE_IMG24, 1, 1, 0, 0, 0, 0},      {IMAGEFILE_INGR_RLE, 5, 0, 0, 0, 0, 1},
    {IMAGEFILE_FLI, 3, 0, 1, 0, 0, 0},        {IMAGEFILE_FLC, 3, 0, 1, 0, 0, 0},
    {IMAGEFILE_INGR_COT, 4, 0, 0, 0, 1, 0},   {IMAGEFILE_JPEG, 1, 1, 0, 0, 1, 0},
    {IMAGEFILE_INGR_CIT, 5, 0, 0, 0, 0, 1},
};

// Menu labels are copied into the caller's buffer of 21 bytes.
constexpr size_t kLabelLimit = 20;

// Cuts a longer label at 20 characters and always terminates it. "~TIFF (Uncompressed)" is exactly
// 20 long, so it just fits; the tilde counts.
void copyLabel(char *out, const char *label) {
    if (!out) return;
    size_t n = std::strlen(label);
    if (n > kLabelLimit) n = kLabelLimit;
    std::memcpy(out, label, n);
    out[n] = '\0';
}

}  // namespace

std::span<const TypeEntry> types() { return kTypes; }
std::span<const ImportEntry> importList() { return kImports; }
std::span<const ExportEntry> exportList() { return kExports; }

// Searches by type, so row order is free. The pointer refers to the static table and must not be
// freed; null means the type has no export row.
const ExportSupport *exportSupport(int type) {
    for (const auto &s : kSupport)
        if (s.type == type) return &s;
    return nullptr;
}

// False covers a null name, a name without extension and one too long for out; out is a terminated
// string in each case.
bool extensionOf(const char *name, char (&out)[32]) {
    out[0] = '\0';
    if (!name) return false;
    NameParts parts = host().fileNames->parseName(name);
    if (parts.extension.size() >= sizeof out) return false;
    std::memcpy(out, parts.extension.c_str(), parts.extension.size() + 1);
    return !parts.extension.empty();
}

// The name alone decides; the file is not opened. "PHOTO.TIF" becomes "tif" and gives 3. The error
// is negative, which sends resolveType on to the content probes.
int typeFromExtension(const char *name) {
    char ext[32];
    if (!extensionOf(name, ext)) return IMAGE_ERR_BAD_ARG;
    // The cast matters: tolower on a negative char is undefined behaviour.
    for (char *c = ext; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
    // Code 0 is never compared, so "tif" answers the compressed TIFF type.
    for (int code = 1; code < kTypeCount; ++code)
        if (std::strcmp(ext, kTypes[code].extension) == 0) return code;
    return IMAGE_ERR_BAD_ARG;
}

// Returns the first probed import type whose codec accepts the file. An unopenable file gives
// IMAGE_ERR_CANNOT_OPEN, an unrecognised one -1.
int typeFromFile(const char *name) {
    {
        // Opened only to tell a missing file from an unknown one; the inner scope ends the
        // handle's life before the probes, which take the name.
        File f = File::open(name, "rb");
        if (!f) return IMAGE_ERR_CANNOT_OPEN;
    }
    for (const auto &entry : kImports) {
        // The codec is looked up on each call, so one set by replaceCodec is used. Types without a
        // codec or probe are passed over.
        const Codec *codec = entry.probed ? routes::route(entry.type).codec : nullptr;
        if (codec && codec->probe && codec->probe(name, entry.type) == 0) return entry.type;
    }
    return -1;
}

// Knows a shorter list than typeFromExtension and answers 0, not a negative code, when nothing
// matches: "a.bmp" gives 0 here but 9 there.
int fileNameType(const char *name) {
    char ext[32];
    if (!extensionOf(name, ext)) return 0;
    for (char *c = ext; *c; ++c) *c = char(std::toupper(static_cast<unsigned char>(*c)));
    static constexpr struct {
        const char *ext;
        int type;
    } kRowTypes[] = {{"RGB", 1}, {"TGA", 2}, {"TIF", 3}, {"PCT", 4}, {"GIF", 7}, {"RS", 10}, {"PCX", 5}};
    for (const auto &r : kRowTypes)
        if (std::strcmp(ext, r.ext) == 0) return r.type;
    return 0;
}

int osFileType(int *osType, int type) {
    if (!osType || type < 0 || type >= kTypeCount) return IMAGE_ERR_BAD_ARG;
    *osType = int(kTypes[type].osType);
    return 0;
}

// The negative test must come before the cast to size_t. On a bad index neither output is written,
// so a caller can count up from 0 until the error.
int getListEntry(auto list, char *label, int *type, int index) {
    if (index < 0 || size_t(index) >= list.size()) return IMAGE_ERR_BAD_ARG;
    copyLabel(label, list[size_t(index)].label);
    if (type) *type = list[size_t(index)].type;
    return 0;
}

}  // namespace vek::registry

using namespace vek;

extern "C" {

VEK_EXPORT int imageRUX_getImportFormat(char *label, int *type, int index) {
    return registry::getListEntry(registry::importList(), label, type, index);
}

VEK_EXPORT int imageRUX_getExportFormat(char *label, int *type, int index) {
    return registry::getListEntry(registry::exportList(), label, type, index);
}

// The buffer needs 4 bytes, as the longest extension has three characters. An out-of-range type
// still writes "*" along with the error.
VEK_EXPORT int imageRUX_getExtension(char *extension, int type) {
    if (type < 0 || type >= registry::kTypeCount) {
        if (extension) std::strcpy(extension, "*");
        return IMAGE_ERR_BAD_ARG;
    }
    if (extension) std::strcpy(extension, registry::types()[size_t(type)].extension);
    return 0;
}

VEK_EXPORT int imageRUX_getOSFileType(int *osType, int type) { return registry::osFileType(osType, type); }

VEK_EXPORT int imageRUX_typeFromExtension(const char *name) {
    return guarded([&] { return registry::typeFromExtension(name); });
}

VEK_EXPORT int vekImage_typeFromFile(const char *name) {
    return guarded([&] { return registry::typeFromFile(name); });
}

// Each output may be null to skip it; for a type without an export row none is written.
VEK_EXPORT int imageRUX_getExportSupport(int *defaultMode, int *trueColor, int *colors256, int *colors16,
                                         int *greyscale, int *monochrome, int type) {
    const registry::ExportSupport *s = registry::exportSupport(type);
    if (!s) return IMAGE_ERR_BAD_ARG;
    if (defaultMode) *defaultMode = s->defaultMode;
    if (trueColor) *trueColor = s->trueColor;
    if (colors256) *colors256 = s->colors256;
    if (colors16) *colors16 = s->colors16;
    if (greyscale) *greyscale = s->greyscale;
    if (monochrome) *monochrome = s->monochrome;
    return 0;
}

VEK_EXPORT int imageRUX_fileNameType(const char *name) {
    return guarded([&] { return registry::fileNameType(name); });
}

}  // extern "C"
