// Reading pictures: the type found, the limits checked against the header, the codec's picture
// reader (or the plug-in readers behind it), the wanted layout made.
#include <cstring>
#include <utility>

#include "color/picture_convert.h"
#include "io/picture_io.h"
#include "io/registry.h"
#include "io/formats.h"

namespace vek::pictures {
namespace {

// The type by the content: the registry's content detection (magic numbers, probes, header
// checks). Where the content fits several types (Intergraph RGB and Bump share their data types)
// and the name's extension names one of them, that one.
int contentType(const Source &source) {
    const int found = registry::typeFromContent(source);
    if (source.inMemory()) return found;
    const int named = registry::typeFromExtension(source.path);
    if (found < 0 || named < 0 || named == found) return found;
    const Codec *codec = formats::of(named).codec;
    return codec && codec->probe && codec->probe(source, named) == 0 ? named : found;
}

// The type to read, and how it was found; IMAGE_ERR_BAD_FORMAT when neither the content nor the
// extension tells.
int findType(const Source &source, int type, int &foundBy) {
    foundBy = VEK_FOUND_BY_TYPE;
    if (type >= 0) return type;
    const int byContent = contentType(source);
    if (byContent == IMAGE_ERR_CANNOT_OPEN || byContent == IMAGE_ERR_NO_MEMORY) return byContent;
    foundBy = VEK_FOUND_BY_CONTENT;
    if (byContent >= 0) return byContent;
    foundBy = VEK_FOUND_BY_EXTENSION;
    const int byName = source.inMemory() ? -1 : registry::pictureTypeFromName(source.path);
    return byName >= 0 ? byName : IMAGE_ERR_BAD_FORMAT;
}

bool validOptions(const VekReadOptions &o) {
    return o.index >= 0 && (o.layout == VEK_LAYOUT_AS_FILE || validLayout(o.layout)) && o.pixelLimit >= 0 &&
           o.memoryLimit >= 0 && o.targetWidth >= 0 && o.targetHeight >= 0;
}

// The bytes of a picture's pixels in a layout; UINT64_MAX beyond what can be counted.
uint64_t pictureBytes(const VekPicture &p, int layout) {
    auto row = layoutRowBytes(p.width, layout);
    return row ? uint64_t(*row) * uint64_t(p.height) : UINT64_MAX;
}

const Codec *pictureReader(int type) {
    const Codec *codec = formats::of(type).codec;
    return codec && codec->readPicture ? codec : nullptr;
}

int readOnce(const PictureRead &request, PictureOwner &out) {
    const Codec *codec = pictureReader(request.type);
    return codec ? codec->readPicture(request, out) : readThroughPlugin(request, out);
}

// The picture a header describes, for the limits: nothing of the pixels is read.
int readLimitsHeader(PictureRead request, PictureOwner &out) {
    request.headerOnly = true;
    const Codec *codec = pictureReader(request.type);
    return codec ? codec->readPicture(request, out) : headerThroughPlugin(request, out);
}

// What a read with these options gives, for a header: the wanted layout's stride.
void describeLayout(VekPicture &header, int layout) {
    header.layout = layout;
    header.stride = int32_t(*layoutRowBytes(header.width, layout));
    if (layout != VEK_LAYOUT_INDEXED) header.paletteCount = 0, header.transparentIndex = -1;
}

int toLayout(PictureOwner &picture, int layout, const VekReadOptions &o) {
    if (layout == VEK_LAYOUT_AS_FILE || layout == picture->layout) return 0;
    if (!picture->pixels) return describeLayout(*picture, layout), 0;
    ConvertSettings settings;
    settings.threads = o.threads;
    settings.stop = StopPoll(o.stop, o.stopContext);
    PictureOwner converted;
    if (int status = convertPicture(*picture, layout, settings, converted)) return status;
    picture = std::move(converted);
    return 0;
}

}  // namespace

bool inOneFile(int type) { return type != IMAGEFILE_IMG24; }

VekReadOptions defaultReadOptions() {
    VekReadOptions o;
    std::memset(&o, 0, sizeof o);
    o.type = -1;
    o.layout = VEK_LAYOUT_AS_FILE;
    return o;
}

bool limited(const VekReadOptions &o) { return o.pixelLimit > 0 || o.memoryLimit > 0; }

int checkLimits(const VekPicture &header, const VekReadOptions &o) {
    if (o.pixelLimit > 0 && int64_t(header.width) * int64_t(header.height) > o.pixelLimit) return IMAGE_ERR_NO_MEMORY;
    if (o.memoryLimit <= 0) return 0;
    const int wanted = o.layout == VEK_LAYOUT_AS_FILE ? header.layout : o.layout;
    const uint64_t most = uint64_t(o.memoryLimit);
    return pictureBytes(header, header.layout) > most || pictureBytes(header, wanted) > most ? IMAGE_ERR_NO_MEMORY : 0;
}

int prepareRead(const Source &source, const VekReadOptions &options, PictureRead &request, int &foundBy) {
    if (!validOptions(options)) return IMAGE_ERR_BAD_ARG;
    foundBy = VEK_FOUND_BY_TYPE;
    const int type = findType(source, options.type, foundBy);
    if (type < 0) return type;
    if (source.inMemory() && !inOneFile(type)) return IMAGE_ERR_BAD_FORMAT;
    request.source = source;
    request.type = type;
    request.index = options.index;
    request.layout = options.layout;
    request.targetWidth = options.targetWidth;
    request.targetHeight = options.targetHeight;
    request.threads = options.threads;
    request.stop = StopPoll(options.stop, options.stopContext);
    request.headerOnly = (options.flags & VEK_READ_HEADER_ONLY) != 0;
    return 0;
}

int finishRead(PictureOwner &picture, int type, int foundBy, const VekReadOptions &options, PictureOwner &out) {
    picture->fileType = type;
    picture->foundBy = foundBy;
    if (int status = toLayout(picture, options.layout, options)) return status;
    out = std::move(picture);
    return 0;
}

int readPrepared(const PictureRead &request, int foundBy, const VekReadOptions &options, PictureOwner &out) {
    PictureOwner picture;
    if (limited(options)) {
        if (int status = readLimitsHeader(request, picture)) return status;
        if (int status = checkLimits(*picture, options)) return status;
    }
    if (int status = readOnce(request, picture)) return status;
    return finishRead(picture, request.type, foundBy, options, out);
}

int read(const Source &source, const VekReadOptions &options, PictureOwner &out) {
    PictureRead request;
    int foundBy = VEK_FOUND_BY_TYPE;
    if (int status = prepareRead(source, options, request, foundBy)) return status;
    return readPrepared(request, foundBy, options, out);
}

}  // namespace vek::pictures
