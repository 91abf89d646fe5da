// Writing animated GIF files (and single pictures as GIF89a). Each frame is what a viewer is to
// show: the picture at its left and top on a transparent screen. The file holds one global colour
// table when all frames together have few enough colours, else a table for each frame (exact when
// its colours fit, else the median cut and the ditherer). Each frame is stored as the smallest
// rectangle that changed on the screen, its unchanged pixels transparent where that codes
// smaller, and a frame whose successor needs pixels cleared is disposed to the background.
#include <algorithm>
#include <cstring>
#include <span>

#include "codecs/gif/gif.h"
#include "codecs/gif/gif_blocks.h"
#include "codecs/gif/lzw.h"
#include "color/picture_convert.h"
#include "core/bytes.h"
#include "core/file.h"

namespace vek::gif {
namespace {

// A screen pixel: 0xFF000000 | rgb when opaque, 0 when transparent (GIF has no partial alpha:
// alpha below 128 is transparent).
using Pixel = uint32_t;
constexpr Pixel kClear = 0;
constexpr Pixel opaque(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b; }

struct Rect {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int32_t width() const { return x1 - x0; }
    int32_t height() const { return y1 - y0; }
    void add(int32_t x, int32_t y) {
        if (empty()) {
            *this = Rect{x, y, x + 1, y + 1};
            return;
        }
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
    void add(const Rect &r) {
        if (r.empty()) return;
        add(r.x0, r.y0);
        add(r.x1 - 1, r.y1 - 1);
    }
};

// Distinct opaque colours, up to 256, each with its index in the order first added.
class ColourMap {
public:
    int allocate() {
        slots_ = Scratch::zeroed(tag("GIFm"), kSlots * sizeof(Slot));
        return slots_ ? 0 : IMAGE_ERR_NO_MEMORY;
    }
    // The colour's index, added when new; -1 when `limit` colours are there already.
    int add(Pixel colour, int limit) {
        Slot &s = slot(colour);
        if (s.colour == colour) return s.index;
        if (count_ >= limit) return -1;
        s = Slot{colour, uint16_t(count_)};
        colours_[count_] = colour;
        return count_++;
    }
    // Entries 0..n-1 as given, in place of any before (`reserved`, the transparent one, maps no
    // colour; where a colour stands twice its first entry is found).
    void seed(const Pixel *colours, int n, int reserved) {
        std::memset(slots_.data(), 0, kSlots * sizeof(Slot));
        for (int i = 0; i < n; ++i) {
            colours_[i] = i == reserved ? 0 : colours[i];
            Slot &s = slot(colours[i]);
            if (i != reserved && s.colour != colours[i]) s = Slot{colours[i], uint16_t(i)};
        }
        count_ = n;
    }
    // The colour's index, or -1.
    int find(Pixel colour) {
        const Slot &s = slot(colour);
        return s.colour == colour ? s.index : -1;
    }
    int count() const { return count_; }
    Pixel colour(int i) const { return colours_[i]; }
    // The entries from `first` on in the order of their colours (as the picture conversions order
    // an exact palette), numbered again.
    void sortFrom(int first, int reserved) {
        std::sort(colours_ + first, colours_ + count_);
        Pixel sorted[256];
        std::copy(colours_, colours_ + count_, sorted);
        seed(sorted, count_, reserved);
    }

private:
    struct Slot {
        Pixel colour;  // 0: empty (no opaque colour is 0)
        uint16_t index;
    };
    static constexpr uint32_t kSlots = 1024;
    Slot &slot(Pixel colour) {
        Slot *slots = slots_.as<Slot>();
        uint32_t at = (colour * 2654435761u) >> 22;
        while (slots[at].colour != 0 && slots[at].colour != colour) at = (at + 1) & (kSlots - 1);
        return slots[at];
    }
    Scratch slots_;
    int count_ = 0;
    Pixel colours_[256] = {};
};

// A colour table as written: entries (a power of two of them on the file), the transparent one.
struct Table {
    Pixel colour[256] = {};
    int entries = 0;
    int transparent = -1;

    int bits() const {
        int b = 1;
        while ((1 << b) < entries) ++b;
        return b;
    }
};

// What the whole animation needs.
struct Animation {
    Animation(const PictureWrite &r, const VekPicture *const *f, int32_t n) : request(r), frames(f), count(n) {}

    const PictureWrite &request;
    const VekPicture *const *frames;
    int32_t count;
    int32_t width = 0, height = 0;
    int colours = 256;                // most entries of a table
    bool allFit = false;              // every frame's colours are in the global table
    bool global = false;              // the file has a global table (every frame's, or the first's)
    Table globalTable;
    ColourMap globalMap;
    Scratch shown, target, next;      // the screen as shown, this frame's and the next one's
    int totalRows = 0;                // the rows polled: every frame's on the screen
    int polled = 0;

    static Pixel *screen(const Scratch &s) { return s.as<Pixel>(); }
    size_t pixels() const { return size_t(width) * size_t(height); }
};

// The screen: the first frame's, else what holds every frame at its place; false beyond what GIF
// stores (65535).
bool screenOf(Animation &a) {
    const VekPicture &first = *a.frames[0];
    int64_t width = first.screenWidth, height = first.screenHeight;
    if (width <= 0 || height <= 0) {
        width = height = 0;
        for (int32_t k = 0; k < a.count; ++k) {
            const VekPicture &f = *a.frames[k];
            width = std::max(width, std::max<int64_t>(f.left, 0) + f.width);
            height = std::max(height, std::max<int64_t>(f.top, 0) + f.height);
        }
    }
    a.width = int32_t(std::min<int64_t>(width, INT32_MAX));
    a.height = int32_t(std::min<int64_t>(height, INT32_MAX));
    return width >= 1 && height >= 1 && width <= 0xFFFF && height <= 0xFFFF;
}

// The frame's pixels as RGBA (converted when it has another layout).
int rgbaOf(const Animation &a, const VekPicture &frame, PictureOwner &converted, const VekPicture *&rgba) {
    rgba = &frame;
    if (frame.layout == VEK_LAYOUT_RGBA) return 0;
    ConvertSettings settings;
    settings.threads = a.request.options->threads;
    if (int status = convertPicture(frame, VEK_LAYOUT_RGBA, settings, converted)) return status;
    rgba = converted.get();
    return 0;
}

// Frame k placed on a transparent screen; with `poll`, a stop asked once a row.
int placeFrame(Animation &a, int32_t k, Pixel *screen, bool poll) {
    PictureOwner converted;
    const VekPicture *rgba = nullptr;
    if (int status = rgbaOf(a, *a.frames[k], converted, rgba)) return status;
    std::fill(screen, screen + a.pixels(), kClear);
    const int64_t left = a.frames[k]->left, top = a.frames[k]->top;
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + rgba->width, a.width);
    const int64_t y1 = std::min<int64_t>(top + rgba->height, a.height);
    for (int64_t y = std::max<int64_t>(top, 0); y < y1; ++y) {
        if (poll && a.request.stop.progress(a.totalRows, a.polled++)) return IMAGE_ERR_ABORTED;
        const unsigned char *row = rgba->pixels + size_t(y - top) * size_t(rgba->stride);
        Pixel *out = screen + size_t(y) * size_t(a.width);
        for (int64_t x = x0; x < x1; ++x) {
            const unsigned char *p = row + 4 * size_t(x - left);
            out[x] = p[3] < 128 ? kClear : opaque(p[0], p[1], p[2]);
        }
    }
    return 0;
}

// The table the census starts from, so that a palette picture keeps its palette (its transparent
// entry too) and a grey one the 256 greys: the first frame's. Returns its transparent entry.
int seedTable(Animation &a) {
    const VekPicture &first = *a.frames[0];
    Pixel colours[256];
    int n = 0, reserved = -1;
    if (first.layout == VEK_LAYOUT_INDEXED && first.paletteCount <= a.colours) {
        n = first.paletteCount;
        reserved = first.transparentIndex;
        for (int i = 0; i < n; ++i) colours[i] = opaque(first.palette[i].r, first.palette[i].g, first.palette[i].b);
    } else if (first.layout == VEK_LAYOUT_GREY && a.colours == 256) {
        for (; n < 256; ++n) colours[n] = opaque(uint8_t(n), uint8_t(n), uint8_t(n));
    }
    a.globalMap.seed(colours, n, reserved);
    return reserved;
}

// Whether all frames' colours fit one table together, with an entry for transparent pixels when
// there is room (or none when no pixel is transparent); the table and its map when they do. The
// colours past the first frame's palette are in order, the transparent entry last: a picture reads
// back with the palette its conversion to indexed gives.
int census(Animation &a) {
    if (a.globalMap.allocate()) return IMAGE_ERR_NO_MEMORY;
    const int reserved = seedTable(a);
    const int seeded = a.globalMap.count();
    Pixel *screen = a.screen(a.target);
    bool fits = true, clear = false;
    for (int32_t k = 0; k < a.count && fits; ++k) {
        if (a.request.stop.plain()) return IMAGE_ERR_ABORTED;
        if (int status = placeFrame(a, k, screen, false)) return status;
        for (size_t i = 0; i < a.pixels() && fits; ++i) {
            if (screen[i] == kClear)
                clear = true;
            else if (i == 0 || screen[i] != screen[i - 1])
                fits = a.globalMap.add(screen[i], a.colours) >= 0;
        }
    }
    const int entries = a.globalMap.count();
    const int transparent = reserved >= 0 ? reserved : entries < a.colours ? entries : -1;
    a.global = a.allFit = fits && (transparent >= 0 || !clear);
    if (!a.global) return 0;
    a.globalMap.sortFrom(seeded, reserved);
    Table &t = a.globalTable;
    for (int i = 0; i < entries; ++i) t.colour[i] = a.globalMap.colour(i);
    t.entries = std::max(entries, 1);
    t.transparent = transparent;
    if (transparent == entries) t.entries = entries + 1;
    return 0;
}

// Where this frame differs from what is shown, and where the next frame has transparent pixels
// over opaque ones of this frame (which only a disposal to the background can clear).
void differences(Animation &a, bool hasNext, Rect &changed, Rect &clearing) {
    const Pixel *target = a.screen(a.target), *shown = a.screen(a.shown), *next = a.screen(a.next);
    for (int32_t y = 0; y < a.height; ++y) {
        const size_t row = size_t(y) * size_t(a.width);
        for (int32_t x = 0; x < a.width; ++x) {
            const Pixel t = target[row + size_t(x)];
            if (t != shown[row + size_t(x)]) changed.add(x, y);
            if (hasNext && t != kClear && next[row + size_t(x)] == kClear) clearing.add(x, y);
        }
    }
}

// One frame's indices over its rectangle, with the table they index.
struct Coded {
    Rect rect;
    Table local;
    const Table *table = nullptr;     // &local when the frame has a table of its own
    Scratch indices;
    bool usesTransparent = false;
    int disposal = kDisposeKeep;
    ScratchList<uint8_t> data{tag("GIFz")};

    uint8_t *row(int32_t y) const { return indices.data() + size_t(y) * size_t(rect.width()); }
};

void globalIndices(Animation &a, Coded &c) {
    c.table = &a.globalTable;
    const Pixel *target = a.screen(a.target);
    for (int32_t y = c.rect.y0; y < c.rect.y1; ++y) {
        const Pixel *in = target + size_t(y) * size_t(a.width);
        uint8_t *out = c.row(y - c.rect.y0);
        for (int32_t x = c.rect.x0; x < c.rect.x1; ++x)
            out[x - c.rect.x0] = uint8_t(in[x] == kClear ? a.globalTable.transparent : a.globalMap.find(in[x]));
    }
}

// The rectangle of this frame as an RGBA picture.
int rectPicture(const Animation &a, const Rect &r, PictureOwner &out) {
    if (int status = out.create(r.width(), r.height(), VEK_LAYOUT_RGBA, false)) return status;
    const Pixel *target = a.screen(a.target);
    for (int32_t y = r.y0; y < r.y1; ++y) {
        unsigned char *row = out.row(y - r.y0);
        for (int32_t x = r.x0; x < r.x1; ++x, row += 4) {
            const Pixel p = target[size_t(y) * size_t(a.width) + size_t(x)];
            row[0] = uint8_t(p >> 16), row[1] = uint8_t(p >> 8), row[2] = uint8_t(p), row[3] = uint8_t(p >> 24);
        }
    }
    return 0;
}

// The frame's own table: its rectangle converted to indexed (exact when its colours fit, else
// the median cut and, as the options say, the ditherer), with an entry for transparent pixels
// added where there is room.
int localIndices(Animation &a, Coded &c) {
    PictureOwner rect, indexed;
    if (int status = rectPicture(a, c.rect, rect)) return status;
    ConvertSettings settings;
    settings.dither = a.request.options->dither != 0;
    settings.colors = a.colours;
    settings.threads = a.request.options->threads;
    if (int status = convertPicture(*rect, VEK_LAYOUT_INDEXED, settings, indexed)) return status;
    Table &t = c.local;
    t.entries = indexed->paletteCount;
    t.transparent = indexed->transparentIndex;
    for (int i = 0; i < t.entries; ++i) {
        const VekColor &e = indexed->palette[i];
        t.colour[i] = i == t.transparent ? kClear : opaque(e.r, e.g, e.b);
    }
    if (t.transparent < 0 && t.entries < a.colours) t.transparent = t.entries++;
    c.table = &t;
    for (int32_t y = 0; y < c.rect.height(); ++y) std::memcpy(c.row(y), indexed.row(y), size_t(c.rect.width()));
    return 0;
}

int codeSize(const Table &t) { return std::max(2, t.bits()); }

// The LZW data of a frame's indices (rows in the interlaced order when asked).
int encodeIndices(const Animation &a, const Coded &c, const uint8_t *indices, ScratchList<uint8_t> &out) {
    const int32_t height = c.rect.height();
    const size_t width = size_t(c.rect.width());
    RowOrder order(height, a.request.options->interlace != 0);
    int32_t rows = 0;
    LzwEncoder encoder;
    const int status = encoder.encode(
        codeSize(*c.table),
        [&]() -> std::span<const uint8_t> {
            if (rows++ == height) return {};
            const int32_t y = order.row();
            order.advance();
            return {indices + size_t(y) * width, width};
        },
        [&out](const uint8_t *bytes, size_t n) { return out.append(bytes, n) ? 0 : IMAGE_ERR_NO_MEMORY; });
    return documentedStatus(status);
}

// Pixels already shown in the colour they get become the transparent entry; false when none does.
bool hideUnchanged(const Animation &a, const Coded &c, uint8_t *indices) {
    const Pixel *shown = a.screen(a.shown);
    const int clear = c.table->transparent;
    bool hidden = false;
    for (int32_t y = c.rect.y0; y < c.rect.y1; ++y) {
        uint8_t *row = indices + size_t(y - c.rect.y0) * size_t(c.rect.width());
        const Pixel *was = shown + size_t(y) * size_t(a.width) + size_t(c.rect.x0);
        for (int32_t x = 0; x < c.rect.width(); ++x)
            if (row[x] != clear && c.table->colour[row[x]] == was[x]) row[x] = uint8_t(clear), hidden = true;
    }
    return hidden;
}

bool showsIndex(const Coded &c, int index) {
    const size_t n = size_t(c.rect.width()) * size_t(c.rect.height());
    return index >= 0 && std::find(c.indices.data(), c.indices.data() + n, uint8_t(index)) != c.indices.data() + n;
}

// The first frame's own table becomes the file's global table; a later frame whose colours are
// all in it uses it instead of a table of its own (frames reduced alike need one table).
void adoptTable(Animation &a, Coded &c) {
    a.globalTable = c.local;
    a.global = true;
    c.table = &a.globalTable;
    a.globalMap.seed(a.globalTable.colour, a.globalTable.entries, a.globalTable.transparent);
}

void shareTable(Animation &a, Coded &c) {
    bool used[256] = {};
    const size_t n = size_t(c.rect.width()) * size_t(c.rect.height());
    for (size_t i = 0; i < n; ++i) used[c.indices.data()[i]] = true;
    uint8_t remap[256];
    for (int i = 0; i < c.local.entries; ++i) {
        if (!used[i]) continue;
        const int to = i == c.local.transparent ? a.globalTable.transparent : a.globalMap.find(c.local.colour[i]);
        if (to < 0) return;
        remap[i] = uint8_t(to);
    }
    for (size_t i = 0; i < n; ++i) c.indices.data()[i] = remap[c.indices.data()[i]];
    c.table = &a.globalTable;
}

// The frame's data: its indices coded, or with its unchanged pixels transparent where that codes
// smaller.
int chooseData(Animation &a, Coded &c, ScratchList<uint8_t> &data) {
    if (int status = encodeIndices(a, c, c.indices.data(), data)) return status;
    c.usesTransparent = showsIndex(c, c.table->transparent);
    if (c.table->transparent < 0) return 0;
    const size_t n = size_t(c.rect.width()) * size_t(c.rect.height());
    Scratch hidden = Scratch::tagged(tag("GIFx"), n);
    if (!hidden) return IMAGE_ERR_NO_MEMORY;
    std::memcpy(hidden.data(), c.indices.data(), n);
    if (!hideUnchanged(a, c, hidden.data())) return 0;
    ScratchList<uint8_t> other(tag("GIFz"));
    if (int status = encodeIndices(a, c, hidden.data(), other)) return status;
    if (other.size() >= data.size()) return 0;
    data = std::move(other);
    c.indices = std::move(hidden);
    c.usesTransparent = true;
    return 0;
}

// A table of 2^bits entries (black past its own).
void appendTable(ByteWriter &w, const Table &t) {
    for (int i = 0; i < (1 << t.bits()); ++i) {
        const Pixel p = i < t.entries ? t.colour[i] : 0;
        w.u8(p >> 16).u8(p >> 8).u8(p);
    }
}

int writeBytes(File &f, const ByteWriter &w) { return f.write(w.data().data(), w.size()) ? 0 : IMAGE_ERR_WRITE; }

// The graphic control (delay, disposal, transparent entry; for animations and transparency),
// the image descriptor, its own table and its data.
int writeFrame(Animation &a, File &f, int32_t k, const Coded &c) {
    const int disposal = c.disposal;
    ByteWriter w;
    if (a.count > 1 || c.usesTransparent) {
        const int delay = std::clamp((a.frames[k]->delay + 5) / 10, 0, 0xFFFF);
        const int clear = c.usesTransparent ? c.table->transparent : 0;
        w.u8(0x21).u8(0xF9).u8(4).u8(uint32_t(disposal << 2 | (c.usesTransparent ? 1 : 0))).le16(uint32_t(delay));
        w.u8(uint32_t(clear)).u8(0);
    }
    const bool own = c.table == &c.local;
    const uint32_t flags = (own ? 0x80 | uint32_t(c.table->bits() - 1) : 0) | (a.request.options->interlace ? 0x40 : 0);
    w.u8(0x2C).le16(uint32_t(c.rect.x0)).le16(uint32_t(c.rect.y0)).le16(uint32_t(c.rect.width()));
    w.le16(uint32_t(c.rect.height())).u8(flags);
    if (own) appendTable(w, c.local);
    if (int status = writeBytes(f, w)) return status;
    return f.write(c.data.data(), c.data.size()) ? 0 : IMAGE_ERR_WRITE;
}

// What a viewer shows once the frame is drawn and disposed of.
void showFrame(Animation &a, const Coded &c) {
    const int disposal = c.disposal;
    Pixel *shown = a.screen(a.shown);
    for (int32_t y = c.rect.y0; y < c.rect.y1; ++y) {
        const uint8_t *row = c.row(y - c.rect.y0);
        Pixel *out = shown + size_t(y) * size_t(a.width) + size_t(c.rect.x0);
        for (int32_t x = 0; x < c.rect.width(); ++x) {
            if (disposal == kDisposeBackground)
                out[x] = kClear;
            else if (row[x] != c.table->transparent)
                out[x] = c.table->colour[row[x]];
        }
    }
}

// Frame k's rectangle, disposal, indices and data.
int codeFrame(Animation &a, int32_t k, bool hasNext, Coded &c) {
    Rect clearing;
    differences(a, hasNext, c.rect, clearing);
    c.disposal = clearing.empty() ? kDisposeKeep : kDisposeBackground;
    c.rect.add(clearing);
    if (c.rect.empty()) c.rect = Rect{0, 0, 1, 1};  // an image of one pixel stands for an unchanged frame
    c.indices = Scratch::tagged(tag("GIFx"), size_t(c.rect.width()) * size_t(c.rect.height()));
    if (!c.indices) return IMAGE_ERR_NO_MEMORY;
    if (a.allFit) {
        globalIndices(a, c);
    } else {
        if (int status = localIndices(a, c)) return status;
        k == 0 ? adoptTable(a, c) : shareTable(a, c);
    }
    return chooseData(a, c, c.data);
}

// The looping extension: 0 plays for ever, n plays n times (1: no extension).
void appendLoop(ByteWriter &w, int32_t loopCount) {
    if (loopCount == 1 || loopCount < 0) return;
    const uint32_t repeats = loopCount == 0 ? 0 : uint32_t(std::min(loopCount - 1, 0xFFFF));
    w.u8(0x21).u8(0xFF).u8(11).bytes("NETSCAPE2.0", 11).u8(3).u8(1).le16(repeats).u8(0);
}

void appendComment(ByteWriter &w, const char *comment) {
    const size_t length = std::strlen(comment);
    if (length == 0) return;
    w.u8(0x21).u8(0xFE);
    for (size_t at = 0; at < length; at += 255) {
        const size_t n = std::min<size_t>(255, length - at);
        w.u8(uint32_t(n)).bytes(comment + at, n);
    }
    w.u8(0);
}

int writeHeader(const Animation &a, File &f) {
    ByteWriter w;
    const Table &t = a.globalTable;
    w.bytes("GIF89a", 6).le16(uint32_t(a.width)).le16(uint32_t(a.height));
    w.u8(a.global ? 0xF0 | uint32_t(t.bits() - 1) : 0x70).u8(0).u8(0);
    if (a.global) appendTable(w, t);
    if (a.count > 1) appendLoop(w, a.request.options->loopCount);
    const char *comment = a.frames[0]->comment;
    if (comment && !(a.request.options->flags & VEK_WRITE_STRIP_METADATA)) appendComment(w, comment);
    return writeBytes(f, w);
}

// The screen, the three canvases and the colours' census, before anything is written.
int prepare(Animation &a) {
    if (!screenOf(a)) return IMAGE_ERR_BAD_ARG;
    const int wanted = a.request.options->colors;
    a.colours = wanted >= 2 && wanted <= 256 ? wanted : 256;
    a.totalRows = int(std::min<int64_t>(int64_t(a.count) * a.height, INT32_MAX));
    for (Scratch *s : {&a.shown, &a.target, &a.next}) {
        *s = Scratch::tagged(tag("GIFw"), a.pixels() * sizeof(Pixel));
        if (!*s) return IMAGE_ERR_NO_MEMORY;
    }
    return census(a);
}

// The header goes out after the first frame is coded: its table may become the global one.
int writeFrames(Animation &a, File &f) {
    std::fill(a.screen(a.shown), a.screen(a.shown) + a.pixels(), kClear);
    if (int status = placeFrame(a, 0, a.screen(a.target), true)) return status;
    for (int32_t k = 0; k < a.count; ++k) {
        const bool hasNext = k + 1 < a.count;
        if (hasNext)
            if (int status = placeFrame(a, k + 1, a.screen(a.next), true)) return status;
        Coded c;
        if (int status = codeFrame(a, k, hasNext, c)) return status;
        if (k == 0)
            if (int status = writeHeader(a, f)) return status;
        if (int status = writeFrame(a, f, k, c)) return status;
        showFrame(a, c);
        std::swap(a.target, a.next);
    }
    return f.putc(0x3B) ? 0 : IMAGE_ERR_WRITE;
}

}  // namespace

int writeAnimation(const PictureWrite &request, const VekPicture *const *frames, int32_t count) {
    if (!frames || count < 1) return IMAGE_ERR_BAD_ARG;
    Animation a{request, frames, count};
    if (int status = prepare(a)) return status;
    File f = File::open(request.path, "wb");
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    std::setvbuf(f.get(), nullptr, _IOFBF, size_t(1) << 16);
    if (int status = writeFrames(a, f)) return status;
    return f.close() ? 0 : IMAGE_ERR_WRITE;
}

int writePicture(const PictureWrite &request, const VekPicture &picture) {
    const VekPicture *frames[] = {&picture};
    return writeAnimation(request, frames, 1);
}

}  // namespace vek::gif
