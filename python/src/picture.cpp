// vekimage.Picture: a picture of the library with its pixels as a NumPy array (a view on the
// library's own pixels wherever the layout has whole bytes), its palette and its metadata.
#include <algorithm>
#include <cstring>

#include "binding.h"

namespace vekpy {

namespace {

// Samples per pixel, which is also bytes per pixel for every layout but bilevel. Bilevel falls
// into the default and gives 1 although eight of its pixels share a byte, so code that computes
// offsets must deal with bilevel before it uses this number.
int channels(int layout) {
    switch (layout) {
    case VEK_LAYOUT_GREY_ALPHA: return 2;
    case VEK_LAYOUT_RGB: return 3;
    case VEK_LAYOUT_RGBA: return 4;
    default: return 1;
    }
}

// The array decides the layout and a layout given by name can only confirm it, with one exception
// below. H x W bool makes bilevel; H x W uint8 makes indexed with a palette and grey without; H x
// W x 3 uint8 makes rgb. A bool array with three dimensions is refused.
int layoutForShape(const py::array &pixels, const py::object &layout, bool hasPalette) {
    bool bits = pixels.dtype().kind() == 'b';
    if (!bits && !(pixels.dtype().kind() == 'u' && pixels.itemsize() == 1))
        throw py::value_error("pixels must be uint8 (bool for bilevel), not " +
                              std::string(py::str(pixels.dtype())));
    // Stays -1 when no rule below fits the shape, for instance with one dimension or with five
    // samples per pixel.
    int found = -1;
    if (pixels.ndim() == 2)
        found = bits ? VEK_LAYOUT_BILEVEL : hasPalette ? VEK_LAYOUT_INDEXED : VEK_LAYOUT_GREY;
    else if (pixels.ndim() == 3 && !bits && pixels.shape(2) >= 2 && pixels.shape(2) <= 4)
        found = pixels.shape(2) == 2 ? VEK_LAYOUT_GREY_ALPHA : pixels.shape(2) == 3 ? VEK_LAYOUT_RGB : VEK_LAYOUT_RGBA;
    if (found < 0) throw py::value_error("pixels must be H x W, or H x W x 2, 3 or 4 samples");
    if (layout.is_none()) return found;
    int wanted = codeOf(kLayouts, layout.cast<std::string>(), "layout");
    // Here found is grey only because no palette came along. Letting "indexed" pass makes
    // fromArray raise its message about the lacking palette, which tells the caller more than a
    // layout mismatch would.
    if (wanted == VEK_LAYOUT_INDEXED && found == VEK_LAYOUT_GREY) return wanted;
    if (wanted != found)
        throw py::value_error(std::string("pixels of this shape and type make a ") + nameOf(kLayouts, found) +
                              " picture, not " + nameOf(kLayouts, wanted));
    return found;
}

// Expects an array of the picture's own shape and a layout of whole bytes. The conversion to a
// dense C-ordered array lets slices and transposed arrays come in with any strides.
void copyBytes(VekPicture &picture, const py::array &pixels) {
    auto dense = py::array_t<uint8_t, py::array::c_style | py::array::forcecast>::ensure(pixels);
    // The source rows are packed and the picture's rows lie stride bytes apart, so each row is
    // copied by itself. With rgb and a width of 5, rowBytes is 15 and row 2 is read from offset 30
    // but written at 2 * stride.
    size_t rowBytes = size_t(picture.width) * channels(picture.layout);
    for (int32_t y = 0; y < picture.height; ++y)
        std::memcpy(picture.pixels + size_t(y) * picture.stride, dense.data() + y * rowBytes, rowBytes);
}

// Packs eight pixels to a byte, leftmost pixel in the highest bit, true as 1. Pixel x = 10 goes to
// byte 10 >> 3 = 1 with the mask 0x80 >> 2 = 0x20. unpackBits relies on the same order.
void packBits(VekPicture &picture, const py::array &pixels) {
    auto dense = py::array_t<bool, py::array::c_style | py::array::forcecast>::ensure(pixels);
    for (int32_t y = 0; y < picture.height; ++y) {
        const bool *from = dense.data() + size_t(y) * picture.width;
        unsigned char *row = picture.pixels + size_t(y) * picture.stride;
        // The loop only sets bits, so the row must start at zero; clearing the full stride also
        // gives the padding a fixed value.
        std::memset(row, 0, size_t(picture.stride));
        for (int32_t x = 0; x < picture.width; ++x)
            if (from[x]) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
}

// The inverse of packBits: for x = 10 it shifts byte 1 right by 7 - 2 = 5 and keeps the lowest
// bit. The result is a separate array, one bool per pixel.
py::array_t<bool> unpackBits(const VekPicture &picture) {
    py::array_t<bool> out({picture.height, picture.width});
    bool *to = out.mutable_data();
    for (int32_t y = 0; y < picture.height; ++y) {
        const unsigned char *row = picture.pixels + size_t(y) * picture.stride;
        for (int32_t x = 0; x < picture.width; ++x) *to++ = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    // Writing to this array would not change the packed pixels, so NumPy is told to refuse it.
    // This comes after mutable_data(), which throws on a read-only array.
    out.attr("flags").attr("writeable") = false;
    return out;
}

// Everything is checked before the first entry is written, so a refused palette leaves the picture
// as it was. Entries of three samples get the alpha 255.
void setPalette(VekPicture &picture, const py::object &entries) {
    if (picture.layout != VEK_LAYOUT_INDEXED) throw py::value_error("only an indexed picture has a palette");
    // Read as 64-bit integers so that the range check sees the caller's numbers: converted
    // straight to uint8, 300 would wrap to 44 and pass. ensure() gives a null array when the
    // conversion fails, which the next test catches.
    auto table = py::array_t<int64_t, py::array::c_style | py::array::forcecast>::ensure(entries);
    if (!table || table.ndim() != 2 || (table.shape(1) != 3 && table.shape(1) != 4) || table.shape(0) < 1 ||
        table.shape(0) > 256)
        throw py::value_error("a palette is 1 to 256 entries of (r, g, b) or (r, g, b, a)");
    const int64_t *values = table.data();
    if (std::any_of(values, values + table.size(), [](int64_t v) { return v < 0 || v > 255; }))
        throw py::value_error("palette samples are 0 to 255");
    int columns = int(table.shape(1));
    for (py::ssize_t i = 0; i < table.shape(0); ++i, values += columns)
        picture.palette[i] = VekColor{uint8_t(values[0]), uint8_t(values[1]), uint8_t(values[2]),
                                      uint8_t(columns == 4 ? values[3] : 255)};
    picture.paletteCount = int32_t(table.shape(0));
    // A shorter palette may no longer contain the transparent entry: index 200 is dropped when the
    // new table has 16 entries.
    if (picture.transparentIndex >= picture.paletteCount) picture.transparentIndex = -1;
}

// Needs paletteCount to be set already and a width of at least 1, as it dereferences the maximum
// of each row. With 4 entries the index 3 passes and 4 raises ValueError.
void checkIndices(const VekPicture &picture) {
    for (int32_t y = 0; y < picture.height; ++y) {
        const unsigned char *row = picture.pixels + size_t(y) * picture.stride;
        // The range ends at the width and not at the stride, so padding bytes cannot cause a
        // refusal.
        if (*std::max_element(row, row + picture.width) >= picture.paletteCount)
            throw py::value_error("an index of the pixels lies beyond the palette");
    }
}

// Builds a picture in memory from an array: choose the layout, create the picture, copy the
// pixels, then set the palette and test the indices against it. The pixels are copied, so the
// array and the picture do not share memory afterwards.
Picture fromArray(const py::array &pixels, const py::object &layout, const py::object &palette) {
    int code = layoutForShape(pixels, layout, !palette.is_none());
    if (code == VEK_LAYOUT_INDEXED && palette.is_none()) throw py::value_error("an indexed picture needs its palette");
    // Tested before the casts below, which would otherwise cut a larger size down to 32 bits.
    if (pixels.shape(0) > INT32_MAX || pixels.shape(1) > INT32_MAX) throw py::value_error("the picture is too large");
    VekPicture *made = nullptr;
    // NumPy gives rows first and the library takes the width first, so shape(1) is passed before
    // shape(0).
    check(vekPicture_create(&made, int32_t(pixels.shape(1)), int32_t(pixels.shape(0)), code));
    // Ownership is taken before the steps that can throw, such as a bad palette; made remains as a
    // plain pointer for filling the picture in.
    Picture picture{PicturePtr(made)};
    if (code == VEK_LAYOUT_BILEVEL) packBits(*made, pixels);
    else copyBytes(*made, pixels);
    if (code == VEK_LAYOUT_INDEXED) {
        setPalette(*made, palette);
        // Must follow setPalette, which sets the count that the indices are compared with.
        checkIndices(*made);
    }
    return picture;
}

// The pixels as an array: a writable view for whole-byte layouts, booleans for bilevel.
py::object pixelArray(const py::object &self) {
    Picture &picture = self.cast<Picture &>();
    const VekPicture &v = picture.raw();
    // A picture read for its header only comes out as None here, and arrayInterface turns that
    // into an AttributeError.
    if (!v.pixels) return py::none();
    if (v.layout == VEK_LAYOUT_BILEVEL) {
        // Unpacked on first use and then kept, so later reads return the same array. This holds
        // because Python gets no writable access to the packed rows of a bilevel picture.
        if (!picture.unpacked) picture.unpacked = unpackBits(v);
        return picture.unpacked;
    }
    int c = channels(v.layout);
    // The view steps over the padding by its strides: rgb, 5 wide and 2 high with a stride of 16,
    // has shape (2, 5, 3) and strides (16, 3, 1).
    std::vector<py::ssize_t> shape{v.height, v.width}, strides{v.stride, c};
    if (c > 1) shape.push_back(c), strides.push_back(1);
    // Passing self as the base makes NumPy refer to the pixels without copying them, and keeps the
    // picture alive as long as the array exists.
    return py::array(py::dtype::of<uint8_t>(), shape, strides, v.pixels, self);
}

// The packed rows of a bilevel picture (read-only), or the rows of any other as bytes.
py::object packedRows(const py::object &self) {
    const VekPicture &v = self.cast<Picture &>().raw();
    if (!v.pixels) return py::none();
    // The second dimension is the stride in bytes, so padding is included and a row of rgb is not
    // split into samples.
    py::array rows(py::dtype::of<uint8_t>(), {v.height, v.stride}, {v.stride, 1}, v.pixels, self);
    // A write through this view would leave the cached bool array of pixelArray out of step with
    // the pixels.
    if (v.layout == VEK_LAYOUT_BILEVEL) rows.attr("flags").attr("writeable") = false;
    return rows;
}

// NumPy's array interface, so that numpy.asarray(picture) and Pillow's Image.fromarray(picture)
// take the pixels; the strides are always given, so Pillow copies them through tobytes().
py::dict arrayInterface(const py::object &self) {
    py::object array = pixelArray(self);
    // An AttributeError makes the attribute look absent, so hasattr() answers False.
    if (array.is_none()) throw py::attribute_error("a picture read for its header only has no pixels");
    py::dict interface = array.attr("__array_interface__");
    // NumPy puts None here for a contiguous array. The address in the dict stays valid while the
    // picture lives: it points into the library's pixels or into the bool array the picture
    // caches.
    interface["strides"] = array.attr("strides");
    return interface;
}

// Tells absent data (None) from present data; the bytes object is a copy and does not depend on
// the picture.
py::object optionalBytes(const unsigned char *bytes, size_t size) {
    if (!bytes) return py::none();
    return py::bytes(reinterpret_cast<const char *>(bytes), size);
}

// Returns a copy, so an entry is changed by assigning a whole table to the property. The memcpy
// relies on VekColor being four bytes in the order r, g, b, a.
py::object paletteArray(const VekPicture &v) {
    if (v.layout != VEK_LAYOUT_INDEXED) return py::none();
    py::array_t<uint8_t> out({v.paletteCount, 4});
    std::memcpy(out.mutable_data(), v.palette, size_t(v.paletteCount) * 4);
    return out;
}

// Keeps the index and the alpha values of the palette in agreement. Moving from 3 to 5 sets entry
// 3 to alpha 255 and entry 5 to 0; -1 only makes the old entry opaque and is accepted for every
// layout.
void setTransparent(VekPicture &v, int index) {
    if (index != -1 && (v.layout != VEK_LAYOUT_INDEXED || index < 0 || index >= v.paletteCount))
        throw py::value_error("the transparent index is -1 or an entry of the palette");
    // Done before the new entry is cleared, so that setting the same index again still ends with
    // alpha 0. The old entry becomes fully opaque, whatever alpha it had before it was made
    // transparent.
    if (v.transparentIndex >= 0) v.palette[v.transparentIndex].a = 255;
    v.transparentIndex = index;
    if (index >= 0) v.palette[index].a = 0;
}

// The member pointer is captured by value, so one template serves every plain field. The setter
// stores what pybind11 could convert to T, without a check of its range.
template <class T>
void field(py::class_<Picture> &cls, const char *name, T VekPicture::*member, const char *doc) {
    cls.def_property(
        name, [member](const Picture &p) { return p.raw().*member; },
        [member](Picture &p, T value) { p.raw().*member = value; }, doc);
}

template <class T>
void readOnly(py::class_<Picture> &cls, const char *name, T VekPicture::*member, const char *doc) {
    cls.def_property_readonly(name, [member](const Picture &p) { return p.raw().*member; }, doc);
}

// For fields that hold a code: Python sees the name from the table, or "unknown" for a code the
// table lacks.
void named(py::class_<Picture> &cls, const char *name, int32_t VekPicture::*member, Names names, const char *doc) {
    cls.def_property_readonly(name, [member, names](const Picture &p) { return nameOf(names, p.raw().*member); }, doc);
}

void bindPixels(py::class_<Picture> &cls) {
    cls.def(py::init(&fromArray), py::arg("pixels"), py::arg("layout") = py::none(), py::arg("palette") = py::none())
        .def_property_readonly("array", &pixelArray, "the pixels: H x W (bool for bilevel) or H x W x C uint8")
        .def_property_readonly("bits", &packedRows, "the rows as the library holds them, H x stride uint8")
        .def_property_readonly("__array_interface__", &arrayInterface)
        .def(
            "__array__",
            [](const py::object &self, const py::object &dtype, const py::object &) {
                // Without a dtype the caller gets what the array property gives, a view for
                // whole-byte layouts; with one, astype makes a new array.
                py::object array = pixelArray(self);
                return dtype.is_none() ? array : array.attr("astype")(dtype);
            },
            py::arg("dtype") = py::none(), py::arg("copy") = py::none())
        .def("tobytes", [](const py::object &self) { return pixelArray(self).attr("tobytes")(); })
        .def_property(
            "palette", [](const Picture &p) { return paletteArray(p.raw()); },
            [](Picture &p, const py::object &entries) { setPalette(p.raw(), entries); },
            "indexed pictures: N x 4 uint8 (r, g, b, a); None for other layouts")
        .def_property(
            "transparent_index", [](const Picture &p) { return p.raw().transparentIndex; },
            [](Picture &p, int index) { setTransparent(p.raw(), index); })
        .def("copy", [](const Picture &p) {
            // The new Picture starts without a cached bool array and unpacks its own pixels when
            // asked.
            VekPicture *made = nullptr;
            check(vekPicture_copy(&made, &p.raw()));
            return Picture(PicturePtr(made));
        });
}

void bindMetadata(py::class_<Picture> &cls) {
    cls.def_property(
           "resolution",
           [](const Picture &p) {
               const VekPicture &v = p.raw();
               return py::make_tuple(v.xResolution, v.yResolution, nameOf(kUnits, v.resolutionUnit));
           },
           [](Picture &p, const std::tuple<double, double, std::string> &value) {
               p.raw().xResolution = std::get<0>(value);
               p.raw().yResolution = std::get<1>(value);
               p.raw().resolutionUnit = codeOf(kUnits, std::get<2>(value), "unit");
           },
           "(x, y, unit): pixels per unit, 0 when the file says nothing")
        .def_property(
            "icc", [](const Picture &p) { return optionalBytes(p.raw().icc, p.raw().iccSize); },
            [](Picture &p, const std::optional<py::bytes> &bytes) {
                // The view borrows the memory of the bytes object, which the argument keeps alive
                // during the call. None becomes a view with a null pointer and size 0.
                std::string_view data = bytes ? std::string_view(*bytes) : std::string_view();
                check(vekPicture_setIcc(&p.raw(), data.data(), data.size()));
            })
        .def_property(
            "exif", [](const Picture &p) { return optionalBytes(p.raw().exif, p.raw().exifSize); },
            [](Picture &p, const std::optional<py::bytes> &bytes) {
                std::string_view data = bytes ? std::string_view(*bytes) : std::string_view();
                check(vekPicture_setExif(&p.raw(), data.data(), data.size()));
            })
        .def_property(
            "comment",
            [](const Picture &p) -> py::object {
                const char *text = p.raw().comment;
                if (!text) return py::none();
                // Bytes that are not UTF-8 become lone surrogates and do not fail: 0xE9 on its own
                // reads as U+DCE9, and the setter's encode turns it back into 0xE9. The decoder
                // returns a new reference, hence steal.
                return py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(text, Py_ssize_t(std::strlen(text)), "surrogateescape"));
            },
            [](Picture &p, const std::optional<py::str> &text) {
                // Declared outside the condition so that the text outlives the call that takes its
                // c_str(). None passes a null pointer, while an empty string passes a pointer to
                // an empty text.
                std::string bytes;
                if (text) bytes = py::bytes(text->attr("encode")("utf-8", "surrogateescape"));
                check(vekPicture_setComment(&p.raw(), text ? bytes.c_str() : nullptr));
            });
    field(cls, "orientation", &VekPicture::orientation, "EXIF orientation 1..8, 0 when the file says nothing");
    field(cls, "delay", &VekPicture::delay, "milliseconds this frame is shown");
    field(cls, "left", &VekPicture::left, "the frame's place on the screen");
    field(cls, "top", &VekPicture::top, "the frame's place on the screen");
    field(cls, "loop_count", &VekPicture::loopCount, "0 loops forever, n plays n times, -1 when the file gives none");
    // Written out because named() makes read-only properties. A name outside the table raises
    // ValueError before the field is assigned.
    cls.def_property(
        "disposal", [](const Picture &p) { return nameOf(kDisposals, p.raw().disposal); },
        [](Picture &p, const std::string &name) { p.raw().disposal = codeOf(kDisposals, name, "disposal"); });
}

// The size, stride and layout are read-only because every view of the pixels is computed from
// them; a changed value would make those views reach the wrong bytes.
void bindFileFields(py::class_<Picture> &cls) {
    readOnly(cls, "width", &VekPicture::width, "columns");
    readOnly(cls, "height", &VekPicture::height, "rows");
    readOnly(cls, "stride", &VekPicture::stride, "bytes from one row to the next");
    named(cls, "layout", &VekPicture::layout, kLayouts, "bilevel, grey, grey_alpha, indexed, rgb or rgba");
    readOnly(cls, "index", &VekPicture::index, "this page or frame, from 0");
    readOnly(cls, "count", &VekPicture::count, "the pages or frames of the file (0: not counted)");
    readOnly(cls, "file_type", &VekPicture::fileType, "the type code read, -1 for a picture made in memory");
    named(cls, "found_by", &VekPicture::foundBy, kFoundBy, "how the type was found: type, content or extension");
    readOnly(cls, "bits_per_sample", &VekPicture::bitsPerSample, "as the file stores them");
    named(cls, "compression", &VekPicture::compression, kCompressions, "as the file stores it");
    cls.def_property_readonly("screen_size", [](const Picture &p) {
        return py::make_tuple(p.raw().screenWidth, p.raw().screenHeight);
    });
    // Computed from the fields alone, so it also answers for a picture without pixels, and it
    // agrees with the shape of the array property.
    cls.def_property_readonly("shape", [](const py::object &self) {
        const VekPicture &v = self.cast<Picture &>().raw();
        int c = channels(v.layout);
        return c > 1 ? py::make_tuple(v.height, v.width, c) : py::make_tuple(v.height, v.width);
    });
    cls.def("__repr__", [](const Picture &p) {
        const VekPicture &v = p.raw();
        return "<vekimage.Picture " + std::to_string(v.width) + "x" + std::to_string(v.height) + " " +
               nameOf(kLayouts, v.layout) + ">";
    });
}

}  // namespace

void bindPicture(py::module_ &module) {
    py::class_<Picture> cls(module, "Picture", "A picture: pixels as a NumPy array, palette and metadata.");
    bindPixels(cls);
    bindMetadata(cls);
    bindFileFields(cls);
}

// Takes ownership before check() can throw, so a picture handed over along with a failing status
// still has an owner. On success ownership moves on into the Python object.
py::object adopt(VekPicture *made, int status, const py::object &path) {
    PicturePtr owned(made);
    check(status, path);
    return py::cast(Picture(std::move(owned)));
}

}  // namespace vekpy
