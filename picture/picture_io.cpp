// The picture API's reading and writing: files and memory.
#include <utility>

#include "core/guard.h"
#include "core/memory.h"
#include "io/picture_io.h"

namespace vek::pictures {
namespace {

// Carries the API's reads, writes and animation calls over to sources, owners and memory files.
// Reads of a whole picture, from a path or from memory, meet in readInto, which sets the output
// pointer only once the picture is complete. Writes to memory go through writeToMemory, which runs
// the same path-based writers on a memory file and then copies the result into a block for the
// caller. That block goes back through vekPicture_freeBytes. Animations are read by opening a
// VekFrames, asking it for one picture at a time and closing it.
int readInto(VekPicture **picture, const Source &source, const VekReadOptions *options) {
    PictureOwner read;
    if (int status = pictures::read(source, options ? *options : defaultReadOptions(), read)) return status;
    *picture = read.release();
    return 0;
}

// A written file's bytes in a host block for the caller.
int takeBytes(const MemoryFile &file, unsigned char **bytes, size_t *size) {
    // The length is signed and negative on failure, so it is tested before the cast to size_t,
    // which would turn -1 into an enormous allocation.
    const long length = file.size();
    if (length < 0) return IMAGE_ERR_WRITE;
    // An empty file still gets a block of 1 byte, while *size stays 0. Success therefore always
    // gives a pointer that is not null: a length of 0 asks for 1 byte, a length of 10 for 10.
    HostBlock block = HostBlock::alloc(size_t(length) ? size_t(length) : 1);
    if (!block) return IMAGE_ERR_NO_MEMORY;
    if (!file.copyTo(block.data(), size_t(length))) return IMAGE_ERR_WRITE;
    *size = size_t(length);
    *bytes = block.data();
    // The block gives up its memory only after the copy has succeeded and the pointer is stored;
    // the earlier returns leave the block to free it.
    block.release();
    return 0;
}

// Runs a write into a file in memory and hands its bytes. The type must be named: there is no
// file name to take it from.
template <class Write>
int writeToMemory(unsigned char **bytes, size_t *size, const VekWriteOptions *options, Write &&write) {
    // Both outputs are needed, and they are cleared before the remaining checks, so every later
    // error status leaves null and 0 behind.
    if (!bytes || !size) return IMAGE_ERR_BAD_ARG;
    *bytes = nullptr;
    *size = 0;
    // The defaults go through the same type checks as the caller's own options.
    const VekWriteOptions resolved = options ? *options : defaultWriteOptions();
    if (resolved.type < 0) return IMAGE_ERR_BAD_ARG;
    // Only one file's bytes can be handed back, so a type that does not fit in one file is refused
    // before anything is written.
    if (!inOneFile(resolved.type)) return IMAGE_ERR_BAD_FORMAT;
    MemoryFile file = MemoryFile::create();
    if (!file) return IMAGE_ERR_NO_MEMORY;
    // The writer sees an ordinary path and the resolved options. On failure its status is passed
    // on and whatever it wrote so far is dropped.
    if (int status = write(file.path(), resolved)) return status;
    return takeBytes(file, bytes, size);
}

}  // namespace
}  // namespace vek::pictures

using namespace vek;

extern "C" {

VEK_EXPORT int vekPicture_read(VekPicture **picture, const char *path, const VekReadOptions *options) {
    return guarded([&] {
        if (!picture) return IMAGE_ERR_BAD_ARG;
        *picture = nullptr;
        // A missing path counts as a file that cannot be opened, whereas a missing output pointer
        // is a bad argument.
        if (!path) return IMAGE_ERR_CANNOT_OPEN;
        return pictures::readInto(picture, Source::file(path), options);
    });
}

VEK_EXPORT int vekPicture_readMemory(VekPicture **picture, const void *bytes, size_t size,
                                     const VekReadOptions *options) {
    return guarded([&] {
        if (!picture) return IMAGE_ERR_BAD_ARG;
        *picture = nullptr;
        // Null bytes are refused only with a size above 0. Null with size 0 is passed on as an
        // empty source, and the reader decides the status.
        if (!bytes && size) return IMAGE_ERR_BAD_ARG;
        return pictures::readInto(picture, Source::memory(bytes, size), options);
    });
}

VEK_EXPORT int vekPicture_openFrames(VekFrames **frames, const char *path, const VekReadOptions *options) {
    return guarded([&] {
        if (!frames) return IMAGE_ERR_BAD_ARG;
        *frames = nullptr;
        if (!path) return IMAGE_ERR_CANNOT_OPEN;
        return pictures::openFrames(Source::file(path), options ? *options : pictures::defaultReadOptions(), *frames);
    });
}

VEK_EXPORT int vekPicture_openFramesMemory(VekFrames **frames, const void *bytes, size_t size,
                                           const VekReadOptions *options) {
    return guarded([&] {
        if (!frames) return IMAGE_ERR_BAD_ARG;
        *frames = nullptr;
        if (!bytes && size) return IMAGE_ERR_BAD_ARG;
        return pictures::openFrames(Source::memory(bytes, size), options ? *options : pictures::defaultReadOptions(),
                                    *frames);
    });
}

VEK_EXPORT int vekPicture_readNextFrame(VekFrames *frames, VekPicture **picture) {
    return guarded([&] {
        if (!picture) return IMAGE_ERR_BAD_ARG;
        *picture = nullptr;
        if (!frames) return IMAGE_ERR_BAD_ARG;
        // Each frame is read into an owner of its own, so a status other than 0 leaves *picture
        // null, and a picture handed out is freed by the caller separately from the frames.
        PictureOwner read;
        if (int status = pictures::readNextFrame(*frames, read)) return status;
        *picture = read.release();
        return 0;
    });
}

VEK_EXPORT void vekPicture_closeFrames(VekFrames *frames) {
    guardedVoid([&] { pictures::closeFrames(frames); });
}

VEK_EXPORT int vekPicture_write(const VekPicture *picture, const char *path, const VekWriteOptions *options) {
    return guarded([&] {
        if (!picture) return IMAGE_ERR_BAD_ARG;
        return pictures::write(*picture, path, options ? *options : pictures::defaultWriteOptions());
    });
}

VEK_EXPORT int vekPicture_writeMemory(const VekPicture *picture, unsigned char **bytes, size_t *size,
                                      const VekWriteOptions *options) {
    return guarded([&] {
        return pictures::writeToMemory(bytes, size, options, [&](const char *path, const VekWriteOptions &o) {
            // The picture is checked inside the callback, after writeToMemory has cleared the
            // outputs, so a null picture also leaves them null and 0.
            return picture ? pictures::write(*picture, path, o) : IMAGE_ERR_BAD_ARG;
        });
    });
}

VEK_EXPORT void vekPicture_freeBytes(void *bytes) {
    // The bytes came from a HostBlock in takeBytes, so they must go back through one rather than
    // through the caller's own free.
    guardedVoid([&] { HostBlock::adopt(bytes).reset(); });
}

VEK_EXPORT int vekPicture_writeAnimation(const VekPicture *const *frames, int32_t count, const char *path,
                                         const VekWriteOptions *options) {
    return guarded([&] {
        return pictures::writeAnimation(frames, count, path, options ? *options : pictures::defaultWriteOptions());
    });
}

VEK_EXPORT int vekPicture_writeAnimationMemory(const VekPicture *const *frames, int32_t count,
                                               unsigned char **bytes, size_t *size,
                                               const VekWriteOptions *options) {
    return guarded([&] {
        return pictures::writeToMemory(bytes, size, options, [&](const char *path, const VekWriteOptions &o) {
            return pictures::writeAnimation(frames, count, path, o);
        });
    });
}

}  // extern "C"
