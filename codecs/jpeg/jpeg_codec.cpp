/*
 * Reads JPEG files into whole images whose rows hold separate colour planes, writes files from
 * such rows, and defines the codec and format tables. A Record owned by a Session carries the
 * size, colour flags and buffer between steps. Reading goes from the headers through startDecode
 * to decodeRows, whose callback rearranges each row into rec->image; the finished block then
 * passes to the result. Writing needs the size, mode and source set in the record before
 * startEncode and encodeRows use them.
 */
#include "codecs/jpeg/jpeg_codec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "codecs/jpeg/jpeg_session.h"
#include "color/convert.h"
#include "core/codec.h"
#include "core/file.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::jpeg {
namespace {

// Holds the image for rows up to `bytes`, growing it (doubling) when the whole was not taken at
// once; false when the host has no memory for it.
bool reserveImage(Record *rec, size_t bytes, size_t total) {
    if (bytes <= rec->capacity) return true;
    // Takes total once doubling would pass it, else doubles from a floor of 64 KiB. With a total
    // of 300000 and rows of 3000 bytes the block grows to 65536, 131072, 262144, then 300000. The
    // clamp below covers a request larger than the doubled size and keeps a small image within its
    // total.
    size_t grown = rec->capacity > total / 2 ? total : std::max<size_t>(rec->capacity * 2, size_t(64) << 10);
    grown = std::min(std::max(grown, bytes), total);
    auto *bigger = static_cast<unsigned char *>(host().memory->malloc(grown));
    // On failure the old block stays in the record, where the Session destructor still frees it.
    if (!bigger) return false;
    if (rec->image) {
        std::memcpy(bigger, rec->image, rec->capacity);
        host().memory->free(rec->image);
    }
    rec->image = bigger;
    rec->capacity = grown;
    return true;
}

// Row-planar output: grey values, or red, green and blue planes (CMYK files converted).
int decode(Record *rec, std::FILE *file, const StopPoll &stop) {
    if (int status = readHeader(rec, file)) return status;
    if (int status = startDecode(rec, file)) return status;
    const int components = rec->greyscale ? 1 : 3;
    const size_t x = size_t(rec->width);
    auto bytes = checkedProduct(rec->width, rec->height, components);
    if (!bytes || *bytes > largestBlock()) return IMAGE_ERR_NO_MEMORY;
    // Huffman-coded data get the full image now; arithmetic-coded data ask for 0 bytes here, so
    // nothing is allocated until the first row arrives.
    if (!reserveImage(rec, boundedByData(rec) ? *bytes : 0, *bytes)) return IMAGE_ERR_NO_MEMORY;
    // A stop ends the read as a damaged file does.
    return decodeRows(rec, stop, IMAGE_ERR_CORRUPT, [&](unsigned y, const unsigned char *in) {
        if (!reserveImage(rec, (size_t(y) + 1) * x * components, *bytes)) return false;
        // Computed after the reserve, which may have moved the image. For x = 100 in colour, row 2
        // starts at byte 600, its green plane at 700 and its blue plane at 800.
        unsigned char *out = rec->image + size_t(y) * x * components;
        if (components == 1)
            std::memcpy(out, in, x);
        else if (rec->separated)
            cmykToRgb(in, out, x, 1, x);
        else
            splitPixels(in, out, out + x, out + 2 * x, x);
        return true;
    });
}

unsigned char greyOf(const unsigned char *planarRow, size_t x, size_t i) {
    const double r = planarRow[i], g = planarRow[x + i], b = planarRow[2 * x + i];
    // The cast truncates: red 200, green 100 and blue 50 sum to 124.2 and give 124.
    return static_cast<unsigned char>(b * 0.114 + g * 0.587 + r * 0.299);
}

int encode(Record *rec, std::FILE *file, int quality, const StopPoll &stop) {
    if (int status = startEncode(rec, file, quality, Markers{})) return status;
    const size_t x = size_t(rec->width);
    return encodeRows(rec, stop, IMAGE_ERROR, [&](int y, unsigned char *out) {
        // The source holds three planes per row even when the file is written grey, so the step is
        // x * 3 in both modes.
        const unsigned char *in = rec->source + size_t(y) * x * 3;
        if (!rec->greyscale) return joinPixels(out, in, in + x, in + 2 * x, x);
        for (size_t i = 0; i < x; ++i) out[i] = greyOf(in, x, i);
    });
}

}  // namespace

int jfif_readFileInfo(const ReadRequest &request, ReadResult &out) {
    Session rec;
    if (!rec.get()) return IMAGE_ERR_NO_MEMORY;
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    if (int status = readHeader(rec.get(), in.get())) return status;

    const jpeg_decompress_struct &d = rec->decompressor;
    if (out.size) *out.size = ImageSize{int32_t(d.image_width), int32_t(d.image_height)};
    const bool separated = isSeparated(&rec->decompressor);
    if (d.num_components != 1 && d.num_components != 3 && !separated) return IMAGE_ERROR;
    if (out.mode) *out.mode = d.num_components == 1 ? COLORMODE_GREYSCALE : COLORMODE_RGB;
    return 0;
}

int jfif_readFileToRGB(const ReadRequest &request, ReadResult &out) {
    Session rec;
    if (!rec.get()) return IMAGE_ERR_NO_MEMORY;
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    if (int status = decode(rec.get(), in.get(), request.stop)) return status;
    if (!rec->image) return IMAGE_ERROR;

    const ImageSize size{rec->width, rec->height};
    if (out.size) *out.size = size;
    const int entries = rec->greyscale ? 256 : 0;
    if (out.palette.red && out.palette.green && out.palette.blue)
        greyRampPalette(out.palette.red, out.palette.green, out.palette.blue, entries);
    if (out.count) *out.count = entries;
    // The exchange clears the record's pointer, so the Session destructor does not free the block
    // the picture now holds.
    out.picture.hold(std::exchange(rec->image, nullptr), size, rec->greyscale ? IMAGEFORMAT_BYTEMAP : IMAGEFORMAT_RGB);
    return 0;
}

int jfif_createFileFromRGB(const WriteRequest &w) {
    const ImageSize *size = w.size;
    // Refused before the file is opened for writing, so a bad size leaves an existing file as it
    // was.
    if (size->x <= 0 || size->y <= 0) return IMAGE_ERR_BAD_ARG;
    Session rec;
    if (!rec.get()) return IMAGE_ERR_NO_MEMORY;
    rec->width = size->x;
    rec->height = size->y;
    rec->greyscale = w.mode == COLORMODE_GREYSCALE;
    rec->source = w.rgb();
    File out = File::open(w.name, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    const int quality = w.quality < 0 || w.quality > 90 ? 75 : w.quality;
    if (int status = encode(rec.get(), out.get(), quality, w.stop)) return status;
    // Buffered bytes may reach the disk only at close, so a failed close counts as a failed write.
    return out.close() ? 0 : IMAGE_ERROR;
}

const Codec codec = {
    .name = "jpeg",
    .info = jfif_readFileInfo,
    .readMap = jfif_readFileToRGB,
    .writeRgb = jfif_createFileFromRGB,
    .readPicture = readPicture,
    .writePicture = writePicture,
    .pictureLayouts = kPictureLayouts,
};

namespace {

using namespace routes;

// The start-of-image marker and the marker that follows it.
bool looksLikeJpeg(std::span<const unsigned char> head) { return startsWith(head, "\xFF\xD8\xFF"); }

// No probe: the import list finds JPEG files by their extension only. imageRUX_createFileFromRGB
// writes quality 15; the extended entry point passes the caller's quality and tags nothing.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_JPEG,
     .extension = "jpg",
     .osType = tag("TEXT"),
     .title = "JPEG (JFIF)",
     .names = "jpeg",
     .extensions = "jpg jpeg jpe jfif",
     .defaultMode = COLORMODE_RGB,
     .exportModes = modeBit(COLORMODE_RGB) | modeBit(COLORMODE_GREYSCALE),
     .route = {.info = Info::Codec,
               .toRgb = ToRgb::MapOrRgb,
               .fromRgb = FromRgb::Codec,
               .rgbQuality = 15,
               .callerQuality = true},
     .sniff = looksLikeJpeg,
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::jpeg
