/*
 * Reads a picture file's bytes directly to find details worth adding to its description: page and
 * frame counts, and the variants of GIF, BMP and JPEG. kindNotes opens the file once and picks a
 * walk by type code. The walks share one FileBytes and move its position forward, so a second walk
 * over the same file must seek back to the start first. Bytes that do not fit the expected layout
 * end a walk early, with whatever was found so far or nothing; no error is reported.
 */
#include "tools/file_kind.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// A file read front to back in small checked steps; every walk below ends at the end of the file,
// so a damaged file costs no more than its length.
class FileBytes {
public:
    explicit FileBytes(const std::string &name) : f_(std::fopen(name.c_str(), "rb")) {}
    ~FileBytes() {
        if (f_) std::fclose(f_);
    }
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    bool read(unsigned char *out, size_t n) { return f_ && std::fread(out, 1, n, f_) == n; }
    int next() { return f_ ? std::getc(f_) : EOF; }
    // Seeking beyond the end of a regular file succeeds; it is the next read that fails and so
    // ends a walk.
    bool skip(long n) { return f_ && std::fseek(f_, n, SEEK_CUR) == 0; }
    bool seek(long offset) { return f_ && std::fseek(f_, offset, SEEK_SET) == 0; }

private:
    std::FILE *f_;
};

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters: the bytes
// 34 12 give 0x1234 here and 0x3412 in be16.
unsigned le16(const unsigned char *p) { return p[0] | unsigned(p[1]) << 8; }
unsigned long le32(const unsigned char *p) { return le16(p) | (unsigned long)le16(p + 2) << 16; }
unsigned be16(const unsigned char *p) { return unsigned(p[0]) << 8 | p[1]; }
unsigned long be32(const unsigned char *p) { return (unsigned long)be16(p) << 16 | be16(p + 2); }

// TIFF numbers in the file's own byte order.
struct Order {
    bool little;
    unsigned u16(const unsigned char *p) const { return little ? le16(p) : be16(p); }
    unsigned long u32(const unsigned char *p) const { return little ? le32(p) : be32(p); }
};

bool tiffOrder(const unsigned char *h, Order &order) {
    // memcmp, because the marks contain a zero byte at which a string comparison would stop.
    if (std::memcmp(h, "II*\0", 4) == 0) order.little = true;
    else if (std::memcmp(h, "MM\0*", 4) == 0) order.little = false;
    else return false;
    return true;
}

// The pages of a TIFF file: the chain of image directories, each visited once.
int tiffPages(FileBytes &in) {
    unsigned char h[8];
    Order order{};
    if (!in.read(h, 8) || !tiffOrder(h, order)) return 0;
    std::set<unsigned long> seen;
    int pages = 0;
    // A directory is a 2-byte entry count, 12 bytes for each entry, then the 4-byte offset of the
    // next directory, 0 ending the chain. With 10 entries at offset 8, the next offset is read at
    // 8 + 2 + 120 = 130. The set stops a chain that leads back to a directory already visited.
    for (unsigned long offset = order.u32(h + 4); offset != 0 && pages < 65535 && seen.insert(offset).second;) {
        unsigned char n[4];
        if (!in.seek(long(offset)) || !in.read(n, 2)) break;
        ++pages;
        if (!in.skip(12L * long(order.u16(n))) || !in.read(n, 4)) break;
        offset = order.u32(n);
    }
    return pages;
}

// The images of a GIF file: the blocks after the screen descriptor walked to the trailer.
int gifFrames(FileBytes &in) {
    unsigned char screen[13];
    if (!in.read(screen, sizeof screen) || std::memcmp(screen, "GIF", 3) != 0) return 0;
    // The low three bits give the colour table's size: 7 means 2^8 = 256 entries of 3 bytes, so 3
    // << 8 = 768 bytes are skipped.
    if ((screen[10] & 0x80) && !in.skip(3L << ((screen[10] & 7) + 1))) return 0;
    auto skipSubBlocks = [&in] {
        // Each sub-block is a length byte and that many bytes; length 0 ends the run. EOF is
        // negative, so a file cut off here gives false.
        for (int length; (length = in.next()) != 0;)
            if (length < 0 || !in.skip(length)) return false;
        return true;
    };
    int frames = 0;
    for (int block; (block = in.next()) != EOF && block != 0x3B;) {
        if (block == 0x21) {
            if (in.next() < 0 || !skipSubBlocks()) break;
        } else if (block == 0x2C) {
            unsigned char image[9];
            if (!in.read(image, sizeof image)) break;
            // Counted once its descriptor is read, so an image whose data is cut off still counts.
            ++frames;
            if ((image[8] & 0x80) && !in.skip(3L << ((image[8] & 7) + 1))) break;
            // One byte, the LZW code size, stands between the colour table and the data
            // sub-blocks.
            if (in.next() < 0 || !skipSubBlocks()) break;
        } else {
            break;
        }
    }
    return frames;
}

// The kind of file within its format, for the kinds other programs write: ", GIF89a, interlaced",
// ", BMP RLE8", ", CMYK". Empty for the kinds the library writes itself (and anything unreadable),
// so that their lines stay as they are.
std::string gifVariant(FileBytes &in) {
    unsigned char screen[13];
    if (!in.read(screen, sizeof screen)) return "";
    std::string notes = std::memcmp(screen, "GIF89a", 6) == 0 ? ", GIF89a" : "";
    if ((screen[10] & 0x80) && !in.skip(3L << ((screen[10] & 7) + 1))) return notes;
    int block;
    // Extensions ahead of the first image are passed over; the interlace flag is taken from that
    // first image alone.
    while ((block = in.next()) == 0x21) {
        in.next();
        for (int length; (length = in.next()) > 0;) in.skip(length);
    }
    unsigned char image[9];
    if (block == 0x2C && in.read(image, sizeof image) && (image[8] & 0x40)) notes += ", interlaced";
    return notes;
}

std::string bmpVariant(FileBytes &in) {
    unsigned char h[34];
    if (!in.read(h, 18)) return "";
    // The info header begins at byte 14 with its own size. The 12-byte form has no compression
    // field, so it is answered before the longer read, which a tiny file might not satisfy.
    if (le16(h + 14) == 12) return ", OS/2 header";
    if (!in.read(h + 18, sizeof h - 18)) return "";
    const unsigned bits = le16(h + 28), compression = le16(h + 30);
    if (compression == 1) return ", BMP RLE8";
    if (compression == 2) return ", BMP RLE4";
    if (bits == 16 || bits == 32) return ", " + std::to_string(bits) + "-bit" + (compression == 3 ? " bit fields" : "");
    return "";
}

std::string jpegVariant(FileBytes &in) {
    unsigned char m[4];
    if (!in.read(m, 2) || m[0] != 0xFF || m[1] != 0xD8) return "";
    int transform = -1;
    while (in.read(m, 4) && m[0] == 0xFF) {
        const unsigned marker = m[1], length = unsigned(m[2]) << 8 | m[3];
        if (length < 2) return "";
        unsigned char seg[12] = {};
        // The length counts its own two bytes. At most 12 payload bytes are kept, just enough to
        // reach seg[11], and the rest is skipped.
        const unsigned have = length - 2 < sizeof seg ? length - 2 : unsigned(sizeof seg);
        if (!in.read(seg, have) || !in.skip(long(length - 2 - have))) return "";
        if (marker == 0xEE && have >= 12 && std::memcmp(seg, "Adobe", 5) == 0) transform = seg[11];
        // C4, C8 and CC lie among the frame markers but do not start a frame. In a frame header,
        // seg[5] is the number of components, after one byte of precision and two each of height
        // and width.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return have >= 6 && seg[5] == 4 ? (transform == 2 ? ", YCCK" : ", CMYK") : "";
        if (marker == 0xDA) return "";
    }
    return "";
}

std::string countNote(int count, const char *what, int index) {
    if (count < 2) return "";
    const std::string read = index == 0 ? "the first" : "number " + std::to_string(index);
    return ", " + std::to_string(count) + " " + what + " (" + read + " is read)";
}

}  // namespace

std::string kindNotes(const std::string &path, int type, int index) {
    FileBytes in(path);
    switch (type) {
    case IMAGEFILE_TIFF:
    case IMAGEFILE_TIFF_COMPRESSED: return countNote(tiffPages(in), "pages", index);
    case IMAGEFILE_BMP: return bmpVariant(in);
    case IMAGEFILE_GIF: {
        // The variant is finished in its own statement before the rewind, because the operands of
        // + may be evaluated in either order and both walks move the same position.
        const std::string variant = gifVariant(in);
        return variant + (in.seek(0) ? countNote(gifFrames(in), "frames", index) : "");
    }
    case IMAGEFILE_JPEG: return jpegVariant(in);
    default: return "";
    }
}

}  // namespace vektool
