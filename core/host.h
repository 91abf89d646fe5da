// The services the library takes from its host, split by concern. Every call the library makes
// into the host goes through vek::host(); the standalone host (host/) installs itself when the
// library is loaded, and a host or a test may put its own implementation of any one service in
// place with setHost().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vek {

// Host allocator (blocks handed to callers) and tagged allocator (scratch memory). A tag is four
// characters, the first in the most significant byte.
class MemoryServices {
public:
    virtual ~MemoryServices() = default;
    virtual void *malloc(size_t size) = 0;
    virtual void *calloc(size_t count, size_t size) = 0;
    virtual void free(void *block) = 0;
    virtual void *taggedMalloc(size_t size, uint32_t tag) = 0;
    virtual void *taggedCalloc(size_t count, size_t size, uint32_t tag) = 0;
    virtual void taggedFree(void *block) = 0;
    // The largest single block the library may take (a picture, or the working memory a
    // dependency is allowed). Readers refuse a picture beyond it before they allocate anything.
    virtual size_t largestBlock() { return SIZE_MAX; }
};

// Calls of host-language functions (stop and progress functions); identifier 0 is never passed.
class LanguageServices {
public:
    virtual ~LanguageServices() = default;
    virtual int callFunction(int identifier, const int *args, int argCount) = 0;
};

struct NameParts {
    std::string device;     // empty on POSIX
    std::string directory;  // with its trailing separator, or empty
    std::string base;
    std::string extension;  // without the dot
};

class FileNameServices {
public:
    virtual ~FileNameServices() = default;
    virtual NameParts parseName(const char *name) = 0;
    virtual std::string buildName(const char *device, const char *directory, const char *base,
                                  const char *extension) = 0;
    // The full name of an existing file: as given, or searched in the ':'-separated directories of
    // the configuration variable, with the default extension appended when the name has none.
    virtual std::optional<std::string> findFile(const char *name, const char *configVariable,
                                                const char *defaultExtension) = 0;
    virtual void setFileType(const char *path, int zero, uint32_t fileType, uint32_t creator) = 0;
    // The last run of digits of the base name increased by n, keeping its width.
    virtual std::optional<std::string> incrementNumber(const char *name, int n) = 0;
};

class ConversionServices {
public:
    virtual ~ConversionServices() = default;
    virtual long roundDoubleToLong(double value) = 0;
    virtual void sortDoubles(double *values, int count) = 0;
    // 3x4 row-major matrix: out[r] = m[4r]*x + m[4r+1]*y + m[4r+2]*z + m[4r+3].
    virtual void transformPoint(double out[3], const double matrix[12], const double in[3]) = 0;
};

// The message area (libtiff's warnings and errors).
class MessageServices {
public:
    virtual ~MessageServices() = default;
    virtual void messagePrint(const char *text) = 0;
};

// The services in use. host() never hands out a null member: a service nobody installed answers
// as a host without it would (no memory, function answers 0, names unparsed, messages dropped).
struct Host {
    MemoryServices *memory = nullptr;
    LanguageServices *language = nullptr;
    FileNameServices *fileNames = nullptr;
    ConversionServices *conversions = nullptr;
    MessageServices *messages = nullptr;
};

const Host &host();
// Puts the non-null services of `replacement` in place of the current ones and returns the set
// that was in use before, for the caller to restore.
Host setHost(const Host &replacement);
// Restores a set returned by setHost exactly (null members included become the unavailable
// service).
void restoreHost(const Host &saved);

// Puts services in place for its lifetime.
class ScopedHost {
public:
    explicit ScopedHost(const Host &replacement) : saved_(setHost(replacement)) {}
    ~ScopedHost() { restoreHost(saved_); }
    ScopedHost(const ScopedHost &) = delete;
    ScopedHost &operator=(const ScopedHost &) = delete;

private:
    Host saved_;
};

}  // namespace vek
