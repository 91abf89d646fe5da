// The pieces of the extension module that its source files share: pictures owned for Python,
// the name tables of the picture API's codes, statuses turned into exceptions, and library calls
// made with the GIL released while Ctrl-C can still stop them.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <span>
#include <string>

#include "vekimage/picture.h"

namespace vekpy {

namespace py = pybind11;

struct PictureFree {
    void operator()(VekPicture *picture) const { vekPicture_free(picture); }
};
using PicturePtr = std::unique_ptr<VekPicture, PictureFree>;

// A picture of the library as Python sees it. The record and its pixels belong to the library's
// allocator; NumPy arrays over them keep the Python object alive.
class Picture {
public:
    explicit Picture(PicturePtr picture) : picture_(std::move(picture)) {}
    VekPicture &raw() const { return *picture_; }
    // Bilevel pixels unpacked to booleans, made on first use and read-only, so that the bits and
    // the booleans always agree.
    py::object unpacked;

private:
    PicturePtr picture_;
};

// Names of the picture API's codes, as Python callers write them ("grey_alpha", "lanczos3").
struct Name {
    const char *name;
    int code;
};
using Names = std::span<const Name>;
extern const Names kLayouts, kCompressions, kFilters, kUnits, kDisposals, kFoundBy;
const char *nameOf(Names names, int code);
int codeOf(Names names, const std::string &name, const char *what);  // ValueError when unknown
py::dict namesDict(Names names);

// Raises the exception of vekimage._errors for a status (nothing for 0). `path` is the file named
// by the call, if any.
void check(int status, const py::object &path = py::none(), bool writing = false);

// Asks Python, at most every few milliseconds, whether a signal handler raised (Ctrl-C gives
// KeyboardInterrupt); the library calls it on the calling thread while the GIL is released.
class SignalPoll {
public:
    template <class Options>
    void attach(Options &options) {
        options.stop = &SignalPoll::ask;
        options.stopContext = this;
    }
    bool raised() const { return raised_; }

private:
    static int ask(void *context, int total, int index);
    int64_t nextNanos_ = 0;
    bool raised_ = false;
};

// Runs a library call with the GIL released and its options' stop callback on Python's signals;
// throws the pending Python exception when a signal handler raised.
template <class Options, class Call>
int callWithSignals(Options &options, Call call) {
    SignalPoll poll;
    poll.attach(options);
    int status;
    {
        py::gil_scoped_release released;
        status = call();
    }
    if (poll.raised()) throw py::error_already_set();
    return status;
}

// A picture handed over by the library (status 0) as a Python object; raises for other statuses.
py::object adopt(VekPicture *made, int status, const py::object &path = py::none());

void bindNames(py::module_ &module);
void bindPicture(py::module_ &module);
void bindOptions(py::module_ &module);
void bindIo(py::module_ &module);
void bindOps(py::module_ &module);
void bindFormats(py::module_ &module);

}  // namespace vekpy
