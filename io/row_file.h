// The row-file handle: rows of true-colour files read or written one at a time through the row
// back ends of the route table, scaled on the fly when the caller's size differs from the file's.
#pragma once

#include "core/image_file.h"
#include "vekimage/types.h"

namespace vek::rowfile {

// The operations behind the exported row-file functions, for the dispatch.
ImageFile *open(int *status, const ImageSize *requested, const char *name);
ImageFile *create(int *status, const char *name, const ImageSize *fileSize, const ImageSize *imageSize,
                  int type);
int getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
int putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
// Closes and releases the handle. Returns 0, or the first failure among the file rows a scaled
// write still owed and the back end's close (which completes the file).
int close(ImageFile *file);
// The origin code: the low two bits of the scanline orientation code (2: first row is the bottom).
inline int origin(const ImageFile *file) { return file->orientation & 3; }

// Closes (and releases) a handle when it goes out of scope.
class Handle {
public:
    explicit Handle(ImageFile *file = nullptr) : file_(file) {}
    ~Handle() { close(file_); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    explicit operator bool() const { return file_ != nullptr; }
    ImageFile *get() const { return file_; }
    ImageFile *operator->() const { return file_; }

private:
    ImageFile *file_;
};

}  // namespace vek::rowfile
