// Pictures built in code and turned into in-memory images of every format, and back, for the
// geometry tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace vek::test::geometry {

inline constexpr int allFormats[] = {IMAGEFORMAT_BITMAP,         IMAGEFORMAT_RLEBITMAP, IMAGEFORMAT_BYTEMAP,
                                     IMAGEFORMAT_GREYSCALE,      IMAGEFORMAT_RGB,       IMAGEFORMAT_RGBINTERLEAVED,
                                     IMAGEFORMAT_RGBA,           IMAGEFORMAT_PACKBYTE};
std::string formatName(int format);
bool isBilevel(int format);
bool isCoded(int format);

// The pixels of a picture, top row first: 0 or 1 for the bilevel formats 1 and 2, a byte for 3,
// 4 and 8, red | green << 8 | blue << 16 for 5 and 6, and a fourth byte << 24 for 7.
struct Picture {
    ImageSize size{0, 0};
    std::vector<uint32_t> pixels;

    uint32_t at(int32_t r, int32_t c) const { return pixels[size_t(r) * size_t(size.x) + size_t(c)]; }
    uint32_t &at(int32_t r, int32_t c) { return pixels[size_t(r) * size_t(size.x) + size_t(c)]; }
    bool operator==(const Picture &other) const {
        return size.x == other.size.x && size.y == other.size.y && pixels == other.pixels;
    }
};
void PrintTo(const Picture &p, std::ostream *os);

// A picture whose pixel (r, c) is value(r, c), cut to what the format holds.
Picture makePicture(ImageSize size, int format, const std::function<uint32_t(int32_t, int32_t)> &value);
// Random pixels; few distinct values make long runs in the coded formats.
Picture randomPicture(ImageSize size, int format, uint32_t seed, int distinct = 0);
// The picture whose pixel (r, c) is p's pixel at from(r, c), of the given size.
Picture mapped(const Picture &p, ImageSize size, const std::function<std::pair<int32_t, int32_t>(int32_t, int32_t)> &from);

// An image of the format from the host allocator; coded rows sit in blocks of exactly their
// length and bitmap rows carry padding bits of 1, which mean nothing.
void *makeImage(const Picture &p, int format);
Picture readImage(const void *image, ImageSize size, int format);
// Every byte of an image: its buffer, or its row pointers and their coded rows.
Bytes imageBytes(const void *image, ImageSize size, int format);
// Bitmap rows have their padding bits 0; run-length rows are coded as the encoder codes the
// decoded row with its padding 0 (so they are the same from run to run). True for other formats.
bool paddingClear(const void *image, ImageSize size, int format);

// An image released when the owner goes out of scope (unless released).
class Image {
public:
    Image() = default;
    Image(const Picture &p, int format) : data_(makeImage(p, format)), size_(p.size), format_(format) {}
    Image(void *data, ImageSize size, int format) : data_(data), size_(size), format_(format) {}
    ~Image() { reset(); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    Image(Image &&o) noexcept : data_(o.data_), size_(o.size_), format_(o.format_) { o.data_ = nullptr; }
    Image &operator=(Image &&o) noexcept {
        if (this != &o) {
            reset();
            data_ = o.data_;
            size_ = o.size_;
            format_ = o.format_;
            o.data_ = nullptr;
        }
        return *this;
    }
    void reset();
    void **slot() { return &data_; }
    void *get() const { return data_; }
    ImageSize &size() { return size_; }
    const ImageSize &size() const { return size_; }
    int format() const { return format_; }
    Picture picture() const { return readImage(data_, size_, format_); }
    Bytes bytes() const { return imageBytes(data_, size_, format_); }

private:
    void *data_ = nullptr;
    ImageSize size_{0, 0};
    int format_ = 0;
};

// Runs op on a fresh image of the picture under allocation limits 0, 1, 2, ... until it
// succeeds. Every failure must be IMAGE_ERR_NO_MEMORY; after every run the host holds no block
// beyond those of the image as op left it; check sees the image after each failure.
void sweepAllocations(const Picture &p, int format, const std::function<int(Image &)> &op,
                      const std::function<void(const Image &, long limit)> &check);

}  // namespace vek::test::geometry
