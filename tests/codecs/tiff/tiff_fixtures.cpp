#include "tests/codecs/tiff/tiff_fixtures.h"

namespace vek::test {

void makeTiff(const std::string &path, const TiffSpec &spec, const Bytes &rows) {
    TIFF *t = TIFFOpen(path.c_str(), "wl");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, spec.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spec.samples);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, spec.compression);
    if (spec.photometric >= 0) TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spec.photometric);
    if (spec.orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, spec.orientation);
    if (spec.rowsPerStrip) TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, spec.rowsPerStrip);
    if (spec.samples == 2) {
        uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (!spec.colorMap.empty()) {
        size_t n = size_t(1) << spec.bits;
        ASSERT_EQ(spec.colorMap.size(), 3 * n);
        auto *m = const_cast<uint16_t *>(spec.colorMap.data());
        TIFFSetField(t, TIFFTAG_COLORMAP, m, m + n, m + 2 * n);
    }
    const size_t line = size_t(TIFFScanlineSize64(t));
    ASSERT_EQ(rows.size(), line * spec.height);
    for (uint32_t y = 0; y < spec.height; ++y)
        ASSERT_GE(TIFFWriteScanline(t, const_cast<unsigned char *>(rows.data()) + y * line, y, 0), 0);
    TIFFClose(t);
}

TiffTags::TiffTags(const std::string &path) : tiff_(TIFFOpen(path.c_str(), "r")) {}
TiffTags::~TiffTags() {
    if (tiff_) TIFFClose(tiff_);
}

bool TiffTags::has(uint32_t tag) const {
    // Enough room for any one- or two-value tag.
    uint64_t a[4] = {}, b[4] = {}, c[4] = {};
    return TIFFGetField(tiff_, tag, a, b, c) == 1;
}

uint32_t TiffTags::u32(uint32_t tag) const {
    uint32_t v = 0;
    return TIFFGetField(tiff_, tag, &v) == 1 ? v : 0;
}

uint16_t TiffTags::u16(uint32_t tag) const {
    uint16_t v = 0;
    return TIFFGetField(tiff_, tag, &v) == 1 ? v : 0;
}

float TiffTags::rational(uint32_t tag) const {
    float v = 0;
    return TIFFGetField(tiff_, tag, &v) == 1 ? v : 0;
}

Bytes TiffTags::scanlines() const {
    const size_t line = size_t(TIFFScanlineSize64(tiff_));
    const uint32_t height = u32(TIFFTAG_IMAGELENGTH);
    Bytes out(line * height);
    for (uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(tiff_, out.data() + y * line, y, 0) < 0) return {};
    return out;
}

std::vector<uint16_t> directoryTags(const Bytes &file) {
    auto le16 = [&](size_t at) { return at + 2 <= file.size() ? uint16_t(file[at] | file[at + 1] << 8) : uint16_t(0); };
    auto le32 = [&](size_t at) { return uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16; };
    if (file.size() < 8 || le16(0) != 0x4949 || le16(2) != 42) return {};
    const size_t ifd = le32(4);
    std::vector<uint16_t> tags;
    for (size_t i = 0; i < le16(ifd); ++i) tags.push_back(le16(ifd + 2 + 12 * i));
    return tags;
}

std::vector<uint16_t> colorMapOf(int bits, const std::vector<uint8_t> &red, const std::vector<uint8_t> &green,
                                 const std::vector<uint8_t> &blue) {
    const size_t n = size_t(1) << bits;
    std::vector<uint16_t> map(3 * n, 0);
    const std::vector<uint8_t> *tables[3] = {&red, &green, &blue};
    for (size_t t = 0; t < 3; ++t)
        for (size_t i = 0; i < n && i < tables[t]->size(); ++i) map[t * n + i] = uint16_t((*tables[t])[i] * 257);
    return map;
}

}  // namespace vek::test
