// In-memory images of the eight formats seen as rows of pixels, so that each geometry operation
// is written once over rows:
// - a layout reads and writes one pixel of a plain row (a bitmap row, bytes, planar or
//   interleaved colour), a pixel being up to four bytes in a uint32_t, the first byte lowest;
// - a row source hands out the rows of an input, each read left to right: plain rows in place,
//   coded rows (pack-byte, run-length bitmap) through their cursors, never decoded;
// - a row writer makes the rows of an output one at a time: plain rows in place, coded rows in a
//   scratch row that is coded into a block of its own;
// - SampledRows addresses coded rows at any column in bounded time, for the warp.
// A null row of a coded image is an absent row and reads as 0 pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "color/rows.h"
#include "core/image.h"
#include "core/memory.h"

namespace vek::geo {

struct ImageView {
    void *data = nullptr;  // the buffer, or for formats 2 and 8 the row-pointer array
    ImageSize size{0, 0};
    int format = 0;

    unsigned char *bytes() const { return static_cast<unsigned char *>(data); }
    unsigned char **rows() const { return static_cast<unsigned char **>(data); }
};

inline bool isImageFormat(int format) { return format >= IMAGEFORMAT_BITMAP && format <= IMAGEFORMAT_PACKBYTE; }
// The formats with one byte per pixel and plane, kept in one buffer (3 to 7).
inline bool isByteBuffer(int format) { return format >= IMAGEFORMAT_BYTEMAP && format <= IMAGEFORMAT_RGBA; }
// Bytes of a plain row of x pixels (the decoded row of the coded formats); 0 for other formats.
size_t plainRowBytes(int format, int32_t x);

// ---- Layouts of plain rows

// forWidth() gives the same layout for rows of another width (only planar rows depend on it).
struct BitLayout {
    BitLayout forWidth(size_t) const { return *this; }
    uint32_t get(const uint8_t *row, size_t c) const { return (row[c >> 3] >> (7 - (c & 7))) & 1u; }
    void set(uint8_t *row, size_t c, uint32_t v) const {
        const uint8_t mask = uint8_t(0x80u >> (c & 7));
        row[c >> 3] = v ? uint8_t(row[c >> 3] | mask) : uint8_t(row[c >> 3] & ~mask);
    }
    void fill(uint8_t *row, size_t from, size_t to, uint32_t v) const { fillBits(row, from, to, v != 0); }
};

struct ByteLayout {
    ByteLayout forWidth(size_t) const { return *this; }
    uint32_t get(const uint8_t *row, size_t c) const { return row[c]; }
    void set(uint8_t *row, size_t c, uint32_t v) const { row[c] = uint8_t(v); }
    void fill(uint8_t *row, size_t from, size_t to, uint32_t v) const { std::memset(row + from, int(v & 0xFF), to - from); }
};

// N bytes a pixel, one after the other (formats 6 and 7).
template <size_t N>
struct PixelLayout {
    PixelLayout forWidth(size_t) const { return *this; }
    uint32_t get(const uint8_t *row, size_t c) const {
        const uint8_t *p = row + N * c;
        uint32_t v = 0;
        for (size_t k = 0; k < N; ++k) v |= uint32_t(p[k]) << (8 * k);
        return v;
    }
    void set(uint8_t *row, size_t c, uint32_t v) const {
        uint8_t *p = row + N * c;
        for (size_t k = 0; k < N; ++k) p[k] = uint8_t(v >> (8 * k));
    }
    void fill(uint8_t *row, size_t from, size_t to, uint32_t v) const {
        for (size_t c = from; c < to; ++c) set(row, c, v);
    }
};

// Row-planar RGB (format 5): the red, green and blue planes of a row one after the other.
struct PlanarLayout {
    size_t width = 0;
    PlanarLayout forWidth(size_t w) const { return {w}; }
    uint32_t get(const uint8_t *row, size_t c) const {
        return uint32_t(row[c]) | uint32_t(row[width + c]) << 8 | uint32_t(row[2 * width + c]) << 16;
    }
    void set(uint8_t *row, size_t c, uint32_t v) const {
        row[c] = uint8_t(v);
        row[width + c] = uint8_t(v >> 8);
        row[2 * width + c] = uint8_t(v >> 16);
    }
    void fill(uint8_t *row, size_t from, size_t to, uint32_t v) const {
        for (size_t p = 0; p < 3; ++p) std::memset(row + p * width + from, int((v >> (8 * p)) & 0xFF), to - from);
    }
};

// ---- Row sources. row(r) gives a reader of row r whose at(column) is called with columns that
// never decrease.

template <class Layout>
struct PlainRow {
    const uint8_t *p;
    Layout layout;
    uint32_t at(int32_t c) const { return layout.get(p, size_t(c)); }
};

template <class Layout>
struct PlainRows {
    static constexpr bool coded = false;
    using Row = PlainRow<Layout>;
    const uint8_t *data;
    size_t rowBytes;
    Layout layout;
    Row row(int32_t r) const { return {data + size_t(r) * rowBytes, layout}; }
    // Plain rows are addressed at any column directly.
    uint32_t at(int32_t r, int32_t c) const { return layout.get(data + size_t(r) * rowBytes, size_t(c)); }
};

// A coded row read through its cursor: a step for the next pixel, an advance for a longer move.
inline void stepCursor(PackByteCursor &k) { packByteStep(k); }
inline void stepCursor(RunLengthCursor &k) { runLengthStep(k); }
inline void advanceCursor(PackByteCursor &k, int n) { packByteAdvance(k, nullptr, n); }
inline void advanceCursor(RunLengthCursor &k, int n) { runLengthAdvance(k, n); }

template <class Cursor>
struct CodedRow {
    Cursor k;
    int32_t column = 0;
    uint32_t at(int32_t c) {
        if (c == column + 1)
            stepCursor(k);
        else if (c > column)
            advanceCursor(k, c - column);
        column = c;
        return uint32_t(k.value());
    }
};
using PackByteRow = CodedRow<PackByteCursor>;
using RunLengthRow = CodedRow<RunLengthCursor>;

struct PackByteRows {
    static constexpr bool coded = true;
    using Row = PackByteRow;
    unsigned char *const *rows;
    int32_t width;
    Row row(int32_t r) const { return {packByteCursor(rows[r], width)}; }
};

struct RunLengthRows {
    static constexpr bool coded = true;
    using Row = RunLengthRow;
    unsigned char *const *rows;
    int32_t width;
    Row row(int32_t r) const { return {runLengthCursor(reinterpret_cast<const uint16_t *>(rows[r]), width)}; }
};

// Calls f(rows, layout) with the row source of the image's format and the layout of its plain
// rows; IMAGE_ERR_BAD_ARG for a format outside 1 to 8.
template <class F>
int withRows(const ImageView &image, F &&f) {
    const int32_t x = image.size.x;
    const size_t rowBytes = plainRowBytes(image.format, x);
    switch (image.format) {
    case IMAGEFORMAT_BITMAP: return f(PlainRows<BitLayout>{image.bytes(), rowBytes, {}}, BitLayout{});
    case IMAGEFORMAT_RLEBITMAP: return f(RunLengthRows{image.rows(), x}, BitLayout{});
    case IMAGEFORMAT_BYTEMAP:
    case IMAGEFORMAT_GREYSCALE: return f(PlainRows<ByteLayout>{image.bytes(), rowBytes, {}}, ByteLayout{});
    case IMAGEFORMAT_RGB: {
        const PlanarLayout planar{size_t(x)};
        return f(PlainRows<PlanarLayout>{image.bytes(), rowBytes, planar}, planar);
    }
    case IMAGEFORMAT_RGBINTERLEAVED: return f(PlainRows<PixelLayout<3>>{image.bytes(), rowBytes, {}}, PixelLayout<3>{});
    case IMAGEFORMAT_RGBA: return f(PlainRows<PixelLayout<4>>{image.bytes(), rowBytes, {}}, PixelLayout<4>{});
    case IMAGEFORMAT_PACKBYTE: return f(PackByteRows{image.rows(), x}, ByteLayout{});
    default: return IMAGE_ERR_BAD_ARG;
    }
}

// The layout of the plain rows of a format whose output rows are written with it (rows built
// for a coded format are plain rows in its scratch).
template <class F>
int withLayout(int format, int32_t x, F &&f) {
    switch (format) {
    case IMAGEFORMAT_BITMAP:
    case IMAGEFORMAT_RLEBITMAP: return f(BitLayout{});
    case IMAGEFORMAT_BYTEMAP:
    case IMAGEFORMAT_GREYSCALE:
    case IMAGEFORMAT_PACKBYTE: return f(ByteLayout{});
    case IMAGEFORMAT_RGB: return f(PlanarLayout{size_t(x)});
    case IMAGEFORMAT_RGBINTERLEAVED: return f(PixelLayout<3>{});
    case IMAGEFORMAT_RGBA: return f(PixelLayout<4>{});
    default: return IMAGE_ERR_BAD_ARG;
    }
}

// Coded rows addressed at any column: a copy of the row's cursor every `stride` pixels, taken
// when the row is first addressed, and the cursor last used, which goes on to the right. A pixel
// thus costs at most the walk over `stride` pixels, whatever the order of the requests, and
// pixels requested left to right cost a step each.
template <class Rows>
class SampledRows {
public:
    using Row = typename Rows::Row;
    static_assert(std::is_trivially_copyable_v<Row>);
    static constexpr int32_t stride = 128;

    SampledRows(const Rows &rows, ImageSize size) : rows_(rows) {
        if (size.x <= 0 || size.y <= 0) return;
        perRow_ = (size.x + stride - 1) / stride;
        auto copies = checkedProduct(size.y, int64_t(perRow_) + 1, sizeof(Row));
        if (!copies) return;
        copies_ = Scratch::tagged(tag("WRPs"), *copies);
        made_ = Scratch::zeroed(tag("WRPm"), size_t(size.y));
    }
    explicit operator bool() const { return perRow_ == 0 || (copies_ && made_); }

    uint32_t at(int32_t r, int32_t c) {
        Row *row = copies_.as<Row>() + size_t(r) * size_t(perRow_ + 1);  // the live cursor, then the copies
        if (!made_.data()[r]) {
            Row k = rows_.row(r);
            for (int32_t s = 0; s < perRow_; ++s) {
                if (s > 0) k.at(s * stride);
                row[1 + s] = k;
            }
            row[0] = row[1];
            made_.data()[r] = 1;
        }
        Row &live = row[0];
        if (c < live.column || c - live.column >= stride) live = row[1 + c / stride];
        return live.at(c);
    }

private:
    Rows rows_;
    int32_t perRow_ = 0;
    Scratch copies_, made_;
};

// ---- Output

// A new image of a format: one host block, or for formats 2 and 8 a zeroed row-pointer array
// whose rows come from the writer. Released unless release() hands it over.
class NewImage {
public:
    // Empty when the size is impossible or the memory cannot be had.
    static NewImage allocate(ImageSize size, int format);
    explicit operator bool() const { return bool(block_) || bool(rows_); }
    ImageView view() const;
    void *release() { return rows_ ? static_cast<void *>(rows_.release()) : block_.release(); }

private:
    HostBlock block_;
    RowArray rows_;
    ImageSize size_{0, 0};
    int format_ = 0;
};

// Makes the rows of an image one at a time. Plain rows are written in place. Coded rows are
// built in a scratch row and coded into a block of their own, which replaces the row that was
// there (released only once the new block exists). Bitmap rows get their padding bits cleared.
class RowWriter {
public:
    explicit RowWriter(const ImageView &image);
    // False when the scratch rows of a coded image cannot be allocated.
    explicit operator bool() const { return !coded_ || (row_ && code_); }

    // Where to build row r; the caller writes every pixel.
    unsigned char *row(int32_t r) const { return coded_ ? row_.data() : image_.bytes() + size_t(r) * rowBytes_; }
    // Row r with its pixels as they are, for changing some of them.
    unsigned char *edit(int32_t r);
    // Finishes row r: 0, or IMAGE_ERR_NO_MEMORY with the row as it was.
    int commit(int32_t r);
    // Row r becomes a copy of row `from`, the row finished last.
    int repeat(int32_t r, int32_t from);

private:
    ImageView image_;
    bool coded_;
    size_t rowBytes_;
    Scratch row_, code_;
};

}  // namespace vek::geo
