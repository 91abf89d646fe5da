/*
 * Translates between type numbers, the names of --type, file extensions, colour modes and labels
 * for display. Names and extensions come from the table kTypes, while format labels, readability
 * and export modes are asked of the library, with a few answers fixed here. An input goes through
 * findType, which tries the extension before the content. An output type comes from outputTypeOf,
 * and exportModes tells which modes a type can be written in.
 */
#include "tools/types.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "tools/file_kind.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// Every type with the names --type takes (the first is the main one) and the extensions that
// stand for it (the first is the one written).
struct TypeEntry {
    int type;
    const char *names;       // space-separated
    const char *extensions;  // space-separated; may be empty
};
constexpr TypeEntry kTypes[] = {
    // The library reads both TIFF types alike and calls a ".tif" file type 3; written, a TIFF is
    // uncompressed unless compression is asked for (outputTypeOf).
    {IMAGEFILE_TIFF, "tiff tif", ""},
    {IMAGEFILE_TIFF_COMPRESSED, "tiff-lzw", "tif tiff"},
    {IMAGEFILE_INGR_RGB, "ingr-rgb", "rgb"},
    {IMAGEFILE_TARGA, "targa", "tga"},
    {IMAGEFILE_PICT, "pict", "pct pict"},
    {IMAGEFILE_PCX, "pcx", "pcx"},
    {IMAGEFILE_POSTSCRIPT, "eps postscript", "eps ps"},
    {IMAGEFILE_GIF, "gif", "gif"},
    {IMAGEFILE_WPG, "wpg", "wpg"},
    {IMAGEFILE_BMP, "bmp", "bmp dib"},
    {IMAGEFILE_SUNRASTER, "sun sunraster", "rs ras"},
    {IMAGEFILE_IMG, "img", "p"},
    {IMAGEFILE_IMG24, "img24", "a"},
    {IMAGEFILE_INGR_RLE, "ingr-rle", "rle"},
    {IMAGEFILE_FLI, "fli", "fli"},
    {IMAGEFILE_FLC, "flc", "flc"},
    {IMAGEFILE_INGR_BUMP, "ingr-bump", "bum"},
    {IMAGEFILE_INGR_COT, "ingr-cot", "cot"},
    {IMAGEFILE_JPEG, "jpeg", "jpg jpeg jpe jfif"},
    {IMAGEFILE_INGR_CIT, "ingr-cit", "cit"},
    {IMAGEFILE_INGR_TG4, "ingr-tg4", "tg4"},
    {IMAGEFILE_FAX, "fax", "fax"},
    {IMAGEFILE_CALS, "cals", "cal cals"},
    {IMAGEFILE_INGR_RASTER, "ingr-raster", "int"},
    {IMAGEFILE_RLC, "rlc", "rlc"},
    {IMAGEFILE_INGR_TYPE29, "ingr-type29", ""},
};

const TypeEntry *entryOf(int type) {
    for (const auto &e : kTypes)
        if (e.type == type) return &e;
    return nullptr;
}

// Whether `word` is one of the space-separated words of `list`.
bool listHas(const char *list, const std::string &word) {
    // Words are compared at full length, so tif does not match inside tiff. An empty word matches
    // nothing in the table, whose lists hold no empty words.
    for (const char *p = list; *p;) {
        const char *end = std::strchr(p, ' ');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n == word.size() && word.compare(0, n, p, n) == 0) return true;
        p += n + (end ? 1 : 0);
    }
    return false;
}

std::string firstWord(const char *list) {
    const char *end = std::strchr(list, ' ');
    return end ? std::string(list, end) : std::string(list);
}

std::string lower(std::string s) {
    // The cast is needed because tolower is defined only for unsigned char values and EOF, and a
    // plain char from a non-ASCII name may be negative.
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct ModeEntry {
    int mode;
    const char *word, *name;
};
// The order here is the order in which ExportModes::words lists the modes.
constexpr ModeEntry kModes[] = {{COLORMODE_RGB, "rgb", "true colour"},
                                {COLORMODE_256COLOR, "256", "256 colours"},
                                {COLORMODE_16COLOR, "16", "16 colours"},
                                {COLORMODE_GREYSCALE, "grey", "greyscale"},
                                {COLORMODE_MONOCHROME, "mono", "monochrome"}};

}  // namespace

int typeFromName(const std::string &text) {
    if (text.empty()) return -1;
    if (std::strspn(text.c_str(), "0123456789") == text.size()) {
        // At most three digits reach strtol; a longer number is refused as -1.
        const long code = text.size() < 4 ? std::strtol(text.c_str(), nullptr, 10) : -1;
        return entryOf(int(code)) ? int(code) : -1;
    }
    const std::string word = lower(text[0] == '.' ? text.substr(1) : text);
    // Names get a pass of their own before extensions: tif is a name of IMAGEFILE_TIFF but an
    // extension of IMAGEFILE_TIFF_COMPRESSED, and must give the first here. jpg is no name, so the
    // second pass finds it.
    for (const auto &e : kTypes)
        if (listHas(e.names, word)) return e.type;
    for (const auto &e : kTypes)
        if (listHas(e.extensions, word)) return e.type;
    return -1;
}

int typeFromExtension(const std::string &path) {
    // Only the last path component is searched, so the dot in dir.tif/scan is not taken for an
    // extension.
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) return -1;  // a leading dot names a hidden file
    const std::string extension = lower(file.substr(dot + 1));
    for (const auto &e : kTypes)
        if (listHas(e.extensions, extension)) return e.type;
    return -1;
}

int outputTypeOf(const std::string &typeOption, const std::string &target) {
    if (!typeOption.empty()) return typeFromName(typeOption);
    const int type = target == "-" ? -1 : typeFromExtension(target);
    // A .tif target becomes the uncompressed type; an explicit tiff-lzw has returned above and
    // keeps its compression.
    return type == IMAGEFILE_TIFF_COMPRESSED ? IMAGEFILE_TIFF : type;
}

std::string extensionOf(int type) {
    // The uncompressed entry lists no extensions, so the compressed one supplies tif.
    if (type == IMAGEFILE_TIFF) type = IMAGEFILE_TIFF_COMPRESSED;
    const TypeEntry *e = entryOf(type);
    return e && *e->extensions ? firstWord(e->extensions) : "";
}

std::string mainName(int type) {
    const TypeEntry *e = entryOf(type);
    return e ? firstWord(e->names) : std::to_string(type);
}

std::string otherNames(int type) {
    const TypeEntry *e = entryOf(type);
    if (!e) return "";
    std::string out;
    for (const char *list : {e->names, e->extensions}) {
        for (const char *p = list; *p;) {
            const char *end = std::strchr(p, ' ');
            const std::string word = end ? std::string(p, end) : std::string(p);
            // out is itself a space-separated list, so listHas can drop words already taken.
            // IMAGEFILE_JPEG gives "jpg jpe jfif", without its main name jpeg.
            if (word != mainName(type) && (out.empty() || !listHas(out.c_str(), word)))
                out += (out.empty() ? "" : " ") + word;
            p += word.size() + (end ? 1 : 0);
        }
    }
    return out;
}

std::string plainLabel(const char *label) {
    std::string out;
    for (const char *c = label; *c; ++c)
        if (*c != '~') out += *c;
    return out;
}

std::string formatName(int type) {
    char label[32];
    int t = 0;
    // Each list is walked by index until the library answers nonzero. The import label wins when a
    // type is in both lists; the names further down serve types in neither.
    for (int i = 0; imageRUX_getImportFormat(label, &t, i) == 0; ++i)
        if (t == type) return plainLabel(label);
    for (int i = 0; imageRUX_getExportFormat(label, &t, i) == 0; ++i)
        if (t == type) return plainLabel(label);
    if (isTiff(type)) return "TIFF";
    if (type == IMAGEFILE_FAX) return "raw fax";
    if (type == IMAGEFILE_INGR_TYPE29) return "Intergraph type 29";
    return "type " + std::to_string(type);
}

bool isReadable(int type) {
    if (isTiff(type) || type == IMAGEFILE_FAX || type == IMAGEFILE_INGR_TYPE29) return true;
    char label[32];
    int t = 0;
    for (int i = 0; imageRUX_getImportFormat(label, &t, i) == 0; ++i)
        if (t == type && t >= 0) return true;
    return false;
}

bool isTiff(int type) { return type == IMAGEFILE_TIFF || type == IMAGEFILE_TIFF_COMPRESSED; }

FoundType findType(const std::string &path) {
    // A known extension decides without a look at the content. The flag is true whenever the
    // extension did not settle the type, even if the type stays negative.
    if (int type = typeFromExtension(path); type >= 0) return {type, false};
    int type = vekImage_typeFromFile(path.c_str());
    if (type < 0) type = probeContent(path);
    return {type, true};
}

int modeFromWord(const std::string &word) {
    // This second spelling is only accepted, never written: modeWord answers grey. Unlike type
    // names, mode words must be in lower case.
    if (word == "gray") return COLORMODE_GREYSCALE;
    for (const auto &m : kModes)
        if (word == m.word) return m.mode;
    return 0;
}

const char *modeWord(int mode) {
    for (const auto &m : kModes)
        if (m.mode == mode) return m.word;
    return "?";
}

const char *modeName(int mode) {
    for (const auto &m : kModes)
        if (m.mode == mode) return m.name;
    return "unknown";
}

std::string ExportModes::words() const {
    std::string out;
    for (const auto &m : kModes)
        if (offers(m.mode)) out += (out.empty() ? "" : ", ") + std::string(m.word);
    return out;
}

ExportModes exportModes(int type) {
    ExportModes modes;
    int flags[5] = {};
    // On failure a fresh empty object is returned instead of modes, whose defaultMode the call
    // could have written to.
    if (imageRUX_getExportSupport(&modes.defaultMode, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4], type) != 0)
        return {};
    // Must keep the order of the flags in the call above: flags[2] belongs to COLORMODE_16COLOR.
    // Bit n of offered stands for the mode with value n.
    static const int order[5] = {COLORMODE_RGB, COLORMODE_256COLOR, COLORMODE_16COLOR, COLORMODE_GREYSCALE,
                                 COLORMODE_MONOCHROME};
    for (int i = 0; i < 5; ++i)
        if (flags[i]) modes.offered |= 1u << order[i];
    // The export list leaves it out, but the GIF writer makes a 16-colour file (a 16-entry colour
    // table, 4-bit codes) when asked.
    if (type == IMAGEFILE_GIF) modes.offered |= 1u << COLORMODE_16COLOR;
    return modes;
}

}  // namespace vektool
