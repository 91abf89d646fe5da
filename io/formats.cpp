#include "io/formats.h"

#include <deque>
#include <vector>

#include "codecs/bmp/bmp.h"
#include "codecs/fax/fax.h"
#include "codecs/fli/fli.h"
#include "codecs/gif/gif.h"
#include "codecs/img/img.h"
#include "codecs/intergraph/ingr.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/pcx/pcx.h"
#include "codecs/pict/pict.h"
#include "codecs/png/png.h"
#include "codecs/pnm/pnm.h"
#include "codecs/postscript/postscript.h"
#include "codecs/sunraster/sunraster.h"
#include "codecs/targa/targa.h"
#include "codecs/tiff/tiff.h"
#include "codecs/webp/webp.h"
#include "codecs/wpg/wpg.h"
#include "io/picture_io.h"

namespace vek::formats {
namespace {

// One line per codec folder, in any order: every table is built from their records.
const FormatList *const kCodecs[] = {
    &bmp::formats,  &fax::formats, &fli::formats,        &gif::formats,       &img::formats,
    &ingr::formats, &jpeg::formats, &pcx::formats,       &pict::formats,      &png::formats,
    &pnm::formats,  &postscript::formats, &sunraster::formats, &targa::formats, &tiff::formats,
    &webp::formats, &wpg::formats,
};

// A codec with picture entries alone (PNG, WebP, PNM): the plug-in entry points need readers and
// writers in their forms, made from the picture entries. (Targa's picture reader stands beside
// the row back end, which serves the plug-in entry points.)
bool pictureOnly(const Format &f, const Codec &c) {
    return !f.rowBackEnd && (c.readPicture || c.writePicture) && !c.info && !c.readMap && !c.readRgb &&
           !c.readBitmap && !c.writeRgb && !c.writeMap && !c.writeBitmap;
}

// A type's record as served, and the record as its codec folder wrote it; a picture-only codec
// is served through the plug-in entries made for it.
struct Slot {
    Format served;
    Format own;
    Codec pluginServed{};

    void serve(const Codec *codec) {
        served.codec = codec;
        if (!codec || !pictureOnly(served, *codec)) return;
        pluginServed = pictures::servePluginEntries(*codec);
        served.codec = &pluginServed;
    }
};

class Table {
public:
    Table() {
        for (const FormatList *list : kCodecs) add(*list);
    }

    void add(FormatList records) {
        for (const Format &f : records) {
            if (f.type < 0) continue;
            if (size_t(f.type) >= byType_.size()) byType_.resize(size_t(f.type) + 1, nullptr);
            Slot *&slot = byType_[size_t(f.type)];
            if (!slot) slot = &slots_.emplace_back();
            *slot = Slot{f, f};
            slot->serve(f.codec);
        }
        ordered_.clear();
        for (Slot *slot : byType_)
            if (slot) ordered_.push_back(&slot->served);
    }

    Slot *slot(int type) const {
        return type >= 0 && size_t(type) < byType_.size() ? byType_[size_t(type)] : nullptr;
    }
    std::span<const Format *const> ordered() const { return ordered_; }

private:
    std::deque<Slot> slots_;         // stable addresses
    std::vector<Slot *> byType_;     // indexed by the type code; null for a code without a record
    std::vector<const Format *> ordered_;
};

Table &table() {
    static Table instance;
    return instance;
}

const Format kNone{};

}  // namespace

std::span<const Format *const> all() { return table().ordered(); }

const Format &of(int type) {
    const Slot *slot = table().slot(type);
    return slot ? slot->served : kNone;
}

void add(FormatList records) { table().add(records); }

void replaceCodec(int type, const Codec *codec) {
    if (Slot *slot = table().slot(type)) slot->serve(codec ? codec : slot->own.codec);
}

void replaceRowBackEnd(int type, const RowBackEnd *backEnd) {
    if (Slot *slot = table().slot(type)) slot->served.rowBackEnd = backEnd ? backEnd : slot->own.rowBackEnd;
}

}  // namespace vek::formats
