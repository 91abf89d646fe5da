#include "tests/support/codec_kit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "color/rows.h"
#include "io/registry.h"
#include "io/formats.h"
#include "tests/support/picture_kit.h"
#include "vekimage/vekimage.h"

// The suites are instantiated by the codecs' test files; an executable that links the kit without
// instantiating it is no failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CodecKitRead);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CodecKitWrite);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CodecKitReadPolled);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CodecKitWritePolled);

namespace vek::test::kit {
namespace {

// The kit's stop functions answer this: no status of the library, so a stop answer passed on
// unchanged is told apart from one a stage made up.
constexpr int kAnswer = 7;
// The quality of the extended write entry points.
constexpr int kQuality = 75;
// Handed images larger than this are walked (every row decoded) but not copied.
constexpr size_t kCopyLimit = size_t(1) << 22;

const Format &routeOf(int type) { return formats::of(type); }

bool belongs(const Traits &t, int type) {
    const Format &r = routeOf(type);
    return (t.codec && r.codec == t.codec) || (t.rowBackEnd && r.rowBackEnd == t.rowBackEnd);
}

std::string extensionOf(int type) {
    const char *extension = formats::of(type).extension;
    return extension ? extension : "dat";
}

// The row-file handle reads a type only where its back end opens files (PICT's writes only).
bool rowFileReads(const Format &r) { return r.rowBackEnd && r.rowBackEnd->open; }

bool writesRgb(const Format &r) {
    return (r.route.fromRgb == routes::FromRgb::RowFile && r.rowBackEnd && r.rowBackEnd->create) ||
           (r.route.fromRgb == routes::FromRgb::Codec && r.codec && r.codec->writeRgb);
}

bool readsRgb(const Format &r) {
    const Codec *c = r.codec;
    switch (r.route.toRgb) {
    case routes::ToRgb::RowFile: return rowFileReads(r);
    case routes::ToRgb::Rgb: return c && c->readRgb;
    case routes::ToRgb::ByInfoMode: return c && (c->readRgb || c->readMap);
    case routes::ToRgb::Map:
    case routes::ToRgb::MapOrRgb: return c && c->readMap;
    default: return false;
    }
}

// The colour modes the export offers for a type, and those the codec adds, in code order.
std::vector<int> offeredModes(const Traits &t, int type) {
    const std::optional<registry::ExportSupport> s = registry::exportSupport(type);
    if (!s) return {};
    const bool flags[] = {false, s->trueColor != 0, s->colors16 != 0, s->colors256 != 0, s->greyscale != 0,
                          s->monochrome != 0};
    std::vector<int> modes;
    for (int mode = COLORMODE_RGB; mode <= COLORMODE_MONOCHROME; ++mode)
        if (flags[mode] || std::find(t.moreModes.begin(), t.moreModes.end(), mode) != t.moreModes.end())
            modes.push_back(mode);
    return modes;
}

bool isPaletteMode(int mode) {
    return mode == COLORMODE_16COLOR || mode == COLORMODE_256COLOR || mode == COLORMODE_MONOCHROME;
}

int stopStatus(StopReport r) {
    switch (r) {
    case StopReport::Aborted: return IMAGE_ERR_ABORTED;
    case StopReport::Corrupt: return IMAGE_ERR_CORRUPT;
    case StopReport::Error: return IMAGE_ERROR;
    case StopReport::One: return 1;
    default: return kAnswer;
    }
}

const char *readName(Read e) {
    switch (e) {
    case Read::Info: return "info";
    case Read::Rgb: return "rgb";
    case Read::RgbScaled: return "rgb_scaled";
    case Read::Map: return "map";
    case Read::MapPacked: return "map_packed";
    case Read::Bitmap: return "bitmap";
    case Read::BitmapRle: return "bitmap_rle";
    case Read::RowFile: return "rowfile";
    case Read::CodecRgb: return "codec_rgb";
    case Read::CodecMap: return "codec_map";
    case Read::Picture: return "picture";
    case Read::PictureMemory: return "picture_memory";
    }
    return "?";
}

const char *writeName(Write e) {
    switch (e) {
    case Write::Rgb: return "rgb";
    case Write::ExtRgb: return "ext_rgb";
    case Write::Map: return "map";
    case Write::MapPacked: return "map_packed";
    case Write::Bitmap: return "bitmap";
    case Write::BitmapRle: return "bitmap_rle";
    case Write::RowFile: return "rowfile";
    case Write::Picture: return "picture";
    case Write::PictureMemory: return "picture_memory";
    }
    return "?";
}

const Known *knownFault(const Traits &t, const std::string &name, const char *check) {
    for (const Known &k : t.known)
        if (k.caseName == name && k.check == check) return &k;
    return nullptr;
}

#define VEK_KIT_KNOWN(check)                                                                 \
    do {                                                                                     \
        if (const Known *k = knownFault(*GetParam().traits, caseName(GetParam()), check))    \
            GTEST_SKIP() << "known: " << k->reason;                                          \
    } while (0)

// Silences the messages of libtiff and the like for a codec that asks for it.
class Quiet {
public:
    explicit Quiet(const Traits &t) {
        if (t.quiet) recorder_.emplace();
    }

private:
    std::optional<MessageRecorder> recorder_;
};

// The statuses any reader may answer for a file that exists: only the row-file handle answers with
// the ROWFILE_* codes, whole-file reads with the documented ones (and the picture entries with
// IMAGE_ERR_NO_FRAME for an index past the last picture).
bool knownStatus(Read entry, int status) {
    static const int kShared[] = {0,
                                  IMAGE_ERR_CANNOT_OPEN,
                                  IMAGE_ERR_NO_MEMORY,
                                  IMAGE_ERR_BAD_FORMAT,
                                  IMAGE_ERR_READ,
                                  IMAGE_ERR_BAD_ARG,
                                  IMAGE_ERR_CORRUPT,
                                  IMAGE_ERROR};
    for (int s : kShared)
        if (s == status) return true;
    if (entry == Read::RowFile && status >= ROWFILE_CANNOT_OPEN && status <= ROWFILE_UNSUPPORTED) return true;
    return isPictureEntry(entry) && status == IMAGE_ERR_NO_FRAME;
}

// Counts host blocks over a scope and reports a change once, with a label.
class BlockCount {
public:
    BlockCount() : before_(vekHost_outstandingAllocations()) {}
    long change() const { return vekHost_outstandingAllocations() - before_; }

private:
    long before_;
};

// Hands out host blocks filled with one byte value, as reused memory would be (zeroed blocks
// stay zeroed).
class FilledMemory : public ForwardingMemory {
public:
    explicit FilledMemory(unsigned char fill) : fill_(fill) {}
    void *malloc(size_t n) override { return filled(base().malloc(n), n); }
    void *taggedMalloc(size_t n, uint32_t t) override { return filled(base().taggedMalloc(n, t), n); }

private:
    void *filled(void *block, size_t n) const {
        if (block) std::memset(block, fill_, n);
        return block;
    }
    unsigned char fill_;
};

// Notes the largest block asked of the host while it lives.

// The most memory a read may ask for at once, for a file of n bytes: compressed data expand by
// their format's factor (LZW codes of 3 bits give up to 4096 pixels each, three bytes each as
// true colour), never by what a header merely claims.
size_t mostForFile(size_t n) { return (size_t(1) << 20) + n * 65536; }

// ---- Handed images

size_t bitmapRowBytes(const ImageSize &s) { return (size_t(s.x) + 7) / 8; }

bool sizeUsable(const ImageSize &s) { return s.x > 0 && s.y > 0; }

// Bits past a row's width carry no meaning: they are cleared before bitmaps are compared.
Bytes maskedBits(Bytes bits, const ImageSize &s) {
    const size_t rowBytes = bitmapRowBytes(s);
    const int spare = int(rowBytes * 8) - s.x;
    if (spare > 0 && rowBytes)
        for (size_t i = rowBytes - 1; i < bits.size(); i += rowBytes) bits[i] &= uint8_t(0xFF << spare);
    return bits;
}

// Copies (or walks) a handed image into im.pixels and releases it.
void takeImage(Image &im, void *handed, int format, size_t planeBytesPerPixel) {
    const ImageSize s = im.size;
    if (!handed) return;
    im.blocks = 1;
    if (sizeUsable(s)) {
        const size_t x = size_t(s.x), y = size_t(s.y);
        switch (format) {
        case IMAGEFORMAT_PACKBYTE: {
            auto **rows = static_cast<unsigned char **>(handed);
            const bool copy = x * y <= kCopyLimit;
            for (size_t i = 0; i < y; ++i) {
                if (!rows[i]) {
                    if (copy) im.pixels.insert(im.pixels.end(), x, 0);  // an absent row reads as zeros
                    continue;
                }
                ++im.blocks;
                Bytes row = unpackByteRow(rows[i], x);
                if (copy) im.pixels.insert(im.pixels.end(), row.begin(), row.end());
            }
            break;
        }
        case IMAGEFORMAT_RLEBITMAP: {
            auto **rows = static_cast<uint16_t **>(handed);
            const size_t rowBytes = bitmapRowBytes(s);
            const bool copy = rowBytes * y <= kCopyLimit;
            Bytes row(rowBytes);
            for (size_t i = 0; i < y; ++i) {
                std::fill(row.begin(), row.end(), 0);
                if (rows[i]) ++im.blocks;
                if (!rows[i] && !copy) continue;
                runLengthDecodeRow(row.data(), rows[i], s.x);
                if (copy) im.pixels.insert(im.pixels.end(), row.begin(), row.end());
            }
            break;
        }
        default: {
            const size_t bytes = format == IMAGEFORMAT_BITMAP ? bitmapRowBytes(s) * y : x * y * planeBytesPerPixel;
            const auto *p = static_cast<const unsigned char *>(handed);
            if (bytes <= kCopyLimit) {
                im.pixels.assign(p, p + bytes);
            } else {
                // Touch the first and last bytes: the block must be as large as its size says.
                volatile unsigned char first = p[0], last = p[bytes - 1];
                (void)first;
                (void)last;
            }
        }
        }
    }
    if (format == IMAGEFORMAT_BITMAP || format == IMAGEFORMAT_RLEBITMAP)
        im.pixels = maskedBits(std::move(im.pixels), s);
    ImageSize s2 = s;
    if ((format == IMAGEFORMAT_PACKBYTE || format == IMAGEFORMAT_RLEBITMAP) && !sizeUsable(s2)) {
        ruxSystem_vekFree(handed);  // no rows to walk
        return;
    }
    vekImage_freeImage(handed, &s2, format);
}

// The pointer a reader must replace: anything but null.
void *sentinelOf(Image &im) { return &im; }

// Whether the pointer came back as the sentinel (the reader neither cleared nor set it).
bool leftAsSentinel(Image &im, void *p) {
    if (p != sentinelOf(im)) return false;
    ADD_FAILURE() << "the image pointer was neither cleared nor set (status " << im.status << ")";
    return true;
}

void setPalette(Image &im, unsigned char fill) {
    im.red.fill(fill);
    im.green.fill(fill);
    im.blue.fill(fill);
}

}  // namespace

// ---- Reading

Bytes unpackByteRow(const unsigned char *coded, size_t width) {
    Bytes out;
    while (out.size() < width) {
        auto c = int8_t(*coded++);
        if (c > 0) {
            out.insert(out.end(), coded, coded + c);
            coded += c;
        } else if (c < 0) {
            out.insert(out.end(), size_t(-c), *coded++);
        }
    }
    out.resize(width);
    return out;
}

Image readMap(const Codec &codec, int type, const std::string &path, int packed, int stop, unsigned char fill) {
    Image im;
    setPalette(im, fill);
    ReadResult out{.size = &im.size, .palette = {im.red.data(), im.green.data(), im.blue.data()}, .count = &im.count};
    im.status = codec.readMap({path.c_str(), type, packed != 0, stop}, out);
    void *image = out.picture.release();
    im.handed = image != nullptr;
    // What a stopped read hands is for the caller to judge (some contracts hand the rows made).
    EXPECT_TRUE(im.status == 0 || !im.handed || stop != 0) << "an image handed with status " << im.status;
    const bool rgb = im.count == 0 && routeOf(type).route.toRgb == routes::ToRgb::MapOrRgb;
    takeImage(im, image, packed && !rgb ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP, rgb ? 3 : 1);
    return im;
}

Image readRgb(const Codec &codec, int type, const std::string &path, int stop) {
    Image im;
    ReadResult out{.size = &im.size};
    im.status = codec.readRgb({path.c_str(), type, false, stop}, out);
    void *image = out.picture.release();
    im.handed = image != nullptr;
    EXPECT_TRUE(im.status == 0 || !im.handed) << "an image handed with status " << im.status;
    takeImage(im, image, IMAGEFORMAT_RGB, 3);
    return im;
}

Image read(Read entry, const std::string &path, int type, const ReadOptions &o) {
    const char *name = path.c_str();
    const Format &r = routeOf(type);
    Image im;
    setPalette(im, o.paletteFill);
    switch (entry) {
    case Read::Info: {
        im.status = imageRUX_readFileInfo(&im.size, &im.mode, &im.origin, name, type);
        return im;
    }
    case Read::Rgb:
    case Read::RgbScaled: {
        auto *image = static_cast<unsigned char *>(sentinelOf(im));
        im.status = imageRUX_readFileToRGB(&image, &im.size, name, type,
                                           entry == Read::RgbScaled ? &o.requested : nullptr, o.stop);
        if (leftAsSentinel(im, image)) return im;
        im.handed = image != nullptr;
        takeImage(im, image, IMAGEFORMAT_RGB, 3);
        return im;
    }
    case Read::Map:
    case Read::MapPacked: {
        const int packed = entry == Read::MapPacked;
        void *image = sentinelOf(im);
        im.status = vekImage_extReadFileToMap(&image, &im.size, im.red.data(), im.green.data(), im.blue.data(),
                                              &im.count, name, type, packed, o.stop);
        if (leftAsSentinel(im, image)) return im;
        im.handed = image != nullptr;
        const bool rows = packed && r.route.toMap == routes::ToMap::CallerPacked;
        takeImage(im, image, rows ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP, 1);
        return im;
    }
    case Read::Bitmap:
    case Read::BitmapRle: {
        const int rle = entry == Read::BitmapRle;
        void *image = sentinelOf(im);
        im.status = vekImage_readFileToBitMap(&image, &im.size, name, type, rle, o.stop);
        if (leftAsSentinel(im, image)) return im;
        im.handed = image != nullptr;
        takeImage(im, image, rle ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP, 1);
        return im;
    }
    case Read::RowFile: {
        int status = -1;
        ImageFile *file = imageRUX_openFile(&status, nullptr, name);
        im.status = status;
        im.rowStatus = 0;
        if (!file) return im;
        EXPECT_EQ(status, 0) << "a row file handed with a failure status";
        im.handed = true;
        imageRUX_getImageSize(&im.size, file);
        im.origin = file->orientation & 3;
        if (sizeUsable(im.size)) {
            const size_t x = size_t(im.size.x), y = size_t(im.size.y);
            const bool copy = 3 * x * y <= kCopyLimit;
            Bytes row(3 * x);
            for (size_t i = 0; i < y; ++i) {
                const int got = imageRUX_getRow(file, row.data(), row.data() + x, row.data() + 2 * x);
                if (got != 0 && im.rowStatus == 0) im.rowStatus = got;
                if (copy) im.pixels.insert(im.pixels.end(), row.begin(), row.end());
            }
            EXPECT_EQ(imageRUX_getRow(file, row.data(), row.data() + x, row.data() + 2 * x), ROWFILE_END)
                << "a row beyond the last";
        }
        imageRUX_closeFile(file);
        return im;
    }
    case Read::CodecRgb: return readRgb(*r.codec, type, path, o.stop);
    case Read::CodecMap: return readMap(*r.codec, type, path, 0, o.stop, o.paletteFill);
    case Read::Picture:
    case Read::PictureMemory: return readPictureEntry(entry == Read::PictureMemory, path, type, o.stop);
    }
    return im;
}

// ---- Pictures and writing

namespace {

// Colours the median cut reproduces exactly (cell values times 8), so dithering adds no error.
const unsigned char kFewColours[][3] = {{0, 0, 0},     {248, 248, 248}, {248, 0, 0},   {0, 0, 248},
                                        {0, 248, 0},   {128, 64, 32},   {64, 200, 8},  {16, 32, 240},
                                        {200, 8, 96},  {96, 96, 96},    {8, 160, 160}, {240, 120, 0},
                                        {40, 0, 80},   {80, 240, 200},  {176, 136, 48}, {224, 224, 16},
                                        {24, 88, 152}, {152, 24, 88},   {88, 152, 24}, {32, 32, 32},
                                        {232, 72, 152}, {72, 152, 232}, {152, 232, 72}, {112, 48, 208}};
constexpr int kFewCount = int(sizeof kFewColours / sizeof kFewColours[0]);

// The number of palette entries of the kit's pictures in each mode.
int coloursFor(int mode) {
    switch (mode) {
    case COLORMODE_16COLOR: return 6;
    case COLORMODE_256COLOR: return kFewCount;
    case COLORMODE_MONOCHROME: return 2;
    default: return 0;
    }
}

void paletteFor(Picture &p, int mode) {
    const int n = coloursFor(mode);
    for (int i = 0; i < n; ++i) {
        if (mode == COLORMODE_MONOCHROME) {
            const unsigned char v = i ? 255 : 0;
            p.red.push_back(v), p.green.push_back(v), p.blue.push_back(v);
        } else {
            p.red.push_back(kFewColours[i][0]), p.green.push_back(kFewColours[i][1]);
            p.blue.push_back(kFewColours[i][2]);
        }
    }
}

// Index of pixel (x, y) in a picture of n colours: runs and changes, so that run-length and
// string-table coders both have work. Row 1 is all index 0: as pack-byte or run-length rows it
// is left out (a null row reads as zeros).
int indexAt(int x, int y, int n) { return y == 1 ? 0 : ((x / 2) + 3 * y + (x * y) % 5) % n; }

bool allZero(const unsigned char *p, size_t n) { return std::all_of(p, p + n, [](unsigned char v) { return v == 0; }); }

Bytes lookup(const Bytes &map, const ImageSize &size, const Bytes &red, const Bytes &green, const Bytes &blue) {
    const size_t x = size_t(size.x);
    Bytes rgb(map.size() * 3);
    for (size_t i = 0; i < map.size(); ++i) {
        const size_t row = i / x, col = i % x;
        unsigned char *out = &rgb[row * 3 * x];
        const size_t k = map[i];
        out[col] = k < red.size() ? red[k] : 0;
        out[x + col] = k < green.size() ? green[k] : 0;
        out[2 * x + col] = k < blue.size() ? blue[k] : 0;
    }
    return rgb;
}

}  // namespace

Picture mapPicture(int mode, ImageSize size) {
    Picture p;
    p.size = size;
    paletteFor(p, isPaletteMode(mode) ? mode : COLORMODE_16COLOR);
    const int n = int(p.red.size());
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) p.map.push_back(uint8_t(indexAt(x, y, n)));
    p.rgb = lookup(p.map, size, p.red, p.green, p.blue);
    return p;
}

Picture picture(int mode, ImageSize size) {
    if (isPaletteMode(mode)) {
        Picture p = mapPicture(mode, size);
        p.map.clear();
        p.red.clear(), p.green.clear(), p.blue.clear();
        return p;
    }
    // A smooth colour field: gradients with a soft wave, kind to lossy coders too.
    Picture p;
    p.size = size;
    const int w = size.x, h = size.y;
    p.rgb.resize(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char *row = &p.rgb[size_t(y) * size_t(w) * 3];
            row[x] = uint8_t(40 + 170 * x / w);
            row[w + x] = uint8_t(30 + 180 * y / h);
            row[2 * w + x] = uint8_t(128 + 60 * std::sin((x + y) / 9.0));
        }
    return p;
}

Picture bitmapPicture(ImageSize size) {
    Picture p = mapPicture(COLORMODE_MONOCHROME, size);
    const size_t rowBytes = bitmapRowBytes(size);
    p.bits.assign(rowBytes * size_t(size.y), 0);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            if (p.map[size_t(y) * size_t(size.x) + size_t(x)])
                p.bits[size_t(y) * rowBytes + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    // Set bits are black: the dispatch writes bitmaps with 0 white and 1 black.
    for (auto &v : p.map) v = uint8_t(!v);
    p.rgb = lookup(p.map, size, p.red, p.green, p.blue);
    for (auto &v : p.map) v = uint8_t(!v);
    return p;
}

namespace {

// Pack-byte rows of a map (the library's own coder, so that runs occur).
struct PackedRows {
    std::vector<Bytes> coded;
    std::vector<unsigned char *> rows;
    explicit PackedRows(const Picture &p) {
        const size_t x = size_t(p.size.x);
        Bytes scratch(2 * x + 2);
        for (int y = 0; y < p.size.y; ++y) {
            const size_t n = packByteEncode(scratch.data(), p.map.data() + size_t(y) * x, x);
            coded.emplace_back(scratch.begin(), scratch.begin() + std::ptrdiff_t(n));
        }
        for (int y = 0; y < p.size.y; ++y)
            rows.push_back(allZero(p.map.data() + size_t(y) * x, x) ? nullptr : coded[size_t(y)].data());
    }
};

// Run-length bitmap rows of a bitmap.
struct RunRows {
    std::vector<std::vector<uint16_t>> runs;
    std::vector<uint16_t *> rows;
    explicit RunRows(const Picture &p) {
        const size_t rowBytes = bitmapRowBytes(p.size);
        for (int y = 0; y < p.size.y; ++y) {
            std::vector<uint16_t> r(maxBitmapRuns(p.size.x));
            r.resize(runLengthEncodeRow(r.data(), p.bits.data() + size_t(y) * rowBytes, p.size.x));
            runs.push_back(std::move(r));
        }
        for (int y = 0; y < p.size.y; ++y)
            rows.push_back(allZero(p.bits.data() + size_t(y) * rowBytes, rowBytes) ? nullptr : runs[size_t(y)].data());
    }
};

}  // namespace

int write(Write entry, const std::string &path, int type, int mode, const Picture &p, int stop) {
    const char *name = path.c_str();
    const int count = int(p.red.size());
    switch (entry) {
    case Write::Rgb: return imageRUX_createFileFromRGB(name, type, mode, &p.size, p.rgb.data(), stop);
    case Write::ExtRgb: return imageRUX_extCreateFileFromRGB(name, type, mode, &p.size, p.rgb.data(), kQuality, stop);
    case Write::Map:
        return imageRUX_createFileFromMap(name, type, mode, &p.size, p.map.data(), p.red.data(), p.green.data(),
                                          p.blue.data(), count, stop);
    case Write::MapPacked: {
        PackedRows rows(p);
        return vekImage_createFileFromBuffer(name, type, mode, &p.size, rows.rows.data(), IMAGEFORMAT_PACKBYTE,
                                             p.red.data(), p.green.data(), p.blue.data(), count, kQuality, stop);
    }
    case Write::Bitmap:
        return vekImage_createFileFromBitMap(name, type, &p.size, p.bits.data(), 0, nullptr, nullptr, stop);
    case Write::BitmapRle: {
        RunRows rows(p);
        return vekImage_createFileFromBitMap(name, type, &p.size, rows.rows.data(), 1, nullptr, nullptr, stop);
    }
    case Write::RowFile: {
        int status = -1;
        ImageFile *file = imageRUX_createFile(&status, name, nullptr, &p.size, type);
        if (!file) return status;
        const size_t x = size_t(p.size.x);
        for (int y = 0; y < p.size.y; ++y) {
            const unsigned char *row = p.rgb.data() + size_t(y) * 3 * x;
            const int put = imageRUX_putRow(file, row, row + x, row + 2 * x);
            if (put != 0 && status == 0) status = put;
        }
        imageRUX_closeFile(file);
        return status;
    }
    case Write::Picture:
    case Write::PictureMemory: return writePictureEntry(entry == Write::PictureMemory, name, type, mode, p, stop);
    }
    return IMAGE_ERR_BAD_ARG;
}

Bytes expectedRgb(const Picture &p, int mode, const GreyRule &rule) {
    if (mode != COLORMODE_GREYSCALE) return p.rgb;
    Bytes out(p.rgb.size());
    const size_t x = size_t(p.size.x);
    for (size_t row = 0; row < size_t(p.size.y); ++row) {
        const unsigned char *in = &p.rgb[row * 3 * x];
        unsigned char *o = &out[row * 3 * x];
        for (size_t i = 0; i < x; ++i) {
            const auto grey = rule ? rule(in[i], in[x + i], in[2 * x + i])
                                   : uint8_t(int(0.30 * in[i] + 0.59 * in[x + i] + 0.11 * in[2 * x + i] + 0.5));
            o[i] = o[x + i] = o[2 * x + i] = grey;
        }
    }
    return out;
}

namespace {

// Which entry reads a written picture back: bitmaps through the bitmap reader where there is one;
// none for a type the library does not read.
std::optional<Read> readBackEntry(Write entry, int type) {
    const Format &r = routeOf(type);
    if (entry == Write::RowFile) return rowFileReads(r) ? std::optional(Read::RowFile) : std::nullopt;
    const bool bitmap = entry == Write::Bitmap || entry == Write::BitmapRle;
    if (bitmap && r.route.toBitmap && r.codec && r.codec->readBitmap) return Read::Bitmap;
    return readsRgb(r) ? std::optional(Read::Rgb) : std::nullopt;
}

// The picture a write case writes.
Picture pictureFor(Write entry, int mode, ImageSize size = {11, 7}) {
    const bool pictureApi = isPictureEntry(entry);
    if (pictureApi && mode == COLORMODE_MONOCHROME) return bitmapPicture(size);
    if (pictureApi && isPaletteMode(mode)) return mapPicture(mode, size);
    switch (entry) {
    case Write::Map:
    case Write::MapPacked: return mapPicture(mode, size);
    case Write::Bitmap:
    case Write::BitmapRle: return bitmapPicture(size);
    default: return picture(mode, size);
    }
}

}  // namespace

Image writeAndReadBack(Write entry, const std::string &path, int type, int mode, const Picture &p) {
    Image im;
    im.status = write(entry, path, type, mode, p);
    if (im.status != 0) return im;
    return read(readBackEntry(entry, type).value_or(Read::Rgb), path, type);
}

double psnr(const Bytes &a, const Bytes &b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

size_t beforeEndOfFacsimile(const Bytes &file, int) {
    // The block is two end-of-line codes, each at least eleven zero bits and a one (fill bits may
    // lengthen the zeros), followed only by the zero bits that pad the last byte; the picture ends
    // with the byte that holds the last bit before the block's zeros.
    constexpr size_t kWindow = 8;
    const size_t n = std::min(kWindow, file.size()), first = file.size() - n;
    for (bool lsbFirst : {false, true}) {
        std::vector<int> bits;
        for (size_t i = first; i < file.size(); ++i)
            for (int b = 0; b < 8; ++b) bits.push_back((file[i] >> (lsbFirst ? b : 7 - b)) & 1);
        ptrdiff_t at = ptrdiff_t(bits.size()) - 1;
        auto zeros = [&] {
            ptrdiff_t counted = 0;
            for (; at >= 0 && bits[size_t(at)] == 0; --at) ++counted;
            return counted;
        };
        zeros();  // the padding
        bool block = true;
        for (int code = 0; code < 2 && block; ++code) {
            block = at >= 0 && bits[size_t(at)] == 1;
            --at;
            block = block && zeros() >= 11;
        }
        if (block) return first + size_t(at + 1 + 7) / 8;
    }
    return file.size();
}

int scaledFlips(int flips) {
    const char *scale = std::getenv("VEK_KIT_FLIPS");
    const int percent = scale ? std::atoi(scale) : 100;
    return std::max(1, int(int64_t(flips) * std::max(percent, 1) / 100));
}

// ---- Cases

std::vector<ReadCase> readCases(const Traits &t, bool polled) {
    std::vector<ReadCase> out;
    for (const Format *format : formats::all()) {
        const int type = format->type;
        if (!belongs(t, type)) continue;
        const Format &r = routeOf(type);
        const Codec *c = r.codec;
        auto add = [&](Read e) {
            if (!polled || (e != Read::Info && e != Read::RowFile)) out.push_back({&t, type, e});
        };
        if ((r.route.info == routes::Info::RowFile && rowFileReads(r)) || (r.route.info == routes::Info::Codec && c && c->info))
            add(Read::Info);
        if (readsRgb(r)) {
            add(Read::Rgb);
            add(Read::RgbScaled);
        }
        if (r.route.toMap != routes::ToMap::None && c && c->readMap) {
            add(Read::Map);
            if (r.route.toMap == routes::ToMap::CallerPacked) add(Read::MapPacked);
        }
        if (r.route.toBitmap && c && c->readBitmap) {
            add(Read::Bitmap);
            add(Read::BitmapRle);
        }
        if (r.rowBackEnd && r.rowBackEnd->open) add(Read::RowFile);
        // Codec readers the dispatch asks only for some files.
        if (c && c->readRgb && r.route.toRgb != routes::ToRgb::Rgb) add(Read::CodecRgb);
        if (c && c->readMap && r.route.toMap == routes::ToMap::None) add(Read::CodecMap);
        // A format of several files has no memory form.
        if ((c && c->readPicture) || readsRgb(r)) {
            add(Read::Picture);
            if (t.companions.empty()) add(Read::PictureMemory);
        }
    }
    return out;
}

std::vector<WriteCase> writeCases(const Traits &t, bool polled) {
    std::vector<WriteCase> out;
    for (const Format *format : formats::all()) {
        const int type = format->type;
        if (!belongs(t, type)) continue;
        const Format &r = routeOf(type);
        auto add = [&](Write e, int mode) {
            if (!polled || e != Write::RowFile) out.push_back({&t, type, e, mode});
        };
        const std::vector<int> modes = offeredModes(t, type);
        if (writesRgb(r)) {
            for (int m : modes) add(Write::Rgb, m);
            if (r.route.callerQuality)
                for (int m : modes) add(Write::ExtRgb, m);
            for (int m : modes)
                if (isPaletteMode(m)) {
                    add(Write::Map, m);
                    add(Write::MapPacked, m);
                }
        }
        const bool bitmapWriter = r.route.fromBitmap && r.codec && r.codec->writeBitmap;
        const bool monochrome = std::find(modes.begin(), modes.end(), COLORMODE_MONOCHROME) != modes.end();
        if (bitmapWriter || (monochrome && writesRgb(r))) {
            add(Write::Bitmap, COLORMODE_MONOCHROME);
            add(Write::BitmapRle, COLORMODE_MONOCHROME);
        }
        if (r.rowBackEnd && r.rowBackEnd->create) add(Write::RowFile, COLORMODE_RGB);
        if (writesRgb(r) || (r.codec && r.codec->writePicture))
            for (int m : modes) {
                add(Write::Picture, m);
                if (t.companions.empty()) add(Write::PictureMemory, m);
            }
    }
    return out;
}

std::string caseName(const ReadCase &c) { return "t" + std::to_string(c.type) + "_" + readName(c.entry); }

std::string caseName(const WriteCase &c) {
    return "t" + std::to_string(c.type) + "_" + writeName(c.entry) + "_m" + std::to_string(c.mode);
}

namespace {

// ---- Fixtures

// A file beside `path`: the same name with another extension.
std::string companionPath(const std::string &path, const std::string &extension) {
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    const size_t end = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : path.size();
    return path.substr(0, end) + "." + extension;
}

// Writes a fixture: the named file and those beside it.
void writeFixture(const std::string &path, const Fixture &f) {
    writeFile(path, f.bytes);
    for (const Companion &c : f.companions) writeFile(companionPath(path, c.extension), c.bytes);
}

// The files a write made beside the named one, as Traits::companions lists them.
std::vector<Companion> companionsOf(const Traits &t, const std::string &path) {
    std::vector<Companion> out;
    for (const std::string &e : t.companions) out.push_back({e, readFile(companionPath(path, e))});
    return out;
}

std::vector<Fixture> fixturesFor(const Traits &t, int type, const TempDir &dir) {
    std::vector<Fixture> out;
    if (t.fixtures) out = t.fixtures(dir, type);
    const Format &r = routeOf(type);
    const std::string path = dir.path("written." + extensionOf(type));
    auto add = [&](const std::string &label, int status) {
        EXPECT_EQ(status, 0) << "writing the fixture " << label;
        if (status != 0) return;
        Bytes bytes = readFile(path);
        if (t.relayout) bytes = t.relayout(bytes);
        out.push_back({label, std::move(bytes), t.defaultFlips, companionsOf(t, path)});
    };
    if (writesRgb(r))
        for (int mode : offeredModes(t, type))
            add("written in mode " + std::to_string(mode), write(Write::Rgb, path, type, mode, picture(mode)));
    if (r.route.fromBitmap && r.codec && r.codec->writeBitmap)
        add("written bitmap", write(Write::Bitmap, path, type, COLORMODE_MONOCHROME, bitmapPicture()));
    return out;
}

// ---- Checks on one read

// A read of a damaged file: a status of the contracts, nothing handed on failure, a usable
// image on success.
void checkRead(const ReadCase &c, const Image &im, const ReadOptions &o) {
    EXPECT_TRUE(knownStatus(c.entry, im.status)) << "status " << im.status;
    if (c.entry == Read::Info) {
        if (im.status == 0)
            EXPECT_TRUE(im.mode == -1 || (im.mode >= COLORMODE_RGB && im.mode <= COLORMODE_MONOCHROME))
                << "mode " << im.mode;
        return;
    }
    if (im.status != 0) {
        EXPECT_FALSE(im.handed) << "an image handed with status " << im.status;
        return;
    }
    EXPECT_TRUE(im.handed) << "success without an image";
    if (c.entry == Read::RowFile)
        EXPECT_TRUE(knownStatus(Read::RowFile, im.rowStatus)) << "row status " << im.rowStatus;
    EXPECT_TRUE(im.size.x >= 0 && im.size.y >= 0) << "success with size " << im.size.x << " x " << im.size.y;
    if (c.entry == Read::RgbScaled) {
        EXPECT_EQ(im.size.x, o.requested.x);
        EXPECT_EQ(im.size.y, o.requested.y);
    }
    if (c.entry == Read::Map || c.entry == Read::MapPacked || c.entry == Read::CodecMap)
        EXPECT_TRUE(im.count >= 0 && im.count <= 256) << "count " << im.count;
}

bool sameSize(const ImageSize &a, const ImageSize &b) { return a.x == b.x && a.y == b.y; }

Bytes paletteRgb(const Image &im) {
    const Bytes red(im.red.begin(), im.red.end()), green(im.green.begin(), im.green.end()),
        blue(im.blue.begin(), im.blue.end());
    return lookup(im.pixels, im.size, red, green, blue);
}

// Row-planar RGB with its rows in the other order.
Bytes turned(const Bytes &rgb, const ImageSize &size) {
    Bytes out;
    const size_t row = 3 * size_t(size.x);
    for (size_t y = size_t(size.y); y-- > 0;)
        out.insert(out.end(), rgb.begin() + std::ptrdiff_t(y * row), rgb.begin() + std::ptrdiff_t((y + 1) * row));
    return out;
}

// Rows in file order, top row first.
Bytes uprightRows(const Image &im) { return im.origin == 2 ? turned(im.pixels, im.size) : im.pixels; }

// Whether a part-read map holds the first rows of the whole one and nothing after them (absent
// rows read as zeros).
bool firstRowsOf(const Image &part, const Image &whole) {
    if (!sameSize(part.size, whole.size) || part.pixels.size() != whole.pixels.size() || whole.size.x <= 0)
        return false;
    const size_t row = size_t(whole.size.x), rows = whole.pixels.size() / row;
    size_t y = 0;
    while (y < rows && std::equal(whole.pixels.begin() + std::ptrdiff_t(y * row),
                                  whole.pixels.begin() + std::ptrdiff_t((y + 1) * row),
                                  part.pixels.begin() + std::ptrdiff_t(y * row)))
        ++y;
    for (; y < rows; ++y)
        if (!allZero(part.pixels.data() + y * row, row)) return false;
    return true;
}

// Polls of the codec reader the dispatch asks for a true-colour read of this file.
int readerPolls(const Format &r, int type, const std::string &path) {
    StopFunction never;
    const Codec &c = *r.codec;
    bool trueColour = r.route.toRgb == routes::ToRgb::Rgb;
    if (r.route.toRgb == routes::ToRgb::ByInfoMode) {
        int mode = 0;
        ImageSize ignored{};
        ReadResult info{.size = &ignored, .mode = &mode};
        if (c.info) c.info({path.c_str(), type}, info);
        trueColour = mode == COLORMODE_RGB;
    }
    Image im = trueColour ? readRgb(c, type, path, never.id()) : readMap(c, type, path, 0, never.id());
    EXPECT_EQ(im.status, 0);
    return never.calls();
}

// The statuses a write passes through as the stop comes later: each stage's stop status in
// order (a stage may have no polls).
std::vector<int> writeStages(const WriteCase &c, const Picture &p) {
    const Format &r = routeOf(c.type);
    const Traits &t = *c.traits;
    auto rgbStages = [&](int mode) {
        if (r.route.fromRgb == routes::FromRgb::RowFile) return std::vector<int>{kAnswer};
        std::vector<int> s;
        // The palette optimiser answers 1 when it is stopped.
        if (mode == COLORMODE_16COLOR || mode == COLORMODE_256COLOR) s.push_back(1);
        s.push_back(stopStatus(t.rgbWriterStop));
        return s;
    };
    auto mapStages = [&](int mode, int count) {
        const bool fits = (mode == COLORMODE_MONOCHROME && count < 3) || (mode == COLORMODE_16COLOR && count <= 16) ||
                          (mode == COLORMODE_256COLOR && count <= 256);
        if (fits && (r.route.mapModes & routes::modeBit(mode))) return std::vector<int>{stopStatus(t.mapWriterStop)};
        std::vector<int> s{kAnswer};  // the conversion to true colour
        for (int status : rgbStages(mode)) s.push_back(status);
        return s;
    };
    switch (c.entry) {
    case Write::Picture:
    case Write::PictureMemory: return {IMAGE_ERR_ABORTED};
    case Write::Rgb:
    case Write::ExtRgb: return rgbStages(c.mode);
    case Write::Map:
    case Write::MapPacked: return mapStages(c.mode, int(p.red.size()));
    case Write::Bitmap:
    case Write::BitmapRle:
        if (r.route.fromBitmap) return {stopStatus(t.bitmapWriterStop)};
        return mapStages(COLORMODE_MONOCHROME, 2);
    default: return {};
    }
}

}  // namespace

// ---- The read suite

namespace {

// A read case's folder, its fixtures and the name the file under test takes.
struct ReadSetup {
    TempDir dir;
    Quiet quiet;
    std::vector<Fixture> fixtures;
    std::string path;
    explicit ReadSetup(const ReadCase &c)
        : quiet(*c.traits), fixtures(fixturesFor(*c.traits, c.type, dir)),
          path(dir.path("fixture." + extensionOf(c.type))) {}
};

void damageLoop(const ReadCase &c, bool truncations) {
    const Traits &t = *c.traits;
    ReadSetup s(c);
    const std::vector<Fixture> &fixtures = s.fixtures;
    const std::string &path = s.path;
    const ReadOptions options;
    for (size_t f = 0; f < fixtures.size(); ++f) {
        const Fixture &fixture = fixtures[f];
        SCOPED_TRACE(fixture.name);
        writeFixture(path, fixture);
        size_t allBytes = fixture.bytes.size();
        for (const Companion &k : fixture.companions) allBytes += k.bytes.size();
        // The named file, then each file beside it, damaged in turn while the others stay intact.
        for (size_t k = 0; k <= fixture.companions.size(); ++k) {
            const std::string ext = k ? fixture.companions[k - 1].extension : "";
            const Bytes &original = k ? fixture.companions[k - 1].bytes : fixture.bytes;
            const std::string target = k ? companionPath(path, ext) : path;
            std::optional<::testing::ScopedTrace> trace;
            if (k) trace.emplace(__FILE__, __LINE__, "the file beside it with the extension " + ext);
            // The files beside a named one hold picture data to their ends.
            const size_t pictureEnd = !k && t.pictureEnd ? t.pictureEnd(original, c.type) : original.size();
            size_t round = 0;
            auto check = [&](const Bytes &bytes) {
                if (::testing::Test::HasFailure()) return;
                writeFile(target, bytes);
                BlockCount blocks;
                Image im;
                size_t largest = 0;
                {
                    LargestRequest watch;
                    im = read(c.entry, path, c.type, options);
                    largest = watch.largest;
                }
                checkRead(c, im, options);
                EXPECT_LE(largest, mostForFile(allBytes - original.size() + bytes.size()))
                    << "a block out of proportion to the file";
                if (truncations && c.entry != Read::Info && bytes.size() < pictureEnd) {
                    EXPECT_TRUE(im.status != 0 || im.rowStatus != 0) << "a file cut inside its picture read as whole";
                }
                if (t.damaged)
                    t.damaged({c.entry, c.type, path, truncations, im.status, im.size, im.mode, im.count, ext});
                EXPECT_EQ(blocks.change(), 0) << "host blocks leaked";
                if (::testing::Test::HasFailure())
                    ADD_FAILURE() << "damaged copy: "
                                  << (truncations ? "cut to " + std::to_string(bytes.size()) + " of " +
                                                        std::to_string(original.size()) + " bytes"
                                                  : "flip round " + std::to_string(round));
                ++round;
            };
            if (truncations) forEachTruncation(original, check);
            else forEachByteFlip(original, scaledFlips(fixture.flips ? fixture.flips : t.defaultFlips),
                                 uint32_t(1 + f + 1000 * k), check);
            writeFile(target, original);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace

TEST_P(CodecKitRead, Truncations) {
    VEK_KIT_KNOWN("Truncations");
    damageLoop(GetParam(), true);
}

TEST_P(CodecKitRead, Flips) {
    VEK_KIT_KNOWN("Flips");
    damageLoop(GetParam(), false);
}

// Every fixture read through this entry point agrees with its true-colour read, and with the
// entry point's siblings.
TEST_P(CodecKitRead, Agreement) {
    VEK_KIT_KNOWN("Agreement");
    const ReadCase &c = GetParam();
    const Traits &t = *c.traits;
    const Format &r = routeOf(c.type);
    ReadSetup s(c);
    LeakCheck leaks;
    const std::string &path = s.path;
    const ReadOptions options;
    for (const Fixture &fixture : s.fixtures) {
        SCOPED_TRACE(fixture.name);
        writeFixture(path, fixture);
        const Image reference = readsRgb(r) ? read(Read::Rgb, path, c.type) : Image{IMAGE_ERR_BAD_FORMAT};
        if (readsRgb(r)) {
            ASSERT_EQ(reference.status, 0) << "a fixture must read as true colour";
        }
        // By name: the type comes from the extension or the content, for the types the plug-in
        // interface's own tables know (the types beyond them are found by the picture API only).
        if (readsRgb(r) && (r.extension || r.probed)) {
            const Image named = read(Read::Rgb, path, -1);
            EXPECT_EQ(named.status, 0);
            EXPECT_EQ(named.pixels, reference.pixels);
        }
        const Image im = read(c.entry, path, c.type, options);
        checkRead(c, im, options);
        if (im.status != 0) continue;  // the entry point need not take every kind of file
        const bool ref = reference.status == 0;
        switch (c.entry) {
        case Read::Info: {
            if (ref) {
                EXPECT_TRUE(sameSize(im.size, reference.size));
            }
            EXPECT_NE(im.mode, -1);
            // Every output may be null.
            EXPECT_EQ(imageRUX_readFileInfo(nullptr, nullptr, nullptr, path.c_str(), c.type), 0);
            break;
        }
        case Read::Rgb: EXPECT_EQ(im.pixels, reference.pixels); break;
        case Read::RgbScaled: {
            if (!ref) break;
            // The row-file read scales the rows in file order and turns the result after, so a
            // file stored bottom row first is scaled from its bottom row.
            const bool bottomUp = r.route.toRgb == routes::ToRgb::RowFile && read(Read::Info, path, c.type).origin == 2;
            const Bytes source = bottomUp ? turned(reference.pixels, reference.size) : reference.pixels;
            unsigned char *scaled = nullptr;
            ASSERT_EQ(imageRUX_resize(&scaled, &options.requested, source.data(), &reference.size, 0), 0);
            Bytes expected(scaled, scaled + size_t(options.requested.x) * size_t(options.requested.y) * 3);
            ruxSystem_vekFree(scaled);
            if (bottomUp) expected = turned(expected, options.requested);
            EXPECT_EQ(im.pixels, expected);
            break;
        }
        case Read::Map:
        case Read::MapPacked:
        case Read::CodecMap: {
            const bool rgb = c.entry == Read::CodecMap && im.count == 0 && r.route.toRgb == routes::ToRgb::MapOrRgb;
            if (ref) EXPECT_EQ(rgb ? im.pixels : paletteRgb(im), reference.pixels);
            if (c.entry == Read::MapPacked) {
                const Image plain = read(Read::Map, path, c.type);
                EXPECT_EQ(im.pixels, plain.pixels);
                EXPECT_EQ(im.count, plain.count);
                EXPECT_EQ(im.red, plain.red);
            }
            // The palette arrays past the count are the caller's.
            if (!rgb && im.count < 256) {
                const Image filled = read(c.entry, path, c.type, {.paletteFill = 0xA5});
                for (int i = std::max(im.count, 0); i < 256; ++i) {
                    EXPECT_EQ(filled.red[size_t(i)], 0xA5) << "entry " << i << " of " << im.count;
                    if (filled.red[size_t(i)] != 0xA5) break;
                }
            }
            break;
        }
        case Read::BitmapRle: {
            const Image plain = read(Read::Bitmap, path, c.type);
            ASSERT_EQ(plain.status, 0);
            EXPECT_EQ(im.pixels, plain.pixels);
            break;
        }
        case Read::RowFile:
            if (ref && (im.origin == 0 || im.origin == 2)) EXPECT_EQ(uprightRows(im), reference.pixels);
            break;
        case Read::CodecRgb:
            if (ref) EXPECT_EQ(im.pixels, reference.pixels);
            break;
        case Read::Picture: {
            const auto &composed = t.composedPictures;
            if (std::find(composed.begin(), composed.end(), fixture.name) != composed.end()) break;
            if (ref) EXPECT_TRUE(agreesWithRgb(im, reference)) << "the picture's colours are not the RGB read's";
            break;
        }
        case Read::PictureMemory: {
            const Image file = read(Read::Picture, path, c.type);
            EXPECT_EQ(im.pixels, file.pixels) << "a memory read unlike the file read";
            EXPECT_EQ(im.mode, file.mode);
            EXPECT_EQ(im.count, file.count);
            break;
        }
        default: break;
        }
    }
}

// No byte handed over depends on what the memory held before: each fixture, and copies of it cut
// short (each of its files in turn), read alike from memory filled with 0x00 and with 0xFF.
TEST_P(CodecKitRead, StaleMemory) {
    VEK_KIT_KNOWN("StaleMemory");
    const ReadCase &c = GetParam();
    ReadSetup s(c);
    for (const Fixture &fixture : s.fixtures) {
        SCOPED_TRACE(fixture.name);
        writeFixture(s.path, fixture);
        for (size_t k = 0; k <= fixture.companions.size(); ++k) {
            const Bytes &original = k ? fixture.companions[k - 1].bytes : fixture.bytes;
            const std::string target = k ? companionPath(s.path, fixture.companions[k - 1].extension) : s.path;
            // Every length would repeat the truncation test; some 64 lengths a file will do.
            const size_t step = std::max<size_t>(1, original.size() / 64);
            for (size_t n = original.size(); n > 0; n = n > step ? n - step : 0) {
                writeFile(target, Bytes(original.begin(), original.begin() + std::ptrdiff_t(n)));
                Image im[2];
                for (int j = 0; j < 2; ++j) {
                    FilledMemory memory(j ? 0xFF : 0x00);
                    im[j] = read(c.entry, s.path, c.type);
                }
                if (im[0].status != 0 || im[1].status != 0) continue;
                EXPECT_EQ(im[0].pixels, im[1].pixels)
                    << target << " cut to " << n << " of " << original.size() << " bytes";
                EXPECT_EQ(im[0].count, im[1].count);
                EXPECT_EQ(im[0].mode, im[1].mode);
                if (HasFailure()) return;
            }
            writeFile(target, original);
        }
    }
}

TEST_P(CodecKitRead, MissingFile) {
    VEK_KIT_KNOWN("MissingFile");
    const ReadCase &c = GetParam();
    if (c.entry == Read::PictureMemory) GTEST_SKIP() << "memory has no file to miss";
    TempDir dir;
    Quiet quiet(*c.traits);
    LeakCheck leaks;
    const Image im = read(c.entry, dir.path("missing." + extensionOf(c.type)), c.type);
    // The row-file handle says it in its own terms, the whole-file reads in theirs.
    EXPECT_EQ(im.status, c.entry == Read::RowFile ? ROWFILE_CANNOT_OPEN : IMAGE_ERR_CANNOT_OPEN);
    EXPECT_FALSE(im.handed);
}

// Allocation failure at every step: IMAGE_ERR_NO_MEMORY, nothing handed, no leak; the read that
// succeeds delivers what a read without limits does.
TEST_P(CodecKitRead, Exhaustion) {
    VEK_KIT_KNOWN("Exhaustion");
    const ReadCase &c = GetParam();
    ReadSetup s(c);
    const std::string &path = s.path;
    for (const Fixture &fixture : s.fixtures) {
        SCOPED_TRACE(fixture.name);
        writeFixture(path, fixture);
        const Image reference = read(c.entry, path, c.type);
        if (reference.status != 0) continue;
        const int allocations = exhaustAllocations([&] {
            const Image im = read(c.entry, path, c.type);
            if (im.status == 0 && im.rowStatus != 0) return im.rowStatus;  // a row the handle could not get
            if (im.status != 0) {
                EXPECT_FALSE(im.handed) << "an image handed with status " << im.status;
            } else {
                EXPECT_EQ(im.pixels, reference.pixels);
                EXPECT_TRUE(sameSize(im.size, reference.size));
            }
            return im.status;
        }, 400);
        // The sweep saw every block handed over fail in turn.
        EXPECT_GE(allocations, reference.blocks);
        if (HasFailure()) return;
    }
}

// A stop at every poll: the status the stage's contract names, no poll after it, nothing handed
// (a stopped resize hands its part-scaled image, the row-file read its part-filled one).
TEST_P(CodecKitReadPolled, Stops) {
    VEK_KIT_KNOWN("Stops");
    const ReadCase &c = GetParam();
    const Traits &t = *c.traits;
    const Format &r = routeOf(c.type);
    ReadSetup s(c);
    const std::string &path = s.path;
    const ReadOptions plain;
    for (const Fixture &fixture : s.fixtures) {
        SCOPED_TRACE(fixture.name);
        writeFixture(path, fixture);
        int polls = 0;
        Image whole;
        {
            StopFunction never;
            ReadOptions o;
            o.stop = never.id();
            whole = read(c.entry, path, c.type, o);
            if (whole.status != 0) continue;
            polls = never.calls();
        }
        // Stages of a true-colour read: the reader, the conversion of a palette result, the resize.
        const bool rgbEntry = c.entry == Read::Rgb || c.entry == Read::RgbScaled;
        const bool rowFileRead = rgbEntry && r.route.toRgb == routes::ToRgb::RowFile;
        int readerEnd = polls, convertEnd = polls;
        if (rgbEntry && !rowFileRead) {
            readerEnd = readerPolls(r, c.type, path);
            StopFunction never;
            ReadOptions o;
            o.stop = never.id();
            read(Read::Rgb, path, c.type, o);
            convertEnd = never.calls();
            EXPECT_LE(readerEnd, convertEnd);
        }
        for (int k = 0; k < polls; ++k) {
            SCOPED_TRACE("stop at poll " + std::to_string(k));
            BlockCount blocks;
            StopFunction stop(k, kAnswer);
            ReadOptions o;
            o.stop = stop.id();
            const Image im = read(c.entry, path, c.type, o);
            EXPECT_EQ(stop.calls(), k + 1) << "polls after the stop";
            const bool bitmapEntry = c.entry == Read::Bitmap || c.entry == Read::BitmapRle;
            int status = stopStatus(bitmapEntry && t.bitmapReaderStop ? *t.bitmapReaderStop : t.readerStop);
            // The map readers' contract; an RGB reader hands nothing after a stop.
            const bool mapEntry = c.entry == Read::Map || c.entry == Read::MapPacked || c.entry == Read::CodecMap;
            bool handed = t.stoppedMapRead == StoppedMapRead::Picture && mapEntry;
            if (isPictureEntry(c.entry)) {
                status = IMAGE_ERR_ABORTED;
                handed = false;
            } else if (rowFileRead) {
                status = 1;
                handed = true;
            } else if (rgbEntry && k >= readerEnd) {
                status = kAnswer;
                handed = k >= convertEnd;  // the resize hands what it has scaled
            }
            EXPECT_EQ(im.status, status);
            if (t.stoppedMapRead == StoppedMapRead::PackedRows && c.entry == Read::MapPacked && im.handed) {
                EXPECT_TRUE(firstRowsOf(im, whole)) << "a stopped read handed rows other than the first ones";
            } else {
                EXPECT_EQ(im.handed, handed);
            }
            if (handed && c.entry == Read::RgbScaled) EXPECT_TRUE(sameSize(im.size, plain.requested));
            EXPECT_EQ(blocks.change(), 0) << "host blocks leaked";
            if (HasFailure()) return;
        }
    }
}

// ---- The write suite

namespace {

struct WriteSetup {
    TempDir dir;
    std::optional<MessageRecorder> quiet;
    std::string path;
    Picture p;
    explicit WriteSetup(const WriteCase &c) {
        if (c.traits->quiet) quiet.emplace();
        path = dir.path("out." + extensionOf(c.type));
        p = pictureFor(c.entry, c.mode);
    }
};

}  // namespace

// The picture written through the entry point reads back as written (within the codec's loss).
TEST_P(CodecKitWrite, ReadBack) {
    VEK_KIT_KNOWN("ReadBack");
    const WriteCase &c = GetParam();
    const Traits &t = *c.traits;
    WriteSetup s(c);
    LeakCheck leaks;
    const std::optional<Read> back = readBackEntry(c.entry, c.type);
    if (!back && !t.readBack) {
        ASSERT_EQ(write(c.entry, s.path, c.type, c.mode, s.p), 0);
        GTEST_SKIP() << "no reader to read the file back";
    }
    // The kit's picture, and sizes at the edges of row padding, nibble and bit packing.
    for (const ImageSize size : {ImageSize{11, 7}, ImageSize{1, 1}, ImageSize{2, 3}, ImageSize{9, 2},
                                 ImageSize{33, 4}}) {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        const Picture p = pictureFor(c.entry, c.mode, size);
        Image im;
        if (back) {
            im = writeAndReadBack(c.entry, s.path, c.type, c.mode, p);
        } else {
            ASSERT_EQ(write(c.entry, s.path, c.type, c.mode, p), 0);
            im = t.readBack(s.path, c.type);
        }
        ASSERT_EQ(im.status, 0);
        ASSERT_TRUE(sameSize(im.size, p.size));
        const bool bits = back == Read::Bitmap;
        // A grey picture holds the image model's grey values, which a writer of its own grey rule
        // keeps as they are.
        const GreyRule grey = isPictureEntry(c.entry) ? GreyRule{} : t.grey;
        const Bytes expected = bits ? maskedBits(p.bits, p.size) : expectedRgb(p, c.mode, grey);
        // Lossy coders are judged on the kit's picture only: a few pixels say little.
        if (t.minPsnr > 0 && !bits) {
            if (size.x == 11 && size.y == 7) EXPECT_GE(psnr(im.pixels, expected), t.minPsnr);
        } else {
            EXPECT_EQ(im.pixels, expected);
        }
    }
}

TEST_P(CodecKitWrite, Exhaustion) {
    VEK_KIT_KNOWN("Exhaustion");
    const WriteCase &c = GetParam();
    WriteSetup s(c);
    ASSERT_EQ(write(c.entry, s.path, c.type, c.mode, s.p), 0);
    const Bytes reference = readFile(s.path);
    const std::vector<Companion> companions = companionsOf(*c.traits, s.path);
    exhaustAllocations([&] {
        const int status = write(c.entry, s.path, c.type, c.mode, s.p);
        if (c.traits->afterWrite) c.traits->afterWrite();
        if (status == 0) {
            EXPECT_EQ(readFile(s.path), reference) << "a file unlike the one written without limits";
            const std::vector<Companion> now = companionsOf(*c.traits, s.path);
            for (size_t k = 0; k < now.size(); ++k)
                EXPECT_EQ(now[k].bytes, companions[k].bytes)
                    << "a file ." << now[k].extension << " unlike the one written without limits";
        }
        return status;
    }, 400);
}

// A stop at every poll: the statuses of the stages in order (conversion, palette optimiser,
// rows), no poll after the stop, no leak.
TEST_P(CodecKitWritePolled, Stops) {
    VEK_KIT_KNOWN("Stops");
    const WriteCase &c = GetParam();
    WriteSetup s(c);
    int polls = 0;
    {
        StopFunction never;
        ASSERT_EQ(write(c.entry, s.path, c.type, c.mode, s.p, never.id()), 0);
        polls = never.calls();
    }
    EXPECT_GE(polls, 1) << "a write that never polls";
    const std::vector<int> stages = writeStages(c, s.p);
    size_t stage = 0;
    for (int k = 0; k < polls; ++k) {
        SCOPED_TRACE("stop at poll " + std::to_string(k));
        BlockCount blocks;
        StopFunction stop(k, kAnswer);
        const int status = write(c.entry, s.path, c.type, c.mode, s.p, stop.id());
        if (c.traits->afterWrite) c.traits->afterWrite();
        EXPECT_EQ(stop.calls(), k + 1) << "polls after the stop";
        size_t next = stage;
        while (next < stages.size() && stages[next] != status) ++next;
        EXPECT_LT(next, stages.size()) << "status " << status << " after stage " << stage;
        if (next < stages.size()) stage = next;
        EXPECT_EQ(blocks.change(), 0) << "host blocks leaked";
        if (HasFailure()) return;
    }
}

TEST_P(CodecKitWrite, CannotCreate) {
    VEK_KIT_KNOWN("CannotCreate");
    const WriteCase &c = GetParam();
    if (c.entry == Write::PictureMemory) GTEST_SKIP() << "memory has no folder to miss";
    WriteSetup s(c);
    LeakCheck leaks;
    const std::string path = s.dir.path("no/such/dir." + extensionOf(c.type));
    const std::vector<int> &modes = c.traits->rowFileModes;
    const bool rowFile = c.entry == Write::RowFile ||
                         (!isPictureEntry(c.entry) &&
                         ((c.entry == Write::Rgb || c.entry == Write::ExtRgb) &&
                          (routeOf(c.type).route.fromRgb == routes::FromRgb::RowFile ||
                           std::find(modes.begin(), modes.end(), c.mode) != modes.end())));
    EXPECT_EQ(write(c.entry, path, c.type, c.mode, s.p), rowFile ? ROWFILE_CANNOT_OPEN : IMAGE_ERR_CANNOT_OPEN);
    if (c.traits->afterWrite) c.traits->afterWrite();
    EXPECT_FALSE(std::filesystem::exists(s.dir.path("no")));
}

// A write the disk refuses fails (IMAGE_ERROR, or IMAGE_ERR_WRITE where a writer checks with it)
// and leaks nothing. A format of several files makes them beside the named one, which /dev/full
// cannot have: it writes into its own folder with no byte allowed into any file.
TEST_P(CodecKitWritePolled, FullDisk) {
    VEK_KIT_KNOWN("FullDisk");
    const WriteCase &c = GetParam();
    if (c.entry == Write::PictureMemory) GTEST_SKIP() << "memory is never full";
    const bool several = !c.traits->companions.empty();
    if (!several && !std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WriteSetup s(c);
    LeakCheck leaks;
    int status = 0;
    if (several) {
        FileSizeLimit nothing(0);
        status = write(c.entry, s.path, c.type, c.mode, s.p);
    } else {
        status = write(c.entry, "/dev/full", c.type, c.mode, s.p);
    }
    // libtiff writes its header as it opens the file, and answers that it cannot.
    EXPECT_TRUE(status == IMAGE_ERROR || status == IMAGE_ERR_WRITE || status == IMAGE_ERR_CANNOT_OPEN)
        << "status " << status;
}

}  // namespace vek::test::kit
