/*
 * Reads and writes the marker format and registers it with the library's format tables. Both
 * readers, info and readRgb, open the source and go through readHeader, which checks the magic
 * number and the size; readRgb then lets readRows turn the file's interleaved bytes into the
 * library's row-planar ones, and writeRgb with writeRows goes the other way. The functions reach
 * the dispatch only through the codec table, which the record in kFormats points to. Static
 * initialisation adds that record, so linking the file in is enough.
 */
#include <cstring>

#include "codecs/common/file_reader.h"
#include "core/bytes.h"
#include "core/memory.h"
#include "core/stop.h"
#include "io/formats.h"
#include "tests/io/marker/marker.h"

namespace vek::test::marker {
namespace {

using namespace routes;

// The length is tested first, so memcmp never runs past a head shorter than the eight magic bytes.
// The record's sniff, probe and readHeader share this one test.
bool looksLikeMarker(std::span<const unsigned char> head) {
    return head.size() >= sizeof kMagic && std::memcmp(head.data(), kMagic, sizeof kMagic) == 0;
}

int readHeader(codec::FileReader &in, ImageSize &size) {
    unsigned char header[kHeaderBytes];
    if (!in.read(header, sizeof header)) return IMAGE_ERR_READ;
    if (!looksLikeMarker(header)) return IMAGE_ERR_BAD_FORMAT;
    // Both fields are little-endian: the bytes 0C 00 08 00 at offset 8 give 12 x 8. A zero in
    // either makes the file corrupt.
    size = {getLe16(header + 8), getLe16(header + 10)};
    return size.x > 0 && size.y > 0 ? 0 : IMAGE_ERR_CORRUPT;
}

int probe(const Source &source, int) {
    File f = File::open(source);
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    unsigned char head[sizeof kMagic];
    // A file shorter than the magic number is a bad format here, not a read error: it simply
    // belongs to some other format.
    return f.read(head, sizeof head) && looksLikeMarker(head) ? 0 : IMAGE_ERR_BAD_FORMAT;
}

int info(const ReadRequest &request, ReadResult &out) {
    File f = File::open(request.source);
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader in(f);
    ImageSize s;
    if (int status = readHeader(in, s)) return status;
    if (out.size) *out.size = s;
    if (out.mode) *out.mode = COLORMODE_RGB;
    return 0;
}

// Interleaved rows to row-planar RGB.
int readRows(File &f, unsigned char *planes, const ImageSize &s, const StopPoll &poll) {
    const size_t x = size_t(s.x);
    Scratch row = Scratch::tagged(tag("MRKr"), 3 * x);
    if (!row) return IMAGE_ERR_NO_MEMORY;
    for (int32_t y = 0; y < s.y; ++y) {
        if (poll.progress(s.y, y)) return IMAGE_ERR_ABORTED;
        if (!f.read(row.data(), 3 * x)) return IMAGE_ERR_READ;
        // For x = 2 the row R0 G0 B0 R1 G1 B1 becomes R0 R1 G0 G1 B0 B1: with i = 1 and c = 0,
        // byte 3 goes to out[1].
        unsigned char *out = planes + size_t(y) * 3 * x;
        for (size_t i = 0; i < x; ++i)
            for (size_t c = 0; c < 3; ++c) out[c * x + i] = row.data()[3 * i + c];
    }
    return 0;
}

int readRgb(const ReadRequest &request, ReadResult &out) {
    File f = File::open(request.source);
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader in(f);
    ImageSize s;
    if (int status = readHeader(in, s)) return status;
    const size_t bytes = *checkedProduct(s.x, s.y, 3);
    // Compared before allocating, so a short file with a large size in its header costs no memory:
    // 12 x 8 needs 288 bytes behind the header.
    if (bytes > in.remaining()) return IMAGE_ERR_READ;
    if (bytes > host().memory->largestBlock()) return IMAGE_ERR_NO_MEMORY;
    HostBlock picture = HostBlock::alloc(bytes);
    if (!picture) return IMAGE_ERR_NO_MEMORY;
    if (int status = readRows(f, picture.data(), s, request.stop)) return status;
    if (out.size) *out.size = s;
    // Reached only with all rows read; a failed or stopped read leaves out untouched. release
    // passes the block on to out.picture.
    out.picture.hold(picture.release(), s, IMAGEFORMAT_RGB);
    return 0;
}

int writeRows(File &f, const unsigned char *planes, const ImageSize &s, const StopPoll &poll) {
    const size_t x = size_t(s.x);
    Scratch row = Scratch::tagged(tag("MRKw"), 3 * x + 1);
    if (!row) return IMAGE_ERR_NO_MEMORY;
    for (int32_t y = 0; y < s.y; ++y) {
        if (poll.progress(s.y, y)) return IMAGE_ERR_ABORTED;
        const unsigned char *in = planes + size_t(y) * 3 * x;
        for (size_t i = 0; i < x; ++i)
            for (size_t c = 0; c < 3; ++c) row.data()[3 * i + c] = in[c * x + i];
        if (!f.write(row.data(), 3 * x)) return IMAGE_ERR_WRITE;
    }
    return 0;
}

int writeRgb(const WriteRequest &w) {
    const ImageSize *size = w.size;
    // The header's 16-bit fields limit both sides to 1..65535. Checking before the open keeps a
    // refused request from truncating an existing file.
    if (w.mode != COLORMODE_RGB || size->x < 1 || size->y < 1 || size->x > 0xFFFF || size->y > 0xFFFF)
        return IMAGE_ERR_BAD_ARG;
    File f = File::open(w.name, "wb");
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    unsigned char header[kHeaderBytes];
    std::memcpy(header, kMagic, sizeof kMagic);
    putLe16(header + 8, uint32_t(size->x));
    putLe16(header + 10, uint32_t(size->y));
    if (!f.write(header, sizeof header)) return IMAGE_ERR_WRITE;
    if (int status = writeRows(f, w.rgb(), *size, w.stop)) return status;
    return f.close() ? 0 : IMAGE_ERR_WRITE;
}

constexpr Format kFormats[] = {
    {.type = kType,
     .extension = "vkm",
     .osType = tag("VKMK"),
     .rowFileName = true,
     .title = "Marker",
     .names = "marker",
     .extensions = "vkm",
     .defaultMode = COLORMODE_RGB,
     .exportModes = modeBit(COLORMODE_RGB),
     .route = {.info = Info::Codec, .toRgb = ToRgb::Rgb, .fromRgb = FromRgb::Codec},
     .probed = true,
     .sniff = looksLikeMarker,
     .codec = &codec},
};

}  // namespace

const Codec codec = {.name = "marker", .info = info, .readRgb = readRgb, .probe = probe, .writeRgb = writeRgb};
// Must stay above the registration below, as a file's dynamic initialisers run in order of
// definition. The name also hides the namespace vek::formats here, hence the full qualification
// there.
const FormatList formats = kFormats;

// The one line that registers the format.
const bool kRegistered = (vek::formats::add(formats), true);

}  // namespace vek::test::marker
