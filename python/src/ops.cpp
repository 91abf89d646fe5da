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
    module.def("resize", [](const Picture &p, int32_t width, int32_t height, VekConvertOptions o) {
        return madeWithSignals(o, [&](VekPicture **r) { return vekPicture_resize(r, &p.raw(), width, height, &o); });
    });
    module.def("rotate", [](const Picture &p, double degrees, VekConvertOptions o) {
        return madeWithSignals(o, [&](VekPicture **r) { return vekPicture_rotate(r, &p.raw(), degrees, &o); });
    });
    module.def("flip", [](const Picture &p) { return made([&](VekPicture **r) { return vekPicture_flip(r, &p.raw()); }); });
    module.def("flop", [](const Picture &p) { return made([&](VekPicture **r) { return vekPicture_flop(r, &p.raw()); }); });
    module.def("crop", [](const Picture &p, int32_t x, int32_t y, int32_t width, int32_t height) {
        return made([&](VekPicture **r) { return vekPicture_crop(r, &p.raw(), x, y, width, height); });
    });
    module.def("auto_orient", [](const Picture &p) {
        return made([&](VekPicture **r) { return vekPicture_autoOrient(r, &p.raw()); });
    });
}

}  // namespace vekpy
