#include "io/routes.h"

#include "codecs/bmp/bmp.h"
#include "codecs/fax/fax.h"
#include "codecs/fli/fli.h"
#include "codecs/gif/gif.h"
#include "codecs/img/img.h"
#include "codecs/intergraph/ingr.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/pcx/pcx.h"
#include "codecs/pict/pict.h"
#include "codecs/postscript/postscript.h"
#include "codecs/sunraster/sunraster.h"
#include "codecs/targa/targa.h"
#include "codecs/tiff/tiff.h"
#include "codecs/wpg/wpg.h"

namespace vek::routes {
namespace {

using I = Info;
using R = ToRgb;
using M = ToMap;
using W = FromRgb;

constexpr uint8_t kAll = kPaletteModes;
// The TIFF map writer takes 16 and 256 colours only; a two-colour map goes through the RGB writer,
// whose monochrome mode makes the 1-bit file the export offers.
constexpr uint8_t kTiffMap = modeBit(COLORMODE_16COLOR) | modeBit(COLORMODE_256COLOR);

// Columns: codec, row back end, info, to RGB, to map, bitmap reader, from RGB, RGB quality, caller's quality,
// map writer modes, bitmap writer. The TIFF writers take compressed = (type == 3) and the FLI/FLC
// writers flc = (type == 15) from the type code; the JPEG writer takes greyscale = (mode == 4).
Route gRoutes[kLastType + 1] = {
    /*  0 TIFF        */ {&tiff::codec, nullptr, I::Codec, R::Rgb, M::CallerPacked, true, W::Codec, 0, false, kTiffMap, true},
    /*  1 INGR RGB    */ {&ingr::codec, &ingr::rgbBackEnd, I::RowFile, R::RowFile, M::None, false, W::RowFile, 0, false, 0, false},
    /*  2 Targa       */ {nullptr, &targa::rowBackEnd, I::RowFile, R::RowFile, M::None, false, W::RowFile, 0, false, 0, false},
    /*  3 TIFF comp.  */ {&tiff::codec, &tiff::rowBackEnd, I::Codec, R::Rgb, M::CallerPacked, true, W::Codec, 0, false, kTiffMap, true},
    /*  4 PICT        */ {&pict::codec, &pict::rowBackEnd, I::RowFile, R::RowFile, M::None, false, W::Codec, 0, false, kAll, false},
    /*  5 PCX         */ {&pcx::codec, nullptr, I::Codec, R::Map, M::CallerPacked, false, W::Codec, 0, false, kAll, false},
    /*  6 PostScript  */ {&postscript::codec, nullptr, I::None, R::None, M::None, false, W::Codec, 0, false, 0, false},
    /*  7 GIF         */ {&gif::codec, nullptr, I::Codec, R::Map, M::CallerPacked, false, W::Codec, 0, false, kAll, false},
    /*  8 WPG         */ {&wpg::codec, nullptr, I::None, R::None, M::None, false, W::Codec, 0, false, kAll, false},
    /*  9 BMP         */ {&bmp::codec, nullptr, I::Codec, R::ByInfoMode, M::CallerPacked, false, W::Codec, 0, false, kAll, false},
    /* 10 Sun Raster  */ {&sunraster::codec, nullptr, I::Codec, R::Map, M::CallerPacked, false, W::Codec, 0, false, kAll, false},
    /* 11 Img         */ {&img::codec, nullptr, I::Codec, R::Map, M::CallerPacked, false, W::Codec, 0, false, kAll, false},
    /* 12 Img 24-bit  */ {&img::codec24, nullptr, I::Codec, R::Rgb, M::None, false, W::Codec, 0, false, 0, false},
    /* 13 INGR RLE    */ {&ingr::runLengthCodec, nullptr, I::Codec, R::Map, M::Plain, true, W::Codec, 0, false, kAll, true},
    /* 14 FLI         */ {&fli::codec, nullptr, I::Codec, R::Map, M::CallerPacked, false, W::Codec, 0, false, kAll, false},
    /* 15 FLC         */ {&fli::codec, nullptr, I::Codec, R::Map, M::CallerPacked, false, W::Codec, 0, false, kAll, false},
    /* 16 INGR Bump   */ {&ingr::codec, nullptr, I::RowFile, R::RowFile, M::None, false, W::None, 0, false, 0, false},
    /* 17 INGR COT    */ {&ingr::codec, nullptr, I::Codec, R::Map, M::CallerPacked, false, W::Codec, 0, false, 0, false},
    /* 18 JPEG        */ {&jpeg::codec, nullptr, I::Codec, R::MapOrRgb, M::None, false, W::Codec, 15, true, 0, false},
    /* 19 INGR CIT    */ {&ingr::citCodec, nullptr, I::Codec, R::Map, M::Plain, true, W::Codec, 0, false, kAll, true},
    /* 20 INGR TG4    */ {&ingr::codec, nullptr, I::Codec, R::Map, M::Plain, true, W::None, 0, false, 0, false},
    /* 21 raw fax     */ {&fax::faxCodec, nullptr, I::Codec, R::Map, M::Plain, true, W::None, 0, false, 0, false},
    /* 22 CALS        */ {&fax::calsCodec, nullptr, I::Codec, R::Map, M::Plain, true, W::None, 0, false, 0, false},
    /* 23 INGR Raster */ {&ingr::codec, nullptr, I::Codec, R::Map, M::CallerPacked, true, W::None, 0, false, 0, false},
    /* 24 RLC         */ {&fax::rlcCodec, nullptr, I::Codec, R::Map, M::None, true, W::None, 0, false, 0, false},
    /* 25 INGR 29     */ {&ingr::codec, nullptr, I::Codec, R::Map, M::CallerPacked, false, W::None, 0, false, 0, false},
};

const Route kNone{};
// The built-in entries of a type while a test has replaced them.
const Codec *gBuiltIn[kLastType + 1] = {};
bool gReplaced[kLastType + 1] = {};
const RowBackEnd *gBuiltInBackEnd[kLastType + 1] = {};
bool gReplacedBackEnd[kLastType + 1] = {};

template <class Entry>
void replace(Entry Route::*column, Entry *builtIn, bool *replaced, int type, Entry entry) {
    if (type < 0 || type > kLastType) return;
    if (!replaced[type]) builtIn[type] = gRoutes[type].*column;
    replaced[type] = entry != nullptr;
    gRoutes[type].*column = entry ? entry : builtIn[type];
}

}  // namespace

const Route &route(int type) { return type < 0 || type > kLastType ? kNone : gRoutes[type]; }

void replaceCodec(int type, const Codec *codec) { replace(&Route::codec, gBuiltIn, gReplaced, type, codec); }

void replaceRowBackEnd(int type, const RowBackEnd *backEnd) {
    replace(&Route::rowBackEnd, gBuiltInBackEnd, gReplacedBackEnd, type, backEnd);
}

}  // namespace vek::routes
