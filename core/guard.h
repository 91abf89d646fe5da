// The C boundary: no exception may reach a C caller.
#pragma once

#include <new>

#include "vekimage/types.h"

namespace vek {

template <class F>
auto guarded(F &&body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return IMAGE_ERR_NO_MEMORY;
    } catch (...) {
        return IMAGE_ERROR;
    }
}

// For entry points without a status: swallow anything thrown.
template <class F>
void guardedVoid(F &&body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

}  // namespace vek
