// The option records of the picture API, with the library's defaults; the stop callback is the
// module's own (Python's signals), so it is not shown.
#include "binding.h"

namespace vekpy {

namespace {

// Works for any record with a VekColor member called background. The getter builds a new tuple, so
// a single sample is changed by assigning all four again. pybind11 converts the assigned value and
// raises TypeError for a wrong length or a sample outside 0 to 255, before the record is touched.
template <class Options>
void background(py::class_<Options> &cls) {
    cls.def_property(
        "background",
        [](const Options &o) { return py::make_tuple(o.background.r, o.background.g, o.background.b, o.background.a); },
        [](Options &o, const std::tuple<uint8_t, uint8_t, uint8_t, uint8_t> &c) {
            o.background = VekColor{std::get<0>(c), std::get<1>(c), std::get<2>(c), std::get<3>(c)};
        });
}

// Registers a record whose Python constructor takes no arguments. The library's init function is
// captured by value and runs for every new object, so defaults come from the library and are not
// repeated here.
template <class Options>
py::class_<Options> options(py::module_ &module, const char *name, void (*init)(Options *)) {
    py::class_<Options> cls(module, name);
    cls.def(py::init([init] {
        // The record holds no usable values until init has filled it.
        Options o;
        init(&o);
        return o;
    }));
    return cls;
}

}  // namespace

// def_readwrite checks only that a value converts to the C type of the field; what the number
// means is left to the call that receives the record.
void bindOptions(py::module_ &module) {
    options<VekReadOptions>(module, "ReadOptions", &vekPicture_initReadOptions)
        .def_readwrite("type", &VekReadOptions::type)
        .def_readwrite("index", &VekReadOptions::index)
        .def_readwrite("layout", &VekReadOptions::layout)
        .def_readwrite("pixel_limit", &VekReadOptions::pixelLimit)
        .def_readwrite("memory_limit", &VekReadOptions::memoryLimit)
        .def_readwrite("target_width", &VekReadOptions::targetWidth)
        .def_readwrite("target_height", &VekReadOptions::targetHeight)
        .def_readwrite("threads", &VekReadOptions::threads)
        .def_readwrite("flags", &VekReadOptions::flags);
    // The result is kept because background() needs the class as an lvalue. It is a handle to the
    // Python type, so a property added through it later lands on the same type.
    auto write = options<VekWriteOptions>(module, "WriteOptions", &vekPicture_initWriteOptions)
        .def_readwrite("type", &VekWriteOptions::type)
        .def_readwrite("layout", &VekWriteOptions::layout)
        .def_readwrite("quality", &VekWriteOptions::quality)
        .def_readwrite("compression", &VekWriteOptions::compression)
        .def_readwrite("predictor", &VekWriteOptions::predictor)
        .def_readwrite("level", &VekWriteOptions::level)
        .def_readwrite("interlace", &VekWriteOptions::interlace)
        .def_readwrite("dither", &VekWriteOptions::dither)
        .def_readwrite("colors", &VekWriteOptions::colors)
        .def_readwrite("loop_count", &VekWriteOptions::loopCount)
        .def_readwrite("threads", &VekWriteOptions::threads)
        .def_readwrite("flags", &VekWriteOptions::flags);
    background(write);
    auto convert = options<VekConvertOptions>(module, "ConvertOptions", &vekPicture_initConvertOptions)
        .def_readwrite("dither", &VekConvertOptions::dither)
        .def_readwrite("colors", &VekConvertOptions::colors)
        .def_readwrite("filter", &VekConvertOptions::filter)
        .def_readwrite("threads", &VekConvertOptions::threads);
    background(convert);
    module.attr("READ_HEADER_ONLY") = VEK_READ_HEADER_ONLY;
    module.attr("WRITE_STRIP_METADATA") = VEK_WRITE_STRIP_METADATA;
}

}  // namespace vekpy
