/*
 * Translates between the library's numeric codes and the words the tool reads and prints. Lookups
 * by type code, name or extension go through one table, fetched from the library on first use and
 * kept for the life of the process; layouts, compressions, filters, units and colour modes use
 * constant tables. Searches are linear and take the first match, so the order of entries decides
 * between duplicates. A failed lookup yields a marker such as -1, 0, an empty string or "unknown"
 * rather than an error, and callers have to test for it.
 */
#include "tools/types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// The library's types as its format query gives them, asked once.
const std::vector<VekFormatInfo> &formats() {
    static const std::vector<VekFormatInfo> all = [] {
        // A negative count is clamped to 0 first, since converting it to size_t would ask for an
        // enormous vector.
        std::vector<VekFormatInfo> out(size_t(std::max(vekImage_formatCount(), 0)));
        for (size_t i = 0; i < out.size(); ++i) vekImage_formatInfo(int(i), &out[i]);
        return out;
    }();
    return all;
}

// The pointer stays valid until the program exits because the vector behind it is never changed
// after it is built. Null means the code is not in the table.
const VekFormatInfo *entryOf(int type) {
    for (const auto &e : formats())
        if (e.type == type) return &e;
    return nullptr;
}

// Whether `word` is one of the space-separated words of `list`.
bool listHas(const char *list, const std::string &word) {
    for (const char *p = list; *p;) {
        const char *end = std::strchr(p, ' ');
        const size_t n = end ? size_t(end - p) : std::strlen(p);
        // Lengths are compared first so that only whole words match: "tif" is not found in a list
        // holding just "tiff".
        if (n == word.size() && word.compare(0, n, p, n) == 0) return true;
        // Steps over the word and its space; after the last word there is no space to skip, so p
        // stops on the terminator.
        p += n + (end ? 1 : 0);
    }
    return false;
}

std::string firstWord(const char *list) {
    const char *end = std::strchr(list, ' ');
    return end ? std::string(list, end) : std::string(list);
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
    // for non-ASCII bytes.
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct ModeEntry {
    int mode;
    const char *word, *name;
    int layout;  // the picture layout written in the mode
};
// Order counts here: words() lists modes in this order, and modeOfLayout takes the first entry
// with a layout, so 256 must stay ahead of 16.
constexpr ModeEntry kModes[] = {{COLORMODE_RGB, "rgb", "true colour", VEK_LAYOUT_RGB},
                                {COLORMODE_256COLOR, "256", "256 colours", VEK_LAYOUT_INDEXED},
                                {COLORMODE_16COLOR, "16", "16 colours", VEK_LAYOUT_INDEXED},
                                {COLORMODE_GREYSCALE, "grey", "greyscale", VEK_LAYOUT_GREY},
                                {COLORMODE_MONOCHROME, "mono", "monochrome", VEK_LAYOUT_BILEVEL}};

}  // namespace

std::vector<int> allTypes() {
    std::vector<int> types;
    for (const auto &e : formats()) types.push_back(e.type);
    return types;
}

int typeFromName(const std::string &text) {
    if (text.empty()) return -1;
    if (std::strspn(text.c_str(), "0123456789") == text.size()) {
        // Codes have at most three digits; longer numbers become -1 without being converted, so
        // huge input cannot overflow. Leading zeros are accepted: "007" is read as 7.
        const long code = text.size() < 4 ? std::strtol(text.c_str(), nullptr, 10) : -1;
        return entryOf(int(code)) ? int(code) : -1;
    }
    // One leading dot is dropped, so ".JPG" is looked up as "jpg".
    const std::string word = lower(text[0] == '.' ? text.substr(1) : text);
    // Names are searched through the whole table before any extension, so a name in a late entry
    // wins over the same word used as an extension in an earlier one.
    for (const auto &e : formats())
        if (listHas(e.names, word)) return e.type;
    for (const auto &e : formats())
        if (listHas(e.extensions, word)) return e.type;
    return -1;
}

int typeFromExtension(const std::string &path) {
    const size_t slash = path.rfind('/');
    // Cutting off the directories first keeps a dot in a folder name from counting:
    // "scans.old/page" has no extension.
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) return -1;  // a leading dot names a hidden file
    const std::string extension = lower(file.substr(dot + 1));
    for (const auto &e : formats())
        if (listHas(e.extensions, extension)) return e.type;
    return -1;
}

int outputTypeOf(const std::string &typeOption, const std::string &target) {
    // A given option is final: an unknown name returns -1 and does not fall back to the target's
    // extension.
    if (!typeOption.empty()) return typeFromName(typeOption);
    const int type = target == "-" ? -1 : typeFromExtension(target);
    // The extension alone never selects compressed TIFF for output; an explicit type option
    // returns above and keeps it.
    return type == IMAGEFILE_TIFF_COMPRESSED ? IMAGEFILE_TIFF : type;
}

std::string extensionOf(int type) {
    // Both TIFF codes take their extension from the compressed type's entry.
    if (type == IMAGEFILE_TIFF) type = IMAGEFILE_TIFF_COMPRESSED;
    const VekFormatInfo *e = entryOf(type);
    return e && *e->extensions ? firstWord(e->extensions) : "";
}

std::string mainName(int type) {
    const VekFormatInfo *e = entryOf(type);
    return e ? firstWord(e->names) : std::to_string(type);
}

std::string otherNames(int type) {
    const VekFormatInfo *e = entryOf(type);
    if (!e) return "";
    std::string out;
    // Names come before extensions, and the result doubles as the list of words already taken.
    // With names "a b" and extensions "b c", the main name "a" is left out, "b" is added once, and
    // the result is "b c".
    for (const char *list : {e->names, e->extensions}) {
        for (const char *p = list; *p;) {
            const char *end = std::strchr(p, ' ');
            const std::string word = end ? std::string(p, end) : std::string(p);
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
    const VekFormatInfo *e = entryOf(type);
    return e ? e->title : "type " + std::to_string(type);
}

bool isReadable(int type) {
    const VekFormatInfo *e = entryOf(type);
    return e && e->readable;
}

bool isTiff(int type) { return type == IMAGEFILE_TIFF || type == IMAGEFILE_TIFF_COMPRESSED; }

FoundType findType(const std::string &path) {
    // Content comes first, so a misnamed file still gets its real type. The extension is consulted
    // only when detection gives a negative code, and the type can then still be -1.
    if (int type = vekImage_typeFromContent(path.c_str()); type >= 0) return {type, true};
    return {typeFromExtension(path), false};
}

namespace {

struct Named {
    int code;
    const char *name;
};
constexpr Named kLayouts[] = {{VEK_LAYOUT_BILEVEL, "bilevel"}, {VEK_LAYOUT_GREY, "grey"},
                              {VEK_LAYOUT_GREY_ALPHA, "grey_alpha"}, {VEK_LAYOUT_INDEXED, "indexed"},
                              {VEK_LAYOUT_RGB, "rgb"}, {VEK_LAYOUT_RGBA, "rgba"}};
constexpr Named kLayoutWords[] = {{VEK_LAYOUT_BILEVEL, "monochrome"}, {VEK_LAYOUT_GREY, "greyscale"},
                                  {VEK_LAYOUT_GREY_ALPHA, "greyscale with alpha"}, {VEK_LAYOUT_INDEXED, "indexed"},
                                  {VEK_LAYOUT_RGB, "true colour"}, {VEK_LAYOUT_RGBA, "true colour with alpha"}};
// The first name of each code is the one printed.
constexpr Named kCompressions[] = {
    {VEK_COMPRESSION_DEFAULT, "default"}, {VEK_COMPRESSION_NONE, "none"},   {VEK_COMPRESSION_LZW, "lzw"},
    {VEK_COMPRESSION_DEFLATE, "deflate"}, {VEK_COMPRESSION_DEFLATE, "zip"}, {VEK_COMPRESSION_PACKBITS, "packbits"},
    {VEK_COMPRESSION_GROUP4, "group4"},   {VEK_COMPRESSION_GROUP3, "group3"}, {VEK_COMPRESSION_GROUP3, "fax"},
    {VEK_COMPRESSION_JPEG, "jpeg"},       {VEK_COMPRESSION_RLE, "rle"},     {VEK_COMPRESSION_LOSSLESS, "lossless"},
    {VEK_COMPRESSION_LOSSY, "lossy"},     {VEK_COMPRESSION_ASCII, "ascii"}, {VEK_COMPRESSION_ASCII, "plain"}};
constexpr Named kFilters[] = {
    {VEK_FILTER_DEFAULT, "default"},   {VEK_FILTER_BOX, "box"},           {VEK_FILTER_LINEAR, "linear"},
    {VEK_FILTER_LINEAR, "triangle"},   {VEK_FILTER_LANCZOS3, "lanczos3"}, {VEK_FILTER_LANCZOS3, "lanczos"},
    {VEK_FILTER_MITCHELL, "mitchell"}, {VEK_FILTER_NEAREST, "nearest"},   {VEK_FILTER_NEAREST, "point"}};
constexpr Named kUnits[] = {{VEK_UNIT_NONE, "none"}, {VEK_UNIT_INCH, "inch"}, {VEK_UNIT_CENTIMETRE, "centimetre"}};
constexpr Named kFoundBy[] = {
    {VEK_FOUND_BY_TYPE, "type"}, {VEK_FOUND_BY_CONTENT, "content"}, {VEK_FOUND_BY_EXTENSION, "extension"}};

// Returns the first name listed for a code, which lets later entries serve as aliases that are
// accepted as input but not printed.
template <size_t N>
const char *nameIn(const Named (&table)[N], int code) {
    for (const Named &n : table)
        if (n.code == code) return n.name;
    return "unknown";
}

}  // namespace

const char *layoutName(int layout) { return nameIn(kLayouts, layout); }
const char *layoutWords(int layout) { return nameIn(kLayoutWords, layout); }
const char *compressionName(int compression) { return nameIn(kCompressions, compression); }
const char *unitName(int unit) { return nameIn(kUnits, unit); }
const char *foundByName(int foundBy) { return nameIn(kFoundBy, foundBy); }

int layoutChannels(int layout) {
    constexpr int kChannels[] = {0, 0, 1, 2, 1, 3, 4};  // by VEK_LAYOUT_*
    // The range test guards the array index. A new layout code needs its own entry in the table,
    // at the position of its value, and a new highest code needs this bound moved.
    return layout >= 0 && layout <= VEK_LAYOUT_RGBA ? kChannels[layout] : 0;
}

bool hasAlpha(int layout) { return layout == VEK_LAYOUT_GREY_ALPHA || layout == VEK_LAYOUT_RGBA; }

// Only the input is lowercased, so names in the tables must be written in lower case to be found.
template <size_t N>
int codeIn(const Named (&table)[N], const std::string &name) {
    const std::string word = lower(name);
    for (const Named &n : table)
        if (word == n.name) return n.code;
    return -1;
}

int compressionFromName(const std::string &name) {
    const int code = codeIn(kCompressions, name);
    // "default" is in the table for printing only; as input it is refused like an unknown word.
    return code == VEK_COMPRESSION_DEFAULT ? -1 : code;
}

// Unlike compressionFromName, this accepts "default" and returns its code.
int filterFromName(const std::string &name) { return codeIn(kFilters, name); }

std::string compressionNames() {
    std::string out;
    // A name is listed only if it is the one printed for its code. "zip" is skipped because its
    // code prints as "deflate"; "fax" and "plain" drop out the same way.
    for (const Named &n : kCompressions)
        if (n.code != VEK_COMPRESSION_DEFAULT && compressionName(n.code) == std::string(n.name))
            out += (out.empty() ? "" : ", ") + std::string(n.name);
    return out;
}

// The match is case-sensitive, and "gray" is an alias that modeWord does not give back.
int modeFromWord(const std::string &word) {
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

int layoutOfMode(int mode) {
    for (const auto &m : kModes)
        if (m.mode == mode) return m.layout;
    return VEK_LAYOUT_INDEXED;
}

// Not an exact inverse of layoutOfMode: 16 colours maps to the indexed layout, which maps back to
// 256 colours.
int modeOfLayout(int layout) {
    for (const auto &m : kModes)
        if (m.layout == layout) return m.mode;
    return 0;
}

ExportModes exportModes(int type) {
    const VekFormatInfo *e = entryOf(type);
    // A default mode of 0 marks a type without a writer. The empty result has no bits set, so
    // offers() is false for each mode in kModes.
    if (!e || e->defaultMode == 0) return {};
    return {e->defaultMode, e->modes};
}

}  // namespace vektool
