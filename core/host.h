// The services the library takes from its host. Every call the library makes into the host goes
// through vek::host(); the standalone host (host/standalone_host.cpp) is installed by default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vek {

struct NameParts {
    std::string device;     // empty on POSIX
    std::string directory;  // with its trailing separator, or empty
    std::string base;
    std::string extension;  // without the dot
};

class Host {
public:
    virtual ~Host() = default;

    // Host allocator: blocks handed to callers.
    virtual void *malloc(size_t size) = 0;
    virtual void *calloc(size_t count, size_t size) = 0;
    virtual void free(void *block) = 0;

    // Tagged allocator (scratch memory); the tag is four characters, the first in the high byte.
    virtual void *taggedMalloc(size_t size, uint32_t tag) = 0;
    virtual void *taggedCalloc(size_t count, size_t size, uint32_t tag) = 0;
    virtual void taggedFree(void *block) = 0;

    // Calls a host-language function; identifier 0 is never passed here.
    virtual int callFunction(int identifier, const int *args, int argCount) = 0;

    // File names.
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

    // Conversions.
    virtual long roundDoubleToLong(double value) = 0;
    virtual void sortDoubles(double *values, int count) = 0;
    // 3x4 row-major matrix: out[r] = m[4r]*x + m[4r+1]*y + m[4r+2]*z + m[4r+3].
    virtual void transformPoint(double out[3], const double matrix[12], const double in[3]) = 0;

    // Message area (libtiff's warnings and errors).
    virtual void messagePrint(const char *text) = 0;
};

Host &host();
// Installs a host for the following calls; nullptr restores the standalone host.
void setHost(Host *replacement);
Host &standaloneHost();

}  // namespace vek
