// The fixed knowledge about file types: extensions, OS file types, import and export lists.
#pragma once

#include <cstdint>
#include <span>


namespace vek::registry {

struct TypeEntry {
    const char *extension;
    uint32_t osType;
};

// An import type marked probed is recognised by its route's codec's probe; the others are found by
// their extension only (even where their codec could tell its files apart).
struct ImportEntry {
    const char *label;
    int type;
    bool probed;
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

// The operations behind the exported registry queries.
int typeFromExtension(const char *name);
int typeFromFile(const char *name);
int fileNameType(const char *name);
int osFileType(int *osType, int type);

}  // namespace vek::registry
