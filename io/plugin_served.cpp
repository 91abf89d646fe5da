// The plug-in entry points of a codec that has only picture entries: each reads or writes a
// picture and turns it into (or makes it from) the plug-in forms, row-planar true colour, maps
// with three palette arrays, bitmaps with a set bit dark.
#include <cstring>
#include <utility>

#include "color/convert.h"
#include "color/picture_convert.h"
#include "color/picture_rows.h"
#include "color/rows.h"
#include "core/memory.h"
#include "io/picture_io.h"
#include "io/formats.h"

namespace vek::pictures {
namespace {

// A request's stop as a picture API stop callback.
int pollRequest(void *context, int total, int index) {
    // The context is the address of the write request's StopPoll, put there by writeIn, so that
    // request has to outlive the write that polls it.
    return static_cast<const StopPoll *>(context)->progress(total, index);
}

// Null for a type whose codec has no picture reader; readWhole turns that into
// IMAGE_ERR_BAD_FORMAT.
const Codec *pictureCodec(int type) {
    const Codec *codec = formats::of(type).codec;
    return codec && codec->readPicture ? codec : nullptr;
}

// The read entries below all get their picture here. The type is checked before the source, so a
// type without a picture reader answers IMAGE_ERR_BAD_FORMAT even when the source is missing as
// well.
int readWhole(const ReadRequest &r, bool headerOnly, PictureOwner &out) {
    const Codec *codec = pictureCodec(r.type);
    if (!codec) return IMAGE_ERR_BAD_FORMAT;
    if (r.source.missing()) return IMAGE_ERR_CANNOT_OPEN;
    PictureRead request;
    request.source = r.source;
    request.type = r.type;
    request.headerOnly = headerOnly;
    request.stop = r.stop;
    return codec->readPicture(request, out);
}

// Alpha has no colour mode of its own: grey with alpha reports greyscale, and RGBA falls to the
// default with RGB.
int colourMode(const VekPicture &p) {
    switch (p.layout) {
    case VEK_LAYOUT_BILEVEL: return COLORMODE_MONOCHROME;
    case VEK_LAYOUT_GREY:
    case VEK_LAYOUT_GREY_ALPHA: return COLORMODE_GREYSCALE;
    // The palette's size decides: 16 entries still report 16 colours, 17 report 256.
    case VEK_LAYOUT_INDEXED: return p.paletteCount <= 16 ? COLORMODE_16COLOR : COLORMODE_256COLOR;
    default: return COLORMODE_RGB;
    }
}

// The picture in a layout (flattened on white where alpha goes).
int inLayout(PictureOwner &picture, int layout) {
    // A picture already in the layout keeps its block. Otherwise it is replaced after the
    // conversion has succeeded, so a failure leaves the caller's picture as it was.
    if (picture->layout == layout) return 0;
    PictureOwner converted;
    if (int status = convertPicture(*picture, layout, ConvertSettings{}, converted)) return status;
    picture = std::move(converted);
    return 0;
}

// The pixels of a picture (of the smallest stride) for the caller, the record released.
void *takePixels(PictureOwner &picture) { return std::exchange(picture->pixels, nullptr); }

// Asks the codec for the header alone, with a fresh StopPoll in place of the caller's, so the
// caller's stop is not consulted. Size and mode are each optional.
int info(const ReadRequest &request, ReadResult &out) {
    PictureOwner picture;
    ReadRequest unpolled = request;
    unpolled.stop = StopPoll();
    if (int status = readWhole(unpolled, true, picture)) return status;
    if (out.size) *out.size = {picture->width, picture->height};
    if (out.mode) *out.mode = colourMode(*picture);
    return 0;
}

// The picture's own block becomes the result, so no second image is allocated. That needs rows
// exactly 3 * width bytes apart, because the planar form carries no stride.
int readRgb(const ReadRequest &request, ReadResult &out) {
    PictureOwner picture;
    if (int status = readWhole(request, false, picture)) return status;
    if (int status = inLayout(picture, VEK_LAYOUT_RGB)) return status;
    // Interleaved rows become planar rows in place.
    const size_t x = size_t(picture->width);
    // The split writes over the row it reads from, hence the copy. At width 2, R0 G0 B0 R1 G1 B1
    // becomes R0 R1 G0 G1 B0 B1: without the copy, R1 would land on G0 before G0 was read.
    Scratch row = Scratch::tagged(tag("PICs"), 3 * x);
    if (!row) return IMAGE_ERR_NO_MEMORY;
    for (int32_t y = 0; y < picture->height; ++y) {
        unsigned char *pixels = picture.row(y);
        std::memcpy(row.data(), pixels, 3 * x);
        splitPixels(row.data(), pixels, pixels + x, pixels + 2 * x, x);
    }
    const ImageSize size{picture->width, picture->height};
    if (out.size) *out.size = size;
    // The pixels are detached from the picture first; otherwise its owner would free the block on
    // return while the result still held it.
    out.picture.hold(takePixels(picture), size, IMAGEFORMAT_RGB);
    return 0;
}

// The map form of a picture: indices with its palette, grey values with the grey ramp, bilevel
// pixels as 0 and 1 with black and white. True colour has none (IMAGE_ERR_BAD_FORMAT).
int toMap(PictureOwner &picture, PaletteOut palette, int *count) {
    // Grey with alpha is made plain grey here and then takes the VEK_LAYOUT_GREY case. RGB and
    // RGBA are not converted and end in the default.
    if (picture->layout == VEK_LAYOUT_GREY_ALPHA)
        if (int status = inLayout(picture, VEK_LAYOUT_GREY)) return status;
    switch (picture->layout) {
    case VEK_LAYOUT_INDEXED: {
        // Entries with alpha are laid over white, as the true-colour read lays their pixels.
        const VekColor white = ConvertSettings{}.background;
        // Writes paletteCount entries and leaves the rest of the caller's arrays untouched.
        for (int i = 0; i < picture->paletteCount; ++i) {
            const VekColor &c = picture->palette[i];
            // The transparent entry counts as alpha 0 whatever alpha it stores, so it comes out as
            // the background.
            const int a = i == picture->transparentIndex ? 0 : c.a;
            palette.red[i] = pix::flatten(c.r, a, white.r);
            palette.green[i] = pix::flatten(c.g, a, white.g);
            palette.blue[i] = pix::flatten(c.b, a, white.b);
        }
        *count = picture->paletteCount;
        return 0;
    }
    // Grey values serve as indices unchanged, so the pixels stay and the palette alone is written.
    // The caller's arrays need room for 256 entries.
    case VEK_LAYOUT_GREY:
        greyRampPalette(palette.red, palette.green, palette.blue, 256);
        *count = 256;
        return 0;
    // Bilevel rows are packed eight pixels to a byte and a map needs a byte for each, so a new
    // block is made: a row of 20 pixels grows from 3 bytes to 20.
    case VEK_LAYOUT_BILEVEL: {
        PictureOwner map;
        if (int status = map.create(picture->width, picture->height, VEK_LAYOUT_INDEXED, false)) return status;
        for (int32_t y = 0; y < picture->height; ++y) unpackValues(map.row(y), picture.row(y), 1, size_t(map->width));
        // Must follow the loop, which still reads the bilevel rows that this assignment releases.
        picture = std::move(map);
        greyRampPalette(palette.red, palette.green, palette.blue, 2);
        *count = 2;
        return 0;
    }
    default: return IMAGE_ERR_BAD_FORMAT;
    }
}

// Size, palette and count are written without null checks, so callers must supply them: mapOf
// tests them first and readCodecRgb passes its own.
int readMap(const ReadRequest &request, ReadResult &out) {
    PictureOwner picture;
    if (int status = readWhole(request, false, picture)) return status;
    // Runs before the pixels are taken, since it may put a different block in the picture.
    if (int status = toMap(picture, out.palette, out.count)) return status;
    const ImageSize size{picture->width, picture->height};
    *out.size = size;
    if (!request.packed) {
        out.picture.hold(takePixels(picture), size, IMAGEFORMAT_BYTEMAP);
        return 0;
    }
    unsigned char **rows = nullptr;
    // The packed rows are built from the pixels, which stay with the picture and are freed with it
    // on return.
    if (int status = mapToPackByte(&rows, picture->pixels, size)) return status;
    out.picture.hold(rows, size, IMAGEFORMAT_PACKBYTE);
    return 0;
}

// Unlike readRgb this does not convert: a picture that is not bilevel is refused.
int readBitmap(const ReadRequest &request, ReadResult &out) {
    PictureOwner picture;
    if (int status = readWhole(request, false, picture)) return status;
    if (picture->layout != VEK_LAYOUT_BILEVEL) return IMAGE_ERR_BAD_FORMAT;
    const size_t bytes = size_t(picture->stride) * size_t(picture->height);
    // In a bilevel picture a set bit is light (toMap gives 1 the white entry), in a plug-in bitmap
    // it is dark, so each byte is inverted: 0xF0 becomes 0x0F.
    for (size_t i = 0; i < bytes; ++i) picture->pixels[i] = uint8_t(~picture->pixels[i]);
    const ImageSize size{picture->width, picture->height};
    *out.size = size;
    if (!request.packed) {
        out.picture.hold(takePixels(picture), size, IMAGEFORMAT_BITMAP);
        return 0;
    }
    unsigned short **rows = nullptr;
    // Comes after the inversion, so that the runs describe the plug-in form.
    if (int status = runLengthEncodeBitmap(&rows, picture->pixels, size)) return status;
    out.picture.hold(rows, size, IMAGEFORMAT_RLEBITMAP);
    return 0;
}

// ---- Writing: the plug-in forms as pictures, written through the picture write.

int writeIn(const VekPicture &picture, const WriteRequest &w, int mode, int quality) {
    VekWriteOptions options = defaultWriteOptions();
    options.type = w.type;
    options.layout = layoutOfMode(mode);
    // The cap makes the picture write reduce a map that is already indexed: with 16, a palette of
    // 200 entries is converted and one of 12 is written as it is. 0 sets no cap.
    options.colors = mode == COLORMODE_16COLOR ? 16 : 0;
    // validOptions refuses a quality outside -1 to 100, so a value such as 101 is replaced by -1,
    // the default, instead of failing the write.
    options.quality = quality >= 0 && quality <= 100 ? quality : -1;
    // The cast drops const to fit the callback's context type; pollRequest puts it back before
    // use.
    if (w.stop.active()) options.stop = pollRequest, options.stopContext = const_cast<StopPoll *>(&w.stop);
    return write(picture, w.name, options);
}

// Also keeps negative sizes out of the size_t arithmetic of the writers below.
bool validSize(const ImageSize *size) { return size && size->x > 0 && size->y > 0; }

int writeRgb(const WriteRequest &w) {
    const ImageSize *size = w.size;
    const unsigned char *image = w.rgb();
    if (!image || !validSize(size)) return IMAGE_ERR_BAD_ARG;
    PictureOwner picture;
    if (int status = picture.create(size->x, size->y, VEK_LAYOUT_RGB, false)) return status;
    const size_t x = size_t(size->x);
    for (int32_t y = 0; y < size->y; ++y) {
        // Each row holds its three planes one after the other. At width 4, row 2 starts at byte
        // 24, its green at 28 and its blue at 32.
        const unsigned char *planes = image + size_t(y) * 3 * x;
        joinPixels(picture.row(y), planes, planes + x, planes + 2 * x, x);
    }
    return writeIn(*picture, w, w.mode, w.quality);
}

// The count is limited to 256 because that many entries are the most a picture's palette may have
// (checkPicture).
int writeMap(const WriteRequest &w) {
    const ImageSize *size = w.size;
    const void *image = w.image;
    const int count = w.palette.count;
    if (!image || !validSize(size) || count < 1 || count > 256) return IMAGE_ERR_BAD_ARG;
    PictureOwner picture;
    if (int status = picture.create(size->x, size->y, VEK_LAYOUT_INDEXED, false)) return status;
    for (int32_t y = 0; y < size->y; ++y) {
        // A packed map is a table of row pointers, a plain one a single block with rows width
        // bytes apart.
        if (w.packed)
            packByteDecode(picture.row(y), size_t(size->x), static_cast<unsigned char *const *>(image)[y]);
        else
            std::memcpy(picture.row(y), static_cast<const unsigned char *>(image) + size_t(y) * size_t(size->x),
                        size_t(size->x));
    }
    // Has to be set before writeIn, as checkPicture refuses an indexed picture with no entries.
    picture->paletteCount = count;
    for (int i = 0; i < count; ++i)
        picture->palette[i] = VekColor{w.palette.red[i], w.palette.green[i], w.palette.blue[i], 255};
    return writeIn(*picture, w, w.mode, -1);
}

int writeBitmap(const WriteRequest &w) {
    const ImageSize *size = w.size;
    const void *image = w.image;
    if (!image || !validSize(size)) return IMAGE_ERR_BAD_ARG;
    PictureOwner picture;
    if (int status = picture.create(size->x, size->y, VEK_LAYOUT_BILEVEL)) return status;
    // Rows of a plain bitmap are taken to be as long as the picture's stride.
    const size_t rowBytes = size_t(picture->stride);
    for (int32_t y = 0; y < size->y; ++y) {
        unsigned char *row = picture.row(y);
        // Runs leave the bits past the row's width as they were: zero, as the picture was made.
        if (w.packed)
            runLengthDecodeRow(row, static_cast<const uint16_t *const *>(image)[y], size->x);
        else
            std::memcpy(row, static_cast<const unsigned char *>(image) + size_t(y) * rowBytes, rowBytes);
        // Turns set-is-dark into the picture's set-is-light, the reverse of readBitmap, for packed
        // and plain rows alike.
        for (size_t i = 0; i < rowBytes; ++i) row[i] = uint8_t(~row[i]);
    }
    return writeIn(*picture, w, COLORMODE_MONOCHROME, -1);
}

}  // namespace

// The 16 and 256 colour modes both give the indexed layout, as does a mode not named here; writeIn
// carries the limit of 16 separately.
int layoutOfMode(int mode) {
    switch (mode) {
    case COLORMODE_RGB: return VEK_LAYOUT_RGB;
    case COLORMODE_GREYSCALE: return VEK_LAYOUT_GREY;
    case COLORMODE_MONOCHROME: return VEK_LAYOUT_BILEVEL;
    default: return VEK_LAYOUT_INDEXED;
    }
}

// Works on a copy and fills empty entries alone, so a codec's own plug-in functions take
// precedence over the ones here.
Codec servePluginEntries(const Codec &codec) {
    Codec served = codec;
    if (codec.readPicture) {
        if (!served.info) served.info = info;
        if (!served.readMap) served.readMap = readMap;
        if (!served.readRgb) served.readRgb = readRgb;
        if (!served.readBitmap) served.readBitmap = readBitmap;
    }
    // Tested apart from reading: a codec that can only read pictures gains no write entries, and
    // the reverse.
    if (codec.writePicture) {
        if (!served.writeRgb) served.writeRgb = writeRgb;
        if (!served.writeMap) served.writeMap = writeMap;
        if (!served.writeBitmap) served.writeBitmap = writeBitmap;
    }
    return served;
}

}  // namespace vek::pictures
