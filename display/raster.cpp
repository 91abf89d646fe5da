// Raster elements of the host's design file: a raster header element and one component element
// per row (or per piece of a row), in a host element descriptor.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "color/convert.h"
#include "color/palette_optimizer.h"
#include "core/guard.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/stop.h"
#include "display/display.h"
#include "vekimage/display.h"

namespace vek::display {
namespace {

constexpr uint32_t kHeaderType = 87, kComponentType = 88;
constexpr size_t kHeaderBytes = 96;
constexpr size_t kComponentHead = 52;
// A component element is at most 1536 bytes, which leaves 1484 for its data.
constexpr size_t kMaxElementBytes = 1536;
constexpr size_t kMaxDataBytes = kMaxElementBytes - kComponentHead;
constexpr size_t kMaxRuns = kMaxDataBytes / 2;
static_assert(kMaxRuns % 2 == 0, "continued bilevel rows must resume with a background run");
constexpr int32_t kPiecePixels = 1400;
constexpr int kPaletteColors = 240;
constexpr int kMaxSide = 65535;  // widths, heights, columns and rows are 16-bit fields
constexpr int kFormatBytes = 2, kFormatRunLengths = 9;
constexpr const char *kPaletteName = "Image Palette";

void put16(unsigned char *e, size_t at, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(e + at, &w, 2);
}
void put32(unsigned char *e, size_t at, uint32_t v) { std::memcpy(e + at, &v, 4); }

// A coordinate in whole units. One unit is kept free at both ends of the 32-bit range, so that
// the component ranges, computed from the rounded origin, round inside it too.
std::optional<int32_t> coordinate(double v) {
    constexpr double low = double(std::numeric_limits<int32_t>::min()) + 1;
    constexpr double high = double(std::numeric_limits<int32_t>::max()) - 1;
    if (!std::isfinite(v) || v < low || v > high) return std::nullopt;
    return int32_t(host().conversions->roundDoubleToLong(v));
}

struct Layout {
    int format = kFormatBytes;
    uint8_t foreground = 1, background = 0;
};

// At most two indices used: bilevel run lengths. Of two indices, index 0 is the background when
// the background flag asks for it, else the rarer one is the foreground (the higher one on a tie).
// A single index is both foreground and background, so that every pixel is a foreground pixel
// and shows even where the background is not drawn.
Layout chooseLayout(const uint64_t (&counts)[256], bool backgroundFlag) {
    int used = 0, first = -1, second = -1;
    for (int i = 0; i < 256; ++i) {
        if (!counts[i]) continue;
        ++used;
        if (first < 0)
            first = i;
        else if (second < 0)
            second = i;
    }
    Layout layout;
    if (used > 2) return layout;
    layout.format = kFormatRunLengths;
    if (used == 1) {
        layout.foreground = layout.background = uint8_t(first);
    } else if (backgroundFlag) {
        const bool zeroIsBackground = first == 0;
        layout.background = uint8_t(zeroIsBackground ? 0 : second);
        layout.foreground = uint8_t(zeroIsBackground ? second : first);
    } else {
        const bool firstRarer = counts[first] < counts[second];
        layout.foreground = uint8_t(firstRarer ? first : second);
        layout.background = uint8_t(firstRarer ? second : first);
    }
    return layout;
}

// The host's element descriptor until it is handed to the caller.
class ElementList {
public:
    explicit ElementList(void *list) : list_(list) {}
    ~ElementList() {
        if (list_) host().designFile->freeDescriptor(list_);
    }
    ElementList(const ElementList &) = delete;
    ElementList &operator=(const ElementList &) = delete;
    void *get() const { return list_; }
    void *release() { return std::exchange(list_, nullptr); }

private:
    void *list_;
};

// Writes the component elements of one image: the fields every component shares, and the range
// of its row.
class Components {
public:
    Components(unsigned char *element, const unsigned char *header, double scale)
        : e_(element), header_(header), scale_(scale) {
        std::memcpy(&originY_, header + 84, 4);
    }

    // The element's data area, filled by the caller before append.
    unsigned char *data() const { return e_ + kComponentHead; }

    int append(void *list, int32_t row, int32_t firstColumn, int32_t pixels, size_t dataBytes) const {
        const size_t even = (dataBytes + 1) & ~size_t(1);
        if (even != dataBytes) e_[kComponentHead + dataBytes] = 0;
        const uint32_t words = uint32_t((kComponentHead + even) / 2);
        uint16_t word0;
        std::memcpy(&word0, header_, 2);
        put16(e_, 0, (word0 & ~0x7F00u) | (kComponentType << 8) | 0x80u);
        put16(e_, 2, words - 2);
        std::memcpy(e_ + 4, header_ + 4, 24);
        DesignFileServices &file = *host().designFile;
        ConversionServices &conv = *host().conversions;
        const long low = conv.roundDoubleToLong(double(originY_) - double(row + 1) * scale_);
        const long high = conv.roundDoubleToLong(double(originY_) - double(row) * scale_);
        put32(e_, 8, file.toScanFormat(int32_t(low)));
        put32(e_, 20, file.toScanFormat(int32_t(high)));
        std::memcpy(e_ + 28, header_ + 28, 2);  // graphic group
        put16(e_, 30, words - 16);
        std::memcpy(e_ + 32, header_ + 32, 2);  // properties
        std::memset(e_ + 34, 0, 2);
        std::memcpy(e_ + 36, header_ + 36, 4);  // symbology
        std::memcpy(e_ + 40, header_ + 44, 4);  // raster flags
        e_[44] = header_[48];
        e_[45] = header_[49];
        put16(e_, 46, uint32_t(firstColumn));
        put16(e_, 48, uint32_t(row));
        put16(e_, 50, uint32_t(pixels));
        return file.appendElement(list, e_) == 0 ? 0 : IMAGE_ERROR;
    }

private:
    unsigned char *e_;
    const unsigned char *header_;
    double scale_;
    int32_t originY_ = 0;
};

// Byte format: pieces of at most 1400 pixels, each with its first column.
int appendByteRow(const Components &c, void *list, const unsigned char *mapRow, int32_t width, int32_t row) {
    for (int32_t first = 0; first < width; first += kPiecePixels) {
        const int32_t pixels = std::min(kPiecePixels, width - first);
        std::memcpy(c.data(), mapRow + first, size_t(pixels));
        if (int failed = c.append(list, row, first, pixels, size_t(pixels))) return failed;
    }
    return 0;
}

// Bilevel run lengths, alternately background and foreground from a background run (0 when the
// row starts with the foreground). A row whose runs do not fit one component goes on in further
// components, each with its first column; as a component holds an even number of runs, each of
// them starts with a background run too.
int appendRunRow(const Components &c, void *list, const unsigned char *mapRow, int32_t width, int32_t row,
                 uint8_t foreground, uint16_t *runs) {
    size_t n = 0;
    bool inForeground = false;
    uint32_t length = 0;
    for (int32_t x = 0; x < width; ++x) {
        const bool isForeground = mapRow[x] == foreground;
        if (isForeground != inForeground) {
            runs[n++] = uint16_t(length);
            length = 0;
            inForeground = isForeground;
        }
        ++length;
    }
    runs[n++] = uint16_t(length);

    size_t next = 0;
    int32_t column = 0;
    while (next < n) {
        unsigned char *data = c.data();
        size_t count = 0;
        const int32_t first = column;
        while (next < n && count < kMaxRuns) {
            put16(data, 2 * count++, runs[next]);
            column += runs[next++];
        }
        if (int failed = c.append(list, row, first, column - first, 2 * count)) return failed;
    }
    return 0;
}

void buildHeader(unsigned char *e, const int32_t (&range)[6], const ImageSize &size, const RasterRequest &q,
                 const Layout &layout) {
    DesignFileServices &file = *host().designFile;
    const ActiveSettings active = file.activeSettings();
    std::memset(e, 0, kHeaderBytes);
    put16(e, 0, (kHeaderType << 8) | uint32_t(q.level));
    put16(e, 2, kHeaderBytes / 2 - 2);
    for (size_t i = 0; i < 6; ++i) put32(e, 4 + 4 * i, file.toScanFormat(range[i]));
    put16(e, 28, active.graphicGroup);
    put16(e, 30, 32);
    put16(e, 32, active.properties | (1u << 9));
    put32(e, 36, active.symbology);
    const uint32_t flags = (1u << 2) | (uint32_t(layout.format) << 3) | (1u << 8) |
                           (uint32_t(q.background ? 1 : 0) << 9) | (1u << 10);
    put32(e, 44, flags);
    e[48] = layout.background;
    e[49] = layout.foreground;
    put16(e, 50, uint32_t(size.x));
    put16(e, 52, uint32_t(size.y));
    std::memcpy(e + 72, &q.scale, 8);
    put32(e, 80, uint32_t(range[0]));
    put32(e, 84, uint32_t(range[4]));
    put32(e, 88, uint32_t(range[2]));
}

}  // namespace

int createRaster(void **descriptor, const unsigned char *rgb, const ImageSize &size, const RasterRequest &q,
                 int stop) {
    if (size.x < 1 || size.y < 1 || size.x > kMaxSide || size.y > kMaxSide) return IMAGE_ERR_BAD_ARG;
    if (q.level < 0 || q.level > 63 || !std::isfinite(q.scale) || q.scale <= 0) return IMAGE_ERR_BAD_ARG;
    // x low, y low, z low, x high, y high, z high; the origin is the top-left corner.
    const auto [ox, oy, oz] = q.origin;
    const double corners[6] = {ox, oy - size.y * q.scale, oz, ox + size.x * q.scale, oy, oz};
    int32_t range[6];
    for (size_t i = 0; i < 6; ++i) {
        const std::optional<int32_t> v = coordinate(corners[i]);
        if (!v) return IMAGE_ERR_BAD_ARG;
        range[i] = *v;
    }

    DesignFileServices &file = *host().designFile;
    unsigned char table[256 * 3];
    if (file.getColorTable(table) != 0) return IMAGE_ERROR;
    if (!q.useColorTable) {
        unsigned char r[kPaletteColors], g[kPaletteColors], b[kPaletteColors];
        int n = 0;
        if (palette::optimize(r, g, b, &n, kPaletteColors, rgb, size, stop)) return 1;
        // The image's colours go to the top of the table, below entry 255.
        for (int k = 0; k < n; ++k) {
            unsigned char *entry = table + 3 * (255 - n + k);
            entry[0] = r[k];
            entry[1] = g[k];
            entry[2] = b[k];
        }
        if (file.attachColorTable(kPaletteName, table) != 0) return IMAGE_ERROR;
    }
    unsigned char red[256], green[256], blue[256];
    for (int i = 0; i < 256; ++i) {
        red[i] = table[3 * i];
        green[i] = table[3 * i + 1];
        blue[i] = table[3 * i + 2];
    }
    unsigned char *indices = nullptr;
    const int converted = rgbToMap(&indices, rgb, size, {red, green, blue, 256}, 256, 1.0, 0);
    HostBlock map = HostBlock::adopt(indices);
    if (converted != 0) return converted;

    const size_t width = size_t(size.x);
    uint64_t counts[256] = {};
    for (size_t i = 0, n = width * size_t(size.y); i < n; ++i) ++counts[map.data()[i]];
    const Layout layout = chooseLayout(counts, q.background);
    const bool runLengths = layout.format == kFormatRunLengths;

    Scratch element = Scratch::tagged(tag("RSTe"), kMaxElementBytes);
    Scratch runs = runLengths ? Scratch::tagged(tag("RSTr"), 2 * (width + 1)) : Scratch();
    if (!element || (runLengths && !runs)) return IMAGE_ERR_NO_MEMORY;

    unsigned char header[kHeaderBytes];
    buildHeader(header, range, size, q, layout);
    void *created = nullptr;
    const int made = file.newDescriptor(&created, nullptr, header);
    ElementList list(created);
    if (made != 0 || !list.get()) return IMAGE_ERROR;

    const Components components(element.data(), header, q.scale);
    StopPoll poll(stop);
    int answer = 0;
    for (int32_t row = 0; row < size.y; ++row) {
        if ((answer = poll.plain())) break;
        const unsigned char *mapRow = map.data() + width * size_t(row);
        const int failed = runLengths ? appendRunRow(components, list.get(), mapRow, size.x, row, layout.foreground,
                                                     runs.as<uint16_t>())
                                      : appendByteRow(components, list.get(), mapRow, size.x, row);
        if (failed) return failed;
    }
    map.reset();
    file.validate(list.get(), 0);
    *descriptor = list.release();
    return answer;
}

}  // namespace vek::display

extern "C" {

VEK_EXPORT int imageRUX_createRasterFromRGB(void **descriptor, const unsigned char *rgb, const ImageSize *size,
                                            const double *origin, double scale, int level, int useColorTable,
                                            int background, int stop) {
    if (!descriptor || !rgb || !size || !origin) return IMAGE_ERR_BAD_ARG;
    *descriptor = nullptr;
    vek::display::RasterRequest request;
    for (int i = 0; i < 3; ++i) request.origin[i] = origin[i];
    request.scale = scale;
    request.level = level;
    request.useColorTable = useColorTable != 0;
    request.background = background != 0;
    return vek::guarded([&] { return vek::display::createRaster(descriptor, rgb, *size, request, stop); });
}

}  // extern "C"
