/*
 * Keeps bytes in an anonymous in-memory file and names it by a /proc path, so code that opens
 * files by name can use it. A descriptor of -1 marks an empty object; moving hands the descriptor
 * on, so one owner closes it.
 */
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/file.h"

namespace vek {

MemoryFile MemoryFile::create() {
    MemoryFile file;
    file.fd_ = memfd_create("vekimage", MFD_CLOEXEC);
    // The path names the descriptor number, so it can be opened only while fd_ stays open.
    if (file.fd_ >= 0) std::snprintf(file.path_, sizeof file.path_, "/proc/self/fd/%d", file.fd_);
    return file;
}

MemoryFile MemoryFile::holding(const void *bytes, size_t size) {
    MemoryFile file = create();
    const auto *p = static_cast<const unsigned char *>(bytes);
    while (file && size > 0) {
        const ssize_t n = ::write(file.fd_, p, size);
        // A write may be interrupted or take only part of the bytes; the loop retries or goes on
        // from there.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return MemoryFile();
        p += n;
        size -= size_t(n);
    }
    return file;
}

MemoryFile::MemoryFile(MemoryFile &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {
    std::memcpy(path_, other.path_, sizeof path_);
}

MemoryFile &MemoryFile::operator=(MemoryFile &&other) noexcept {
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        std::memcpy(path_, other.path_, sizeof path_);
    }
    return *this;
}

void MemoryFile::reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    path_[0] = '\0';
}

long MemoryFile::size() const {
    struct stat s {};
    return fd_ >= 0 && ::fstat(fd_, &s) == 0 ? long(s.st_size) : -1;
}

bool MemoryFile::copyTo(void *out, size_t n) const {
    auto *p = static_cast<unsigned char *>(out);
    off_t at = 0;
    while (n > 0) {
        // Reading at an explicit offset leaves the descriptor's own position alone, which writing
        // has moved to the end.
        const ssize_t got = ::pread(fd_, p, n, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        at += got;
        n -= size_t(got);
    }
    return true;
}

}  // namespace vek
