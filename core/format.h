// Everything the library knows about one file type code, in one record. Each codec folder defines
// the records of the codes it serves (constant data, designated initialisers) and declares them in
// its header as a FormatList; io/ keeps the one list of those lists and builds every type-indexed
// table from it: the registry's extensions and OS types, the probes and content sniffs, the export
// support, the routes of the reading and writing entry points and the public format query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/codec.h"
#include "core/image_file.h"
#include "vekimage/types.h"

namespace vek {

// How the plug-in interface's entry points reach a type's codec.
namespace routes {

// imageRUX_readFileInfo.
enum class Info : uint8_t {
    None,     // IMAGE_ERR_BAD_FORMAT
    RowFile,  // the row-file handle: size, true colour, origin
    Codec,    // the codec's info reader
};

// imageRUX_readFileToRGB.
enum class ToRgb : uint8_t {
    None,
    RowFile,     // the row-file read
    Rgb,         // the codec's RGB reader
    Map,         // the codec's map reader (plain), then converted
    ByInfoMode,  // the info reader's mode chooses: true colour -> RGB reader, else map reader
    MapOrRgb,    // the map reader, which writes count 0 when it delivered RGB instead
};

// vekImage_extReadFileToMap: the packed value passed to the map reader.
enum class ToMap : uint8_t {
    None,
    CallerPacked,  // the caller's request
    Plain,         // always 0: the reader makes no pack-byte rows; a pack-byte request gets its map packed
};

// imageRUX_createFileFromRGB.
enum class FromRgb : uint8_t {
    None,
    RowFile,  // the row-file write
    Codec,    // the codec's RGB writer
};

// Colour modes as a bit set (bit m for COLORMODE m).
constexpr uint8_t modeBit(int mode) { return uint8_t(1u << mode); }
constexpr uint8_t kPaletteModes = modeBit(COLORMODE_16COLOR) | modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_MONOCHROME);

struct Route {
    Info info = Info::None;
    ToRgb toRgb = ToRgb::None;
    ToMap toMap = ToMap::None;
    bool toBitmap = false;  // the codec's bitmap reader
    FromRgb fromRgb = FromRgb::None;
    // The quality imageRUX_createFileFromRGB passes to the RGB writer (JPEG: 15).
    int rgbQuality = 0;
    // imageRUX_extCreateFileFromRGB calls the RGB writer itself with the caller's quality and does
    // not tag the file (JPEG); other types go through imageRUX_createFileFromRGB.
    bool callerQuality = false;
    // The palette modes the map writer takes (0: no map writer; the RGB path writes maps). A map
    // image that fits the palette acceptance rule in another mode is written through RGB.
    uint8_t mapModes = 0;
    bool fromBitmap = false;  // the codec's bitmap writer; otherwise bitmaps go through a map
};

// The routes several formats share.
// A palette format read and written whole: its information and map readers (pack-byte rows when
// the caller asks), its RGB writer and its map writer for every palette mode.
constexpr Route kPalette{.info = Info::Codec,
                         .toRgb = ToRgb::Map,
                         .toMap = ToMap::CallerPacked,
                         .fromRgb = FromRgb::Codec,
                         .mapModes = kPaletteModes};
// True colour read and written row by row through the row-file handle.
constexpr Route kRowFile{.info = Info::RowFile, .toRgb = ToRgb::RowFile, .fromRgb = FromRgb::RowFile};
// A bilevel format read only: information, plain maps and bitmaps.
constexpr Route kBilevelReader{.info = Info::Codec, .toRgb = ToRgb::Map, .toMap = ToMap::Plain, .toBitmap = true};
// A bilevel format written too: from RGB, from maps in every palette mode and from bitmaps.
constexpr Route kBilevel{.info = Info::Codec,
                         .toRgb = ToRgb::Map,
                         .toMap = ToMap::Plain,
                         .toBitmap = true,
                         .fromRgb = FromRgb::Codec,
                         .mapModes = kPaletteModes,
                         .fromBitmap = true};

}  // namespace routes

// What a file's first bytes say: the head holds kSniffBytes bytes, or the whole of a shorter file.
constexpr size_t kSniffBytes = 64;
using Sniff = bool (*)(std::span<const unsigned char> head);

// Whether the head begins with the bytes of `magic` (its terminator not counted).
template <size_t N>
bool startsWith(std::span<const unsigned char> head, const char (&magic)[N]) {
    if (head.size() < N - 1) return false;
    for (size_t i = 0; i + 1 < N; ++i)
        if (head[i] != static_cast<unsigned char>(magic[i])) return false;
    return true;
}

struct Format {
    int type = -1;

    // The plug-in interface's extension table (imageRUX_getExtension, imageRUX_getOSFileType,
    // imageRUX_typeFromExtension): the extension, lower case without the dot, and the OS file
    // type written files are tagged with. Null for a type the table has no entry for; those
    // queries then do not know it, so that the plug-in's own resolution of names stays as it is.
    const char *extension = nullptr;
    uint32_t osType = 0;
    // imageRUX_fileNameType gives this type for a name with that extension.
    bool rowFileName = false;

    // The type as the tool and the picture API name it: a title ("Windows BMP"), the names --type
    // takes (space-separated, the main one first) and the extensions that stand for it
    // (space-separated, the one written first; empty for none).
    const char *title = "";
    const char *names = "";
    const char *extensions = "";

    // Export support (imageRUX_getExportSupport): the proposed mode, 0 for a type that is not
    // written, and the modes offered (modeBit each). moreModes: what the writers take besides.
    int defaultMode = 0;
    uint8_t exportModes = 0;
    uint8_t moreModes = 0;

    // Which of the codec's entries each reading and writing entry point reaches.
    routes::Route route{};

    // Finding the type by content. probed: the plug-in's probing (vekImage_typeFromFile) asks the
    // codec's probe, in the import list's order for the types listed there, then for the others
    // in code order. sniff: a magic number, asked before any probe by the library's content
    // detection, which the tool uses too. headerCheck: for a header without a magic number, a
    // check of its fields, asked only after every sniff and probe refused the file.
    bool probed = false;
    Sniff sniff = nullptr;
    Sniff headerCheck = nullptr;

    // The codec and the row back end that serve the type (either may be null).
    const Codec *codec = nullptr;
    const RowBackEnd *rowBackEnd = nullptr;
};

// The records of one codec folder.
using FormatList = std::span<const Format>;

}  // namespace vek
