// The host the library uses when it runs outside the CAD application: memory from the C library,
// host-language functions from a registry of C callbacks, POSIX file names, messages to stderr;
// screens, views, dialogs and the design file in the files beside this one.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "core/guard.h"
#include "core/host.h"
#include "host/display_host.h"
#include "host/standalone_host.h"
#include "vekimage/host.h"
#include "vekimage/host_display.h"

namespace vek {
namespace {

// One object stands behind five service interfaces, and the C functions at the end of the file
// adjust that same object. An allocation passes an admission test (block size, then remaining
// budget), then the C library, then a huge-page hint for big blocks, and is counted only if it
// succeeded; freeing lowers the count. File name work goes through one parser, which the search
// and the number increment both use. Callbacks are found by the identifier that registration
// returned, so registration comes first.
class StandaloneHost final : public MemoryServices,
                             public LanguageServices,
                             public FileNameServices,
                             public ConversionServices,
                             public MessageServices {
public:
    void *malloc(size_t size) override {
        // A request for 0 bytes asks the C library for 1, so a null answer means refusal or
        // failure and not an empty block.
        return count(large(admit(size) ? std::malloc(size ? size : 1) : nullptr, size));
    }
    void *calloc(size_t n, size_t size) override {
        // The product can only wrap for a request that admit has refused; the block is then null
        // and the size goes unused.
        return count(large(admit(n, size) ? std::calloc(n ? n : 1, size ? size : 1) : nullptr, n * size));
    }
    void free(void *block) override {
        if (!block) return;
        // Only the count goes down: a freed block does not give back the allocation it used up of
        // the limit set by setLimit.
        --outstanding_;
        std::free(block);
    }
    // The tag is ignored and both families share one counter, so a block from either may be
    // released through either.
    void *taggedMalloc(size_t size, uint32_t) override { return malloc(size); }
    void *taggedCalloc(size_t n, size_t size, uint32_t) override { return calloc(n, size); }
    void taggedFree(void *block) override { free(block); }

    int callFunction(int identifier, const int *args, int argCount) override {
        auto it = functions_.find(identifier);
        // An unknown identifier answers 0, which the caller cannot tell from a callback that
        // returned 0.
        if (it == functions_.end()) return 0;
        return it->second.function(it->second.context, args, argCount);
    }

    // The directory keeps its trailing slash and the extension loses its dot: "/tmp/a.tar.gz"
    // gives "/tmp/", "a.tar" and "gz". Joining directory, base, a dot and the extension restores
    // that name.
    NameParts parseName(const char *name) override {
        NameParts parts;
        if (!name) return parts;
        std::string full(name);
        size_t slash = full.rfind('/');
        std::string file = full;
        if (slash != std::string::npos) {
            parts.directory = full.substr(0, slash + 1);
            file = full.substr(slash + 1);
        }
        // A leading dot names a hidden file, not an extension.
        size_t dot = file.rfind('.');
        if (dot != std::string::npos && dot > 0) {
            parts.base = file.substr(0, dot);
            parts.extension = file.substr(dot + 1);
        } else {
            parts.base = file;
        }
        return parts;
    }

    // Null parts are skipped and separators added only where missing: "/tmp", "a" and "tif" give
    // "/tmp/a.tif", and so do "/tmp/", "a" and ".tif".
    std::string buildName(const char *device, const char *directory, const char *base,
                          const char *extension) override {
        std::string out;
        if (device) out += device;
        if (directory && *directory) {
            out += directory;
            if (out.back() != '/') out += '/';
        }
        if (base) out += base;
        if (extension && *extension) {
            if (*extension != '.') out += '.';
            out += extension;
        }
        return out;
    }

    // Tries the name as given first, then each directory of the colon-separated list in the
    // environment variable, in order; the first that exists wins.
    std::optional<std::string> findFile(const char *name, const char *configVariable,
                                        const char *defaultExtension) override {
        if (!name || !*name) return std::nullopt;
        std::string wanted(name);
        NameParts parts = parseName(name);
        // The default applies only to a name without an extension, and then replaces the bare name
        // in the search: "plot" with "tif" is looked for as "plot.tif" alone.
        if (parts.extension.empty() && defaultExtension && *defaultExtension)
            wanted += (*defaultExtension == '.' ? "" : ".") + std::string(defaultExtension);
        if (exists(wanted)) return wanted;
        // An absolute name is never joined to the listed directories.
        if (wanted[0] == '/' || !configVariable) return std::nullopt;
        const char *dirs = std::getenv(configVariable);
        if (!dirs) return std::nullopt;
        std::string list(dirs);
        size_t start = 0;
        // The end is included so that the last piece is handled: for "a:b" (size 3) start goes 0,
        // 2, 4 and the loop ends. Empty pieces are skipped below.
        while (start <= list.size()) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            std::string dir = list.substr(start, end - start);
            if (!dir.empty()) {
                std::string candidate = dir + (dir.back() == '/' ? "" : "/") + wanted;
                if (exists(candidate)) return candidate;
            }
            start = end + 1;
        }
        return std::nullopt;
    }

    void setFileType(const char *, int, uint32_t, uint32_t) override {}  // no OS file types here

    // Changes the last run of digits in the base name, leaving directory and extension alone:
    // "out/plot009.tif" with n = 1 becomes "out/plot010.tif". No digits or a negative result gives
    // no name.
    std::optional<std::string> incrementNumber(const char *name, int n) override {
        if (!name) return std::nullopt;
        NameParts parts = parseName(name);
        std::string &base = parts.base;
        size_t end = base.find_last_of("0123456789");
        if (end == std::string::npos) return std::nullopt;
        size_t begin = end;
        while (begin > 0 && std::isdigit(static_cast<unsigned char>(base[begin - 1]))) --begin;
        const size_t width = end - begin + 1;
        long long value = std::strtoll(base.substr(begin, width).c_str(), nullptr, 10) + n;
        if (value < 0) return std::nullopt;
        char digits[32];
        // Zero padding keeps the old width, but a longer result may grow: 99 plus 1 gives 100. The
        // cap of 20 keeps the text within the 32-byte buffer.
        std::snprintf(digits, sizeof digits, "%0*lld", int(std::min<size_t>(width, 20)), value);
        base = base.substr(0, begin) + digits + base.substr(end + 1);
        std::string out = parts.directory + base;
        if (!parts.extension.empty()) out += "." + parts.extension;
        return out;
    }

    long roundDoubleToLong(double value) override {
        // Halves go away from zero, since the magnitude is rounded and the sign put back: 2.5
        // gives 3 and -2.5 gives -3.
        return long(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
    }
    void sortDoubles(double *values, int count) override {
        if (values && count > 1) std::sort(values, values + count);
    }
    void transformPoint(double out[3], const double m[12], const double in[3]) override {
        // The input is copied before anything is written, so out and in may be the same array. The
        // matrix is three rows of four, the fourth entry being the translation.
        const double x = in[0], y = in[1], z = in[2];
        for (int r = 0; r < 3; ++r) out[r] = m[4 * r] * x + m[4 * r + 1] * y + m[4 * r + 2] * z + m[4 * r + 3];
    }
    void messagePrint(const char *text) override {
        if (messageHandler_)
            messageHandler_(messageContext_, text ? text : "");
        else
            std::fprintf(stderr, "vekimage: %s\n", text ? text : "");
    }
    // A null handler brings back printing to stderr and drops the old context.
    void setMessageHandler(VekHostMessageHandler handler, void *context) {
        messageHandler_ = handler;
        messageContext_ = handler ? context : nullptr;
    }

    int registerFunction(VekHostFunction function, void *context) {
        if (!function) return 0;
        // Identifiers start at 1, leaving 0 free to mean that nothing was registered.
        int id = nextId_++;
        if (nextId_ <= 0) nextId_ = 1;
        functions_[id] = {function, context};
        return id;
    }
    void unregisterFunction(int id) { functions_.erase(id); }
    // Negative means no limit, 0 refuses every allocation, and n lets n more through.
    void setLimit(long remaining) { remaining_ = remaining; }
    size_t largestBlock() override { return largest_; }
    // Passing 0 restores the default worked out from the machine's memory.
    void setLargestBlock(size_t bytes) { largest_ = bytes ? bytes : defaultLargestBlock(); }
    long outstanding() const { return outstanding_; }

private:
    static bool exists(const std::string &path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }
    // A quarter of the machine's memory, at most 16 GiB.
    static size_t defaultLargestBlock() {
        const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
        const uint64_t most = uint64_t(16) << 30;
        if (pages <= 0 || pageSize <= 0) return size_t(std::min<uint64_t>(most, SIZE_MAX));
        // Dividing before multiplying keeps the product small: 2097152 pages of 4096 bytes (8 GiB)
        // give 524288 * 4096, or 2 GiB.
        return size_t(std::min<uint64_t>(most, uint64_t(pages) / 4 * uint64_t(pageSize)));
    }
    bool admit(size_t count, size_t size = 1) {
        // Division avoids a product that could wrap: with a largest block of 100 and size 30 the
        // quotient is 3, so a count of 4 is refused. A refusal here leaves the budget untouched.
        if (size != 0 && count > largest_ / size) return false;
        return admit();
    }
    // The picture API may be called on several threads at once: the counters are atomic.
    bool admit() {
        // A failed exchange reloads remaining and the tests run again, so two threads cannot both
        // take the last allocation. Relaxed order is enough because the counter guards no other
        // data.
        long remaining = remaining_.load(std::memory_order_relaxed);
        do {
            if (remaining < 0) return true;
            if (remaining == 0) return false;
        } while (!remaining_.compare_exchange_weak(remaining, remaining - 1, std::memory_order_relaxed));
        return true;
    }
    // A picture-sized block is offered transparent huge pages where the system grants them on
    // request: the first touch of a fresh 36 MB picture then costs 18 faults instead of 9000,
    // which is most of the time of a fast reader. Smaller blocks stay as the C library gives them.
    static void *large(void *block, size_t size) {
#ifdef MADV_HUGEPAGE
        constexpr uintptr_t kHuge = uintptr_t(2) << 20;
        if (block && size >= 4 * kHuge) {
            // The range shrinks inward to whole 2 MiB pages, so memory outside the block is not
            // advised: 8 MiB starting at address 1 MiB gives 2 to 8 MiB. The result of madvise is
            // ignored, as the block is usable either way.
            const uintptr_t from = (uintptr_t(block) + kHuge - 1) & ~(kHuge - 1);
            const uintptr_t to = (uintptr_t(block) + size) & ~(kHuge - 1);
            if (to > from) ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
        }
#endif
        return block;
    }
    void *count(void *block) {
        if (block) ++outstanding_;
        return block;
    }

    struct Entry {
        VekHostFunction function;
        void *context;
    };
    // Unlike the counters, the registry has no lock, so registering or unregistering must not
    // overlap other use of it on another thread.
    std::map<int, Entry> functions_;
    int nextId_ = 1;
    std::atomic<long> remaining_{-1};
    std::atomic<size_t> largest_{defaultLargestBlock()};
    std::atomic<long> outstanding_{0};
    VekHostMessageHandler messageHandler_ = nullptr;
    void *messageContext_ = nullptr;
};

// Built on first use, so the load-time installation below finds it constructed whatever the order
// of static initialisation.
StandaloneHost &theStandaloneHost() {
    static StandaloneHost instance;
    return instance;
}

// Installed when the library is loaded; a host that embeds the library puts its own services in
// place afterwards.
[[maybe_unused]] const bool installed = (setHost(standaloneHost()), true);

}  // namespace

const Host &standaloneHost() {
    // Built once; the first five pointers are the same object seen through different interfaces.
    static const Host services = [] {
        StandaloneHost &h = theStandaloneHost();
        return Host{.memory = &h,
                    .language = &h,
                    .fileNames = &h,
                    .conversions = &h,
                    .messages = &h,
                    .screens = &standalone::screens(),
                    .views = &standalone::views(),
                    .dialogs = &standalone::dialogs(),
                    .colors = &standalone::colors(),
                    .designFile = &standalone::designFile()};
    }();
    return services;
}

}  // namespace vek

extern "C" {

VEK_EXPORT int vekHost_registerFunction(VekHostFunction function, void *context) {
    // Inserting into the map can throw, and no exception may reach a C caller; failure answers 0,
    // like a null function.
    try {
        return vek::theStandaloneHost().registerFunction(function, context);
    } catch (...) {
        return 0;
    }
}
VEK_EXPORT void vekHost_unregisterFunction(int identifier) { vek::theStandaloneHost().unregisterFunction(identifier); }
VEK_EXPORT void vekHost_setAllocationLimit(long remaining) { vek::theStandaloneHost().setLimit(remaining); }
VEK_EXPORT void vekHost_setImageMemoryLimit(size_t bytes) { vek::theStandaloneHost().setLargestBlock(bytes); }
VEK_EXPORT size_t vekHost_imageMemoryLimit(void) { return vek::theStandaloneHost().largestBlock(); }
VEK_EXPORT long vekHost_outstandingAllocations(void) { return vek::theStandaloneHost().outstanding(); }
VEK_EXPORT void vekHost_setMessageHandler(VekHostMessageHandler handler, void *context) {
    vek::theStandaloneHost().setMessageHandler(handler, context);
}

// Registered functions, memory limits and the message handler keep their state.
VEK_EXPORT void vekHost_resetDisplay(void) {
    vek::guardedVoid([] {
        vek::standalone::resetScreens();
        vek::standalone::resetViews();
        vek::standalone::resetDialogs();
        vek::standalone::resetDesignFile();
    });
}

// These three go through the host installed at the time, not necessarily the standalone one, so a
// block must be freed while the host that made it is still in place.
VEK_EXPORT void *ruxSystem_vekMalloc(size_t size) { return vek::host().memory->malloc(size); }
VEK_EXPORT void *ruxSystem_vekCalloc(size_t count, size_t size) { return vek::host().memory->calloc(count, size); }
VEK_EXPORT void ruxSystem_vekFree(void *block) { vek::host().memory->free(block); }

}  // extern "C"
