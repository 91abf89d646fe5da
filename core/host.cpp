// The services in use, and what stands in for a service no host installed.
#include "core/host.h"

namespace vek {
namespace {

class NoMemory final : public MemoryServices {
public:
    void *malloc(size_t) override { return nullptr; }
    void *calloc(size_t, size_t) override { return nullptr; }
    void free(void *) override {}
    void *taggedMalloc(size_t, uint32_t) override { return nullptr; }
    void *taggedCalloc(size_t, size_t, uint32_t) override { return nullptr; }
    void taggedFree(void *) override {}
    size_t largestBlock() override { return 0; }
};

class NoLanguage final : public LanguageServices {
public:
    int callFunction(int, const int *, int) override { return 0; }
};

class NoFileNames final : public FileNameServices {
public:
    NameParts parseName(const char *name) override {
        NameParts parts;
        if (name) parts.base = name;
        return parts;
    }
    std::string buildName(const char *, const char *, const char *base, const char *) override {
        return base ? base : "";
    }
    std::optional<std::string> findFile(const char *, const char *, const char *) override { return std::nullopt; }
    void setFileType(const char *, int, uint32_t, uint32_t) override {}
    std::optional<std::string> incrementNumber(const char *, int) override { return std::nullopt; }
};

class NoConversions final : public ConversionServices {
public:
    long roundDoubleToLong(double value) override { return long(value); }
    void sortDoubles(double *, int) override {}
    void transformPoint(double out[3], const double[12], const double in[3]) override {
        for (int i = 0; i < 3; ++i) out[i] = in[i];
    }
};

class NoMessages final : public MessageServices {
public:
    void messagePrint(const char *) override {}
};

NoMemory noMemory;
NoLanguage noLanguage;
NoFileNames noFileNames;
NoConversions noConversions;
NoMessages noMessages;

Host current{&noMemory, &noLanguage, &noFileNames, &noConversions, &noMessages};

template <class T>
void place(T *&slot, T *replacement) {
    if (replacement) slot = replacement;
}

}  // namespace

const Host &host() { return current; }

Host setHost(const Host &replacement) {
    Host saved = current;
    place(current.memory, replacement.memory);
    place(current.language, replacement.language);
    place(current.fileNames, replacement.fileNames);
    place(current.conversions, replacement.conversions);
    place(current.messages, replacement.messages);
    return saved;
}

void restoreHost(const Host &saved) {
    current = Host{&noMemory, &noLanguage, &noFileNames, &noConversions, &noMessages};
    setHost(saved);
}

}  // namespace vek
