// Pictures through the plug-in readers and writers, for the codecs that have no picture entries:
// a read in the file's natural form from the reader that serves it best, a write through the
// writer of the picture's layout.
#include <cstring>
#include <optional>
#include <utility>

#include "codecs/common/natural_picture.h"
#include "color/convert.h"
#include "color/rows.h"
#include "io/dispatch.h"
#include "io/formats.h"
#include "io/picture_io.h"
#include "io/registry.h"
#include "io/statuses.h"

namespace vek::pictures {
namespace {

// Where a plug-in reader finds the request's bytes: the request's own source, which the readers
// open as a file or a block of memory, except for the row-file handle, which opens names only and
// is given a copy of the bytes in a memory file.
class PluginSource {
public:
    PluginSource(const Source &source, const Format &format) : source_(source) {
        const bool rowFile = format.route.info == routes::Info::RowFile || format.route.toRgb == routes::ToRgb::RowFile;
        if (!source.inMemory() || !rowFile) return;
        copy_ = MemoryFile::holding(source.bytes, source.size);
        source_ = Source::file(copy_ ? copy_.path() : nullptr);
    }
    // Null only for a copy that could not be made.
    const Source *get() const { return source_.inMemory() || source_.path ? &source_ : nullptr; }

private:
    MemoryFile copy_;
    Source source_;
};

enum class Reader { None, Bitmap, Map, MapOrRgb, Rgb, RowFile };

// The bitmap readers and writers take the file's bits as they are stored. Intergraph and the fax
// family store a set bit for white (their map readers give 0 black, 1 white), the sense of a
// bilevel picture; TIFF stores either sense, so its bilevel pictures go through its map reader,
// which knows the file's, and through its true-colour writer.
bool bitmapsAreWhiteOnSet(int type) { return type != IMAGEFILE_TIFF && type != IMAGEFILE_TIFF_COMPRESSED; }

// The plug-in reader that gives a file's natural form: the bitmap reader for bilevel files where
// it knows their sense, the map reader for palette and grey files, else the route's way to true
// colour.
Reader readerFor(const Format &r, int type, int mode) {
    const Codec *c = r.codec;
    if (!c) return r.route.toRgb == routes::ToRgb::RowFile ? Reader::RowFile : Reader::None;
    if (mode == COLORMODE_MONOCHROME && r.route.toBitmap && c->readBitmap && bitmapsAreWhiteOnSet(type))
        return Reader::Bitmap;
    if (mode != COLORMODE_RGB && r.route.toMap != routes::ToMap::None && c->readMap) return Reader::Map;
    switch (r.route.toRgb) {
    case routes::ToRgb::RowFile: return Reader::RowFile;
    case routes::ToRgb::Rgb: return c->readRgb ? Reader::Rgb : Reader::None;
    case routes::ToRgb::ByInfoMode:
        if (mode == COLORMODE_RGB) return c->readRgb ? Reader::Rgb : Reader::None;
        return c->readMap ? Reader::Map : Reader::None;
    case routes::ToRgb::Map: return c->readMap ? Reader::Map : Reader::None;
    case routes::ToRgb::MapOrRgb: return c->readMap ? Reader::MapOrRgb : Reader::None;
    default: return Reader::None;
    }
}

// The layout a read gives as far as the header tells: palette and grey files may turn out
// bilevel, grey or indexed (one byte a pixel at most).
int headerLayout(Reader reader, int mode) {
    if (reader == Reader::Bitmap) return VEK_LAYOUT_BILEVEL;
    return reader == Reader::Map && mode != COLORMODE_RGB ? VEK_LAYOUT_INDEXED : VEK_LAYOUT_RGB;
}

bool headerTellsAll(Reader reader, int mode) {
    return reader == Reader::Bitmap || reader == Reader::Rgb || reader == Reader::RowFile || mode == COLORMODE_RGB;
}

int fromPlanar(int status, void *image, ImageSize size, PictureOwner &out) {
    HostBlock rgb = HostBlock::adopt(image);
    return status ? status : codec::pictureFromPlanar(out, std::move(rgb), size);
}

int readBitmapPicture(const Codec &c, const ReadRequest &request, PictureOwner &out) {
    ImageSize size{};
    ReadResult read{.size = &size};
    const int status = c.readBitmap(request, read);
    HostBlock block = HostBlock::adopt(read.picture.release());
    return status ? status : codec::pictureFromBitmap(out, std::move(block), size);
}

int readMapPicture(const Codec &c, const ReadRequest &request, bool grey, PictureOwner &out) {
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    ImageSize size{};
    ReadResult read{.size = &size, .palette = {red, green, blue}, .count = &count};
    const int status = c.readMap(request, read);
    HostBlock block = HostBlock::adopt(read.picture.release());
    if (status) return status;
    // A reader that may deliver true colour instead says so with count 0.
    if (count == 0 && formats::of(request.type).route.toRgb == routes::ToRgb::MapOrRgb)
        return codec::pictureFromPlanar(out, std::move(block), size);
    return codec::pictureFromMap(out, {std::move(block), size, red, green, blue, count, grey});
}

// RGB from the codec's reader or the row-file read.
int readRgbPicture(Reader reader, const Format &r, const ReadRequest &request, PictureOwner &out) {
    ImageSize size{};
    ReadResult read{.size = &size};
    const int status = reader == Reader::Rgb ? r.codec->readRgb(request, read)
                                             : dispatch::readRowFile(request, read, nullptr);
    return fromPlanar(status, read.picture.release(), size, out);
}

int readPixels(Reader reader, const Format &r, const ReadRequest &request, int mode, PictureOwner &out) {
    switch (reader) {
    case Reader::Bitmap: return readBitmapPicture(*r.codec, request, out);
    case Reader::Map:
    case Reader::MapOrRgb: return readMapPicture(*r.codec, request, mode == COLORMODE_GREYSCALE, out);
    case Reader::Rgb:
    case Reader::RowFile: return readRgbPicture(reader, r, request, out);
    default: return IMAGE_ERR_BAD_FORMAT;
    }
}

// A record without pixels from the header.
int headerPicture(ImageSize size, int layout, PictureOwner &out) {
    return out.create(size.x, size.y, layout, false, true);
}

// A file read through the plug-in readers: its name, its size and mode from the info reader, and
// the reader that serves it.
struct PluginFile {
    explicit PluginFile(const PictureRead &request) : source(request.source, formats::of(request.type)) {}
    int open(const PictureRead &request) {
        if (!source.get()) return IMAGE_ERR_NO_MEMORY;
        ReadResult info{.size = &size, .mode = &mode};
        if (int status = dispatch::readInfo({*source.get(), request.type}, info)) return status;
        reader = readerFor(formats::of(request.type), request.type, mode);
        if (reader == Reader::None) return IMAGE_ERR_BAD_FORMAT;
        return request.index == 0 ? 0 : IMAGE_ERR_NO_FRAME;
    }
    PluginSource source;
    ImageSize size{};
    int mode = -1;
    Reader reader = Reader::None;
};

// Drops the pixels of a picture read whole, for a header-only request the header did not answer.
void dropPixels(PictureOwner &picture) {
    HostBlock pixels = HostBlock::adopt(std::exchange(picture->pixels, nullptr));
}

}  // namespace

int readThroughPlugin(const PictureRead &request, PictureOwner &out) {
    PluginFile file(request);
    if (int status = file.open(request)) return status;
    PictureOwner picture;
    if (request.headerOnly && headerTellsAll(file.reader, file.mode)) {
        if (int status = headerPicture(file.size, headerLayout(file.reader, file.mode), picture)) return status;
    } else {
        dispatch::RecordedStop stop(request.stop);
        const ReadRequest read{*file.source.get(), request.type, false, stop.poll()};
        const int status = readPixels(file.reader, formats::of(request.type), read, file.mode, picture);
        if (stop.stopped()) return IMAGE_ERR_ABORTED;
        if (status) return dispatch::readStatus(status, read);
        if (request.headerOnly) dropPixels(picture);
    }
    picture->count = 1;
    out = std::move(picture);
    return 0;
}

int headerThroughPlugin(const PictureRead &request, PictureOwner &out) {
    PluginFile file(request);
    if (int status = file.open(request)) return status;
    return headerPicture(file.size, headerLayout(file.reader, file.mode), out);
}

// ---- Writing

namespace {

constexpr VekColor kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255};

// A palette in the plug-in writers' three arrays.
struct PaletteArrays {
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
    PaletteArrays(const VekColor *palette, int n) : count(n) {
        for (int i = 0; i < n; ++i) red[i] = palette[i].r, green[i] = palette[i].g, blue[i] = palette[i].b;
    }
};

// The picture's one-byte pixels as an x * y map: the pixels themselves when their rows are
// adjacent, else a copy in `copy`.
const unsigned char *contiguous(const VekPicture &p, size_t rowBytes, Scratch &copy) {
    if (size_t(p.stride) == rowBytes) return p.pixels;
    copy = Scratch::tagged(tag("PICc"), rowBytes * size_t(p.height));
    if (!copy) return nullptr;
    for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(copy.data() + size_t(y) * rowBytes, p.pixels + size_t(y) * size_t(p.stride), rowBytes);
    return copy.data();
}

ImageSize sizeOf(const VekPicture &p) { return {p.width, p.height}; }

int writeMapOf(const PictureWrite &w, const unsigned char *map, const VekPicture &p, const PaletteArrays &palette,
               int mode, const StopPoll &stop) {
    const ImageSize size = sizeOf(p);
    return dispatch::writeMap({w.path, w.type, mode, &size, map, {palette.red, palette.green, palette.blue,
                               palette.count}, 0, false, stop});
}

int writeIndexed(const PictureWrite &w, const VekPicture &p, const StopPoll &stop) {
    Scratch copy;
    const unsigned char *map = contiguous(p, size_t(p.width), copy);
    if (!map) return IMAGE_ERR_NO_MEMORY;
    // 16 colours where the type offers them and the palette fits, unless more were asked for.
    const std::optional<registry::ExportSupport> s = registry::exportSupport(w.type);
    const int colors = w.options->colors;
    const bool fits16 = p.paletteCount <= 16 && (colors == 0 || colors <= 16);
    const int mode = s->colors16 && (fits16 || !s->colors256) ? COLORMODE_16COLOR : COLORMODE_256COLOR;
    return writeMapOf(w, map, p, PaletteArrays(p.palette, p.paletteCount), mode, stop);
}

int writeBilevel(const PictureWrite &w, const VekPicture &p, const StopPoll &stop) {
    const Format &r = formats::of(w.type);
    const size_t rowBytes = (size_t(p.width) + 7) / 8;
    const size_t pixels = size_t(p.width) * size_t(p.height);
    if (r.route.fromBitmap && r.codec && r.codec->writeBitmap && bitmapsAreWhiteOnSet(w.type)) {
        Scratch copy;
        const unsigned char *bits = contiguous(p, rowBytes, copy);
        if (!bits) return IMAGE_ERR_NO_MEMORY;
        const ImageSize size = sizeOf(p);
        return r.codec->writeBitmap({.name = w.path, .type = w.type, .size = &size, .image = bits, .stop = stop});
    }
    Scratch map = Scratch::tagged(tag("PICm"), pixels);
    if (!map) return IMAGE_ERR_NO_MEMORY;
    for (int32_t y = 0; y < p.height; ++y)
        unpackValues(map.data() + size_t(y) * size_t(p.width), p.pixels + size_t(y) * size_t(p.stride), 1,
                     size_t(p.width));
    const VekColor palette[2] = {kBlack, kWhite};
    return writeMapOf(w, map.data(), p, PaletteArrays(palette, 2), COLORMODE_MONOCHROME, stop);
}

// Row-planar true colour of an RGB picture, or of a grey one (the value in all three planes).
int planarOf(const VekPicture &p, Scratch &planar) {
    const size_t x = size_t(p.width);
    planar = Scratch::tagged(tag("PICr"), 3 * x * size_t(p.height));
    if (!planar) return IMAGE_ERR_NO_MEMORY;
    for (int32_t y = 0; y < p.height; ++y) {
        const unsigned char *in = p.pixels + size_t(y) * size_t(p.stride);
        unsigned char *out = planar.data() + size_t(y) * 3 * x;
        if (p.layout == VEK_LAYOUT_RGB) {
            splitPixels(in, out, out + x, out + 2 * x, x);
            continue;
        }
        for (size_t plane = 0; plane < 3; ++plane) std::memcpy(out + plane * x, in, x);
    }
    return 0;
}

int writeTrueColour(const PictureWrite &w, const VekPicture &p, int mode, const StopPoll &stop) {
    Scratch planar;
    if (int status = planarOf(p, planar)) return status;
    const ImageSize size = sizeOf(p);
    return dispatch::extWriteRgb({w.path, w.type, mode, &size, planar.data(), {}, w.options->quality, false, stop});
}

int writeLayout(const PictureWrite &w, const VekPicture &p, const StopPoll &stop) {
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL: return writeBilevel(w, p, stop);
    case VEK_LAYOUT_GREY: return writeTrueColour(w, p, COLORMODE_GREYSCALE, stop);
    case VEK_LAYOUT_INDEXED: return writeIndexed(w, p, stop);
    case VEK_LAYOUT_RGB: return writeTrueColour(w, p, COLORMODE_RGB, stop);
    default: return IMAGE_ERR_BAD_ARG;
    }
}

}  // namespace

uint32_t pluginLayouts(int type) {
    const std::optional<registry::ExportSupport> s = registry::exportSupport(type);
    if (!s) return 0;
    uint32_t layouts = 0;
    if (s->trueColor) layouts |= layoutBit(VEK_LAYOUT_RGB);
    if (s->colors256 || s->colors16) layouts |= layoutBit(VEK_LAYOUT_INDEXED);
    if (s->greyscale) layouts |= layoutBit(VEK_LAYOUT_GREY);
    if (s->monochrome) layouts |= layoutBit(VEK_LAYOUT_BILEVEL);
    return layouts;
}

int writeThroughPlugin(const PictureWrite &request, const VekPicture &picture) {
    if (!(pluginLayouts(request.type) & layoutBit(picture.layout))) return IMAGE_ERR_BAD_FORMAT;
    dispatch::RecordedStop stop(request.stop);
    const int status = writeLayout(request, picture, stop.poll());
    return stop.stopped() ? IMAGE_ERR_ABORTED : dispatch::documented(status);
}

}  // namespace vek::pictures
