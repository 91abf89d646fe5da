// Rows of palette indices for a palette writer, whatever the caller handed over: a map image,
// pack-byte rows, or true colour reduced to an optimised palette and dithered (with the writer's
// own ditherer), or turned into grey levels of the 256-entry grey ramp. The palette to write goes
// with the rows.
#pragma once

#include <cstdint>

#include "color/dither.h"
#include "core/codec.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"
#include "vekimage/types.h"

namespace vek::codec {

class IndexRows {
public:
    // A map image (packed false) or pack-byte rows, with the caller's palette. Pack-byte rows are
    // expanded into a scratch row under `tag` (a null row is an absent row: all index 0).
    int fromMap(const void *image, const ImageSize &size, bool packed, const PaletteView &palette, uint32_t tag);
    // True colour reduced by median cut to at most `colours` colours (polling the stop function; a
    // stop is returned as its answer and nothing is made) and dithered into a scratch row under
    // `tag`, in the order the rows are asked for.
    int fromRgb(const unsigned char *rgb, const ImageSize &size, int colours, uint32_t tag, StopPoll stop);
    // True colour as grey values (0.30 r + 0.59 g + 0.11 b, rounded) on the grey ramp palette.
    int fromRgbGrey(const unsigned char *rgb, const ImageSize &size, uint32_t tag);
    // The rows of a write: its map (or pack-byte rows) with its palette; its true colour as grey
    // values in COLORMODE_GREYSCALE, else reduced to at most `colours` colours.
    int fromMap(const WriteRequest &w, uint32_t tag) { return fromMap(w.image, *w.size, w.packed, w.palette, tag); }
    int fromRgb(const WriteRequest &w, int colours, uint32_t tag) {
        return w.mode == COLORMODE_GREYSCALE ? fromRgbGrey(w.rgb(), *w.size, tag)
                                             : fromRgb(w.rgb(), *w.size, colours, tag, w.stop);
    }

    // The indices of row y (x bytes), valid until the next call.
    const unsigned char *row(int32_t y);
    const PaletteView &palette() const { return palette_; }

private:
    enum class Kind { Map, PackByte, Dithered, Grey } kind_ = Kind::Map;
    const void *image_ = nullptr;
    ImageSize size_{};
    PaletteView palette_;
    unsigned char red_[256] = {}, green_[256] = {}, blue_[256] = {};
    Scratch row_;
    Ditherer ditherer_;
};

}  // namespace vek::codec
