// A standard I/O stream that closes itself.
#pragma once

#include <cstddef>
#include <cstdio>
#include <utility>

namespace vek {

class File {
public:
    File() = default;
    static File open(const char *name, const char *mode) { return File(name ? std::fopen(name, mode) : nullptr); }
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

inline long File::length() {
    long here = std::ftell(f_);
    if (here < 0 || std::fseek(f_, 0, SEEK_END) != 0) return -1;
    long end = std::ftell(f_);
    std::fseek(f_, here, SEEK_SET);
    return end;
}

}  // namespace vek
