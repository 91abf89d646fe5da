// The services in use, and what stands in for a service no host installed.
#include "core/host.h"

namespace vek {
namespace {

// With no allocator installed, allocation returns null and callers take their own out-of-memory
// path. The free functions can be empty because this class never gives out a block.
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
    // 0 is also what pollStop returns when there is no stop function, so both cases look alike to
    // the code that polls.
    int callFunction(int, const int *, int) override { return 0; }
};

class NoFileNames final : public FileNameServices {
public:
    NameParts parseName(const char *name) override {
        NameParts parts;
        // std::string must not be built from a null pointer, so a null name leaves base empty.
        // Otherwise the whole name goes into base: "dir/a.tif" keeps its directory and extension
        // there, and the other parts stay empty.
        if (name) parts.base = name;
        return parts;
    }
    std::string buildName(const char *, const char *, const char *base, const char *) override {
        // Using base alone fits parseName above: the base it returned already holds the full name,
        // so passing its parts back rebuilds that name unchanged.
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

class NoScreens final : public ScreenServices {
public:
    int screenCount() override { return 0; }
    // With -1 as the highest number, even screen 0 is out of range.
    int highestScreen() override { return -1; }
    double screenGamma(int) override { return 1.0; }
    int saveImage(int, const ImageRect &, unsigned char *, int) override { return -1; }
    int getPalette(unsigned char *, int *, int) override { return -1; }
    const ColorSettings *colorSettings(int) override { return nullptr; }
};

class NoViews final : public ViewServices {
public:
    int contentCorners(PixelPoint *, PixelPoint *, int, int) override { return -1; }
    void drawClipRow(int, int, int, int, const unsigned char *, const unsigned char *, const unsigned char *) override {}
    void rasterDataDraw(void *, const ImageRect &, const unsigned char *, int, intptr_t, intptr_t, intptr_t,
                        intptr_t) override {}
};

class NoDialogs final : public DialogServices {
public:
    void *findDialog(int, int) override { return nullptr; }
    int openDialog(int, int) override { return 0; }
    void sendUserMessage(void *, int, const char *) override {}
    int openMessageBox(int, const char *, int) override { return 0; }
    std::optional<std::string> fetchString(int) override { return std::nullopt; }
    // The interface returns a reference, so a real record has to exist even here. It keeps what
    // callers write to it, and changing hosts doesn't clear it.
    DialogState &dialogState() override { return state_; }

private:
    DialogState state_;
};

class NoColors final : public ColorServices {
public:
    void rgbToHsv(Hsv *out, const unsigned char *) override { *out = Hsv{}; }
    void hsvTable(Hsv *out, int count, const unsigned char *, int) override {
        for (int i = 0; i < count; ++i) out[i] = Hsv{};
    }
};

class NoDesignFile final : public DesignFileServices {
public:
    int getColorTable(unsigned char *) override { return -1; }
    int attachColorTable(const char *, const unsigned char *) override { return -1; }
    ActiveSettings activeSettings() override { return {}; }
    uint32_t toScanFormat(int32_t value) override { return uint32_t(value); }
    // Clears the caller's pointer as well as failing, so that no stale descriptor is left in it.
    int newDescriptor(void **descriptor, void *, const unsigned char *) override {
        *descriptor = nullptr;
        return -1;
    }
    int appendElement(void *, const unsigned char *) override { return -1; }
    int validate(void *, int) override { return -1; }
    void freeDescriptor(void *) override {}
};

// These objects need static storage: their addresses go into the constant expression below, and
// current may point to them for the whole run.
NoMemory noMemory;
NoLanguage noLanguage;
NoFileNames noFileNames;
NoConversions noConversions;
NoMessages noMessages;
NoScreens noScreens;
NoViews noViews;
NoDialogs noDialogs;
NoColors noColors;
NoDesignFile noDesignFile;

constexpr Host unavailable() {
    return Host{&noMemory,  &noLanguage, &noFileNames, &noConversions, &noMessages,
                &noScreens, &noViews,    &noDialogs,   &noColors,      &noDesignFile};
}

// Constant-initialised: the standalone host installs itself during dynamic initialisation.
constinit Host current = unavailable();

// A null replacement keeps what the slot holds, which is how current stays free of null members.
template <class T>
void place(T *&slot, T *replacement) {
    if (replacement) slot = replacement;
}

}  // namespace

const Host &host() { return current; }

// Only pointers are stored, so the caller's services must outlive their use here. If replacement
// sets just memory, the other nine services stay. The returned set has no null members, because
// current starts complete.
Host setHost(const Host &replacement) {
    Host saved = current;
    place(current.memory, replacement.memory);
    place(current.language, replacement.language);
    place(current.fileNames, replacement.fileNames);
    place(current.conversions, replacement.conversions);
    place(current.messages, replacement.messages);
    place(current.screens, replacement.screens);
    place(current.views, replacement.views);
    place(current.dialogs, replacement.dialogs);
    place(current.colors, replacement.colors);
    place(current.designFile, replacement.designFile);
    return saved;
}

void restoreHost(const Host &saved) {
    current = unavailable();
    setHost(saved);
}

}  // namespace vek
