// The layout shared by the Intergraph readers and writers: header, colour tables, tile directory
// and the byte run-length code; the probe and the information reader.
#include <algorithm>
#include <cstring>
#include <limits>

#include "codecs/intergraph/ingr.h"
#include "core/bytes.h"

namespace vek::ingr {
namespace {

// The fields the readers use all lie in the first 512 bytes; the colour tables and the RGB
// background continue beyond and are read from the file where they are needed.
constexpr size_t kFieldsEnd = 512;
constexpr uint64_t kColorTable1 = 768;
constexpr uint64_t kColorTable2 = 1024;
constexpr uint64_t kColorBlock = 512;
constexpr uint64_t kDirectoryFields = 128;  // tile entries start here
constexpr uint64_t kTileEntry = 12;

uint64_t ceilDiv(uint64_t a, uint64_t b) { return a / b + (a % b != 0); }

bool readAt(File &file, uint64_t offset, void *out, size_t n) {
    return offset <= uint64_t(std::numeric_limits<long>::max()) && file.seek(long(offset)) && file.read(out, n);
}

}  // namespace

bool Header::size(ImageSize &out) const {
    constexpr uint32_t most = uint32_t(std::numeric_limits<int32_t>::max());
    if (width == 0 || height == 0 || width > most || height > most) return false;
    out = {int32_t(width), int32_t(height)};
    return true;
}

int ingr_readHeader(Header &h, File &file) {
    const long length = file.length();
    if (length < 0 || !file.seek(0)) return IMAGE_ERR_READ;
    std::memset(h.bytes, 0, sizeof h.bytes);
    const size_t got = file.readSome(h.bytes, sizeof h.bytes);
    ByteReader r(h.bytes, sizeof h.bytes);
    h.type = r.le16(0);
    if (got < 2 || (h.type >> 8) != 9) return IMAGE_ERR_BAD_FORMAT;
    if (got < kFieldsEnd) return IMAGE_ERR_READ;
    h.wordsToFollow = r.le16(2);
    h.dataType = r.le16(4);
    h.width = r.le32(184);
    h.height = r.le32(188);
    h.orientation = int8_t(r.u8(194));
    h.scannable = r.u8(195);
    h.colorTableType = r.le16(532);
    h.colorTableCount = r.le32(536);
    h.length = uint64_t(h.wordsToFollow) * 2 + 4;
    h.fileLength = uint64_t(length);
    return h.length <= h.fileLength ? 0 : IMAGE_ERR_READ;
}

int ingr_readColorTable(unsigned char *red, unsigned char *green, unsigned char *blue, int *count,
                        const Header &h, File &file) {
    *count = 0;
    if (h.colorTableType == 1) {
        unsigned char table[768];
        if (h.fileLength < kColorTable1 + sizeof table || !readAt(file, kColorTable1, table, sizeof table))
            return IMAGE_ERR_READ;
        for (int i = 0; i < 256; ++i) {
            red[i] = table[3 * i];
            green[i] = table[3 * i + 1];
            blue[i] = table[3 * i + 2];
        }
        *count = 256;
        return 0;
    }
    // A type 2 table without entries gives no palette: the reader shows grey levels instead.
    if (h.colorTableType != 2 || h.colorTableCount == 0) return 1;
    const uint32_t n = std::min<uint32_t>(h.colorTableCount, 256);
    unsigned char table[4 * kColorBlock];
    const uint64_t bytes = ceilDiv(n, 64) * kColorBlock;
    if (h.fileLength < kColorTable2 + bytes || !readAt(file, kColorTable2, table, size_t(bytes))) return IMAGE_ERR_READ;
    // The palette reaches the highest slot the entries name, so that every colour given is within
    // the count; slots below it that no entry names are black.
    unsigned highest = 0;
    for (uint32_t i = 0; i < n; ++i) highest = std::max<unsigned>(highest, table[8 * i]);
    const unsigned entries = std::max<unsigned>(n, highest + 1);
    std::memset(red, 0, entries);
    std::memset(green, 0, entries);
    std::memset(blue, 0, entries);
    for (uint32_t i = 0; i < n; ++i) {
        const unsigned char *e = table + 8 * i;
        const unsigned slot = e[0];  // the low byte of the slot number
        red[slot] = e[3];            // the high byte of each 16-bit value
        green[slot] = e[5];
        blue[slot] = e[7];
    }
    *count = int(entries);
    return 0;
}

Tile TileDirectory::tile(uint64_t index, const ImageSize &picture) const {
    Tile t;
    const unsigned char *e = bytes.data() + kDirectoryFields + kTileEntry * index;
    const uint64_t start = getLe32(e);
    const uint64_t column = index % across, row = index / across;
    t.left = int32_t(column * tileSize);
    t.top = int32_t(row * tileSize);
    t.width = int32_t(std::min<uint64_t>(tileSize, uint64_t(picture.x) - column * tileSize));
    t.height = int32_t(std::min<uint64_t>(tileSize, uint64_t(picture.y) - row * tileSize));
    t.present = start != 0;
    t.start = offset + start;
    t.used = getLe32(e + 8);
    return t;
}

int ingr_readTileType(uint16_t &tileType, File &file, const Header &h) {
    unsigned char fields[20];
    if (h.fileLength < h.length + sizeof fields || !readAt(file, h.length, fields, sizeof fields))
        return IMAGE_ERR_CORRUPT;
    tileType = getLe16(fields + 18);
    return 0;
}

int ingr_readTileDirectory(TileDirectory &d, File &file, const Header &h) {
    ImageSize picture;
    if (!h.size(picture)) return IMAGE_ERR_CORRUPT;
    // The directory's own length comes first: it must hold its fields and lie in the file, all
    // counted in 64 bits so that no words-to-follow value can wrap.
    const uint64_t room = h.fileLength - h.length;
    unsigned char head[8];
    if (room < kDirectoryFields || !readAt(file, h.length, head, sizeof head)) return IMAGE_ERR_CORRUPT;
    const uint64_t length = uint64_t(getLe32(head + 4)) * 2 + 8;
    if (length < kDirectoryFields || length > room) return IMAGE_ERR_CORRUPT;
    d.offset = h.length;
    d.bytes = Scratch::tagged(tag("INGt"), size_t(length));
    if (!d.bytes) return IMAGE_ERR_NO_MEMORY;
    if (!readAt(file, h.length, d.bytes.data(), size_t(length))) return IMAGE_ERR_READ;
    d.tileType = getLe16(d.bytes.data() + 18);
    d.tileSize = getLe32(d.bytes.data() + 120);
    if (d.tileSize == 0) return IMAGE_ERR_CORRUPT;
    d.across = ceilDiv(uint64_t(picture.x), d.tileSize);
    d.down = ceilDiv(uint64_t(picture.y), d.tileSize);
    if (d.count() > (length - kDirectoryFields) / kTileEntry) return IMAGE_ERR_CORRUPT;
    if (d.tileType != kByte && d.tileType != kGroup4) return IMAGE_ERR_BAD_FORMAT;
    // Absent tiles hold no data, so the directory bounds the picture no better than its tile size
    // does: as for bare Group 4 streams, a picture of more than 4 Mi pixels needs a byte of the
    // file for every 32768 of them.
    const uint64_t pixels = uint64_t(picture.x) * uint64_t(picture.y);
    if (pixels > std::max<uint64_t>(uint64_t(4) << 20, h.fileLength * 32768)) return IMAGE_ERR_CORRUPT;
    // Every present tile's data must be in the file: an uncompressed tile its clipped rows, a
    // Group 4 tile its used bytes, which must hold one bit for each of its rows.
    for (uint64_t i = 0; i < d.count(); ++i) {
        const Tile t = d.tile(i, picture);
        if (!t.present) continue;
        const uint64_t need = d.tileType == kByte ? uint64_t(t.width) * uint64_t(t.height) : t.used;
        if (t.start > h.fileLength || need > h.fileLength - t.start) return IMAGE_ERR_CORRUPT;
        if (d.tileType == kGroup4 && uint64_t(t.height) > 8 * t.used) return IMAGE_ERR_CORRUPT;
    }
    return 0;
}

// ---- The byte run-length code

// A single byte between pairs is the worst case: each three bytes of the plane take four.
size_t ingr_encodedPlaneLimit(size_t n) { return n + n / 3 + 2; }

uint64_t ingr_minimumPlaneBytes(uint64_t n) { return 2 * ceilDiv(n, 128); }

size_t ingr_encodePlane(unsigned char *out, const unsigned char *p, size_t n) {
    size_t o = 0, i = 0;
    while (i < n) {
        if (n - i == 1) {
            out[o++] = 1;
            out[o++] = p[i++];
        } else if (p[i] == p[i + 1]) {
            size_t j = i + 1;
            while (j < n && p[j] == p[i]) ++j;
            size_t run = j - i;
            for (; run >= 128; run -= 128) {
                out[o++] = 0x80;
                out[o++] = p[i];
            }
            if (run) {
                out[o++] = uint8_t(256 - run);
                out[o++] = p[i];
            }
            i = j;
        } else {
            // A literal stops before a byte that begins a run; the plane's last byte is taken.
            size_t j = i;
            while (j < n && j - i < 127 && !(j + 1 < n && p[j] == p[j + 1])) ++j;
            out[o++] = uint8_t(j - i);
            std::memcpy(out + o, p + i, j - i);
            o += j - i;
            i = j;
        }
    }
    return o;
}

bool ingr_decodePlane(unsigned char *plane, size_t n, codec::FileReader &in) {
    size_t done = 0;
    while (done < n) {
        const int c = in.next();
        if (c < 0) return false;
        const int count = int8_t(c);
        if (count > 0) {
            const size_t take = std::min<size_t>(size_t(count), n - done);
            if (!in.read(plane + done, take)) return false;
            done += take;
            // The rest of a literal cut at the end is dropped, as far as the file holds it.
            const uint64_t drop = std::min<uint64_t>(uint64_t(count) - take, in.remaining());
            if (drop && !in.skip(drop)) return false;
        } else if (count < 0) {
            const int value = in.next();
            if (value < 0) return false;
            const size_t take = std::min<size_t>(size_t(-count), n - done);
            std::memset(plane + done, value, take);
            done += take;
        }
    }
    return true;
}

// ---- Probe and information

int ingr_isIngrFile(const Source &source, int fileType) {
    File file = File::open(source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (ingr_readHeader(h, file) != 0 || h.type != kHeaderType) return IMAGE_ERR_BAD_FORMAT;
    const uint16_t dt = h.dataType;
    auto tilesOf = [&](uint16_t wanted) {
        uint16_t tileType = 0;
        return dt == kTiled && ingr_readTileType(tileType, file, h) == 0 && tileType == wanted;
    };
    bool fits = false;
    switch (fileType) {
    case IMAGEFILE_INGR_RGB:
    case IMAGEFILE_INGR_BUMP: fits = dt == kRgbRunLength || dt == kRgb; break;
    case IMAGEFILE_INGR_RLE: fits = dt == kRunLength; break;
    case IMAGEFILE_INGR_COT: fits = dt == kByte; break;
    case IMAGEFILE_INGR_CIT: fits = dt == kGroup4; break;
    case IMAGEFILE_INGR_TYPE29: fits = dt == kByteRunLength; break;
    case IMAGEFILE_INGR_TG4: fits = tilesOf(kGroup4); break;
    case IMAGEFILE_INGR_RASTER:
        fits = dt == kByte || dt == kRunLength || dt == kGroup4 || dt == kRgbRunLength || dt == kRgb ||
               dt == kByteRunLength || tilesOf(kByte);
        break;
    default: break;
    }
    return fits ? 0 : IMAGE_ERR_BAD_FORMAT;
}

int ingr_readFileInfo(const ReadRequest &request, ReadResult &out) {
    File file = File::open(request.source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = ingr_readHeader(h, file)) return status;
    if (h.type != kHeaderType) return IMAGE_ERR_BAD_FORMAT;
    int found = 0, status = 0;
    switch (h.dataType) {
    case kByte:
    case kByteRunLength: found = h.colorTableType ? COLORMODE_256COLOR : COLORMODE_GREYSCALE; break;
    case kRunLength:
    case kGroup4: found = COLORMODE_MONOCHROME; break;
    case kTiled: {
        uint16_t tileType = 0;
        status = ingr_readTileType(tileType, file, h);
        if (status == 0 && tileType == kByte) found = COLORMODE_GREYSCALE;
        else if (status == 0 && tileType == kGroup4) found = COLORMODE_MONOCHROME;
        else if (status == 0) status = IMAGE_ERR_BAD_FORMAT;
        break;
    }
    default: return IMAGE_ERR_BAD_FORMAT;
    }
    // The size goes out for every data type this reader knows, also with a refused tile type.
    ImageSize picture;
    if (!h.size(picture)) return IMAGE_ERR_CORRUPT;
    if (out.size) *out.size = picture;
    if (status == 0 && out.mode) *out.mode = found;
    return status;
}

}  // namespace vek::ingr
