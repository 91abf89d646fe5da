// Reading and writing pictures: files by name, bytes in memory, animations.
#include <memory>
#include <vector>

#include "binding.h"

namespace vekpy {

namespace {

// Reads and writes pictures for Python, from files, bytes-like objects and animations. Each call
// turns its Python arguments into C++ values first, runs the library with the GIL released, and
// raises or builds its result once the GIL is held again. Single calls use callWithSignals with a
// poll of their own, while FrameReader keeps one poll for its whole life because the library goes
// on using it between frames. Bytes written to memory pass through memoryResult, which copies them
// into a Python object and gives the library's block back.
struct BytesFree {
    void operator()(unsigned char *bytes) const { vekPicture_freeBytes(bytes); }
};

// A contiguous view of a bytes-like object, held for the length of a call.
class BufferView {
public:
    // PyBUF_SIMPLE asks for plain contiguous bytes, and an object that cannot give them raises.
    // The destructor does not run after a throwing constructor, so a view that was never obtained
    // is not released.
    explicit BufferView(const py::object &source) {
        if (PyObject_GetBuffer(source.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    }
    ~BufferView() { PyBuffer_Release(&view_); }
    // A copy would release the same view twice.
    BufferView(const BufferView &) = delete;
    BufferView &operator=(const BufferView &) = delete;
    const void *data() const { return view_.buf; }
    size_t size() const { return size_t(view_.len); }

private:
    Py_buffer view_{};
};

// The options come by value because attaching the poll overwrites their stop and stopContext. The
// lambda takes them by reference, so the library sees the attached callback. The path is copied
// into a string while the GIL is still held.
py::object readFile(const py::bytes &path, VekReadOptions options) {
    std::string name = path;
    VekPicture *made = nullptr;
    int status = callWithSignals(options, [&] { return vekPicture_read(&made, name.c_str(), &options); });
    return adopt(made, status, path);
}

py::object readMemory(const py::object &source, VekReadOptions options) {
    // The view is declared before the call and released after it, so the source's memory stays in
    // place while other Python threads run.
    BufferView bytes(source);
    VekPicture *made = nullptr;
    int status = callWithSignals(
        options, [&] { return vekPicture_readMemory(&made, bytes.data(), bytes.size(), &options); });
    return adopt(made, status);
}

void writeFile(const Picture &picture, const py::bytes &path, VekWriteOptions options) {
    std::string name = path;
    int status = callWithSignals(options, [&] { return vekPicture_write(&picture.raw(), name.c_str(), &options); });
    // The last argument marks the failure as one of writing when the exception is made.
    check(status, path, true);
}

// Bytes made by the library, copied into a Python bytes object and released.
template <class Call>
py::bytes memoryResult(VekWriteOptions &options, Call call) {
    unsigned char *bytes = nullptr;
    size_t size = 0;
    int status = callWithSignals(options, [&] { return call(&bytes, &size); });
    // Ownership is taken before check, which may throw, so a failing status or a failed copy into
    // Python still frees the block.
    std::unique_ptr<unsigned char, BytesFree> owned(bytes);
    check(status);
    return py::bytes(reinterpret_cast<const char *>(bytes), size);
}

py::bytes writeMemory(const Picture &picture, VekWriteOptions options) {
    return memoryResult(options, [&](unsigned char **bytes, size_t *size) {
        return vekPicture_writeMemory(&picture.raw(), bytes, size, &options);
    });
}

// The frames of an animation as records of their own, sharing the pictures' pixels, so that the
// delays given by the caller do not change the caller's pictures.
struct Frames {
    Frames(const std::vector<const Picture *> &pictures, const std::optional<std::vector<int32_t>> &delays) {
        // None for the delays keeps each picture's own delay. A list must match in length: 3
        // pictures with 2 delays raise a ValueError, and so does an empty list with 3 pictures.
        if (delays && delays->size() != pictures.size())
            throw py::value_error("one delay a frame: " + std::to_string(pictures.size()) + " frames, " +
                                  std::to_string(delays->size()) + " delays");
        if (pictures.empty()) throw py::value_error("an animation needs a frame");
        for (size_t i = 0; i < pictures.size(); ++i) {
            // This copies the record but not the pixels it points to. The copies are never given
            // to vekPicture_free, since the pixels still belong to the caller's pictures.
            records.push_back(pictures[i]->raw());
            if (delays) records.back().delay = (*delays)[i];
        }
        // Pointers are taken in a second pass, once records has stopped growing, because push_back
        // may move the elements and leave earlier addresses dangling. For the same reason records
        // must not change afterwards.
        for (const VekPicture &record : records) pointers.push_back(&record);
    }
    int32_t count() const { return int32_t(pointers.size()); }
    std::vector<VekPicture> records;
    std::vector<const VekPicture *> pointers;
};

void writeAnimationFile(const std::vector<const Picture *> &pictures, const std::optional<std::vector<int32_t>> &delays,
                        const py::bytes &path, VekWriteOptions options) {
    // The frames are built with the GIL held, so their ValueError can be raised directly, and they
    // outlive the library call that reads through their pointers.
    Frames frames(pictures, delays);
    std::string name = path;
    int status = callWithSignals(options, [&] {
        return vekPicture_writeAnimation(frames.pointers.data(), frames.count(), name.c_str(), &options);
    });
    check(status, path, true);
}

py::bytes writeAnimationMemory(const std::vector<const Picture *> &pictures,
                               const std::optional<std::vector<int32_t>> &delays, VekWriteOptions options) {
    Frames frames(pictures, delays);
    return memoryResult(options, [&](unsigned char **bytes, size_t *size) {
        return vekPicture_writeAnimationMemory(frames.pointers.data(), frames.count(), bytes, size, &options);
    });
}

struct FramesClose {
    void operator()(VekFrames *frames) const { vekPicture_closeFrames(frames); }
};

// Frames one after the other (vekPicture_openFrames). The stop callback the library keeps for
// every frame is this object's, and the bytes of a source in memory are held while it lives.
class FrameReader {
public:
    static std::unique_ptr<FrameReader> openFile(const py::bytes &path, VekReadOptions options) {
        // The reader is put on the heap before opening because the library receives the address of
        // its poll_, which must stay the same for later frames. The path is stored first so that a
        // failure to open can name the file.
        auto reader = std::make_unique<FrameReader>();
        reader->path_ = path;
        const std::string name = path;
        reader->open(options, [&](VekFrames **frames) { return vekPicture_openFrames(frames, name.c_str(), &options); });
        return reader;
    }
    static std::unique_ptr<FrameReader> openMemory(const py::object &source, VekReadOptions options) {
        auto reader = std::make_unique<FrameReader>();
        // The view is a member, not a local as in readMemory, so the source stays held after this
        // function returns.
        reader->bytes_ = std::make_unique<BufferView>(source);
        const BufferView &bytes = *reader->bytes_;
        reader->open(options, [&](VekFrames **frames) {
            return vekPicture_openFramesMemory(frames, bytes.data(), bytes.size(), &options);
        });
        return reader;
    }

    // The next frame, None after the last.
    py::object next() {
        VekPicture *made = nullptr;
        const int status = run([&] { return vekPicture_readNextFrame(frames_.get(), &made); });
        // The end of the animation is tested before adopt, which would raise for it as for any
        // other status.
        if (status == IMAGE_ERR_NO_FRAME) return py::none();
        return adopt(made, status, path_);
    }

private:
    // Does the work of callWithSignals for a poll that outlives the call. The GIL is taken back
    // before the poll is examined and the pending exception thrown.
    template <class Call>
    int run(Call call) {
        int status;
        {
            py::gil_scoped_release released;
            status = call();
        }
        if (poll_.raised()) {
            // Without this reset the next call would look interrupted from the start. Assigning in
            // place keeps the address that the library holds as its stop context.
            poll_ = SignalPoll();
            throw py::error_already_set();
        }
        return status;
    }
    template <class Open>
    void open(VekReadOptions &options, Open call) {
        poll_.attach(options);
        VekFrames *made = nullptr;
        const int status = run([&] { return call(&made); });
        // The handle is stored before check can throw, so the reader closes it if there is one; a
        // null handle is not passed to closeFrames.
        frames_.reset(made);
        check(status, path_);
    }

    // Members are destroyed in reverse order, so frames_ is closed while the poll and the source
    // bytes it may refer to still exist. Keep frames_ last.
    SignalPoll poll_;
    std::unique_ptr<BufferView> bytes_;
    py::object path_ = py::none();
    std::unique_ptr<VekFrames, FramesClose> frames_;
};

}  // namespace

// FrameReader gets no constructor in Python, so a reader comes only from the two open functions.
// The py::arg names are the keywords that Python callers can use.
void bindIo(py::module_ &module) {
    py::class_<FrameReader>(module, "FrameReader").def("next", &FrameReader::next);
    module.def("open_frames_file", &FrameReader::openFile, py::arg("path"), py::arg("options"));
    module.def("open_frames_memory", &FrameReader::openMemory, py::arg("data"), py::arg("options"));
    module.def("read_file", &readFile, py::arg("path"), py::arg("options"));
    module.def("read_memory", &readMemory, py::arg("data"), py::arg("options"));
    module.def("write_file", &writeFile, py::arg("picture"), py::arg("path"), py::arg("options"));
    module.def("write_memory", &writeMemory, py::arg("picture"), py::arg("options"));
    module.def("write_animation_file", &writeAnimationFile, py::arg("frames"), py::arg("delays"), py::arg("path"),
               py::arg("options"));
    module.def("write_animation_memory", &writeAnimationMemory, py::arg("frames"), py::arg("delays"),
               py::arg("options"));
}

}  // namespace vekpy
