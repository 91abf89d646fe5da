// The fixed knowledge about file types: extensions, OS file types, import and export lists.
#pragma once

#include <cstdint>
#include <span>

#include "core/codec.h"

namespace vek::registry {

struct TypeEntry {
    const char *extension;
    uint32_t osType;
};

struct ImportEntry {
    const char *label;
    int type;
    const Codec *prober;  // the codec whose probe recognises the type; null: found by extension only
};

struct ExportEntry {
    const char *label;
    int type;
};

struct ExportSupport {
    int type;
    int defaultMode;
    int trueColor, colors256, colors16, greyscale, monochrome;
};

constexpr int kTypeCount = 25;  // codes 0..24 have an extension; 25 is found by content only

std::span<const TypeEntry> types();
std::span<const ImportEntry> importList();
std::span<const ExportEntry> exportList();
const ExportSupport *exportSupport(int type);

// The extension of a name as the registry compares it: at most 31 characters; a longer one
// yields an empty string, which matches nothing.
bool extensionOf(const char *name, char (&out)[32]);

}  // namespace vek::registry
