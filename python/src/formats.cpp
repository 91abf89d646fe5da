// The file types the library knows, from its own query.
#include "binding.h"
#include "vekimage/registry.h"

namespace vekpy {

namespace {

// Builds a Python list with one dict for each file type the library reports, by walking its format
// table by index. The name and extension strings are split at whitespace into lists, with null
// giving an empty list, and the mode bits become names.
py::list words(const char *text) { return py::str(text ? text : "").attr("split")(); }

// Each mode code is a bit position, so a code of 3 would be tested with the mask 8. Names come out
// in table order, and bits without an entry are left out.
py::list modeNames(uint32_t modes) {
    static const Name kModes[] = {{"rgb", COLORMODE_RGB}, {"256", COLORMODE_256COLOR}, {"16", COLORMODE_16COLOR},
                                  {"grey", COLORMODE_GREYSCALE}, {"mono", COLORMODE_MONOCHROME}};
    py::list names;
    for (const Name &mode : kModes)
        if (modes & (1u << mode.code)) names.append(mode.name);
    return names;
}

py::list formats() {
    py::list all;
    for (int i = 0, n = vekImage_formatCount(); i < n; ++i) {
        VekFormatInfo info{};
        // A failing query raises here, so no partial list reaches Python.
        check(vekImage_formatInfo(i, &info));
        py::dict format;
        format["type"] = info.type;
        format["title"] = info.title;
        format["names"] = words(info.names);
        format["extensions"] = words(info.extensions);
        format["read"] = info.readable != 0;
        // A type counts as writable when it has a default mode.
        format["write"] = info.defaultMode != 0;
        format["modes"] = modeNames(info.modes);
        all.append(format);
    }
    return all;
}

}  // namespace

void bindFormats(py::module_ &module) {
    module.def("formats", &formats, "every file type: its code, title, names, extensions, read and write");
}

}  // namespace vekpy
