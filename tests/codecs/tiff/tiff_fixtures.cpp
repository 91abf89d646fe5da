/*
 * Writes TIFF files for tests, inspects them, and moves pictures between plain byte rows and the
 * codec's own types. Files are made through libtiff from scanlines given plane after plane, and
 * reopened through libtiff to query tags and decoded rows. Two further helpers parse the
 * little-endian directory by hand, so the order of its entries and its place in the file can be
 * examined or changed directly. The remaining ones fill in requests for the codec's reader and
 * writer. A failed ASSERT leaves just the helper it stands in, so the calling test runs on unless
 * it checks for that.
 */
#include "tests/codecs/tiff/tiff_fixtures.h"

#include <algorithm>
#include <cstring>

#include "codecs/tiff/tiff_picture.h"

namespace vek::test {

namespace {

// Cuts the scanlines of each plane into tiles (zero past the picture's edges).
void writeTiles(TIFF *t, const TiffLayout &layout, const Bytes &rows, size_t line, uint16_t planes) {
    // With separate planes a tile holds one sample per pixel: 8-bit RGB counts 8 bits here,
    // against 24 when the samples are interleaved.
    const size_t pixelBits = size_t(layout.bits) * (layout.planar == PLANARCONFIG_SEPARATE ? 1 : layout.samples);
    const size_t tileRow = (layout.tileWidth * pixelBits + 7) / 8;
    Bytes tile(size_t(TIFFTileSize64(t)));
    for (uint16_t p = 0; p < planes; ++p)
        for (uint32_t top = 0; top < layout.height; top += layout.tileLength)
            for (uint32_t left = 0; left < layout.width; left += layout.tileWidth) {
                // The buffer is reused, so without this the edge tiles would carry the previous
                // tile's samples in their padding.
                std::fill(tile.begin(), tile.end(), 0);
                // TIFF tile widths are multiples of 16, so a tile starts on a whole byte at every
                // depth. For a 20-pixel row of 8-bit grey in 16-pixel tiles, the second tile
                // starts at byte 16 and copies min(16, 4) = 4 bytes.
                const size_t from = left * pixelBits / 8, n = std::min(tileRow, line - from);
                for (uint32_t k = 0; k < layout.tileLength && top + k < layout.height; ++k)
                    std::copy_n(rows.data() + (size_t(p) * layout.height + top + k) * line + from, n,
                                tile.data() + k * tileRow);
                ASSERT_GE(TIFFWriteTile(t, tile.data(), left, top, 0, p), 0);
            }
}

}  // namespace

// Expects rows as whole-byte scanlines, all of the first plane before the second, even for a tiled
// file, which is cut up here. Optional fields that are zero or empty, and a negative photometric,
// leave their tags unset.
void makeTiff(const std::string &path, const TiffLayout &layout, const Bytes &rows) {
    // The "l" forces little-endian output on any machine, which directoryTags and directoryFirst
    // depend on.
    TIFF *t = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, layout.planar);
    // Has to come before the JPEG colour mode and the predictor: libtiff knows those tags only
    // once the codec that defines them is selected.
    TIFFSetField(t, TIFFTAG_COMPRESSION, layout.compression);
    if (layout.photometric >= 0) TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric);
    if (layout.compression == COMPRESSION_JPEG && layout.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    if (layout.predictor) TIFFSetField(t, TIFFTAG_PREDICTOR, layout.predictor);
    if (layout.orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, layout.orientation);
    if (layout.rowsPerStrip) TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    if (layout.sampleFormat) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, layout.sampleFormat);
    if (!layout.extraSamples.empty()) {
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, uint16_t(layout.extraSamples.size()), layout.extraSamples.data());
    } else if (layout.samples == 2) {
        // With two samples and no list given, the second is declared as unassociated alpha, so
        // that a reader knows what it means.
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!layout.colorMap.empty()) {
        // The map holds all reds, then all greens, then all blues, as 16-bit values: 8 bits need 3
        // * 256 = 768 of them.
        size_t n = size_t(1) << layout.bits;
        ASSERT_EQ(layout.colorMap.size(), 3 * n);
        auto *m = const_cast<uint16_t *>(layout.colorMap.data());
        TIFFSetField(t, TIFFTAG_COLORMAP, m, m + n, m + 2 * n);
    }
    if (layout.tileWidth) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, layout.tileWidth);
        TIFFSetField(t, TIFFTAG_TILELENGTH, layout.tileLength);
    }
    const uint16_t planes = layout.planar == PLANARCONFIG_SEPARATE ? layout.samples : 1;
    // Asked for only now because libtiff derives it from the tags set above. Ten pixels of 8-bit
    // RGB give 30 bytes interleaved, but 10 bytes in each of three separate planes.
    const size_t line = size_t(TIFFScanlineSize64(t));
    ASSERT_EQ(rows.size(), line * layout.height * planes);
    if (layout.tileWidth) {
        writeTiles(t, layout, rows, line, planes);
    } else {
        for (uint16_t p = 0; p < planes; ++p)
            for (uint32_t y = 0; y < layout.height; ++y)
                ASSERT_GE(TIFFWriteScanline(t, const_cast<unsigned char *>(rows.data()) + (p * layout.height + y) * line,
                                            y, p),
                          0);
    }
    // Closing flushes the last strip and writes the directory, so the file is not complete before
    // this.
    TIFFClose(t);
}

// The file stays open for the object's lifetime. A failed open leaves tiff_ null, which the
// destructor allows for.
TiffTags::TiffTags(const std::string &path) : tiff_(TIFFOpen(path.c_str(), "r")) {}
TiffTags::~TiffTags() {
    if (tiff_) TIFFClose(tiff_);
}

bool TiffTags::has(uint32_t tag) const {
    // Enough room for any one- or two-value tag.
    uint64_t a[4] = {}, b[4] = {}, c[4] = {};
    // TIFFGetField takes untyped output pointers, and the tag decides how many it fills: a colour
    // map sets three, extra samples a count and a pointer. The values are dropped, as only the
    // tag's presence matters.
    return TIFFGetField(tiff_, tag, a, b, c) == 1;
}

// The variable must have the width libtiff stores for the tag, so 16-bit tags go through u16
// instead. An absent tag gives 0 and cannot be told from a stored 0; has() can tell them apart.
uint32_t TiffTags::u32(uint32_t tag) const {
    uint32_t v = 0;
    return TIFFGetField(tiff_, tag, &v) == 1 ? v : 0;
}

uint16_t TiffTags::u16(uint32_t tag) const {
    uint16_t v = 0;
    return TIFFGetField(tiff_, tag, &v) == 1 ? v : 0;
}

// libtiff hands rational tags such as the resolutions over as floats, already divided.
float TiffTags::rational(uint32_t tag) const {
    float v = 0;
    return TIFFGetField(tiff_, tag, &v) == 1 ? v : 0;
}

// Asks for sample plane 0 alone, so separate planes yield just the first. A row that fails to
// decode empties the whole result rather than leaving it partly filled.
Bytes TiffTags::scanlines() const {
    const size_t line = size_t(TIFFScanlineSize64(tiff_));
    const uint32_t height = u32(TIFFTAG_IMAGELENGTH);
    Bytes out(line * height);
    for (uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(tiff_, out.data() + y * line, y, 0) < 0) return {};
    return out;
}

std::vector<uint16_t> directoryTags(const Bytes &file) {
    // Reads past the end give 0 instead of failing, so a cut file yields zero tags.
    auto le16 = [&](size_t at) { return at + 2 <= file.size() ? uint16_t(file[at] | file[at + 1] << 8) : uint16_t(0); };
    auto le32 = [&](size_t at) { return uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16; };
    if (file.size() < 8 || le16(0) != 0x4949 || le16(2) != 42) return {};
    const size_t ifd = le32(4);
    std::vector<uint16_t> tags;
    // Entries are 12 bytes each after a two-byte count, so with the directory at 8 the third tag
    // lies at 8 + 2 + 24 = 34. Tags keep their file order, so a test can check the sorting.
    for (size_t i = 0; i < le16(ifd); ++i) tags.push_back(le16(ifd + 2 + 12 * i));
    return tags;
}

// Rebuilds a file as header, directory, long values, then strips. Only the first directory is
// copied and its link to a next one stays zero. Strip offsets are the only offsets corrected, so
// the input should be stripped, not tiled.
Bytes directoryFirst(const Bytes &file) {
    auto le16 = [&](size_t at) { return uint32_t(file.at(at) | file.at(at + 1) << 8); };
    auto le32 = [&](size_t at) { return le16(at) | le16(at + 2) << 16; };
    auto put32 = [](Bytes &b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    // Bytes per value, indexed by TIFF field type: 3 (short) takes 2 and 5 (rational) takes 8.
    // Types beyond the table count as size 0.
    static const uint32_t typeSize[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    const size_t ifd = le32(4);
    const size_t n = le16(ifd);
    struct Entry {
        uint32_t tag, type, count;
        Bytes value;
    };
    std::vector<Entry> entries;
    for (size_t i = 0; i < n; ++i) {
        const size_t e = ifd + 2 + 12 * i;
        Entry entry{le16(e), le16(e + 2), le32(e + 4), {}};
        const size_t bytes = size_t(typeSize[entry.type < 13 ? entry.type : 0]) * entry.count;
        // Values of up to four bytes sit in the entry itself, longer ones at the offset stored
        // there. Two shorts stay inline; three, at six bytes, do not.
        const size_t at = bytes <= 4 ? e + 8 : le32(e + 8);
        entry.value.assign(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + bytes));
        entries.push_back(entry);
    }
    auto values = [&](uint32_t tag) {
        std::vector<uint32_t> v;
        for (const auto &e : entries)
            if (e.tag == tag)
                for (uint32_t i = 0; i < e.count; ++i)
                    v.push_back(e.type == TIFF_SHORT ? uint32_t(e.value[2 * i] | e.value[2 * i + 1] << 8)
                                                     : uint32_t(e.value[4 * i] | e.value[4 * i + 1] << 8 |
                                                                e.value[4 * i + 2] << 16 | e.value[4 * i + 3] << 24));
        return v;
    };
    const auto offsets = values(TIFFTAG_STRIPOFFSETS), counts = values(TIFFTAG_STRIPBYTECOUNTS);

    Bytes out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    // A two-byte count, the entries and a four-byte link: ten entries take 126 bytes, so long
    // values start at 8 + 126 = 134.
    const size_t dirSize = 2 + 12 * n + 4;
    out.resize(8 + dirSize, 0);
    out[8] = uint8_t(n), out[9] = uint8_t(n >> 8);
    std::vector<size_t> valueAt(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t e = 10 + 12 * i;
        out[e] = uint8_t(entries[i].tag), out[e + 1] = uint8_t(entries[i].tag >> 8);
        out[e + 2] = uint8_t(entries[i].type), out[e + 3] = 0;
        put32(out, e + 4, entries[i].count);
        if (entries[i].value.size() <= 4) {
            std::copy(entries[i].value.begin(), entries[i].value.end(), out.begin() + std::ptrdiff_t(e + 8));
        } else {
            // TIFF wants values at even offsets. Everything before the first one has an even
            // length, so padding is needed only after a value of odd length.
            if (out.size() % 2) out.push_back(0);
            put32(out, e + 8, uint32_t(out.size()));
            valueAt[i] = out.size();
            out.insert(out.end(), entries[i].value.begin(), entries[i].value.end());
        }
    }
    // Strips go last; their offsets are rewritten where the entry keeps them.
    for (size_t s = 0; s < offsets.size(); ++s) {
        const uint32_t at = uint32_t(out.size());
        out.insert(out.end(), file.begin() + offsets[s], file.begin() + offsets[s] + counts[s]);
        for (size_t i = 0; i < n; ++i) {
            if (entries[i].tag != TIFFTAG_STRIPOFFSETS) continue;
            // The patch below writes four bytes per strip, so it would overrun an array of shorts.
            EXPECT_EQ(entries[i].type, uint32_t(TIFF_LONG));
            // A single strip's offset lies inside the entry, 8 bytes in. With more strips, number
            // s lies 4 * s bytes into the array copied out earlier.
            put32(out, entries[i].value.size() <= 4 ? 10 + 12 * i + 8 : valueAt[i] + 4 * s, at);
        }
    }
    return out;
}

std::vector<uint16_t> colorMapOf(int bits, const std::vector<uint8_t> &red, const std::vector<uint8_t> &green,
                                 const std::vector<uint8_t> &blue) {
    const size_t n = size_t(1) << bits;
    std::vector<uint16_t> map(3 * n, 0);
    const std::vector<uint8_t> *tables[3] = {&red, &green, &blue};
    // Multiplying by 257 repeats the byte in both halves, so 255 becomes 65535 and 128 becomes
    // 0x8080. Short tables leave the rest of their channel black, and surplus entries are ignored.
    for (size_t t = 0; t < 3; ++t)
        for (size_t i = 0; i < n && i < tables[t]->size(); ++i) map[t * n + i] = uint16_t((*tables[t])[i] * 257);
    return map;
}

bool vipsGroup4Page(const TempDir &dir, const drawing::Page &page, const std::string &tiff) {
    const std::string pbm = dir.path("page.pbm");
    return drawing::writePbm(pbm, page) &&
           run("vips tiffsave " + shellQuote(pbm) + " " + shellQuote(tiff) + " --compression ccittfax4 --bitdepth 1") == 0;
}

PictureResult readTiffPicture(const Source &source, int index, bool headerOnly, StopPoll stop, int threads) {
    vek::PictureRead request{.source = source, .type = IMAGEFILE_TIFF, .index = index, .headerOnly = headerOnly,
                             .threads = threads, .stop = stop};
    PictureResult result;
    result.status = tiff::readPicture(request, result.picture);
    return result;
}

// Copies just the samples of each row and skips any padding up to the stride, so pictures with
// different strides compare equal. The layout must be one that layoutRowBytes knows.
Bytes pictureBytes(const VekPicture &p) {
    const size_t rowBytes = *layoutRowBytes(p.width, p.layout);
    Bytes out(rowBytes * size_t(p.height));
    for (int32_t y = 0; y < p.height; ++y)
        std::memcpy(out.data() + size_t(y) * rowBytes, p.pixels + size_t(y) * size_t(p.stride), rowBytes);
    return out;
}

// Takes rows at the new picture's own stride, so any padding belongs in the input. A wrong size is
// reported as a test failure and the copy is limited to the shorter length; a failed create gives
// an empty owner.
PictureOwner makePicture(int32_t width, int32_t height, int layout, const Bytes &rows) {
    PictureOwner p;
    EXPECT_EQ(p.create(width, height, layout), 0);
    if (!p) return p;
    const size_t rowBytes = size_t(p->stride);
    EXPECT_EQ(rows.size(), rowBytes * size_t(height));
    std::memcpy(p->pixels, rows.data(), std::min(rows.size(), rowBytes * size_t(height)));
    return p;
}

VekWriteOptions writeOptions(int compression) {
    VekWriteOptions o;
    vekPicture_initWriteOptions(&o);
    // Set after the defaults are filled in, so that they cannot overwrite it.
    o.compression = compression;
    return o;
}

int writeTiffPicture(const std::string &path, const VekPicture &picture, const VekWriteOptions &options, int type,
                     StopPoll stop) {
    const PictureWrite request{.path = path.c_str(), .type = type, .options = &options, .stop = stop};
    return tiff::writePicture(request, picture);
}

}  // namespace vek::test
