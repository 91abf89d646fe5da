// vekimage._vekimage: the picture API of the library for the Python package (vekimage/__init__.py
// gives it its Python face).
#include "binding.h"
#include "vekimage/host.h"
#include "vekimage/model.h"

namespace {

// The coding libraries' messages about a file (libtiff's warnings) go to the logger "vekimage" at
// level INFO, not to standard error: the failures they explain arrive as exceptions anyway.
void toLogging(void *, const char *text) {
    if (!Py_IsInitialized()) return;
    pybind11::gil_scoped_acquire gil;
    try {
        pybind11::module_::import("logging").attr("getLogger")("vekimage").attr("info")(text);
    } catch (pybind11::error_already_set &) {  // a message is not worth an exception
    }
}

}  // namespace

PYBIND11_MODULE(_vekimage, module) {
    module.doc() = "The picture API of libvekimage.";
    vekpy::bindNames(module);
    vekpy::bindPicture(module);
    vekpy::bindOptions(module);
    vekpy::bindOps(module);
    vekpy::bindIo(module);
    vekpy::bindFormats(module);
    module.def("outstanding_allocations", &vekHost_outstandingAllocations,
               "blocks of the library's allocator not yet released (for leak checks)");
    module.def("status_text", [](int status) { return std::string(vekImage_statusText(status)); },
               "the library's sentence for a status");
    vekHost_setMessageHandler(&toLogging, nullptr);
    pybind11::module_::import("atexit").attr("register")(
        pybind11::cpp_function([] { vekHost_setMessageHandler(nullptr, nullptr); }));
}
