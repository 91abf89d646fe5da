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
        std::vector<VekFormatInfo> out(size_t(std::max(vekImage_formatCount(), 0)));
        for (size_t i = 0; i < out.size(); ++i) vekImage_formatInfo(int(i), &out[i]);
        return out;
    }();
    return all;
}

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
    for (char &c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct ModeEntry {
    int mode;
    const char *word, *name;
};
constexpr ModeEntry kModes[] = {{COLORMODE_RGB, "rgb", "true colour"},
                                {COLORMODE_256COLOR, "256", "256 colours"},
                                {COLORMODE_16COLOR, "16", "16 colours"},
                                {COLORMODE_GREYSCALE, "grey", "greyscale"},
                                {COLORMODE_MONOCHROME, "mono", "monochrome"}};

}  // namespace

std::vector<int> allTypes() {
    std::vector<int> types;
    for (const auto &e : formats()) types.push_back(e.type);
    return types;
}

int typeFromName(const std::string &text) {
    if (text.empty()) return -1;
    if (std::strspn(text.c_str(), "0123456789") == text.size()) {
        const long code = text.size() < 4 ? std::strtol(text.c_str(), nullptr, 10) : -1;
        return entryOf(int(code)) ? int(code) : -1;
    }
    const std::string word = lower(text[0] == '.' ? text.substr(1) : text);
    for (const auto &e : formats())
        if (listHas(e.names, word)) return e.type;
    for (const auto &e : formats())
        if (listHas(e.extensions, word)) return e.type;
    return -1;
}

int typeFromExtension(const std::string &path) {
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) return -1;  // a leading dot names a hidden file
    const std::string extension = lower(file.substr(dot + 1));
    for (const auto &e : formats())
        if (listHas(e.extensions, extension)) return e.type;
    return -1;
}

int outputTypeOf(const std::string &typeOption, const std::string &target) {
    if (!typeOption.empty()) return typeFromName(typeOption);
    const int type = target == "-" ? -1 : typeFromExtension(target);
    return type == IMAGEFILE_TIFF_COMPRESSED ? IMAGEFILE_TIFF : type;
}

std::string extensionOf(int type) {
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
    if (int type = typeFromExtension(path); type >= 0) return {type, false};
    return {vekImage_typeFromContent(path.c_str()), true};
}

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

ExportModes exportModes(int type) {
    const VekFormatInfo *e = entryOf(type);
    if (!e || e->defaultMode == 0) return {};
    return {e->defaultMode, e->modes};
}

}  // namespace vektool
