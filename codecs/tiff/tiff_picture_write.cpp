// The TIFF picture writer: every layout as the file's own (bilevel min-is-white, grey, palette,
// RGB, with alpha as an unassociated extra sample), uncompressed, LZW, Deflate, PackBits, Group 3
// and 4 (bilevel) or JPEG (8-bit grey and RGB), in strips of about 64 KB of coded data (a bilevel
// fax-coded page in one strip, so that the coder never restarts), with the picture's resolution,
// orientation, ICC profile and comment.
#include <tiffio.h>

#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_picture.h"
#include "codecs/tiff/tiff_support.h"
#include "color/picture_rows.h"
#include "color/rows.h"
#include "core/memory.h"

namespace vek::tiff {
namespace {

constexpr uint32_t kRowTag = tag("TIFc");
constexpr size_t kStripCoded = size_t(64) << 10;

// How the picture is stored.
struct Plan {
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, bits = 8, samples = 1, compression = COMPRESSION_NONE;
    bool alpha = false;      // the last sample is unassociated alpha
    bool predictor = false;  // horizontal differencing
    bool expand = false;     // a palette with transparent entries, written as RGBA
    size_t rowBytes = 0;
    uint32_t rowsPerStrip = 1;
};

bool opaquePalette(const VekPicture &p) {
    if (p.transparentIndex >= 0 && p.transparentIndex < p.paletteCount) return false;
    for (int i = 0; i < std::clamp(p.paletteCount, 0, 256); ++i)
        if (p.palette[i].a != 255) return false;
    return true;
}

// The fewest bits a palette index of the picture needs: 1, 2, 4 or 8.
uint16_t indexBits(int paletteCount) {
    for (uint16_t bits : {1, 2, 4})
        if (paletteCount <= 1 << bits) return bits;
    return 8;
}

// The stored layout of a picture (a palette with transparent entries is kept as RGBA).
void chooseLayout(const VekPicture &p, Plan &plan) {
    int layout = p.layout;
    if (layout == VEK_LAYOUT_INDEXED && !opaquePalette(p)) {
        plan.expand = true;
        layout = VEK_LAYOUT_RGBA;
    }
    plan.samples = uint16_t(layoutChannels(layout));
    plan.alpha = layoutHasAlpha(layout);
    switch (layout) {
    case VEK_LAYOUT_BILEVEL: plan.photometric = PHOTOMETRIC_MINISWHITE, plan.bits = 1; break;
    case VEK_LAYOUT_INDEXED: plan.photometric = PHOTOMETRIC_PALETTE, plan.bits = indexBits(p.paletteCount); break;
    case VEK_LAYOUT_RGB:
    case VEK_LAYOUT_RGBA: plan.photometric = PHOTOMETRIC_RGB; break;
    default: break;
    }
    plan.rowBytes = (size_t(p.width) * plan.bits * plan.samples + 7) / 8;
}

// The compression asked for (the type's default: LZW, Group 4 for bilevel pictures, for the
// compressed TIFF type, none for the other), or IMAGE_ERR_BAD_ARG where the layout cannot have it.
int chooseCompression(const PictureWrite &w, const VekPicture &p, Plan &plan) {
    const bool bilevel = p.layout == VEK_LAYOUT_BILEVEL;
    const bool jpegable = !plan.expand && (p.layout == VEK_LAYOUT_GREY || p.layout == VEK_LAYOUT_RGB);
    switch (w.options->compression) {
    case VEK_COMPRESSION_DEFAULT:
        plan.compression = w.type != IMAGEFILE_TIFF_COMPRESSED ? COMPRESSION_NONE
                           : bilevel                           ? COMPRESSION_CCITTFAX4
                                                               : COMPRESSION_LZW;
        return 0;
    case VEK_COMPRESSION_NONE: plan.compression = COMPRESSION_NONE; return 0;
    case VEK_COMPRESSION_LZW: plan.compression = COMPRESSION_LZW; return 0;
    case VEK_COMPRESSION_DEFLATE: plan.compression = COMPRESSION_ADOBE_DEFLATE; return 0;
    case VEK_COMPRESSION_PACKBITS: plan.compression = COMPRESSION_PACKBITS; return 0;
    case VEK_COMPRESSION_GROUP4: plan.compression = COMPRESSION_CCITTFAX4; return bilevel ? 0 : IMAGE_ERR_BAD_ARG;
    case VEK_COMPRESSION_GROUP3: plan.compression = COMPRESSION_CCITTFAX3; return bilevel ? 0 : IMAGE_ERR_BAD_ARG;
    case VEK_COMPRESSION_JPEG: plan.compression = COMPRESSION_JPEG; return jpegable ? 0 : IMAGE_ERR_BAD_ARG;
    default: return IMAGE_ERR_BAD_ARG;
    }
}

bool faxCoded(uint16_t compression) {
    return compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_CCITTFAX3;
}

// Strips: one for a fax-coded page; otherwise as many rows as give about 64 KB of coded data, at
// the ratios these codings usually reach (LZW and Deflate about 2:1 on photographs with the
// predictor, JPEG about 8:1), in whole blocks of 16 rows for JPEG.
uint32_t stripRows(const Plan &plan, int32_t height) {
    if (faxCoded(plan.compression)) return uint32_t(height);
    size_t ratio = 1;
    if (plan.compression == COMPRESSION_LZW || plan.compression == COMPRESSION_ADOBE_DEFLATE) ratio = 2;
    if (plan.compression == COMPRESSION_JPEG) ratio = 8;
    size_t rows = std::max<size_t>(1, kStripCoded * ratio / std::max<size_t>(plan.rowBytes, 1));
    if (plan.compression == COMPRESSION_JPEG) rows = (rows + 15) / 16 * 16;
    return uint32_t(std::min<size_t>(rows, size_t(height)));
}

int makePlan(const PictureWrite &w, const VekPicture &p, Plan &plan) {
    chooseLayout(p, plan);
    if (int status = chooseCompression(w, p, plan)) return status;
    const bool differenced = plan.compression == COMPRESSION_LZW || plan.compression == COMPRESSION_ADOBE_DEFLATE;
    const int predictor = w.options->predictor;
    // By default only grey and colour samples are differenced: palette indices and bits do not
    // predict one another.
    const bool colour = plan.photometric == PHOTOMETRIC_MINISBLACK || plan.photometric == PHOTOMETRIC_RGB;
    plan.predictor = differenced && plan.bits == 8 && (predictor == 1 || (predictor < 0 && colour));
    plan.rowsPerStrip = stripRows(plan, p.height);
    return 0;
}

// Beyond what a classic file's 32-bit offsets reach (with room for expansion), BigTIFF.
bool needsBigTiff(const VekPicture &p, const Plan &plan) {
    const uint64_t raw = uint64_t(plan.rowBytes) * uint64_t(p.height);
    return raw + raw / 8 + p.iccSize + (uint64_t(1) << 24) >= (uint64_t(1) << 32);
}

uint16_t unitTag(int unit) {
    return unit == VEK_UNIT_CENTIMETRE ? RESUNIT_CENTIMETER : unit == VEK_UNIT_NONE ? RESUNIT_NONE : RESUNIT_INCH;
}

void setMetadataTags(TIFF *t, const VekPicture &p) {
    if (p.xResolution > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(p.xResolution));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(p.yResolution > 0 ? p.yResolution : p.xResolution));
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, unitTag(p.resolutionUnit));
    }
    if (p.icc && p.iccSize > 0 && p.iccSize <= UINT32_MAX)
        TIFFSetField(t, TIFFTAG_ICCPROFILE, uint32_t(p.iccSize), p.icc);
    if (p.comment && *p.comment) TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, p.comment);
}

// ColorMap tables of value * 257 (full scale 65535), 0 past the palette.
void setColorMap(TIFF *t, const VekPicture &p) {
    uint16_t maps[3][256] = {};
    for (int i = 0; i < std::clamp(p.paletteCount, 0, 256); ++i) {
        maps[0][i] = uint16_t(p.palette[i].r * 257);
        maps[1][i] = uint16_t(p.palette[i].g * 257);
        maps[2][i] = uint16_t(p.palette[i].b * 257);
    }
    TIFFSetField(t, TIFFTAG_COLORMAP, maps[0], maps[1], maps[2]);
}

void setCodingTags(TIFF *t, const Plan &plan, const VekWriteOptions &o) {
    TIFFSetField(t, TIFFTAG_COMPRESSION, plan.compression);
    if (plan.predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (plan.compression == COMPRESSION_ADOBE_DEFLATE && o.level >= 0)
        TIFFSetField(t, TIFFTAG_ZIPQUALITY, std::min(o.level, 9));
    if (plan.compression != COMPRESSION_JPEG) return;
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, o.quality < 0 ? 75 : std::min(o.quality, 100));
    // Colour goes as YCbCr, subsampled as JPEG files usually are; libtiff converts the RGB rows.
    if (plan.photometric == PHOTOMETRIC_RGB) {
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
}

void setTags(TIFF *t, const VekPicture &p, const Plan &plan, const VekWriteOptions &o) {
    setLayoutTags(t, {p.width, p.height}, plan.bits, plan.samples, plan.photometric);
    if (plan.alpha) {
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    if (plan.photometric == PHOTOMETRIC_PALETTE) setColorMap(t, p);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, plan.rowsPerStrip);
    if (p.orientation >= ORIENTATION_TOPLEFT && p.orientation <= ORIENTATION_LEFTBOT)
        TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(p.orientation));
    if (!(o.flags & VEK_WRITE_STRIP_METADATA)) setMetadataTags(t, p);
    setCodingTags(t, plan, o);
}

// Row y as the file stores it. libtiff may change the row it is given (the predictor differences
// it in place), so every row is copied.
void storedRow(const VekPicture &p, const Plan &plan, int32_t y, unsigned char *out) {
    const unsigned char *in = p.pixels + size_t(y) * size_t(p.stride);
    if (plan.expand) {
        pix::rowToRgba(p, y, 0, p.width, out);
    } else if (plan.photometric == PHOTOMETRIC_PALETTE) {
        packIndices(out, in, plan.bits, size_t(p.width));
    } else if (plan.photometric == PHOTOMETRIC_MINISWHITE) {
        // A set bit is black, as fax pages have it: white backgrounds code as white runs.
        for (size_t i = 0; i < plan.rowBytes; ++i) out[i] = uint8_t(~in[i]);
        clearPaddingBits(out, p.width);
    } else {
        std::memcpy(out, in, plan.rowBytes);
    }
}

int writeRows(TIFF *t, const VekPicture &p, const Plan &plan, unsigned char *row, const StopPoll &stop) {
    for (int32_t y = 0; y < p.height; ++y) {
        if (stop.progress(p.height, y)) return IMAGE_ERR_ABORTED;
        storedRow(p, plan, y, row);
        if (TIFFWriteScanline(t, row, uint32_t(y), 0) < 0) return IMAGE_ERR_WRITE;
    }
    return 0;
}

}  // namespace

int writePicture(const PictureWrite &request, const VekPicture &picture) {
    const VekPicture &p = picture;
    if (!request.options || !request.path || !p.pixels || p.width < 1 || p.height < 1 ||
        !(kPictureLayouts & layoutBit(p.layout)))
        return IMAGE_ERR_BAD_ARG;
    Plan plan;
    if (int status = makePlan(request, p, plan)) return status;
    Scratch row = Scratch::tagged(kRowTag, plan.rowBytes);
    if (!row) return IMAGE_ERR_NO_MEMORY;
    TiffHandle tiff;
    if (!tiff.createForWriting(request.path, needsBigTiff(p, plan))) return IMAGE_ERR_CANNOT_OPEN;
    setTags(tiff.get(), p, plan, *request.options);
    const int status = writeRows(tiff.get(), p, plan, row.data(), request.stop);
    if (!tiff.finishWriting() && status == 0) return IMAGE_ERR_WRITE;
    return status;
}

}  // namespace vek::tiff
