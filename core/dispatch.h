// Pieces shared by the reading and writing entry points.
#pragma once

#include <utility>

#include "core/host.h"
#include "vekimage/types.h"

namespace vek::dispatch {

// A block that a reader or a conversion handed over (host allocator), released unless passed on.
class Handed {
public:
    Handed() = default;
    Handed(const Handed &) = delete;
    Handed &operator=(const Handed &) = delete;
    ~Handed() { reset(); }
    void **out() { return &p_; }
    unsigned char *bytes() const { return static_cast<unsigned char *>(p_); }
    void *get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void *release() { return std::exchange(p_, nullptr); }
    void reset() {
        if (p_) host().memory->free(std::exchange(p_, nullptr));
    }

private:
    void *p_ = nullptr;
};

// The row-file read and write of true-colour files (types 1, 2, 4, 16 read; 1, 2 written).
int readRowFile(unsigned char **image, ImageSize *size, const char *name, const ImageSize *requested, int stop);
int writeRowFile(const char *name, int type, const ImageSize *size, const unsigned char *image, int stop);

}  // namespace vek::dispatch
