// Conversions and geometry: each makes a new picture and leaves its input as it is.
#include "binding.h"

namespace vekpy {

namespace {

// A call that makes a picture from another, with the GIL released.
template <class Call>
py::object made(Call call) {
    VekPicture *result = nullptr;
    int status;
    {
        py::gil_scoped_release released;
        status = call(&result);
    }
    return adopt(result, status);
}

// The same for the calls that take options and so a stop callback.
template <class Call>
py::object madeWithSignals(VekConvertOptions &options, Call call) {
    VekPicture *result = nullptr;
    int status = callWithSignals(options, [&] { return call(&result); });
    return adopt(result, status);
}

}  // namespace

void bindOps(py::module_ &module) {
    module.def("convert", [](const Picture &p, int32_t layout, VekConvertOptions o) {
        return madeWithSignals(o, [&](VekPicture **r) { return vekPicture_convert(r, &p.raw(), layout, &o); });
    });
}

}  // namespace vekpy
