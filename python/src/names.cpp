// The picture API's codes by the names Python callers use.
#include "binding.h"

namespace vekpy {

namespace {

// The order of the entries shows up outside: codeOf lists the names in table order in its error
// text, and nameOf returns the first entry that carries a code.
const Name layouts[] = {
    {"bilevel", VEK_LAYOUT_BILEVEL}, {"grey", VEK_LAYOUT_GREY},       {"grey_alpha", VEK_LAYOUT_GREY_ALPHA},
    {"indexed", VEK_LAYOUT_INDEXED}, {"rgb", VEK_LAYOUT_RGB},         {"rgba", VEK_LAYOUT_RGBA},
};
const Name compressions[] = {
    {"default", VEK_COMPRESSION_DEFAULT}, {"none", VEK_COMPRESSION_NONE},
    {"lzw", VEK_COMPRESSION_LZW},         {"deflate", VEK_COMPRESSION_DEFLATE},
    {"packbits", VEK_COMPRESSION_PACKBITS}, {"group4", VEK_COMPRESSION_GROUP4},
    {"jpeg", VEK_COMPRESSION_JPEG},       {"rle", VEK_COMPRESSION_RLE},
    {"lossless", VEK_COMPRESSION_LOSSLESS}, {"lossy", VEK_COMPRESSION_LOSSY},
    {"group3", VEK_COMPRESSION_GROUP3},
};
const Name filters[] = {
    {"default", VEK_FILTER_DEFAULT}, {"box", VEK_FILTER_BOX},         {"linear", VEK_FILTER_LINEAR},
    {"lanczos3", VEK_FILTER_LANCZOS3}, {"mitchell", VEK_FILTER_MITCHELL}, {"nearest", VEK_FILTER_NEAREST},
};
const Name units[] = {{"none", VEK_UNIT_NONE}, {"inch", VEK_UNIT_INCH}, {"centimetre", VEK_UNIT_CENTIMETRE}};
const Name disposals[] = {
    {"unspecified", VEK_DISPOSE_UNSPECIFIED}, {"keep", VEK_DISPOSE_KEEP},
    {"background", VEK_DISPOSE_BACKGROUND},   {"previous", VEK_DISPOSE_PREVIOUS},
};
const Name foundBy[] = {
    {"type", VEK_FOUND_BY_TYPE}, {"content", VEK_FOUND_BY_CONTENT}, {"extension", VEK_FOUND_BY_EXTENSION}};

}  // namespace

// Defined below the tables in the same source file, so the tables exist before these are built on
// them.
const Names kLayouts{layouts}, kCompressions{compressions}, kFilters{filters}, kUnits{units},
    kDisposals{disposals}, kFoundBy{foundBy};

// A code without an entry gives "unknown" and no exception, so a getter still works on it. codeOf
// does not take "unknown" back.
const char *nameOf(Names names, int code) {
    for (const Name &n : names)
        if (n.code == code) return n.name;
    return "unknown";
}

// The match is exact, case included. The list of known names grows during the search and is
// complete only when nothing matched: "cm" looked up in kUnits raises ValueError with "unknown
// unit 'cm' (one of none, inch, centimetre)".
int codeOf(Names names, const std::string &name, const char *what) {
    std::string known;
    for (const Name &n : names) {
        if (name == n.name) return n.code;
        known += known.empty() ? n.name : std::string(", ") + n.name;
    }
    throw py::value_error("unknown " + std::string(what) + " '" + name + "' (one of " + known + ")");
}

// Each call builds a new dict, so a change made to it in Python does not reach the tables that
// codeOf and nameOf search.
py::dict namesDict(Names names) {
    py::dict dict;
    for (const Name &n : names) dict[n.name] = n.code;
    return dict;
}

// Option fields and the layout argument of convert take numbers, while the properties of Picture
// speak in names; these dicts let Python code turn a name into its number.
void bindNames(py::module_ &module) {
    module.attr("LAYOUTS") = namesDict(kLayouts);
    module.attr("COMPRESSIONS") = namesDict(kCompressions);
    module.attr("FILTERS") = namesDict(kFilters);
    module.attr("UNITS") = namesDict(kUnits);
    module.attr("DISPOSALS") = namesDict(kDisposals);
    module.attr("FOUND_BY") = namesDict(kFoundBy);
}

}  // namespace vekpy
