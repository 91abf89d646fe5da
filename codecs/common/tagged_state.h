// A row back end's state: one object in the host's tagged memory, like the handle that points to
// it, destroyed and released by its owner.
#pragma once

#include <cstdint>
#include <memory>
#include <new>

#include "core/host.h"

namespace vek::codec {

template <class T>
struct TaggedDeleter {
    void operator()(T *object) const {
        if (!object) return;
        object->~T();
        host().memory->taggedFree(object);
    }
};

template <class T>
using TaggedPtr = std::unique_ptr<T, TaggedDeleter<T>>;

// A default-constructed T under `tag`, or null when the allocator refuses.
template <class T>
TaggedPtr<T> makeTagged(uint32_t tag) {
    void *block = host().memory->taggedMalloc(sizeof(T), tag);
    return TaggedPtr<T>(block ? new (block) T : nullptr);
}

}  // namespace vek::codec
