// GIF frames as viewers show them: frame i is the logical screen after every image up to the i-th
// one that carries a delay (every image when none does), each drawn at its place, clipped to the
// screen, with its own or the global colour table and its transparent index, after the disposal
// of the image before it. Pixels no image covers are transparent; indices beyond a colour table
// are black, as if the table were filled up with black.
#include <algorithm>
#include <cstring>
#include <optional>

#include "codecs/common/natural_picture.h"
#include "codecs/gif/gif.h"
#include "codecs/gif/gif_blocks.h"
#include "codecs/gif/gif_scan.h"
#include "codecs/gif/lzw.h"

namespace vek::gif {
namespace {

struct Rgb {
    uint8_t r, g, b;
};
struct Rgba {
    uint8_t r, g, b, a;
};
// A pixel of a frame whose images share one colour table: its index, or kClearKey.
using Key = uint16_t;
constexpr Key kClearKey = 0xFFFF;

// The part of the screen an image covers.
struct Area {
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    size_t pixels() const { return empty() ? 0 : size_t(x1 - x0) * size_t(y1 - y0); }
};

// What one frame is made of: images first..last of the scan on a screen of width x height.
struct Frame {
    const Scan &scan;
    codec::FileReader &in;
    int32_t width, height;
    size_t first, last;
    StopPoll stop;
    int totalRows = 0;
    int rowsDone = 0;
    bool stopped = false;

    // Empty (x0 = x1 or y0 = y1) for an image off the screen.
    Area area(const ImageEntry &e) const {
        return {std::min(e.left, width), std::min(e.top, height), std::min(e.left + e.width, width),
                std::min(e.top + e.height, height)};
    }
    bool covers(const ImageEntry &e) const { return e.left == 0 && e.top == 0 && e.width >= width && e.height >= height; }
};

// The last image that settles every pixel of the screen (covers it without transparency, and its
// disposal does not ask for what was before it): the frame's drawing starts there.
size_t firstImage(const Frame &f) {
    for (size_t k = f.last + 1; k-- > 0;) {
        const ImageEntry &e = f.scan.images[k];
        if (f.covers(e) && e.transparent < 0 && (k == f.last || e.disposal != kDisposePrevious)) return k;
    }
    return 0;
}

bool onePalette(const Frame &f) {
    for (size_t k = f.first; k <= f.last; ++k)
        if (f.scan.images[k].palette != f.scan.images[f.first].palette) return false;
    return true;
}

// Whether every pixel of the screen is settled after the last image (no pixel transparent).
bool coveredAtEnd(const Frame &f) {
    bool covered = false, before = false;
    for (size_t k = f.first; k <= f.last; ++k) {
        const ImageEntry &e = f.scan.images[k];
        if (k > f.first) {
            const ImageEntry &previous = f.scan.images[k - 1];
            if (previous.disposal == kDisposeBackground && !f.area(previous).empty()) covered = false;
            if (previous.disposal == kDisposePrevious) covered = before;
        }
        before = covered;
        if (f.covers(e) && e.transparent < 0) covered = true;
    }
    return covered;
}

// Whether some entry of the one colour table is sure to be free for transparent pixels: the
// transparent index every image declares, or one above every index the codes can name.
bool spareEntry(const Frame &f) {
    const int declared = f.scan.images[f.first].transparent;
    bool everyImage = declared >= 0;
    int widest = 0;
    for (size_t k = f.first; k <= f.last; ++k) {
        everyImage = everyImage && f.scan.images[k].transparent == declared;
        widest = std::max(widest, f.scan.images[k].codeSize);
    }
    return everyImage || widest <= 7;
}

// How a frame comes out, told from the walk alone (so that a read of the header gives the layout
// the pixels come in): from one colour table, in the palette's natural form (bilevel, grey or
// indexed, as for every palette file) when no pixel can stay transparent, else indexed with an
// entry for transparent pixels when one is sure to be free; else RGB when no pixel can stay
// transparent, RGBA otherwise.
enum class Form { Natural, Transparent, Rgb, Rgba };

Form frameForm(const Frame &f) {
    const bool covered = coveredAtEnd(f), one = onePalette(f);
    if (one && covered) return Form::Natural;
    if (one && spareEntry(f)) return Form::Transparent;
    return covered ? Form::Rgb : Form::Rgba;
}

// An image's colour table as bytes (black past its entries).
int readTable(Frame &f, const ImageEntry &e, unsigned char (&table)[3 * 256]) {
    std::memset(table, 0, sizeof table);
    if (e.palette == 0 || e.tableEntries == 0) {
        std::memcpy(table, f.scan.globalTable, sizeof table);
        return 0;
    }
    if (!f.in.reseek(e.tableOffset) || !f.in.read(table, size_t(3) * size_t(e.tableEntries))) return IMAGE_ERR_READ;
    return 0;
}

// The image's indices in stored row order (rows the data do not reach are index 0). Polls the
// stop once a row.
int decodeImage(Frame &f, const ImageEntry &e, Scratch &indices) {
    const uint64_t pixels = uint64_t(e.width) * uint64_t(e.height);
    if (e.codeSize >= 2 && e.codeSize <= kMaxReadCodeSize && pixels > mostPixels(e.dataBytes, e.codeSize))
        return IMAGE_ERR_CORRUPT;
    indices = Scratch::zeroed(tag("GIFd"), size_t(pixels));
    if (!indices) return IMAGE_ERR_NO_MEMORY;
    if (!f.in.reseek(e.dataOffset)) return IMAGE_ERR_READ;
    GatheredData data;
    if (int status = data.read(f.in, e.dataBytes)) return documentedStatus(status);
    LzwDecoder decoder;
    const int status = decoder.decodeWhole(data.whole(), indices.data(), pixels, uint32_t(e.width), [&f](int32_t) {
        if (f.stop.progress(f.totalRows, f.rowsDone++) == 0) return 0;
        f.stopped = true;
        return 1;
    });
    if (f.stopped) return IMAGE_ERR_ABORTED;
    return documentedStatus(status);
}

// The screen being composed, with the pixel values the current image's indices stand for.
template <class Pixel>
struct Canvas {
    Pixel *pixels;
    int32_t width;
    Pixel clear;
    Pixel value[256];
    bool drawn[256];

    Pixel *at(int32_t x, int32_t y) const { return pixels + size_t(y) * size_t(width) + size_t(x); }
    void fill(const Area &a) {
        for (int32_t y = a.y0; y < a.y1; ++y) std::fill(at(a.x0, y), at(a.x1, y), clear);
    }
    // Copies the area out to `saved` (to == false) or back in from it.
    void move(const Area &a, Pixel *saved, bool back) {
        const size_t n = size_t(a.x1 - a.x0);
        for (int32_t y = a.y0; y < a.y1; ++y, saved += n)
            back ? std::copy(saved, saved + n, at(a.x0, y)) : std::copy(at(a.x0, y), at(a.x1, y), saved);
    }
};

void setValues(Canvas<Key> &c, const unsigned char *) {
    for (int i = 0; i < 256; ++i) c.value[i] = Key(i);
}
void setValues(Canvas<Rgb> &c, const unsigned char *t) {
    for (int i = 0; i < 256; ++i) c.value[i] = Rgb{t[3 * i], t[3 * i + 1], t[3 * i + 2]};
}
void setValues(Canvas<Rgba> &c, const unsigned char *t) {
    for (int i = 0; i < 256; ++i) c.value[i] = Rgba{t[3 * i], t[3 * i + 1], t[3 * i + 2], 255};
}

// A canvas, what the last image drawn on it covered before it was drawn (when its disposal
// restores that), and the canvas's pixels where the layer owns them.
template <class Pixel>
struct Layer {
    Canvas<Pixel> canvas;
    Scratch saved;
    Scratch block;
};

template <class Pixel>
void paint(Canvas<Pixel> &c, const ImageEntry &e, const Area &a, const unsigned char *table, const unsigned char *indices) {
    setValues(c, table);
    for (int i = 0; i < 256; ++i) c.drawn[i] = i != e.transparent;
    RowOrder order(e.height, e.interlaced);
    for (int32_t k = 0; k < e.height; ++k, order.advance()) {
        const int32_t y = e.top + order.row();
        if (y >= a.y1) continue;
        const unsigned char *row = indices + size_t(k) * size_t(e.width);
        Pixel *out = c.at(a.x0, y);
        for (int32_t n = a.x1 - a.x0, x = 0; x < n; ++x)
            if (c.drawn[row[x]]) out[x] = c.value[row[x]];
    }
}

// Decodes the image once and paints it on every layer.
template <class... Pixels>
int drawImage(Frame &f, const ImageEntry &e, Layer<Pixels> &...layers) {
    const Area a = f.area(e);
    if (a.empty()) return 0;
    unsigned char table[3 * 256];
    if (int status = readTable(f, e, table)) return status;
    Scratch indices;
    if (int status = decodeImage(f, e, indices)) return status;
    (paint(layers.canvas, e, a, table, indices.data()), ...);
    return 0;
}

// What the image before the next one asks for once it has been shown.
template <class Pixel>
void dispose(const Frame &f, const ImageEntry &previous, Layer<Pixel> &l) {
    if (previous.disposal == kDisposeBackground) l.canvas.fill(f.area(previous));
    if (previous.disposal == kDisposePrevious && l.saved) l.canvas.move(f.area(previous), l.saved.template as<Pixel>(), true);
    l.saved.reset();
}

template <class Pixel>
int save(const Frame &f, const ImageEntry &e, Layer<Pixel> &l) {
    l.saved = Scratch::tagged(tag("GIFs"), f.area(e).pixels() * sizeof(Pixel));
    if (!l.saved) return IMAGE_ERR_NO_MEMORY;
    l.canvas.move(f.area(e), l.saved.template as<Pixel>(), false);
    return 0;
}

// Draws images from..f.last on the layers, each after the disposal of the one before it where
// that one was drawn on them (images from `start` on were). An image that restores what was
// before it saves that when an image up to `limit` is to be drawn after it.
template <class... Pixels>
int compose(Frame &f, size_t from, size_t start, size_t limit, Layer<Pixels> &...layers) {
    int64_t rows = 0;
    for (size_t k = from; k <= f.last; ++k) rows += f.area(f.scan.images[k]).empty() ? 0 : f.scan.images[k].height;
    f.totalRows = int(std::min<int64_t>(rows, INT32_MAX));
    for (size_t k = from; k <= f.last; ++k) {
        const ImageEntry &e = f.scan.images[k];
        if (k > start) (dispose(f, f.scan.images[k - 1], layers), ...);
        int status = 0;
        if (k < limit && e.disposal == kDisposePrevious && !f.area(e).empty())
            ((status = status ? status : save(f, e, layers)), ...);
        if (status || (status = drawImage(f, e, layers...))) return status;
    }
    return 0;
}

// The screen's size: the logical screen's, where it gives 0 the first image's extent.
bool screenSize(const Scan &scan, int32_t &width, int32_t &height) {
    const ImageEntry &e = scan.images[0];
    width = scan.screenWidth ? scan.screenWidth : e.left + e.width;
    height = scan.screenHeight ? scan.screenHeight : e.top + e.height;
    return width > 0 && height > 0;
}

Rgb backgroundColour(const Scan &scan) {
    if (scan.background >= scan.globalEntries) return Rgb{0, 0, 0};
    const unsigned char *c = scan.globalTable + 3 * scan.background;
    return Rgb{c[0], c[1], c[2]};
}

int tableBits(int entries) {
    int bits = 1;
    while ((1 << bits) < entries) ++bits;
    return bits;
}

// The fields of a frame besides its pixels and palette: its place in the animation, its delay and
// disposal (those of its last image), the loop count and the comments.
int describeFrame(const Frame &f, int32_t index, int32_t count, PictureOwner &p) {
    const ImageEntry &last = f.scan.images[f.last];
    p->index = index;
    p->count = count;
    p->delay = int32_t(last.delay) * 10;
    p->screenWidth = f.width;
    p->screenHeight = f.height;
    p->disposal = last.disposal <= kDisposePrevious ? last.disposal : VEK_DISPOSE_UNSPECIFIED;
    p->loopCount = f.scan.loopCount;
    p->compression = VEK_COMPRESSION_LZW;
    p->bitsPerSample = p->layout == VEK_LAYOUT_INDEXED   ? tableBits(f.scan.images[f.first].tableEntries)
                       : p->layout == VEK_LAYOUT_BILEVEL ? 1
                                                         : 8;
    return p.setComment(f.scan.comment.data(), f.scan.comment.size());
}

template <class Pixel>
Pixel clearPixel(const Scan &scan);
template <>
Rgb clearPixel<Rgb>(const Scan &) {
    return Rgb{0, 0, 0};  // never needed: no pixel of such a frame is left transparent
}
template <>
Rgba clearPixel<Rgba>(const Scan &scan) {
    const Rgb c = backgroundColour(scan);
    return Rgba{c.r, c.g, c.b, 0};
}

// Frames drawn from several colour tables, straight into the picture.
template <class Pixel>
int trueColourFrame(Frame &f, PictureOwner &picture) {
    Layer<Pixel> l{{reinterpret_cast<Pixel *>(picture->pixels), f.width, clearPixel<Pixel>(f.scan), {}, {}}, {}, {}};
    l.canvas.fill(Area{0, 0, f.width, f.height});
    return compose(f, f.first, f.first, f.last, l);
}

// The first transparent index its images declare, or -1.
int declaredTransparent(const Frame &f) {
    for (size_t k = f.first; k <= f.last; ++k)
        if (f.scan.images[k].transparent >= 0) return f.scan.images[k].transparent;
    return -1;
}

// The indices the composed frame shows, the entries they need, and whether a pixel is clear.
struct Usage {
    bool used[256] = {};
    bool clear = false;
    int entries = 1;
};

Usage usageOf(const Key *keys, size_t n) {
    Usage u;
    for (size_t i = 0; i < n; ++i) {
        if (keys[i] == kClearKey)
            u.clear = true;
        else
            u.used[keys[i]] = true;
    }
    for (int i = 0; i < 256; ++i)
        if (u.used[i]) u.entries = i + 1;
    return u;
}

// The entry that stands for clear pixels: the declared transparent index when no pixel shows it,
// else the entry after the others, else any entry no pixel shows (frameLayout made sure of one).
int clearEntry(const Usage &u, int declared, int entries) {
    if (declared >= 0 && !u.used[declared]) return declared;
    if (entries < 256) return entries;
    int i = 0;
    while (i < 255 && u.used[i]) ++i;
    return i;
}

void setPalette(VekPicture &p, const unsigned char *table, int entries, int clear, Rgb background) {
    p.paletteCount = std::max(entries, clear + 1);
    for (int i = 0; i < p.paletteCount; ++i) p.palette[i] = VekColor{table[3 * i], table[3 * i + 1], table[3 * i + 2], 255};
    p.transparentIndex = clear;
    if (clear >= entries) p.palette[clear] = VekColor{background.r, background.g, background.b, 0};
    if (clear >= 0) p.palette[clear].a = 0;
}

// A frame of one colour table composed as indices (or kClearKey).
int composeKeys(Frame &f, Scratch &keys) {
    keys = Scratch::tagged(tag("GIFk"), size_t(f.width) * size_t(f.height) * sizeof(Key));
    if (!keys) return IMAGE_ERR_NO_MEMORY;
    Layer<Key> l{{keys.as<Key>(), f.width, kClearKey, {}, {}}, {}, {}};
    l.canvas.fill(Area{0, 0, f.width, f.height});
    return compose(f, f.first, f.first, f.last, l);
}

// A frame of one colour table with no transparent pixel: the palette map's natural picture.
int naturalFrame(Frame &f, const Key *keys, PictureOwner &picture) {
    const size_t n = size_t(f.width) * size_t(f.height);
    HostBlock map = HostBlock::alloc(n);
    if (!map) return IMAGE_ERR_NO_MEMORY;
    std::copy(keys, keys + n, map.data());  // every key is an index
    unsigned char table[3 * 256], red[256], green[256], blue[256];
    const ImageEntry &e = f.scan.images[f.first];
    if (int status = readTable(f, e, table)) return status;
    for (int i = 0; i < 256; ++i) red[i] = table[3 * i], green[i] = table[3 * i + 1], blue[i] = table[3 * i + 2];
    codec::PaletteMap palette{std::move(map), ImageSize{f.width, f.height}, red, green, blue, std::max(e.tableEntries, 1)};
    return codec::pictureFromMap(picture, std::move(palette));
}

// A frame of one colour table with transparent pixels stays indexed: composed as indices, then the
// entry for clear pixels chosen among those no pixel shows (`declared`: the first transparent index
// the frame's images declare).
int transparentFrame(Frame &f, const Key *keys, int declared, PictureOwner &picture) {
    if (int status = picture.create(f.width, f.height, VEK_LAYOUT_INDEXED, false)) return status;
    unsigned char table[3 * 256];
    const ImageEntry &e = f.scan.images[f.first];
    if (int status = readTable(f, e, table)) return status;
    const size_t n = size_t(f.width) * size_t(f.height);
    const Usage u = usageOf(keys, n);
    const int entries = std::max(e.tableEntries, u.entries);
    const int clear = u.clear ? clearEntry(u, declared, entries) : -1;
    setPalette(*picture, table, entries, clear, backgroundColour(f.scan));
    for (size_t i = 0; i < n; ++i) picture->pixels[i] = keys[i] == kClearKey ? uint8_t(clear) : uint8_t(keys[i]);
    return 0;
}

// The frame's record without pixels: the layout its form gives, the table as the file has it.
int frameHeader(Frame &f, Form form, int declared, PictureOwner &picture) {
    unsigned char table[3 * 256];
    const ImageEntry &e = f.scan.images[f.first];
    if (int status = readTable(f, e, table)) return status;
    const int entries = std::max(e.tableEntries, 1);
    VekColor palette[256];
    for (int i = 0; i < entries; ++i) palette[i] = VekColor{table[3 * i], table[3 * i + 1], table[3 * i + 2], 255};
    const int layout = form == Form::Natural      ? codec::naturalLayout(palette, entries, false, entries - 1)
                       : form == Form::Transparent ? VEK_LAYOUT_INDEXED
                       : form == Form::Rgb         ? VEK_LAYOUT_RGB
                                                   : VEK_LAYOUT_RGBA;
    if (int status = picture.create(f.width, f.height, layout, false, true)) return status;
    if (layout == VEK_LAYOUT_INDEXED)
        setPalette(*picture, table, entries, form == Form::Transparent ? declared : -1,
                   backgroundColour(f.scan));
    return 0;
}

int framePixels(Frame &f, Form form, PictureOwner &picture) {
    if (form == Form::Natural || form == Form::Transparent) {
        Scratch keys;
        if (int status = composeKeys(f, keys)) return status;
        return form == Form::Natural ? naturalFrame(f, keys.as<Key>(), picture)
                                     : transparentFrame(f, keys.as<Key>(), declaredTransparent(f), picture);
    }
    const int layout = form == Form::Rgb ? VEK_LAYOUT_RGB : VEK_LAYOUT_RGBA;
    if (int status = picture.create(f.width, f.height, layout, false)) return status;
    return form == Form::Rgb ? trueColourFrame<Rgb>(f, picture) : trueColourFrame<Rgba>(f, picture);
}

// ---- Frames in order. Each frame is drawn on the screen the frame before it left, which holds
// what the frame would be drawn from by its index too: the image a frame's drawing starts from
// covers the whole screen, so whatever lay under it does not show.

// What the walk tells of one frame: its last image, the image its drawing starts from, its form
// and the first transparent index its images declare.
struct FramePlan {
    size_t first = 0, last = 0;
    Form form = Form::Natural;
    int declared = -1;
};

// The plans of every frame in one pass over the images: firstImage, frameForm and
// declaredTransparent, kept up to date image by image instead of asked of each frame's images
// (which would cost the square of the images for files of many frames).
class Planner {
public:
    explicit Planner(const Frame &f) : f_(f) {}

    int plan(ScratchList<FramePlan> &plans) {
        for (size_t k = 0; k < f_.scan.images.size(); ++k) {
            const bool settles = add(k);
            const ImageEntry &e = f_.scan.images[k];
            if ((e.delay > 0 || k + 1 == f_.scan.images.size()) && !plans.push(planAt(k, settles)))
                return IMAGE_ERR_NO_MEMORY;
            if (settles && e.disposal != kDisposePrevious) settled_ = k, declared_ = -1;
        }
        return 0;
    }

private:
    // Takes image k in; whether it covers the screen without transparency.
    bool add(size_t k) {
        const ImageEntry &e = f_.scan.images[k];
        if (k > 0) {
            const ImageEntry &previous = f_.scan.images[k - 1];
            if (e.palette != previous.palette) samePalette_ = k;
            if (e.transparent != previous.transparent) sameTransparent_ = k;
            if (previous.disposal == kDisposeBackground && !f_.area(previous).empty()) covered_ = false;
            if (previous.disposal == kDisposePrevious) covered_ = before_;
        }
        before_ = covered_;
        const bool settles = f_.covers(e) && e.transparent < 0;
        covered_ = covered_ || settles;
        if (e.codeSize > 7) wide_ = k + 1;
        if (e.transparent >= 0 && declared_ < 0) declared_ = e.transparent;
        return settles;
    }

    FramePlan planAt(size_t last, bool settles) const {
        FramePlan p;
        p.last = last;
        p.first = settles ? last : settled_;
        p.declared = settles ? -1 : declared_;
        const bool one = samePalette_ <= p.first;
        const bool spare = (f_.scan.images[p.first].transparent >= 0 && sameTransparent_ <= p.first) || wide_ <= p.first;
        p.form = one && covered_ ? Form::Natural : one && spare ? Form::Transparent : covered_ ? Form::Rgb : Form::Rgba;
        return p;
    }

    const Frame &f_;
    size_t settled_ = 0;          // the last image that settles the screen for the images after it
    int declared_ = -1;           // the first transparent index declared since then
    size_t samePalette_ = 0;      // the first of the images up to the current that share its table
    size_t sameTransparent_ = 0;  // ... that share its transparent index
    size_t wide_ = 0;             // one past the last image of codes wider than 8 bits, 0 for none
    bool covered_ = false, before_ = false;  // coveredAtEnd's walk
};

template <class Pixel>
int makeLayer(const Frame &f, Pixel clear, Layer<Pixel> &l) {
    l.block = Scratch::tagged(tag("GIFl"), size_t(f.width) * size_t(f.height) * sizeof(Pixel));
    if (!l.block) return IMAGE_ERR_NO_MEMORY;
    l.canvas = Canvas<Pixel>{l.block.template as<Pixel>(), f.width, clear, {}, {}};
    l.canvas.fill(Area{0, 0, f.width, f.height});
    return 0;
}

// A frame of several colour tables from the composed colours.
int colourFrame(const Frame &f, Form form, const Rgba *colours, PictureOwner &picture) {
    if (int status = picture.create(f.width, f.height, form == Form::Rgb ? VEK_LAYOUT_RGB : VEK_LAYOUT_RGBA, false))
        return status;
    const size_t n = size_t(f.width) * size_t(f.height);
    if (form == Form::Rgba) return std::memcpy(picture->pixels, colours, n * sizeof(Rgba)), 0;
    Rgb *out = reinterpret_cast<Rgb *>(picture->pixels);
    for (size_t i = 0; i < n; ++i) out[i] = Rgb{colours[i].r, colours[i].g, colours[i].b};
    return 0;
}

class Sequence final : public FrameSequence {
public:
    int open(const PictureRead &request);
    int header(PictureOwner &out) override;
    int next(PictureOwner &out) override;

private:
    int draw(Frame &f, size_t from);
    int pixels(Frame &f, const FramePlan &plan, PictureOwner &picture);
    // The frame of the plan, with f.first and f.last set to its images.
    Frame &frameOf(const FramePlan &plan) {
        frame_->first = plan.first;
        frame_->last = plan.last;
        return *frame_;
    }

    File file_;
    std::optional<codec::FileReader> in_;
    Scan scan_;
    std::optional<Frame> frame_;
    ScratchList<FramePlan> plans_{tag("GIFp")};
    Layer<Key> keys_{};        // for the frames of one colour table
    Layer<Rgba> colours_{};    // for the others
    size_t index_ = 0;         // the next frame
};

int Sequence::open(const PictureRead &request) {
    file_ = File::open(request.source);
    if (!file_) return IMAGE_ERR_CANNOT_OPEN;
    readAhead(file_);
    in_.emplace(file_);
    if (int status = scanFile(*in_, scan_)) return status;
    Frame f{scan_, *in_, 0, 0, 0, 0, request.stop};
    if (!screenSize(scan_, f.width, f.height)) return IMAGE_ERR_BAD_FORMAT;
    if (uint64_t(f.width) * uint64_t(f.height) > scan_.mostPixels) return IMAGE_ERR_CORRUPT;
    frame_.emplace(f);
    if (int status = Planner(f).plan(plans_)) return status;
    bool indexed = false, colours = false;
    for (size_t i = 0; i < plans_.size(); ++i)
        (plans_[i].form == Form::Natural || plans_[i].form == Form::Transparent ? indexed : colours) = true;
    if (int status = indexed ? makeLayer(f, kClearKey, keys_) : 0) return status;
    return colours ? makeLayer(f, clearPixel<Rgba>(scan_), colours_) : 0;
}

// Images from..the frame's last on every layer in use. Images before the first frame's start
// never show.
int Sequence::draw(Frame &f, size_t from) {
    const size_t start = plans_[0].first, limit = scan_.images.size() - 1;
    f.rowsDone = 0;
    if (keys_.block && colours_.block) return compose(f, from, start, limit, keys_, colours_);
    return keys_.block ? compose(f, from, start, limit, keys_) : compose(f, from, start, limit, colours_);
}

int Sequence::pixels(Frame &f, const FramePlan &plan, PictureOwner &picture) {
    const Key *keys = keys_.canvas.pixels;
    if (plan.form == Form::Natural) return naturalFrame(f, keys, picture);
    if (plan.form == Form::Transparent) return transparentFrame(f, keys, plan.declared, picture);
    return colourFrame(f, plan.form, colours_.canvas.pixels, picture);
}

int Sequence::header(PictureOwner &out) {
    if (index_ >= plans_.size()) return IMAGE_ERR_NO_FRAME;
    const FramePlan &plan = plans_[index_];
    Frame &f = frameOf(plan);
    PictureOwner picture;
    if (int status = frameHeader(f, plan.form, plan.declared, picture)) return status;
    if (int status = describeFrame(f, int32_t(index_), int32_t(plans_.size()), picture)) return status;
    out = std::move(picture);
    return 0;
}

int Sequence::next(PictureOwner &out) {
    if (index_ >= plans_.size()) return IMAGE_ERR_NO_FRAME;
    const FramePlan &plan = plans_[index_];
    Frame &f = frameOf(plan);
    if (int status = draw(f, index_ ? plans_[index_ - 1].last + 1 : plan.first)) return status;
    PictureOwner picture;
    if (int status = pixels(f, plan, picture)) return status;
    if (int status = describeFrame(f, int32_t(index_), int32_t(plans_.size()), picture)) return status;
    ++index_;
    out = std::move(picture);
    return 0;
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    File file = File::open(request.source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    readAhead(file);
    codec::FileReader in(file);
    Scan scan;
    if (int status = scanFile(in, scan)) return status;
    if (request.index < 0 || request.index >= scan.frameCount()) return IMAGE_ERR_NO_FRAME;
    Frame f{scan, in, 0, 0, 0, scan.frameEnd(request.index), request.stop};
    if (!screenSize(scan, f.width, f.height)) return IMAGE_ERR_BAD_FORMAT;
    if (uint64_t(f.width) * uint64_t(f.height) > scan.mostPixels) return IMAGE_ERR_CORRUPT;
    f.first = firstImage(f);
    const Form form = frameForm(f);
    PictureOwner picture;
    if (int status = request.headerOnly ? frameHeader(f, form, declaredTransparent(f), picture) : framePixels(f, form, picture))
        return status;
    if (int status = describeFrame(f, request.index, scan.frameCount(), picture)) return status;
    out = std::move(picture);
    return 0;
}

int openFrames(const PictureRead &request, FrameSequenceOwner &out) {
    FrameSequenceOwner made = makeFrameSequence<Sequence>(tag("GIFq"));
    if (!made) return IMAGE_ERR_NO_MEMORY;
    if (int status = static_cast<Sequence &>(*made).open(request)) return status;
    out = std::move(made);
    return 0;
}

}  // namespace vek::gif
