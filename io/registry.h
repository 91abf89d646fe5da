// The registry: extensions, OS file types, the import and export lists, export support and
// finding a file's type by its name or its content, all from the codecs' records.
#pragma once

#include <optional>
#include <span>

#include "core/file.h"

namespace vek::registry {

// The import and export menus: fixed lists in the order the host shows them.
struct ImportEntry {
    const char *label;
    int type;
};

struct ExportEntry {
    const char *label;
    int type;
};

std::span<const ImportEntry> importList();
std::span<const ExportEntry> exportList();

// imageRUX_getExportSupport's answer for a type the library writes.
struct ExportSupport {
    int type;
    int defaultMode;
    int trueColor, colors256, colors16, greyscale, monochrome;
};
std::optional<ExportSupport> exportSupport(int type);

// The extension of a name as the registry compares it: at most 31 characters; a longer one
// yields an empty string, which matches nothing.
bool extensionOf(const char *name, char (&out)[32]);

// The operations behind the exported registry queries.
int typeFromExtension(const char *name);
int typeFromFile(const char *name);
// The type the picture API takes a name's extension for: the plug-in table's answer, else the
// first record listing the extension (the types that table does not know, as .png or .pam).
int pictureTypeFromName(const char *name);
int fileNameType(const char *name);
int osFileType(int *osType, int type);

// The type of a file or of bytes in memory by their content: the magic numbers of the records
// first, then the probes as typeFromFile asks them, then the checks of headers without a magic
// number. -1 when none of them takes the bytes, IMAGE_ERR_CANNOT_OPEN.
int typeFromContent(const Source &source);
// Whether the type has a magic number and the bytes do not begin with it.
bool lacksMagic(const Source &source, int type);

}  // namespace vek::registry
