// The standalone host's design file: an active colour table and settings, attached colour tables,
// and element lists whose bytes a program can read back.
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/guard.h"
#include "host/display_host.h"
#include "vekimage/host_display.h"

namespace vek::standalone {
namespace {

using ColorTable = std::array<unsigned char, 256 * 3>;

// The elements lie end to end in `bytes`, the header first, with nothing between them; each one's
// own length field tells where the next begins.
struct ElementList {
    std::vector<unsigned char> bytes;
    bool validated = false;
};

// An element's length in bytes from its words-to-follow field.
size_t elementBytes(const unsigned char *element) {
    uint16_t wordsToFollow;
    // Copied out with memcpy because an element may start at any address. The field lies in bytes
    // 2 and 3 and is read in the machine's byte order.
    std::memcpy(&wordsToFollow, element + 2, 2);
    // The field counts the 16-bit words after the first two, so 18 means 2 * (18 + 2) = 40 bytes.
    // The caller's element must really be that long, since the length is taken from it alone.
    return 2 * (size_t(wordsToFollow) + 2);
}

ColorTable greyRamp() {
    ColorTable t{};
    // Entry i fills bytes 3i to 3i + 2 with i, so entry 5 is 5, 5, 5 at bytes 15 to 17.
    for (int i = 0; i < 256; ++i) t[size_t(3 * i)] = t[size_t(3 * i + 1)] = t[size_t(3 * i + 2)] = uint8_t(i);
    return t;
}

class DesignFile final : public DesignFileServices {
public:
    DesignFile() { reset(); }

    int getColorTable(unsigned char *table) override {
        // `table` needs room for all 768 bytes.
        std::memcpy(table, active_.data(), active_.size());
        return 0;
    }
    int attachColorTable(const char *name, const unsigned char *table) override {
        if (!name || !table) return -1;
        // Attaching under a name already in use overwrites the earlier table.
        ColorTable &t = attached_[name];
        std::memcpy(t.data(), table, t.size());
        return 0;
    }
    ActiveSettings activeSettings() override { return settings_; }

    uint32_t toScanFormat(int32_t value) override {
        // Flipping the sign bit makes unsigned order follow signed order; the next line then swaps
        // the 16-bit halves. 1 becomes 0x80000001 and then 0x00018000, and -1 becomes 0x7FFFFFFF
        // and then 0xFFFF7FFF.
        const uint32_t biased = uint32_t(value) ^ 0x80000000u;
        return (biased << 16) | (biased >> 16);
    }

    int newDescriptor(void **descriptor, void *, const unsigned char *header) override {
        *descriptor = nullptr;
        // The descriptor has been set to null before this, so a caller that ignores the status
        // does not keep an old one.
        if (!header) return -1;
        auto list = std::make_unique<ElementList>();
        list->bytes.assign(header, header + elementBytes(header));
        *descriptor = list.get();
        // The list's address is both the handle and the key, and the map becomes the owner.
        // std::move is only a cast here, so list.get() still yields the address for the key.
        lists_[list.get()] = std::move(list);
        return 0;
    }
    int appendElement(void *descriptor, const unsigned char *element) override {
        ElementList *list = find(descriptor);
        if (!list || !element) return -1;
        // `element` must not point into this same list, because the insertion may move its bytes.
        list->bytes.insert(list->bytes.end(), element, element + elementBytes(element));
        // The mark covered the bytes before this element, so it has to be earned again.
        list->validated = false;
        return 0;
    }
    int validate(void *descriptor, int) override {
        ElementList *list = find(descriptor);
        if (!list) return -1;
        // Only records that validation was asked for, for validated() to report; the bytes are not
        // examined.
        list->validated = true;
        return 0;
    }
    // An unknown or null descriptor is simply not found, so freeing twice does nothing the second
    // time.
    void freeDescriptor(void *descriptor) override { lists_.erase(descriptor); }

    void setColorTable(const unsigned char *table) {
        if (table) std::memcpy(active_.data(), table, active_.size());
    }
    int attached(const char *name, unsigned char *table) const {
        auto it = name ? attached_.find(name) : attached_.end();
        if (it == attached_.end()) return IMAGE_ERR_BAD_ARG;
        // A null table turns the call into a test of whether the name is attached.
        if (table) std::memcpy(table, it->second.data(), it->second.size());
        return 0;
    }
    void setSettings(const ActiveSettings &s) { settings_ = s; }
    // Returns the full size whether or not anything was copied, so a caller can ask with a null
    // buffer first and then come back with enough room. A buffer that is too small is left
    // untouched, not partly filled.
    long bytes(void *descriptor, unsigned char *buffer, size_t capacity) {
        ElementList *list = find(descriptor);
        if (!list) return -1;
        if (buffer && capacity >= list->bytes.size()) std::memcpy(buffer, list->bytes.data(), list->bytes.size());
        return long(list->bytes.size());
    }
    // 1 or 0 for a known list, -1 for an unknown descriptor.
    int validated(void *descriptor) {
        ElementList *list = find(descriptor);
        return list ? int(list->validated) : -1;
    }

    // Also serves the constructor. lists_ is left alone, so descriptors already given out stay
    // valid until freeDescriptor().
    void reset() {
        active_ = greyRamp();
        attached_.clear();
        settings_ = ActiveSettings{};
    }

private:
    ElementList *find(void *descriptor) {
        // The pointer is only compared with the keys and not followed, so a descriptor that was
        // freed gives null.
        auto it = lists_.find(descriptor);
        return it == lists_.end() ? nullptr : it->second.get();
    }

    ColorTable active_{};
    std::map<std::string, ColorTable> attached_;
    ActiveSettings settings_;
    std::map<void *, std::unique_ptr<ElementList>> lists_;
};

DesignFile &theDesignFile() {
    static DesignFile instance;
    return instance;
}

}  // namespace

DesignFileServices &designFile() { return theDesignFile(); }
void resetDesignFile() { theDesignFile().reset(); }

}  // namespace vek::standalone

using vek::standalone::theDesignFile;

extern "C" {

VEK_EXPORT void vekHost_setColorTable(const unsigned char *table) { theDesignFile().setColorTable(table); }
VEK_EXPORT int vekHost_getAttachedColorTable(const char *name, unsigned char *table) {
    return vek::guarded([&] { return theDesignFile().attached(name, table); });
}
VEK_EXPORT void vekHost_setActiveSettings(int graphicGroup, int properties, unsigned int symbology) {
    // The casts keep the low 16 bits of the group and the properties: 65537 becomes 1.
    theDesignFile().setSettings(vek::ActiveSettings{uint16_t(graphicGroup), uint16_t(properties), uint32_t(symbology)});
}
VEK_EXPORT long vekHost_getElementBytes(void *descriptor, unsigned char *buffer, size_t capacity) {
    return theDesignFile().bytes(descriptor, buffer, capacity);
}
VEK_EXPORT int vekHost_elementListValidated(void *descriptor) { return theDesignFile().validated(descriptor); }
VEK_EXPORT void vekHost_freeElementList(void *descriptor) { theDesignFile().freeDescriptor(descriptor); }

}  // extern "C"
