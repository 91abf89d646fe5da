// Statuses of the library as Python exceptions, and Python's signals as the library's stop answer.
#include <chrono>

#include "binding.h"
#include "vekimage/model.h"

namespace vekpy {

void check(int status, const py::object &path, bool writing) {
    if (status == 0) return;
    static py::object *make = nullptr;  // vekimage._errors.error, kept for the life of the process
    if (!make) make = new py::object(py::module_::import("vekimage._errors").attr("error"));
    py::object error = (*make)(status, vekImage_statusText(status), path, writing);
    PyErr_SetObject(reinterpret_cast<PyObject *>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

int SignalPoll::ask(void *context, int, int) {
    // Taking the GIL costs microseconds: Python is asked at most every 5 ms of work.
    auto *poll = static_cast<SignalPoll *>(context);
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count();
    if (now < poll->nextNanos_) return poll->raised_;
    poll->nextNanos_ = now + 5'000'000;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) poll->raised_ = true;
    return poll->raised_;
}

}  // namespace vekpy
