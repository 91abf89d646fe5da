#include "codecs/jpeg/jpeg_codec.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "color/convert.h"
#include "core/codec.h"
#include "core/file.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::jpeg {
namespace {

// Everything one call keeps, in one zeroed block from the tagged allocator. libjpeg hands the
// error exit a pointer to `err`; it is the first member so the record can be found from it.
struct Record {
    jpeg_error_mgr err;
    std::jmp_buf escape;
    jpeg_decompress_struct decompressor;
    jpeg_compress_struct compressor;
    int width, height;
    int greyscale;
    int separated;  // reader: CMYK or YCCK data, delivered by libjpeg as CMYK
    const unsigned char *source;
    unsigned char *image;  // reader output; owned by the record until handed over
    size_t capacity;       // bytes of image so far: it grows with the rows when no bound exists
};
static_assert(std::is_standard_layout_v<Record> && std::is_trivially_destructible_v<Record>);

Record *recordOf(j_common_ptr cinfo) { return reinterpret_cast<Record *>(cinfo->err); }

[[noreturn]] void errorExit(j_common_ptr cinfo) { std::longjmp(recordOf(cinfo)->escape, 1); }

// Whether the marker the entropy decoder stopped at is a restart marker of a file that has restart
// intervals: the decoder goes on after it. Any other marker (a restart marker included, when the
// file has no intervals) means the coded data ended before the picture did.
bool awaitedRestart(j_decompress_ptr d) {
    const int marker = d->unread_marker;
    return d->restart_interval != 0 && marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
}

// Messages are never shown. Two warnings are errors here: when the coded data end, at the end
// of the file or at a marker other than a restart marker, libjpeg only warns and decodes the rest
// as grey, which would hand over a damaged picture as if it were whole. Data cut short before a
// restart marker are recovered there, and such files still read.
void emitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    const int code = cinfo->err->msg_code;
    if (code == JWRN_JPEG_EOF) errorExit(cinfo);
    if (code == JWRN_HIT_MARKER && cinfo->is_decompressor && !awaitedRestart(reinterpret_cast<j_decompress_ptr>(cinfo)))
        errorExit(cinfo);
}

// The status of an error exit: memory libjpeg could not have, or a damaged file.
int failure(const Record *rec) {
    const int code = rec->err.msg_code;
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? IMAGE_ERR_NO_MEMORY : IMAGE_ERR_CORRUPT;
}

// The file's bytes not yet read by libjpeg's stdio source.
uint64_t unreadBytes(j_decompress_ptr d, std::FILE *file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return UINT64_MAX;
    const long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return uint64_t(end - here) + d->src->bytes_in_buffer;
}

// Holds the image for rows up to `bytes`, growing it (doubling) when the whole was not taken at
// once; false when the host has no memory for it.
bool reserveImage(Record *rec, size_t bytes, size_t total) {
    if (bytes <= rec->capacity) return true;
    size_t grown = rec->capacity > total / 2 ? total : std::max<size_t>(rec->capacity * 2, size_t(64) << 10);
    grown = std::min(std::max(grown, bytes), total);
    auto *bigger = static_cast<unsigned char *>(host().memory->malloc(grown));
    if (!bigger) return false;
    if (rec->image) {
        std::memcpy(bigger, rec->image, rec->capacity);
        host().memory->free(rec->image);
    }
    rec->image = bigger;
    rec->capacity = grown;
    return true;
}
void outputMessage(j_common_ptr) {}

jpeg_error_mgr *quietErrors(Record *rec) {
    jpeg_std_error(&rec->err);
    rec->err.error_exit = errorExit;
    rec->err.emit_message = emitMessage;
    rec->err.output_message = outputMessage;
    rec->err.trace_level = 0;
    return &rec->err;
}

// Owns the record for one call: libjpeg's memory (jpeg_destroy is a no-op for an object that
// was never created, the record being zeroed) and a reader's output not yet handed over.
class Session {
public:
    Session() : block_(Scratch::zeroed(tag("LDAT"), sizeof(Record))) {
        if (block_) rec_ = new (block_.data()) Record();
    }
    ~Session() {
        if (!rec_) return;
        jpeg_destroy(reinterpret_cast<j_common_ptr>(&rec_->decompressor));
        jpeg_destroy(reinterpret_cast<j_common_ptr>(&rec_->compressor));
        if (rec_->image) host().memory->free(rec_->image);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;
    Record *operator->() const { return rec_; }
    Record *get() const { return rec_; }

private:
    Scratch block_;
    Record *rec_ = nullptr;
};

// The functions below make every libjpeg call. The error exit longjmps back into them, so
// they hold nothing with a destructor; the Session above them releases what they leave.

// Four-component files: CMYK, or YCCK that libjpeg turns into CMYK.
bool isSeparated(j_decompress_ptr d) {
    return d->num_components == 4 && (d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK);
}

// A row of CMYK samples to a row of row-planar RGB. The samples are taken as Adobe's programs
// store them, inverted (255 = no ink): red = C * K / 255 on the stored values, rounded, and so
// on. Files without Adobe's marker are read the same way, as libjpeg's own tools and
// ImageMagick read them: they are written that way too.
void cmykToPlanar(const unsigned char *in, unsigned char *out, size_t x) {
    for (size_t i = 0; i < x; ++i, in += 4) {
        const unsigned k = in[3];
        out[i] = uint8_t((in[0] * k + 127) / 255);
        out[x + i] = uint8_t((in[1] * k + 127) / 255);
        out[2 * x + i] = uint8_t((in[2] * k + 127) / 255);
    }
}

int readHeader(Record *rec, std::FILE *file) {
    j_decompress_ptr d = &rec->decompressor;
    d->err = quietErrors(rec);
    if (setjmp(rec->escape)) return IMAGE_ERR_CORRUPT;
    jpeg_create_decompress(d);
    jpeg_stdio_src(d, file);
    jpeg_read_header(d, TRUE);
    return 0;
}

int decode(Record *rec, std::FILE *file, int stop) {
    if (int status = readHeader(rec, file)) return status;
    j_decompress_ptr d = &rec->decompressor;
    if (setjmp(rec->escape)) return failure(rec);
    rec->greyscale = d->jpeg_color_space == JCS_GRAYSCALE;
    rec->separated = isSeparated(d);
    d->out_color_space = rec->greyscale ? JCS_GRAYSCALE : rec->separated ? JCS_CMYK : JCS_RGB;
    d->quantize_colors = FALSE;

    // Before libjpeg takes memory for the picture: Huffman-coded data hold at least one bit per
    // 8 x 8 block of every component (arithmetic coding may take less: such pictures grow with
    // their rows), and a progressive file's whole-image coefficient arrays (128 bytes a block)
    // must fit the host's largest block.
    const size_t most = host().memory->largestBlock();
    d->mem->max_memory_to_use = long(std::min<size_t>(most, LONG_MAX));
    uint64_t blocks = 0;
    for (int c = 0; c < d->num_components; ++c)
        blocks += uint64_t(d->comp_info[c].width_in_blocks) * uint64_t(d->comp_info[c].height_in_blocks);
    const bool bounded = !d->arith_code;
    if (bounded && unreadBytes(d, file) < (blocks + 7) / 8) return IMAGE_ERR_CORRUPT;
    if (jpeg_has_multiple_scans(d) && blocks > most / (DCTSIZE2 * sizeof(JCOEF))) return IMAGE_ERR_NO_MEMORY;
    jpeg_start_decompress(d);

    const int samples = d->output_components;
    if (samples != (rec->greyscale ? 1 : rec->separated ? 4 : 3)) return IMAGE_ERR_CORRUPT;
    const int components = rec->greyscale ? 1 : 3;
    rec->width = int(d->output_width);
    rec->height = int(d->output_height);
    const size_t x = d->output_width;
    auto bytes = checkedProduct(d->output_width, d->output_height, components);
    if (!bytes || *bytes > most) return IMAGE_ERR_NO_MEMORY;
    if (!reserveImage(rec, bounded ? *bytes : 0, *bytes)) return IMAGE_ERR_NO_MEMORY;
    JSAMPARRAY row = (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE,
                                             JDIMENSION(x * size_t(samples)), 1);

    // libjpeg decodes one MCU row at a time; the stop function is asked before each.
    const unsigned group = unsigned(d->max_v_samp_factor * d->min_DCT_scaled_size);
    StopPoll poll(stop);
    while (d->output_scanline < d->output_height) {
        const unsigned y = d->output_scanline;
        if (group > 0 && y % group == 0 && poll.progress(rec->height, int(y))) return IMAGE_ERR_CORRUPT;
        if (jpeg_read_scanlines(d, row, 1) != 1) return IMAGE_ERR_CORRUPT;
        // The arithmetic decoder says nothing when its data end at a marker: it goes on decoding
        // zeros. A marker other than a restart met while more than the rows already decoded
        // remain means the data ended early.
        if (d->arith_code && d->unread_marker && !awaitedRestart(d) && d->output_height - d->output_scanline > 2 * group)
            return IMAGE_ERR_CORRUPT;
        if (!reserveImage(rec, (size_t(y) + 1) * x * components, *bytes)) return IMAGE_ERR_NO_MEMORY;
        unsigned char *out = rec->image + size_t(y) * x * components;
        const unsigned char *in = row[0];
        if (components == 1) {
            std::memcpy(out, in, x);
        } else if (rec->separated) {
            cmykToPlanar(in, out, x);
        } else {
            for (size_t i = 0; i < x; ++i) {
                out[i] = in[3 * i];
                out[x + i] = in[3 * i + 1];
                out[2 * x + i] = in[3 * i + 2];
            }
        }
    }
    jpeg_finish_decompress(d);
    return 0;
}

unsigned char greyOf(const unsigned char *planarRow, size_t x, size_t i) {
    const double r = planarRow[i], g = planarRow[x + i], b = planarRow[2 * x + i];
    return static_cast<unsigned char>(b * 0.114 + g * 0.587 + r * 0.299);
}

int encode(Record *rec, std::FILE *file, int quality, int stop) {
    j_compress_ptr c = &rec->compressor;
    c->err = quietErrors(rec);
    if (setjmp(rec->escape)) return IMAGE_ERROR;
    jpeg_create_compress(c);
    jpeg_stdio_dest(c, file);
    c->image_width = JDIMENSION(rec->width);
    c->image_height = JDIMENSION(rec->height);
    c->input_components = rec->greyscale ? 1 : 3;
    c->in_color_space = rec->greyscale ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(c);
    // Without baseline forcing, low qualities keep quantisers above 255 (a 16-bit table).
    jpeg_set_quality(c, quality, FALSE);
    jpeg_start_compress(c, TRUE);

    const size_t x = size_t(rec->width);
    JSAMPARRAY row = (*c->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE,
                                             JDIMENSION(x * size_t(c->input_components)), 1);
    const int group = c->max_v_samp_factor * DCTSIZE;
    StopPoll poll(stop);
    for (int y = 0; y < rec->height; ++y) {
        if (y % group == 0 && poll.progress(rec->height, y)) return IMAGE_ERROR;
        const unsigned char *in = rec->source + size_t(y) * x * 3;
        unsigned char *out = row[0];
        if (rec->greyscale) {
            for (size_t i = 0; i < x; ++i) out[i] = greyOf(in, x, i);
        } else {
            for (size_t i = 0; i < x; ++i) {
                out[3 * i] = in[i];
                out[3 * i + 1] = in[x + i];
                out[3 * i + 2] = in[2 * x + i];
            }
        }
        jpeg_write_scanlines(c, row, 1);
    }
    jpeg_finish_compress(c);
    return 0;
}

}  // namespace

int jfif_readFileInfo(ImageSize *size, int *mode, const char *path) {
    Session rec;
    if (!rec.get()) return IMAGE_ERR_NO_MEMORY;
    File in = File::open(path, "rb");
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    if (int status = readHeader(rec.get(), in.get())) return status;

    const jpeg_decompress_struct &d = rec->decompressor;
    if (size) *size = ImageSize{int32_t(d.image_width), int32_t(d.image_height)};
    const bool separated = isSeparated(&rec->decompressor);
    if (d.num_components != 1 && d.num_components != 3 && !separated) return IMAGE_ERROR;
    if (mode) *mode = d.num_components == 1 ? COLORMODE_GREYSCALE : COLORMODE_RGB;
    return 0;
}

int jfif_readFileToRGB(unsigned char **image, ImageSize *size, unsigned char *red, unsigned char *green,
                       unsigned char *blue, int *count, const char *path, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    Session rec;
    if (!rec.get()) return IMAGE_ERR_NO_MEMORY;
    File in = File::open(path, "rb");
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    if (int status = decode(rec.get(), in.get(), stop)) return status;
    if (!rec->image) return IMAGE_ERROR;

    if (size) *size = ImageSize{rec->width, rec->height};
    const int entries = rec->greyscale ? 256 : 0;
    if (red && green && blue) greyRampPalette(red, green, blue, entries);
    if (count) *count = entries;
    *image = std::exchange(rec->image, nullptr);
    return 0;
}

int jfif_createFileFromRGB(const char *path, const unsigned char *image, const ImageSize *size, int quality,
                           int greyscale, int stop) {
    if (!image || !size || size->x <= 0 || size->y <= 0) return IMAGE_ERR_BAD_ARG;
    Session rec;
    if (!rec.get()) return IMAGE_ERR_NO_MEMORY;
    rec->width = size->x;
    rec->height = size->y;
    rec->greyscale = greyscale != 0;
    rec->source = image;
    File out = File::open(path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    if (quality < 0 || quality > 90) quality = 75;
    if (int status = encode(rec.get(), out.get(), quality, stop)) return status;
    return out.close() ? 0 : IMAGE_ERROR;
}

namespace {

int info(ImageSize *size, int *mode, int *, const char *name, int) { return jfif_readFileInfo(size, mode, name); }

int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int, int, int stop) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    unsigned char *pixels = nullptr;
    int status = jfif_readFileToRGB(&pixels, size, red, green, blue, count, name, stop);
    *image = pixels;
    return status;
}

int writeRgb(const char *name, int, const unsigned char *image, const ImageSize *size, int mode, int quality,
             int stop) {
    return jfif_createFileFromRGB(name, image, size, quality, mode == COLORMODE_GREYSCALE, stop);
}

}  // namespace

const Codec codec = {.name = "jpeg", .info = info, .readMap = readMap, .writeRgb = writeRgb};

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
