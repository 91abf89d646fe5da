/*
 * Answers questions about file types from the format table: which type a name or a file's content
 * points to, which colour modes a type can be exported in, and what the import and export menus
 * list. Lookups by name reduce it to a lower-case extension and compare that with the table.
 * Lookups by content use up to three kinds of test, namely sniffs of the first bytes, the codecs'
 * probes and header checks, and the first match wins, so table order matters. The code keeps no
 * changing state of its own. The C functions at the end are thin wrappers, and those that parse
 * names or open files run inside guarded.
 */
#include "io/registry.h"

#include <cctype>
#include <cstring>

#include "core/format.h"
#include "core/guard.h"
#include "core/host.h"
#include "core/memory.h"
#include "io/formats.h"
#include "vekimage/registry.h"

namespace vek::registry {
namespace {

using routes::modeBit;

// The order counts twice: callers fetch entries by index, and probedType tries the probes in this
// order, so moving an entry can change the answer for a file that two probes take. The last entry
// has type -1 and stands for no format.
const ImportEntry kImports[] = {
    {"~CALS (Type I)", IMAGEFILE_CALS},
    {"~FLI", IMAGEFILE_FLI},
    {"F~LC", IMAGEFILE_FLC},
    {"~GIF", IMAGEFILE_GIF},
    {"~Img", IMAGEFILE_IMG},
    {"I~mg (24 Bit)", IMAGEFILE_IMG24},
    {"Intergraph B~ump", IMAGEFILE_INGR_BUMP},
    {"Intergraph CIT", IMAGEFILE_INGR_CIT},
    {"Intergraph ~COT", IMAGEFILE_INGR_COT},
    {"Intergraph ~RGB", IMAGEFILE_INGR_RGB},
    {"Intergraph RL~E", IMAGEFILE_INGR_RLE},
    {"Intergraph TG~4", IMAGEFILE_INGR_TG4},
    {"Intergraph Raster", IMAGEFILE_INGR_RASTER},
    {"~JPEG (JFIF)", IMAGEFILE_JPEG},
    {"~PCX", IMAGEFILE_PCX},
    {"RLC", IMAGEFILE_RLC},
    {"~Sun Raster", IMAGEFILE_SUNRASTER},
    {"T~arga", IMAGEFILE_TARGA},
    {"~TIFF", IMAGEFILE_TIFF_COMPRESSED},
    {"Windows ~BMP", IMAGEFILE_BMP},
    {"All Files [*.*]", -1},
};

// Callers fetch these by index too. The longest label, "~TIFF (Uncompressed)", has exactly 20
// characters and so just fits uncut.
constexpr ExportEntry kExports[] = {
    {"CompuServe ~GIF", IMAGEFILE_GIF},
    {"~FLI", IMAGEFILE_FLI},
    {"F~LC", IMAGEFILE_FLC},
    {"~Img", IMAGEFILE_IMG},
    {"I~mg (24 Bit)", IMAGEFILE_IMG24},
    {"Intergraph ~CIT", IMAGEFILE_INGR_CIT},
    {"Intergraph ~COT", IMAGEFILE_INGR_COT},
    {"Intergraph ~RGB", IMAGEFILE_INGR_RGB},
    {"Intergraph R~LE", IMAGEFILE_INGR_RLE},
    {"~JPEG (JFIF)", IMAGEFILE_JPEG},
    {"Windows ~BMP", IMAGEFILE_BMP},
    {"PC~X", IMAGEFILE_PCX},
    {"~PICT", IMAGEFILE_PICT},
    {"P~ostScript", IMAGEFILE_POSTSCRIPT},
    {"~Sun Raster", IMAGEFILE_SUNRASTER},
    {"T~arga", IMAGEFILE_TARGA},
    {"TI~FF (Compressed)", IMAGEFILE_TIFF_COMPRESSED},
    {"~TIFF (Uncompressed)", IMAGEFILE_TIFF},
    {"~WordPerfect (WPG)", IMAGEFILE_WPG},
};

// Menu labels are copied into the caller's buffer of 21 bytes.
constexpr size_t kLabelLimit = 20;

// A null buffer is skipped, so a caller may ask for the type alone.
void copyLabel(char *out, const char *label) {
    if (!out) return;
    size_t n = std::strlen(label);
    // A longer label is cut, not refused: one of 25 characters gives its first 20, with the
    // terminator in the 21st byte.
    if (n > kLabelLimit) n = kLabelLimit;
    std::memcpy(out, label, n);
    out[n] = '\0';
}

// The name's extension in lower case; false when it has none the registry can compare.
bool lowerExtension(const char *name, char (&ext)[32]) {
    if (!extensionOf(name, ext)) return false;
    // The cast is needed because std::tolower is undefined for negative values, which bytes above
    // 127 have where char is signed.
    for (char *c = ext; *c; ++c) *c = char(std::tolower(static_cast<unsigned char>(*c)));
    return true;
}

// Lets probedType skip in its second pass the types it has already tried.
bool onImportList(int type) {
    for (const ImportEntry &entry : kImports)
        if (entry.type == type) return true;
    return false;
}

// The probe of a type's codec takes the source.
bool probeTakes(const Format &f, const Source &source) {
    // A probe answers 0 when it takes the source. The probed flag is required as well, so a codec
    // may have a probe that detection does not use.
    return f.probed && f.codec && f.codec->probe && f.codec->probe(source, f.type) == 0;
}

// The probes in the import list's order, then those of the probed types it does not list.
int probedType(const Source &source) {
    // The test for a type >= 0 passes over the "All Files" entry.
    for (const ImportEntry &entry : kImports)
        if (entry.type >= 0 && probeTakes(formats::of(entry.type), source)) return entry.type;
    for (const Format *f : formats::all())
        if (!onImportList(f->type) && probeTakes(*f, source)) return f->type;
    return -1;
}

// Whether the entry points read files of the type: through its codec's readers, or the row-file
// handle (a type without a back end of its own is read by whichever reading back end takes its
// files, as Bump files by the Intergraph RGB one; PICT's back end only writes).
bool readable(const Format &f) {
    const Codec *c = f.codec;
    // A picture reader is enough by itself, whatever the route says.
    if (c && c->readPicture) return true;
    switch (f.route.toRgb) {
    case routes::ToRgb::None: return false;
    case routes::ToRgb::RowFile: return !f.rowBackEnd || f.rowBackEnd->open;
    case routes::ToRgb::Rgb: return c && c->readRgb;
    // The remaining routes can end in either reader, so one of the two will do.
    default: return c && (c->readMap || c->readRgb);
    }
}

}  // namespace

// Both spans refer to static tables and stay valid for the life of the program.
std::span<const ImportEntry> importList() { return kImports; }
std::span<const ExportEntry> exportList() { return kExports; }

std::optional<ExportSupport> exportSupport(int type) {
    const Format &f = formats::of(type);
    // A default mode of 0 marks a type that cannot be exported; imageRUX_getExportSupport answers
    // it with IMAGE_ERR_BAD_ARG.
    if (f.defaultMode == 0) return std::nullopt;
    // Looks at exportModes alone, whereas formatInfo adds moreModes, so the two can differ for the
    // same type.
    auto offers = [&](int mode) { return (f.exportModes & modeBit(mode)) ? 1 : 0; };
    return ExportSupport{type,
                         f.defaultMode,
                         offers(COLORMODE_RGB),
                         offers(COLORMODE_256COLOR),
                         offers(COLORMODE_16COLOR),
                         offers(COLORMODE_GREYSCALE),
                         offers(COLORMODE_MONOCHROME)};
}

// The result is a terminated string in every case: it is emptied first and stays empty when the
// name is null, has no extension or has one that is too long.
bool extensionOf(const char *name, char (&out)[32]) {
    out[0] = '\0';
    if (!name) return false;
    NameParts parts = host().fileNames->parseName(name);
    // The longest extension that fits has 31 characters, leaving one byte for the terminator that
    // the copy below includes.
    if (parts.extension.size() >= sizeof out) return false;
    std::memcpy(out, parts.extension.c_str(), parts.extension.size() + 1);
    return !parts.extension.empty();
}

// Compares each format's main extension; where two formats share one, the earlier in the table
// wins. pictureTypeFromName also looks at the alternative ones.
int typeFromExtension(const char *name) {
    char ext[32];
    if (!lowerExtension(name, ext)) return IMAGE_ERR_BAD_ARG;
    for (const Format *f : formats::all()) {
        // The uncompressed TIFF code is never compared, so "tif" answers the compressed one.
        if (f->type == IMAGEFILE_TIFF) continue;
        if (f->extension && std::strcmp(ext, f->extension) == 0) return f->type;
    }
    return IMAGE_ERR_BAD_ARG;
}

namespace {

// Whether a space-separated list holds the word.
bool listHolds(const char *list, const char *word) {
    // Whole words are compared by length first, so "jp" is not found in "jpg jpeg". A null list
    // holds nothing.
    const size_t n = std::strlen(word);
    for (const char *at = list; at && *at;) {
        const char *end = std::strchr(at, ' ');
        const size_t length = end ? size_t(end - at) : std::strlen(at);
        if (length == n && std::strncmp(at, word, n) == 0) return true;
        // After the last word the pointer becomes null, which ends the loop.
        at = end ? end + 1 : nullptr;
    }
    return false;
}

}  // namespace

// Main extensions are tried for all formats before any list of alternatives, so a type that owns
// an extension wins over an earlier one that merely lists it.
int pictureTypeFromName(const char *name) {
    if (const int type = typeFromExtension(name); type >= 0) return type;
    char ext[32];
    if (!lowerExtension(name, ext)) return IMAGE_ERR_BAD_ARG;
    for (const Format *f : formats::all())
        if (listHolds(f->extensions, ext)) return f->type;
    return IMAGE_ERR_BAD_ARG;
}

int typeFromFile(const char *name) {
    {
        // Opened just to tell a file that cannot be opened from one that no probe takes, which
        // gives -1. The block closes it before the probes run.
        File f = File::open(name, "rb");
        if (!f) return IMAGE_ERR_CANNOT_OPEN;
    }
    // Asks the probes alone; typeFromContent also uses the sniffs and header checks.
    return probedType(Source::file(name));
}

namespace {

// The first bytes of the source, as the sniffs look at them; false when it cannot be opened.
struct Head {
    // Not initialised: the first `length` bytes are the valid ones, and span() exposes no more
    // than those.
    unsigned char bytes[kSniffBytes];
    size_t length = 0;
    bool read(const Source &source) {
        File f = File::open(source);
        if (!f) return false;
        // A file shorter than the buffer is no error: one of 3 bytes gives a span of 3, so sniffs
        // and header checks must mind the length.
        length = f.readSome(bytes, sizeof bytes);
        return true;
    }
    std::span<const unsigned char> span() const { return {bytes, length}; }
};

}  // namespace

// True when the type has a sniff, the source opens and the sniff refuses it. False therefore does
// not prove the magic is there: it is also the answer for a type without a sniff and for a source
// that cannot be opened.
bool lacksMagic(const Source &source, int type) {
    const Format &f = formats::of(type);
    Head head;
    return f.sniff && head.read(source) && !f.sniff(head.span());
}

int typeFromContent(const Source &source) {
    Head bytes;
    if (!bytes.read(source)) return IMAGE_ERR_CANNOT_OPEN;
    // Points into `bytes`, which is read once and serves both the sniffs and the header checks.
    const std::span<const unsigned char> head = bytes.span();
    for (const Format *f : formats::all())
        if (f->sniff && f->sniff(head)) return f->type;
    if (int type = probedType(source); type >= 0) return type;
    // Header checks come last, so they decide only for a source that no sniff and no probe took.
    for (const Format *f : formats::all())
        if (f->headerCheck && f->headerCheck(head)) return f->type;
    return -1;
}

// Here 0, not a negative status, means no match. Types without the rowFileName mark are passed
// over even if their extension fits.
int fileNameType(const char *name) {
    char ext[32];
    if (!lowerExtension(name, ext)) return 0;
    for (const Format *f : formats::all())
        if (f->rowFileName && f->extension && std::strcmp(ext, f->extension) == 0) return f->type;
    return 0;
}

int osFileType(int *osType, int type) {
    const Format &f = formats::of(type);
    // A type without an extension is treated as unknown, the same test imageRUX_getExtension
    // makes.
    if (!osType || !f.extension) return IMAGE_ERR_BAD_ARG;
    *osType = int(f.osType);
    return 0;
}

// Serves both menu lists. An index past the end gives IMAGE_ERR_BAD_ARG, so a caller can count up
// from 0 until that comes back.
int getListEntry(auto list, char *label, int *type, int index) {
    if (index < 0 || size_t(index) >= list.size()) return IMAGE_ERR_BAD_ARG;
    copyLabel(label, list[size_t(index)].label);
    if (type) *type = list[size_t(index)].type;
    return 0;
}

// The index is a position in the format table, from 0 to vekImage_formatCount() - 1, and not a
// type code. On a bad index nothing is written.
int formatInfo(int index, VekFormatInfo *info) {
    const auto all = formats::all();
    if (!info || index < 0 || size_t(index) >= all.size()) return IMAGE_ERR_BAD_ARG;
    const Format &f = *all[size_t(index)];
    *info = VekFormatInfo{.type = f.type,
                          .title = f.title,
                          .names = f.names,
                          .extensions = f.extensions,
                          .readable = readable(f) ? 1 : 0,
                          .defaultMode = f.defaultMode,
                          .modes = uint32_t(f.exportModes | f.moreModes)};
    return 0;
}

}  // namespace vek::registry

using namespace vek;

extern "C" {

VEK_EXPORT int imageRUX_getImportFormat(char *label, int *type, int index) {
    return registry::getListEntry(registry::importList(), label, type, index);
}

VEK_EXPORT int imageRUX_getExportFormat(char *label, int *type, int index) {
    return registry::getListEntry(registry::exportList(), label, type, index);
}

// The caller's buffer must have room for the longest extension in the table and its terminator, as
// the copy has no limit. An unknown type fills in "*" and still answers IMAGE_ERR_BAD_ARG.
VEK_EXPORT int imageRUX_getExtension(char *extension, int type) {
    const char *known = formats::of(type).extension;
    if (extension) std::strcpy(extension, known ? known : "*");
    return known ? 0 : IMAGE_ERR_BAD_ARG;
}

VEK_EXPORT int imageRUX_getOSFileType(int *osType, int type) { return registry::osFileType(osType, type); }

VEK_EXPORT int imageRUX_typeFromExtension(const char *name) {
    return guarded([&] { return registry::typeFromExtension(name); });
}

VEK_EXPORT int vekImage_typeFromFile(const char *name) {
    return guarded([&] { return registry::typeFromFile(name); });
}

VEK_EXPORT int imageRUX_getExportSupport(int *defaultMode, int *trueColor, int *colors256, int *colors16,
                                         int *greyscale, int *monochrome, int type) {
    const std::optional<registry::ExportSupport> s = registry::exportSupport(type);
    // Returns before any output is touched, so the caller's variables keep their values for a type
    // that cannot be exported. Each output may be null.
    if (!s) return IMAGE_ERR_BAD_ARG;
    if (defaultMode) *defaultMode = s->defaultMode;
    if (trueColor) *trueColor = s->trueColor;
    if (colors256) *colors256 = s->colors256;
    if (colors16) *colors16 = s->colors16;
    if (greyscale) *greyscale = s->greyscale;
    if (monochrome) *monochrome = s->monochrome;
    return 0;
}

VEK_EXPORT int imageRUX_fileNameType(const char *name) {
    return guarded([&] { return registry::fileNameType(name); });
}

VEK_EXPORT int vekImage_formatCount(void) {
    return guarded([] { return int(formats::all().size()); });
}

VEK_EXPORT int vekImage_formatInfo(int index, VekFormatInfo *info) {
    return guarded([&] { return registry::formatInfo(index, info); });
}

VEK_EXPORT int vekImage_typeFromContent(const char *path) {
    // A null path is answered here, before a Source is made from it.
    return guarded([&] { return path ? registry::typeFromContent(Source::file(path)) : IMAGE_ERR_CANNOT_OPEN; });
}

}  // extern "C"
