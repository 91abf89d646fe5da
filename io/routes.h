// Where the reading and writing entry points send each file type: one row per type code over the
// codec descriptors and row back ends. A type whose codec is not built has an empty row (null
// codec and back end) and answers IMAGE_ERR_BAD_FORMAT, or the row file's refusal, wherever it
// would need it.
#pragma once

#include <cstdint>

#include "core/codec.h"

namespace vek::routes {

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
    const Codec *codec = nullptr;
    // The back end the row-file handle uses for this type (opening, creating, or both).
    const RowBackEnd *rowBackEnd = nullptr;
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

constexpr int kLastType = IMAGEFILE_INGR_TYPE29;

// The route of a type code; codes outside 0..25 get an empty route.
const Route &route(int type);

// Puts a codec (or a row back end) in place of a type's own for the following calls (nullptr
// restores the built-in one). Lets tests drive the dispatch with a codec of their own.
void replaceCodec(int type, const Codec *codec);
void replaceRowBackEnd(int type, const RowBackEnd *backEnd);

}  // namespace vek::routes
