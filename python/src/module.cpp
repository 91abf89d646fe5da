// vekimage._vekimage: the picture API of the library for the Python package (vekimage/__init__.py
// gives it its Python face).
#include "binding.h"
#include "vekimage/host.h"
#include "vekimage/model.h"

PYBIND11_MODULE(_vekimage, module) {
    module.doc() = "The picture API of libvekimage.";
    vekpy::bindNames(module);
    vekpy::bindPicture(module);
    vekpy::bindOptions(module);
    vekpy::bindOps(module);
    module.def("outstanding_allocations", &vekHost_outstandingAllocations,
               "blocks of the library's allocator not yet released (for leak checks)");
    module.def("status_text", [](int status) { return std::string(vekImage_statusText(status)); },
               "the library's sentence for a status");
}
