// A standard I/O stream that closes itself.
#pragma once

#include <cstddef>
#include <cstdio>
#include <utility>

namespace vek {

// Where a reader's bytes come from: a named file, or a block of memory that the caller keeps for
// the length of the call.
struct Source {
    const char *path = nullptr;
    const unsigned char *bytes = nullptr;
    size_t size = 0;

    Source() = default;
    // A named file: wherever a reader takes a source, a file name will do.
    Source(const char *name) : path(name) {}
    static Source file(const char *name) { return Source(name); }
    static Source memory(const void *data, size_t n) {
        Source source;
        source.bytes = static_cast<const unsigned char *>(data);
        source.size = n;
        return source;
    }
    bool inMemory() const { return path == nullptr; }
    // Neither a name nor bytes: a caller's null name.
    bool missing() const { return path == nullptr && bytes == nullptr; }
};

class File {
public:
    File() = default;
    static File open(const char *name, const char *mode) { return File(name ? std::fopen(name, mode) : nullptr); }
    // A stream over a source, for reading: the named file, or the memory (a stream over an empty
    // block reads nothing).
    static File open(const Source &source) {
        if (!source.inMemory()) return open(source.path, "rb");
        if (source.size == 0) return File(std::fopen("/dev/null", "rb"));
        return File(fmemopen(const_cast<unsigned char *>(source.bytes), source.size, "rb"));
    }
    File(File &&other) noexcept : f_(std::exchange(other.f_, nullptr)) {}
    File &operator=(File &&other) noexcept {
        if (this != &other) {
            reset();
            f_ = std::exchange(other.f_, nullptr);
        }
        return *this;
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    ~File() { reset(); }

    explicit operator bool() const { return f_ != nullptr; }
    std::FILE *get() const { return f_; }

    // True when exactly n bytes were read.
    bool read(void *p, size_t n) { return n == 0 || std::fread(p, 1, n, f_) == n; }
    // The number of bytes actually read.
    size_t readSome(void *p, size_t n) { return n == 0 ? 0 : std::fread(p, 1, n, f_); }
    // True when all n bytes were written.
    bool write(const void *p, size_t n) { return n == 0 || std::fwrite(p, 1, n, f_) == n; }
    int getc() { return std::fgetc(f_); }
    bool putc(int c) { return std::fputc(c, f_) != EOF; }
    bool seek(long offset, int whence = SEEK_SET) { return std::fseek(f_, offset, whence) == 0; }
    long tell() { return std::ftell(f_); }
    // The file's length in bytes (the position is kept), or -1.
    long length();
    // Closes now; false when buffered data could not be written.
    bool close() {
        if (!f_) return true;
        return std::fclose(std::exchange(f_, nullptr)) == 0;
    }
    std::FILE *release() { return std::exchange(f_, nullptr); }

private:
    explicit File(std::FILE *f) : f_(f) {}
    void reset() {
        if (f_) std::fclose(std::exchange(f_, nullptr));
    }
    std::FILE *f_ = nullptr;
};

// A file that lives in memory and has a name (memfd_create), for the parts that can open files
// by name only: libraries that take a path, readers not yet given a Source, writers whose output
// goes to memory. The name, /proc/self/fd/N, opens the same file while the owner lives.
class MemoryFile {
public:
    MemoryFile() = default;
    // An empty file; an empty owner (false) when the system gives none.
    static MemoryFile create();
    // A file holding a copy of the bytes.
    static MemoryFile holding(const void *bytes, size_t size);
    MemoryFile(MemoryFile &&other) noexcept;
    MemoryFile &operator=(MemoryFile &&other) noexcept;
    MemoryFile(const MemoryFile &) = delete;
    MemoryFile &operator=(const MemoryFile &) = delete;
    ~MemoryFile() { reset(); }

    explicit operator bool() const { return fd_ >= 0; }
    const char *path() const { return path_; }
    // The file's length, or -1.
    long size() const;
    // Copies the first n bytes into out; false when the file holds fewer.
    bool copyTo(void *out, size_t n) const;

private:
    void reset();
    int fd_ = -1;
    char path_[32] = {};
};

inline long File::length() {
    long here = std::ftell(f_);
    if (here < 0 || std::fseek(f_, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f_);
    std::fseek(f_, here, SEEK_SET);
    return end;
}

}  // namespace vek
