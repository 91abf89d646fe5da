// Writing pictures: the type from the options or the name, the layout the type takes nearest to
// the one asked for, the conversion, and the codec's picture writer (or its plug-in writers).
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "color/picture_convert.h"
#include "io/picture_io.h"
#include "io/registry.h"
#include "io/formats.h"

namespace vek::pictures {
namespace {

// For each layout, the layouts to write it in, nearest first: alpha is kept while a layout with
// alpha is offered, colour while one with colour is, bilevel pictures go to a palette of their
// two colours before grey, and bilevel is the last resort.
constexpr int kNearest[7][6] = {
    {},
    {VEK_LAYOUT_BILEVEL, VEK_LAYOUT_INDEXED, VEK_LAYOUT_GREY, VEK_LAYOUT_RGB, VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_RGBA},
    {VEK_LAYOUT_GREY, VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGB, VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_RGBA, VEK_LAYOUT_BILEVEL},
    {VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_RGBA, VEK_LAYOUT_GREY, VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGB, VEK_LAYOUT_BILEVEL},
    {VEK_LAYOUT_INDEXED, VEK_LAYOUT_RGB, VEK_LAYOUT_RGBA, VEK_LAYOUT_GREY, VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_BILEVEL},
    {VEK_LAYOUT_RGB, VEK_LAYOUT_RGBA, VEK_LAYOUT_INDEXED, VEK_LAYOUT_GREY, VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_BILEVEL},
    {VEK_LAYOUT_RGBA, VEK_LAYOUT_RGB, VEK_LAYOUT_INDEXED, VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_GREY, VEK_LAYOUT_BILEVEL},
};

int nearestLayout(int wanted, uint32_t offered) {
    for (int layout : kNearest[wanted])
        if (offered & layoutBit(layout)) return layout;
    return VEK_LAYOUT_AS_FILE;
}

const Codec *pictureWriter(int type) {
    const Codec *codec = formats::of(type).codec;
    return codec && codec->writePicture ? codec : nullptr;
}

// A codec's picture writer may take only some layouts (PCX and Sun Raster: true colour); its
// plug-in writers take the others.
uint32_t codecLayouts(int type) {
    const Codec *codec = pictureWriter(type);
    return codec ? codec->pictureLayouts : 0;
}

uint32_t offeredLayouts(int type) { return codecLayouts(type) | pluginLayouts(type); }

int resolveType(const char *path, int type) {
    if (type >= 0) return type;
    type = registry::pictureTypeFromName(path);
    return type >= 0 ? type : IMAGE_ERR_BAD_FORMAT;
}

bool validOptions(const VekWriteOptions &o) {
    return (o.layout == VEK_LAYOUT_AS_FILE || validLayout(o.layout)) && o.quality >= -1 && o.quality <= 100 &&
           o.colors >= 0 && o.colors <= 256;
}

ConvertSettings settingsOf(const VekWriteOptions &o) {
    ConvertSettings settings;
    settings.dither = o.dither != 0;
    settings.colors = o.colors;
    settings.background = o.background;
    settings.threads = o.threads;
    settings.stop = StopPoll(o.stop, o.stopContext);
    return settings;
}

// The picture in the layout the type takes nearest to the wanted one: the picture itself, or a
// converted copy in `converted`.
int inWritableLayout(const VekPicture &picture, int type, const VekWriteOptions &o, PictureOwner &converted,
                     const VekPicture *&result) {
    const int wanted = o.layout == VEK_LAYOUT_AS_FILE ? picture.layout : o.layout;
    const int layout = nearestLayout(wanted, offeredLayouts(type));
    if (layout == VEK_LAYOUT_AS_FILE) return IMAGE_ERR_BAD_FORMAT;
    result = &picture;
    // An indexed picture of more entries than the options allow is reduced too.
    const bool fewer = layout == VEK_LAYOUT_INDEXED && o.colors > 0 && o.colors < picture.paletteCount;
    if (layout == picture.layout && !fewer) return 0;
    if (int status = convertPicture(picture, layout, settingsOf(o), converted)) return status;
    result = converted.get();
    return 0;
}

PictureWrite requestOf(const char *path, int type, const VekWriteOptions &o) {
    PictureWrite request;
    request.path = path;
    request.type = type;
    request.options = &o;
    request.stop = StopPoll(o.stop, o.stopContext);
    return request;
}

int writeOnce(const VekPicture &picture, const PictureWrite &request) {
    PictureOwner converted;
    const VekPicture *writable = nullptr;
    if (int status = inWritableLayout(picture, request.type, *request.options, converted, writable)) return status;
    if (codecLayouts(request.type) & layoutBit(writable->layout))
        return pictureWriter(request.type)->writePicture(request, *writable);
    return writeThroughPlugin(request, *writable);
}

// Runs a write; a file it made and did not finish is removed (a file that was there before is
// left, whatever the write did to it).
template <class Write>
int removingFailed(const char *path, Write &&write) {
    const bool existed = ::access(path, F_OK) == 0;
    const int status = write();
    if (status != 0 && !existed) std::remove(path);
    return status;
}

}  // namespace

VekWriteOptions defaultWriteOptions() {
    VekWriteOptions o;
    std::memset(&o, 0, sizeof o);
    o.type = -1;
    o.layout = VEK_LAYOUT_AS_FILE;
    o.quality = -1;
    o.compression = VEK_COMPRESSION_DEFAULT;
    o.predictor = -1;
    o.level = -1;
    o.dither = 1;
    o.background = VekColor{255, 255, 255, 255};
    return o;
}

int checkPicture(const VekPicture &p) {
    if (p.width < 1 || p.height < 1 || !validLayout(p.layout) || !p.pixels) return IMAGE_ERR_BAD_ARG;
    auto row = layoutRowBytes(p.width, p.layout);
    if (!row || p.stride < 0 || size_t(p.stride) < *row) return IMAGE_ERR_BAD_ARG;
    if (p.layout == VEK_LAYOUT_INDEXED && (p.paletteCount < 1 || p.paletteCount > 256)) return IMAGE_ERR_BAD_ARG;
    return 0;
}

int write(const VekPicture &picture, const char *path, const VekWriteOptions &options) {
    if (!path) return IMAGE_ERR_CANNOT_OPEN;
    if (int status = checkPicture(picture)) return status;
    if (!validOptions(options)) return IMAGE_ERR_BAD_ARG;
    const int type = resolveType(path, options.type);
    if (type < 0) return type;
    const PictureWrite request = requestOf(path, type, options);
    return removingFailed(path, [&] { return writeOnce(picture, request); });
}

int writeAnimation(const VekPicture *const *frames, int32_t count, const char *path, const VekWriteOptions &options) {
    if (!path) return IMAGE_ERR_CANNOT_OPEN;
    if (!frames || count < 1) return IMAGE_ERR_BAD_ARG;
    for (int32_t i = 0; i < count; ++i)
        if (!frames[i] || checkPicture(*frames[i]) != 0) return IMAGE_ERR_BAD_ARG;
    if (!validOptions(options)) return IMAGE_ERR_BAD_ARG;
    const int type = resolveType(path, options.type);
    if (type < 0) return type;
    const Codec *codec = formats::of(type).codec;
    if (!codec || !codec->writeAnimation) return IMAGE_ERR_BAD_FORMAT;
    const PictureWrite request = requestOf(path, type, options);
    return removingFailed(path, [&] { return codec->writeAnimation(request, frames, count); });
}

}  // namespace vek::pictures
