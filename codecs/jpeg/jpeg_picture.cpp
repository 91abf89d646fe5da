// JPEG pictures: grey stays grey, colour (CMYK and YCCK converted) is RGB, with the EXIF block
// and its orientation, the ICC profile, the JFIF density and the comment; decoded at 1/2, 1/4 or
// 1/8 of the size when a smaller target allows. Written grey or RGB at a quality of 0..100.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "codecs/common/exif.h"
#include "codecs/jpeg/jpeg_codec.h"
#include "codecs/jpeg/jpeg_session.h"
#include "core/file.h"

namespace vek::jpeg {
namespace {

constexpr unsigned char kExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};

// The largest libjpeg reduction (1/8, 1/4, 1/2) whose picture still holds the target size; 1 for
// none. A target side of 0 does not constrain that side.
unsigned scaleFor(const jpeg_decompress_struct &d, int32_t targetWidth, int32_t targetHeight) {
    if (targetWidth <= 0 && targetHeight <= 0) return 1;
    // Tries the strongest reduction first, so the first fit is the smallest picture that will do.
    // For 4000 x 3000 and a target of 900 x 600, 1/8 gives 500 x 375 and fails, 1/4 gives 1000 x
    // 750 and is taken.
    for (unsigned denom : {8u, 4u, 2u}) {
        // Rounded up, as libjpeg rounds its output size: 1001 columns at 1/8 give 126.
        const uint64_t w = (uint64_t(d.image_width) + denom - 1) / denom;
        const uint64_t h = (uint64_t(d.image_height) + denom - 1) / denom;
        // A negative target becomes 0 first; cast directly, it would turn into a huge unsigned
        // value that no picture satisfies.
        if (w >= uint64_t(std::max(targetWidth, 0)) && h >= uint64_t(std::max(targetHeight, 0))) return denom;
    }
    return 1;
}

int setExif(const jpeg_saved_marker_ptr m, PictureOwner &p) {
    // The length test comes first so that memcmp never reads past a short marker, and a prefix
    // with nothing after it is skipped. Returning 0 lets setMetadata go on to the next marker.
    if (m->data_length <= sizeof kExifPrefix || std::memcmp(m->data, kExifPrefix, sizeof kExifPrefix) != 0) return 0;
    const unsigned char *block = m->data + sizeof kExifPrefix;
    const size_t size = m->data_length - sizeof kExifPrefix;
    if (int status = p.setExif(block, size)) return status;
    p->orientation = codec::exifOrientation(block, size);
    return 0;
}

// The ICC profile, put together from its APP2 chunks by libjpeg (in its own memory, copied).
int setIcc(Record *rec, PictureOwner &p) {
    JOCTET *icc = nullptr;
    unsigned size = 0;
    if (setjmp(rec->escape)) return 0;  // a damaged profile is left out
    if (!jpeg_read_icc_profile(&rec->decompressor, &icc, &size)) return 0;
    const int status = p.setIcc(icc, size);
    // libjpeg allocates the profile with malloc and leaves it to the caller, so it is freed here
    // whether or not the copy succeeded.
    std::free(icc);
    return status;
}

void setDensity(const jpeg_decompress_struct &d, VekPicture &p) {
    if (!d.saw_JFIF_marker || d.X_density == 0 || d.Y_density == 0) return;
    // A unit of 0 with equal densities (libjpeg's default 1:1) says nothing.
    if (d.density_unit == 0 && d.X_density == d.Y_density) return;
    // A unit of 0 reaches this line only with unequal densities, such as 2:1, and then records the
    // shape of a pixel rather than a resolution.
    p.xResolution = d.X_density;
    p.yResolution = d.Y_density;
    p.resolutionUnit = d.density_unit == 1 ? VEK_UNIT_INCH : d.density_unit == 2 ? VEK_UNIT_CENTIMETRE : VEK_UNIT_NONE;
}

// Needs a readHeader call with keepMarkers, without which marker_list is empty, and must run
// before the pixels are decoded: jpeg_finish_decompress releases the saved markers. Where a file
// has several EXIF blocks or comments, the first one stored is kept.
int setMetadata(Record *rec, PictureOwner &p) {
    const jpeg_decompress_struct &d = rec->decompressor;
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next) {
        int status = 0;
        if (m->marker == JPEG_APP0 + 1 && !p->exif) status = setExif(m, p);
        if (m->marker == JPEG_COM && !p->comment)
            status = p.setComment(reinterpret_cast<const char *>(m->data), m->data_length);
        if (status) return status;
    }
    setDensity(d, *p);
    p->count = 1;
    p->bitsPerSample = d.data_precision;
    p->compression = VEK_COMPRESSION_JPEG;
    return setIcc(rec, p);
}

// The picture's size at a reduced scale, without decoding.
int scaledSize(Record *rec, unsigned denom) {
    j_decompress_ptr d = &rec->decompressor;
    if (setjmp(rec->escape)) return failure(rec);
    d->scale_num = 1;
    d->scale_denom = denom;
    jpeg_calc_output_dimensions(d);
    rec->width = int(d->output_width);
    rec->height = int(d->output_height);
    rec->greyscale = d->jpeg_color_space == JCS_GRAYSCALE;
    return 0;
}

// The pixels, interleaved, in a block that grows with the rows where the coded data give no
// bound (arithmetic coding).
int decodePixels(Record *rec, std::FILE *file, unsigned denom, const StopPoll &stop, PictureOwner &p) {
    // The denominator must be the one given to scaledSize, or the rows would not match the size
    // the picture was created with.
    if (int status = startDecode(rec, file, denom)) return status;
    const size_t x = size_t(rec->width), channels = rec->greyscale ? 1 : 3;
    auto bytes = checkedProduct(rec->width, rec->height, int64_t(channels));
    if (!bytes || *bytes > largestBlock()) return IMAGE_ERR_NO_MEMORY;
    // A long jump out of this frame would skip the block's cleanup. None can happen: decodeRows
    // sets its own return point, and the code here makes no direct libjpeg call after this line.
    GrowingBlock pixels(*bytes);
    if (boundedByData(rec) && !pixels.reserve(*bytes)) return IMAGE_ERR_NO_MEMORY;
    const int status = decodeRows(rec, stop, IMAGE_ERR_ABORTED, [&](unsigned y, const unsigned char *in) {
        if (!pixels.reserve((size_t(y) + 1) * x * channels)) return false;
        unsigned char *out = pixels.data() + size_t(y) * x * channels;
        // Step 3 and plane 1 interleave the colours: pixel 2 goes to bytes 6, 7 and 8 of the row.
        if (rec->separated)
            cmykToRgb(in, out, x, 3, 1);
        else
            std::memcpy(out, in, x * channels);
        return true;
    });
    if (status) return status;
    p->pixels = static_cast<unsigned char *>(pixels.release());
    return p->pixels ? 0 : IMAGE_ERR_NO_MEMORY;
}

bool readableComponents(j_decompress_ptr d) {
    return d->num_components == 1 || d->num_components == 3 || isSeparated(d);
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    Session rec;
    if (!rec.get()) return IMAGE_ERR_NO_MEMORY;
    File in = File::open(request.source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    if (int status = readHeader(rec.get(), in.get(), true)) return status;
    if (!readableComponents(&rec->decompressor)) return IMAGE_ERR_BAD_FORMAT;
    if (request.index != 0) return IMAGE_ERR_NO_FRAME;
    const unsigned denom = scaleFor(rec->decompressor, request.targetWidth, request.targetHeight);
    if (int status = scaledSize(rec.get(), denom)) return status;
    PictureOwner picture;
    const int layout = rec->greyscale ? VEK_LAYOUT_GREY : VEK_LAYOUT_RGB;
    if (int status = picture.create(rec->width, rec->height, layout, false, true)) return status;
    if (int status = setMetadata(rec.get(), picture)) return status;
    if (!request.headerOnly)
        if (int status = decodePixels(rec.get(), in.get(), denom, request.stop, picture)) return status;
    out = std::move(picture);
    return 0;
}

namespace {

Markers markersOf(const VekPicture &p, bool strip) {
    Markers m;
    if (strip) return m;
    const int unit = p.resolutionUnit == VEK_UNIT_INCH ? 1 : p.resolutionUnit == VEK_UNIT_CENTIMETRE ? 2 : 0;
    // The limits are those of JFIF's 16-bit densities; a value outside them leaves the default
    // 1:1. Adding 0.5 rounds to the nearest whole number, so 71.6 is stored as 72.
    if (p.xResolution >= 1 && p.yResolution >= 1 && p.xResolution <= 65535 && p.yResolution <= 65535) {
        m.densityUnit = unit;
        m.xDensity = uint16_t(p.xResolution + 0.5);
        m.yDensity = uint16_t(p.yResolution + 0.5);
    }
    // These pointers are borrowed from the picture, which must stay alive until startEncode has
    // written the markers.
    m.exif = p.exif;
    m.exifSize = p.exifSize;
    m.icc = p.icc;
    m.iccSize = p.iccSize;
    m.comment = p.comment;
    return m;
}

}  // namespace

int writePicture(const PictureWrite &request, const VekPicture &picture) {
    if (picture.layout != VEK_LAYOUT_GREY && picture.layout != VEK_LAYOUT_RGB) return IMAGE_ERR_BAD_ARG;
    Session rec;
    if (!rec.get()) return IMAGE_ERR_NO_MEMORY;
    rec->width = picture.width;
    rec->height = picture.height;
    rec->greyscale = picture.layout == VEK_LAYOUT_GREY;
    File out = File::open(request.path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    // Unlike in jfif_createFileFromRGB, values above 90 are kept; only a negative one selects 75.
    const int quality = request.options->quality < 0 ? 75 : request.options->quality;
    const bool strip = (request.options->flags & VEK_WRITE_STRIP_METADATA) != 0;
    if (int status = startEncode(rec.get(), out.get(), quality, markersOf(picture, strip))) return status;
    const size_t rowBytes = size_t(picture.width) * (rec->greyscale ? 1 : 3);
    const int status = encodeRows(rec.get(), request.stop, IMAGE_ERR_ABORTED, [&](int y, unsigned char *row) {
        // Only the samples are copied, and the stride steps over any padding: with 5 RGB pixels
        // and a stride of 16, row 2 starts at byte 32 and 15 bytes are taken.
        std::memcpy(row, picture.pixels + size_t(y) * size_t(picture.stride), rowBytes);
    });
    if (status) return status;
    return out.close() ? 0 : IMAGE_ERROR;
}

}  // namespace vek::jpeg
