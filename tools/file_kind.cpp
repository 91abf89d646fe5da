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
    bool skip(long n) { return f_ && std::fseek(f_, n, SEEK_CUR) == 0; }
    bool seek(long offset) { return f_ && std::fseek(f_, offset, SEEK_SET) == 0; }

private:
    std::FILE *f_;
};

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
    if ((screen[10] & 0x80) && !in.skip(3L << ((screen[10] & 7) + 1))) return 0;
    auto skipSubBlocks = [&in] {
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
            ++frames;
            if ((image[8] & 0x80) && !in.skip(3L << ((image[8] & 7) + 1))) break;
            if (in.next() < 0 || !skipSubBlocks()) break;
        } else {
            break;
        }
    }
    return frames;
}

// The EXIF orientation (1..8) of a JPEG file, 0 when it has none: tag 0x112 of the first image
// directory in the APP1 "Exif" segment, which comes before the first scan.
int jpegOrientation(FileBytes &in) {
    unsigned char m[4];
    if (!in.read(m, 2) || m[0] != 0xFF || m[1] != 0xD8) return 0;
    while (in.read(m, 4) && m[0] == 0xFF && m[1] != 0xDA && m[1] != 0xD9) {
        const unsigned length = be16(m + 2);
        if (length < 2) return 0;
        if (m[1] != 0xE1 || length < 2 + 6 + 8) {
            if (!in.skip(long(length) - 2)) return 0;
            continue;
        }
        const size_t size = length - 2;
        std::vector<unsigned char> exif(size);
        if (!in.read(exif.data(), size)) return 0;
        if (std::memcmp(exif.data(), "Exif\0\0", 6) != 0) continue;
        const unsigned char *tiff = exif.data() + 6;
        const size_t tiffSize = size - 6;
        Order order{};
        if (!tiffOrder(tiff, order)) return 0;
        const unsigned long ifd = order.u32(tiff + 4);
        if (ifd + 2 > tiffSize) return 0;
        const unsigned entries = order.u16(tiff + ifd);
        for (unsigned i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= tiffSize; ++i) {
            const unsigned char *entry = tiff + ifd + 2 + 12 * i;
            if (order.u16(entry) == 0x112 && order.u16(entry + 2) == 3) {
                const unsigned value = order.u16(entry + 8);
                return value >= 1 && value <= 8 ? int(value) : 0;
            }
        }
        return 0;
    }
    return 0;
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
        const unsigned have = length - 2 < sizeof seg ? length - 2 : unsigned(sizeof seg);
        if (!in.read(seg, have) || !in.skip(long(length - 2 - have))) return "";
        if (marker == 0xEE && have >= 12 && std::memcmp(seg, "Adobe", 5) == 0) transform = seg[11];
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return have >= 6 && seg[5] == 4 ? (transform == 2 ? ", YCCK" : ", CMYK") : "";
        if (marker == 0xDA) return "";
    }
    return "";
}

// How each EXIF orientation is shown upright with the tool's own options.
const char *orientationRemedy(int orientation) {
    static const char *const remedies[] = {"",
                                           "upright",
                                           "upright with --flop",
                                           "upright with --rotate 180",
                                           "upright with --flip",
                                           "upright with --rotate 270 --flop",
                                           "upright with --rotate 270",
                                           "upright with --rotate 270 --flip",
                                           "upright with --rotate 90"};
    return remedies[orientation];
}

std::string countNote(int count, const char *what) {
    if (count < 2) return "";
    return ", " + std::to_string(count) + " " + what + " (the first is read)";
}

}  // namespace

std::string kindNotes(const std::string &path, int type) {
    FileBytes in(path);
    switch (type) {
    case IMAGEFILE_TIFF:
    case IMAGEFILE_TIFF_COMPRESSED: return countNote(tiffPages(in), "pages");
    case IMAGEFILE_BMP: return bmpVariant(in);
    case IMAGEFILE_GIF: {
        const std::string variant = gifVariant(in);
        return variant + (in.seek(0) ? countNote(gifFrames(in), "frames") : "");
    }
    case IMAGEFILE_JPEG: {
        const std::string variant = jpegVariant(in);
        const int orientation = in.seek(0) ? jpegOrientation(in) : 0;
        if (orientation == 0) return variant;
        return variant + ", EXIF orientation " + std::to_string(orientation) + " (" + orientationRemedy(orientation) +
               ")";
    }
    default: return "";
    }
}

}  // namespace vektool
