#include "codecs/jpeg/jpeg_session.h"

#include <algorithm>
#include <climits>
#include <new>

#include "core/host.h"

namespace vek::jpeg {
namespace {

Record *recordOf(j_common_ptr cinfo) { return reinterpret_cast<Record *>(cinfo->err); }

[[noreturn]] void errorExit(j_common_ptr cinfo) { std::longjmp(recordOf(cinfo)->escape, 1); }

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

void outputMessage(j_common_ptr) {}

jpeg_error_mgr *quietErrors(Record *rec) {
    jpeg_std_error(&rec->err);
    rec->err.error_exit = errorExit;
    rec->err.emit_message = emitMessage;
    rec->err.output_message = outputMessage;
    rec->err.trace_level = 0;
    return &rec->err;
}

// The file's bytes not yet read by libjpeg's stdio source.
uint64_t unreadBytes(j_decompress_ptr d, std::FILE *file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return UINT64_MAX;
    const long end = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return uint64_t(end - here) + d->src->bytes_in_buffer;
}

// The markers a picture read keeps (each up to the largest a marker holds).
constexpr int kKeptMarkers[] = {JPEG_APP0 + 1, JPEG_APP0 + 2, JPEG_COM};

}  // namespace

Session::Session() : block_(Scratch::zeroed(tag("LDAT"), sizeof(Record))) {
    if (block_) rec_ = new (block_.data()) Record();
}

Session::~Session() {
    if (!rec_) return;
    jpeg_destroy(reinterpret_cast<j_common_ptr>(&rec_->decompressor));
    jpeg_destroy(reinterpret_cast<j_common_ptr>(&rec_->compressor));
    if (rec_->image) host().memory->free(rec_->image);
}

int failure(const Record *rec) {
    const int code = rec->err.msg_code;
    return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? IMAGE_ERR_NO_MEMORY : IMAGE_ERR_CORRUPT;
}

// Whether the marker the entropy decoder stopped at is a restart marker of a file that has restart
// intervals: the decoder goes on after it. Any other marker (a restart marker included, when the
// file has no intervals) means the coded data ended before the picture did.
bool awaitedRestart(j_decompress_ptr d) {
    const int marker = d->unread_marker;
    return d->restart_interval != 0 && marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
}

bool isSeparated(j_decompress_ptr d) {
    return d->num_components == 4 && (d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK);
}

// Files without Adobe's marker are read the same way, as libjpeg's own tools and ImageMagick read
// them: they are written that way too. red = C * K / 255 on the stored values, rounded, and so on.
void cmykToRgb(const unsigned char *in, unsigned char *out, size_t x, size_t step, size_t plane) {
    for (size_t i = 0; i < x; ++i, in += 4, out += step) {
        const unsigned k = in[3];
        out[0] = uint8_t((in[0] * k + 127) / 255);
        out[plane] = uint8_t((in[1] * k + 127) / 255);
        out[2 * plane] = uint8_t((in[2] * k + 127) / 255);
    }
}

int readHeader(Record *rec, std::FILE *file, bool keepMarkers) {
    j_decompress_ptr d = &rec->decompressor;
    d->err = quietErrors(rec);
    if (setjmp(rec->escape)) return IMAGE_ERR_CORRUPT;
    jpeg_create_decompress(d);
    jpeg_stdio_src(d, file);
    if (keepMarkers)
        for (int marker : kKeptMarkers) jpeg_save_markers(d, marker, 0xFFFF);
    jpeg_read_header(d, TRUE);
    return 0;
}

size_t largestBlock() { return host().memory->largestBlock(); }

bool boundedByData(const Record *rec) { return !rec->decompressor.arith_code; }

int startDecode(Record *rec, std::FILE *file, unsigned scaleDenom) {
    j_decompress_ptr d = &rec->decompressor;
    if (setjmp(rec->escape)) return failure(rec);
    rec->greyscale = d->jpeg_color_space == JCS_GRAYSCALE;
    rec->separated = isSeparated(d);
    d->out_color_space = rec->greyscale ? JCS_GRAYSCALE : rec->separated ? JCS_CMYK : JCS_RGB;
    d->quantize_colors = FALSE;
    d->scale_num = 1;
    d->scale_denom = scaleDenom;

    // Before libjpeg takes memory for the picture: Huffman-coded data hold at least one bit per
    // 8 x 8 block of every component (arithmetic coding may take less: such pictures grow with
    // their rows), and a progressive file's whole-image coefficient arrays (128 bytes a block)
    // must fit the host's largest block.
    const size_t most = largestBlock();
    d->mem->max_memory_to_use = long(std::min<size_t>(most, LONG_MAX));
    uint64_t blocks = 0;
    for (int c = 0; c < d->num_components; ++c)
        blocks += uint64_t(d->comp_info[c].width_in_blocks) * uint64_t(d->comp_info[c].height_in_blocks);
    if (boundedByData(rec) && unreadBytes(d, file) < (blocks + 7) / 8) return IMAGE_ERR_CORRUPT;
    if (jpeg_has_multiple_scans(d) && blocks > most / (DCTSIZE2 * sizeof(JCOEF))) return IMAGE_ERR_NO_MEMORY;
    jpeg_start_decompress(d);

    if (d->output_components != (rec->greyscale ? 1 : rec->separated ? 4 : 3)) return IMAGE_ERR_CORRUPT;
    rec->width = int(d->output_width);
    rec->height = int(d->output_height);
    return 0;
}

namespace {

// An APP1 marker: "Exif", two zero bytes, then the block. Markers hold at most 65533 bytes: a
// larger block is left out.
void writeExif(j_compress_ptr c, const Markers &m) {
    static constexpr unsigned char kPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (!m.exif || m.exifSize == 0 || m.exifSize > 65533 - sizeof kPrefix) return;
    jpeg_write_m_header(c, JPEG_APP0 + 1, unsigned(sizeof kPrefix + m.exifSize));
    for (unsigned char b : kPrefix) jpeg_write_m_byte(c, b);
    for (size_t i = 0; i < m.exifSize; ++i) jpeg_write_m_byte(c, m.exif[i]);
}

void writeMarkers(j_compress_ptr c, const Markers &m) {
    writeExif(c, m);
    if (m.icc && m.iccSize > 0 && m.iccSize <= UINT_MAX) jpeg_write_icc_profile(c, m.icc, unsigned(m.iccSize));
    if (!m.comment) return;
    const size_t length = std::min<size_t>(std::strlen(m.comment), 65533);
    if (length) jpeg_write_marker(c, JPEG_COM, reinterpret_cast<const JOCTET *>(m.comment), unsigned(length));
}

}  // namespace

int startEncode(Record *rec, std::FILE *file, int quality, const Markers &markers) {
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
    c->density_unit = UINT8(markers.densityUnit);
    c->X_density = markers.xDensity;
    c->Y_density = markers.yDensity;
    jpeg_start_compress(c, TRUE);
    writeMarkers(c, markers);
    return 0;
}

}  // namespace vek::jpeg
