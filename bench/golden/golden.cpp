/*
 * Turns generated pictures into 64-bit hashes of what the library makes of them, so that a changed
 * output shows up as a changed number. An entry of the table binds a name to a picture, a library
 * call and fixed parameters; the result, a memory image or a file, is folded into one running
 * FNV-1a value. The pictures depend on their size alone, which makes hashes from separate runs
 * comparable. Where a helper detects a failure it gives 0 instead of a hash. File operations write
 * under fixed names in the caller's directory and several share a name, so they must run one after
 * another there.
 */
#include "bench/golden/golden.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "color/dither.h"
#include "color/rows.h"
#include "vekimage/vekimage.h"

namespace vek::golden {

// Passing an earlier result as h continues that hash as if the bytes were joined. Joined data
// loses its borders ("ab" then "c" equals "a" then "bc"), which is why callers also mix in sizes
// and lengths. With n = 0 the result is h itself.
uint64_t fnv1a(const void *data, size_t n, uint64_t h) {
    const auto *p = static_cast<const uint8_t *>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
    return h;
}

namespace {

// A small linear congruential generator: the same numbers on every platform and library.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state(seed) {}
    int next(int range) {
        // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper half is used.
        // The range must be positive. With seed 1 the first state is 1103527590, its upper half
        // 16838, and next(9) gives 8.
        return int((state >> 16) % uint32_t(range));
    }
};

uint8_t clampByte(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Widening to 64 bits first makes an int and a size_t of the same value hash alike. The bytes are
// taken as they lie in memory, so the machine's byte order enters the hash.
uint64_t hashInt(int64_t v, uint64_t h) { return fnv1a(&v, sizeof v, h); }

ImageSize sizeOf(int w, int h) { return ImageSize{w, h}; }

// Hash of an image the library handed over, by format; releases it.
uint64_t takeImage(void *image, ImageSize size, int format, uint64_t h = kFnvStart) {
    if (!image) return 0;
    // The dimensions are mixed in before the pixels; otherwise a 2 x 6 and a 3 x 4 image with the
    // same bytes would hash the same.
    h = hashInt(size.x, hashInt(size.y, h));
    switch (format) {
    case IMAGEFORMAT_PACKBYTE: {
        auto **rows = static_cast<unsigned char **>(image);
        for (int y = 0; y < size.y; ++y) {
            // The coded bytes of the row, item by item up to its x pixels.
            const unsigned char *row = rows[y];
            // Only the coded length can be hashed, and it is not stored with the row, so the row
            // is walked until its items cover size.x pixels. A null row skips the walk and counts
            // as length 0.
            size_t pos = 0;
            for (int done = 0; row && done < size.x;) {
                // The signed count selects the item: positive is followed by that many literal
                // bytes, negative by one byte repeated -c times, and zero is a lone byte without
                // pixels. The bytes 3, a, b, c, 251, d make 3 + 5 = 8 pixels in 6 bytes, as 251
                // reads as -5.
                const int c = int8_t(row[pos]);
                if (c > 0) done += c, pos += 1 + size_t(c);
                else if (c < 0) done += -c, pos += 2;
                else pos += 1;
            }
            h = hashInt(int64_t(pos), row ? fnv1a(row, pos, h) : h);
        }
        break;
    }
    case IMAGEFORMAT_RLEBITMAP: {
        auto **rows = static_cast<uint16_t **>(image);
        for (int y = 0; y < size.y; ++y) {
            // The runs are 16-bit values, hence runs * 2 bytes below. A row whose runs cannot be
            // counted goes in as length 0, like a null row.
            const size_t runs = rows[y] ? runLengthRowRuns(rows[y], size.x).value_or(0) : 0;
            h = hashInt(int64_t(runs), rows[y] ? fnv1a(rows[y], runs * 2, h) : h);
        }
        break;
    }
    default: {
        ImageSize s = size;
        // The other formats are one block of memory, whose byte count follows from the size and
        // the format.
        h = fnv1a(image, size_t(vekImage_memorySize(&s, format)), h);
        break;
    }
    }
    vekImage_freeImage(image, &size, format);
    return h;
}

// Takes over the planar or interleaved buffer and frees it after hashing, so the caller must not
// use rgb again. The h parameter lets a caller chain the hash of a file or map in front.
uint64_t takeRgb(unsigned char *rgb, ImageSize size, uint64_t h = kFnvStart) {
    if (!rgb) return 0;
    h = fnv1a(rgb, size_t(size.x) * size_t(size.y) * 3, hashInt(size.x, hashInt(size.y, h)));
    ruxSystem_vekFree(rgb);
    return h;
}

uint64_t hashFile(const std::string &path, uint64_t h = kFnvStart) {
    const Bytes b = readWholeFile(path);
    // A failed read, an empty file and an empty path all end here as 0. Writers such as gifRgb can
    // therefore report failure with an empty path and need no check in between.
    return b.empty() ? 0 : fnv1a(b, hashInt(int64_t(b.size()), h));
}

struct Palette {
    unsigned char r[256] = {}, g[256] = {}, b[256] = {};
    int count = 0;
    uint64_t hash(uint64_t h) const {
        // Only the first count entries are hashed, after the count itself, so the unused tail of
        // the arrays has no influence.
        h = hashInt(count, h);
        return fnv1a(b, size_t(count), fnv1a(g, size_t(count), fnv1a(r, size_t(count), h)));
    }
};

Palette optimised(const Bytes &rgb, int w, int h, int colours) {
    Palette p;
    const ImageSize size = sizeOf(w, h);
    imageRUX_getOptimizedPalette(p.r, p.g, p.b, &p.count, colours, rgb.data(), &size, 0);
    return p;
}

Palette greyRamp(int entries) {
    Palette p;
    // The last entry reaches 255: with 16 entries the step is 17, with 256 each entry equals its
    // index. The max avoids a division by zero for a single entry.
    for (int i = 0; i < entries; ++i) p.r[i] = p.g[i] = p.b[i] = uint8_t(i * 255 / std::max(entries - 1, 1));
    p.count = entries;
    return p;
}

// ---- Colour

uint64_t palette(int w, int h, int colours) { return optimised(photo(w, h), w, h, colours).hash(kFnvStart); }

uint64_t dither(int w, int h, int colours, double gamma, bool interleaved) {
    const Bytes rgb = photo(w, h);
    const Palette p = optimised(rgb, w, h, colours);
    // The ditherer gets the number of colours the optimiser reported, not the number asked for.
    Ditherer d(p.count, p.r, p.g, p.b, w, gamma);
    if (!d) return 0;
    Bytes map(size_t(w) * size_t(h)), pixels(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        const uint8_t *row = rgb.data() + size_t(y) * 3 * size_t(w);
        if (interleaved) {
            // Regroups the planar row into triples for the other entry point: with w = 4, the
            // green value of pixel 2 moves from row[6] to pixels[7].
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c) pixels[size_t(x) * 3 + size_t(c)] = row[size_t(c) * size_t(w) + size_t(x)];
            d.interleavedRow(map.data() + size_t(y) * size_t(w), pixels.data(), w);
        } else {
            d.planarRow(map.data() + size_t(y) * size_t(w), row, w);
        }
    }
    return fnv1a(map);
}

// ---- GIF

std::string gifRgb(int w, int h, int mode, const std::string &dir) {
    const std::string path = dir + "/golden_rgb.gif";
    const Bytes rgb = photo(w, h);
    const ImageSize size = sizeOf(w, h);
    // The path is returned rather than a hash so that the caller can either hash the file or read
    // it back.
    return imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_GIF, mode, &size, rgb.data(), 0) == 0 ? path : "";
}

std::string gifMap(int w, int h, int colours, const std::string &dir) {
    const std::string path = dir + "/golden_map.gif";
    Bytes map = drawing(w, h);
    // Every index must lie inside the palette: with 16 colours a value of 37 becomes 5. With 256
    // colours nothing changes.
    for (uint8_t &v : map) v = uint8_t(v % colours);
    const Palette p = greyRamp(colours);
    const ImageSize size = sizeOf(w, h);
    const int mode = colours <= 16 ? COLORMODE_16COLOR : COLORMODE_256COLOR;
    return imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_GIF, mode, &size, map.data(), p.r, p.g, p.b, p.count,
                                      0) == 0
               ? path
               : "";
}

uint64_t readMap(const std::string &path, int type, bool packed) {
    if (path.empty()) return 0;
    Palette p;
    void *image = nullptr;
    ImageSize size{};
    // The packed flag given to the reader and the format given to takeImage below must agree,
    // because the latter decides how the image is walked and released.
    if (vekImage_extReadFileToMap(&image, &size, p.r, p.g, p.b, &p.count, path.c_str(), type, packed ? 1 : 0, 0) != 0)
        return 0;
    // The palette's hash is the starting value, so a change in either the colours or the indices
    // alters the result.
    return takeImage(image, size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP, p.hash(kFnvStart));
}

// ---- BMP

uint64_t bmpRgb(int w, int h, const std::string &dir) {
    const std::string path = dir + "/golden_rgb.bmp";
    const Bytes rgb = photo(w, h);
    const ImageSize size = sizeOf(w, h);
    if (imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &size, rgb.data(), 0) != 0) return 0;
    unsigned char *image = nullptr;
    ImageSize got{};
    if (imageRUX_readFileToRGB(&image, &got, path.c_str(), IMAGEFILE_BMP, nullptr, 0) != 0) return 0;
    // Covers both directions: the bytes of the written file first, then the pixels decoded from
    // it. A writer and a reader that changed in matching ways would still alter the file's part.
    return takeRgb(image, got, hashFile(path));
}

uint64_t bmpMap(int w, int h, int colours, const std::string &dir) {
    const std::string path = dir + "/golden_map.bmp";
    Bytes map = drawing(w, h);
    for (uint8_t &v : map) v = uint8_t(v % colours);
    const Palette p = greyRamp(colours);
    const ImageSize size = sizeOf(w, h);
    const int mode = colours <= 16 ? COLORMODE_16COLOR : COLORMODE_256COLOR;
    if (imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_BMP, mode, &size, map.data(), p.r, p.g, p.b, p.count, 0))
        return 0;
    // The two hashes are computed independently and combined by XOR, so it does not matter which
    // call is evaluated first.
    return readMap(path, IMAGEFILE_BMP, false) ^ hashFile(path);
}

// ---- PCX, Sun Raster and Targa

// A map file of the drawing written by our writer, read back as a map and as RGB.
uint64_t mapFile(int w, int h, int colours, int type, const char *name, const std::string &dir) {
    const std::string path = dir + "/" + name;
    Bytes map = drawing(w, h);
    for (uint8_t &v : map) v = uint8_t(v % colours);
    Palette p = greyRamp(colours);
    // A grey palette would hide swapped channels. Reversing red and halving blue makes them
    // differ: entry 10 of 256 becomes 245, 10, 5.
    for (int i = 0; i < colours; ++i) p.r[i] = uint8_t(255 - p.r[i]), p.b[i] = uint8_t(p.b[i] / 2);
    const ImageSize size = sizeOf(w, h);
    const int mode = colours <= 16 ? COLORMODE_16COLOR : COLORMODE_256COLOR;
    if (imageRUX_createFileFromMap(path.c_str(), type, mode, &size, map.data(), p.r, p.g, p.b, p.count, 0)) return 0;
    unsigned char *rgb = nullptr;
    ImageSize got{};
    if (imageRUX_readFileToRGB(&rgb, &got, path.c_str(), type, nullptr, 0) != 0) return 0;
    // Three views of one file are joined: its bytes, its map with palette, and its RGB pixels.
    return takeRgb(rgb, got, readMap(path, type, false) ^ hashFile(path));
}

void putBe32(Bytes &b, uint32_t v) {
    // Most significant byte first, whatever the machine's order: 0x59A66A95 is stored as 59 A6 6A
    // 95.
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// A run-length coded 8-bit Sun Raster file of the drawing, made here (our writer writes plain
// files): runs carry on from one row into the next, and the escape byte appears alone.
uint64_t sunRunLength(int w, int h, const std::string &dir) {
    const std::string path = dir + "/golden_rle.ras";
    const Bytes map = drawing(w, h);
    // Sun Raster rows take an even number of bytes, so a width of 5 occupies 6.
    const size_t rowBytes = size_t(w) + size_t(w & 1);
    Bytes rows;
    for (int y = 0; y < h; ++y) {
        // The padded rows are joined into one stream before coding; coding them one by one would
        // end every run at its row's edge.
        rows.insert(rows.end(), map.begin() + long(size_t(y) * size_t(w)), map.begin() + long(size_t(y + 1) * size_t(w)));
        if (w & 1) rows.push_back(0);
    }
    Bytes file;
    for (uint32_t v : {0x59A66A95u, uint32_t(w), uint32_t(h), 8u, uint32_t(rowBytes * size_t(h)), 2u, 1u, 768u})
        putBe32(file, v);
    // The colour map is stored by plane, all reds, then greens, then blues: the 768 bytes
    // announced in the header. The three ramps differ, so mixed-up channels show.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) file.push_back(uint8_t(c == 0 ? i : c == 1 ? 255 - i : i / 2));
    for (size_t i = 0; i < rows.size();) {
        // A run stops at 256 because its length is stored less one in a single byte.
        size_t run = 1;
        while (i + run < rows.size() && rows[i + run] == rows[i] && run < 256) ++run;
        // A coded run takes three bytes, so one or two equal bytes stay literal. The value 0x80 is
        // the exception: written plainly it would be read as the start of a run.
        if (run >= 3 || rows[i] == 0x80) {
            file.push_back(0x80);
            file.push_back(uint8_t(run - 1));
            // A zero count stands for one 0x80 and has no value byte. Four sevens become 80 03 07,
            // a lone 0x80 becomes 80 00, and two of them 80 01 80.
            if (run > 1) file.push_back(rows[i]);
            i += run;
        } else {
            file.push_back(rows[i++]);
        }
    }
    if (!writeWholeFile(path, file)) return 0;
    unsigned char *rgb = nullptr;
    ImageSize got{};
    if (imageRUX_readFileToRGB(&rgb, &got, path.c_str(), IMAGEFILE_SUNRASTER, nullptr, 0) != 0) return 0;
    // The file's own bytes are left out, since they are made here and not by the library.
    return takeRgb(rgb, got, readMap(path, IMAGEFILE_SUNRASTER, false));
}

uint64_t targaRgb(int w, int h, const std::string &dir) {
    const std::string path = dir + "/golden.tga";
    const Bytes rgb = photo(w, h);
    const ImageSize size = sizeOf(w, h);
    if (imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_TARGA, COLORMODE_RGB, &size, rgb.data(), 0) != 0) return 0;
    unsigned char *image = nullptr;
    ImageSize got{};
    if (imageRUX_readFileToRGB(&image, &got, path.c_str(), IMAGEFILE_TARGA, nullptr, 0) != 0) return 0;
    return takeRgb(image, got, hashFile(path));
}

// ---- Resize

uint64_t resize(int w, int h, int toW, int toH) {
    const Bytes rgb = photo(w, h);
    // The table's divisions can round down to nothing, as 3 / 4 does, so each side is kept at one
    // pixel or more.
    const ImageSize from = sizeOf(w, h), to = sizeOf(std::max(toW, 1), std::max(toH, 1));
    unsigned char *out = nullptr;
    if (imageRUX_resize(&out, &to, rgb.data(), &from, 0) != 0) return 0;
    return takeRgb(out, to);
}

// ---- Rotation

// The drawing in the given format, handed over as the library's own image.
void *imageOf(int w, int h, int format) {
    const ImageSize size = sizeOf(w, h);
    switch (format) {
    case IMAGEFORMAT_PACKBYTE: {
        const Bytes map = drawing(w, h);
        unsigned char **rows = nullptr;
        mapToPackByte(&rows, map.data(), size);
        return rows;
    }
    case IMAGEFORMAT_BITMAP:
    case IMAGEFORMAT_RLEBITMAP: {
        // Both one-bit formats start from the same picture; the run-length one is coded from it by
        // the library.
        const Bytes bits = bitmap(w, h);
        if (format == IMAGEFORMAT_RLEBITMAP) {
            unsigned short **rows = nullptr;
            vekImage_runLengthEncodeBitMap(&rows, bits.data(), &size);
            return rows;
        }
        // The caller releases the image through vekImage_freeImage, so it must live in the
        // library's own allocation and not in the vector.
        void *copy = ruxSystem_vekMalloc(bits.size());
        if (copy) std::memcpy(copy, bits.data(), bits.size());
        return copy;
    }
    default: {
        Bytes bytes;
        if (format == IMAGEFORMAT_RGB) {
            bytes = photo(w, h);
        } else if (format == IMAGEFORMAT_RGBINTERLEAVED || format == IMAGEFORMAT_RGBA) {
            const Bytes planar = photo(w, h);
            const int n = format == IMAGEFORMAT_RGBA ? 4 : 3;
            // The fill with zeros also sets the fourth byte of RGBA pixels, which the loops below
            // never write, as c stops at 2.
            bytes.assign(size_t(w) * size_t(h) * size_t(n), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        bytes[(size_t(y) * size_t(w) + size_t(x)) * size_t(n) + size_t(c)] =
                            planar[size_t(y) * 3 * size_t(w) + size_t(c) * size_t(w) + size_t(x)];
        } else {
            bytes = drawing(w, h);
        }
        // At least one byte is requested, so that an empty picture does not depend on what an
        // allocation of zero bytes returns.
        void *copy = ruxSystem_vekMalloc(std::max<size_t>(bytes.size(), 1));
        if (copy) std::memcpy(copy, bytes.data(), bytes.size());
        return copy;
    }
    }
}

uint64_t rotate(int w, int h, int format, int angle) {
    void *in = imageOf(w, h, format);
    if (!in) return 0;
    ImageSize inSize = sizeOf(w, h);
    void *out = nullptr;
    // A quarter turn swaps the sides, so 6 x 4 becomes 4 x 6; a half turn keeps them.
    ImageSize outSize = angle == 180 ? inSize : sizeOf(h, w);
    const int status = vekImage_rotate(&out, &outSize, in, &inSize, format, angle, 0);
    // The input belongs to this function and is released whether or not the turn succeeded;
    // takeImage then releases the output.
    vekImage_freeImage(in, &inSize, format);
    return status == 0 ? takeImage(out, outSize, format) : 0;
}

// ---- TIFF

uint64_t tiffRgb(int w, int h, const std::string &dir) {
    const std::string path = dir + "/golden_lzw.tif";
    const Bytes rgb = photo(w, h);
    const ImageSize size = sizeOf(w, h);
    if (imageRUX_createFileFromRGB(path.c_str(), IMAGEFILE_TIFF_COMPRESSED, COLORMODE_RGB, &size, rgb.data(), 0))
        return 0;
    // Only the written bytes are hashed here; the file is not read back.
    return hashFile(path);
}

uint64_t tiffMap(int w, int h, const std::string &dir) {
    const std::string path = dir + "/golden_lzw_map.tif";
    const Bytes map = drawing(w, h);
    // With 256 entries every byte of the drawing is a valid index, so the map needs no reduction.
    const Palette p = greyRamp(256);
    const ImageSize size = sizeOf(w, h);
    if (imageRUX_createFileFromMap(path.c_str(), IMAGEFILE_TIFF_COMPRESSED, COLORMODE_256COLOR, &size, map.data(),
                                   p.r, p.g, p.b, p.count, 0))
        return 0;
    return hashFile(path);
}

// ---- Row codings

uint64_t packByteRows(int w, int h) {
    const Bytes map = drawing(w, h);
    // One buffer serves all rows, with room for two coded bytes per pixel and two more.
    Bytes coded(size_t(2) * size_t(w) + 2);
    uint64_t hash = kFnvStart;
    for (int y = 0; y < h; ++y) {
        int length = 0;
        vekImage_packByteBuffer(coded.data(), &length, map.data() + size_t(y) * size_t(w), w);
        // The length goes in ahead of the row's bytes, so bytes moving from one row to the next
        // change the hash. takeImage mixes it in afterwards, so the two hashes are not comparable.
        hash = fnv1a(coded.data(), size_t(length), hashInt(length, hash));
    }
    return hash;
}

uint64_t runLengthRows(int w, int h) {
    const Bytes bits = bitmap(w, h);
    // Rows start on a byte border: 9 pixels take 2 bytes.
    const size_t rowBytes = (size_t(w) + 7) / 8;
    std::vector<unsigned short> runs(maxBitmapRuns(w));
    uint64_t hash = kFnvStart;
    for (int y = 0; y < h; ++y) {
        int length = 0;
        vekImage_runLengthEncodeBitMapRow(runs.data(), &length, bits.data() + size_t(y) * rowBytes, w);
        hash = fnv1a(runs.data(), size_t(length), hashInt(length, hash));
    }
    return hash;
}

using D = const std::string &;
// The names are the keys for findOperation and for stored hashes, so renaming an entry or changing
// its parameters invalidates the recorded values. The resize entries mix whole ratios with
// fractional ones: a width of 4000 gives 1000 in resizeDown4 but 1714 in resizeDownOdd.
const Operation table[] = {
    {"palette256", [](int w, int h, D) { return palette(w, h, 256); }},
    {"palette16", [](int w, int h, D) { return palette(w, h, 16); }},
    {"dither256", [](int w, int h, D) { return dither(w, h, 256, 1.0, false); }},
    {"dither16", [](int w, int h, D) { return dither(w, h, 16, 1.0, false); }},
    {"dither256Gamma", [](int w, int h, D) { return dither(w, h, 256, 2.2, true); }},
    {"gifWriteRgb256", [](int w, int h, D dir) { return hashFile(gifRgb(w, h, COLORMODE_256COLOR, dir)); }},
    {"gifWriteRgb16", [](int w, int h, D dir) { return hashFile(gifRgb(w, h, COLORMODE_16COLOR, dir)); }},
    {"gifWriteMap256", [](int w, int h, D dir) { return hashFile(gifMap(w, h, 256, dir)); }},
    {"gifWriteMap16", [](int w, int h, D dir) { return hashFile(gifMap(w, h, 16, dir)); }},
    {"gifRead256", [](int w, int h, D dir) { return readMap(gifRgb(w, h, COLORMODE_256COLOR, dir), IMAGEFILE_GIF, false); }},
    {"gifReadMap256", [](int w, int h, D dir) { return readMap(gifMap(w, h, 256, dir), IMAGEFILE_GIF, false); }},
    {"gifReadPacked16", [](int w, int h, D dir) { return readMap(gifMap(w, h, 16, dir), IMAGEFILE_GIF, true); }},
    {"bmpRgb", [](int w, int h, D dir) { return bmpRgb(w, h, dir); }},
    {"bmpMap256", [](int w, int h, D dir) { return bmpMap(w, h, 256, dir); }},
    {"bmpMap16", [](int w, int h, D dir) { return bmpMap(w, h, 16, dir); }},
    {"pcxMap256", [](int w, int h, D dir) { return mapFile(w, h, 256, IMAGEFILE_PCX, "golden.pcx", dir); }},
    {"pcxMap16", [](int w, int h, D dir) { return mapFile(w, h, 16, IMAGEFILE_PCX, "golden16.pcx", dir); }},
    {"sunMap256", [](int w, int h, D dir) { return mapFile(w, h, 256, IMAGEFILE_SUNRASTER, "golden.ras", dir); }},
    {"sunRunLength", [](int w, int h, D dir) { return sunRunLength(w, h, dir); }},
    {"targaRgb", [](int w, int h, D dir) { return targaRgb(w, h, dir); }},
    {"resizeDown4", [](int w, int h, D) { return resize(w, h, w / 4, h / 4); }},
    {"resizeDownOdd", [](int w, int h, D) { return resize(w, h, w * 3 / 7, h * 2 / 5); }},
    {"resizeUp4", [](int w, int h, D) { return resize(w, h, w * 4, h * 4); }},
    {"resizeUpOdd", [](int w, int h, D) { return resize(w, h, w * 5 / 3 + 1, h * 7 / 4 + 1); }},
    {"resizeWidthOnly", [](int w, int h, D) { return resize(w, h, w * 2 / 3 + 1, h); }},
    {"rotate90Byte", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_BYTEMAP, 90); }},
    {"rotate270Byte", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_BYTEMAP, 270); }},
    {"rotate90Rgb", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_RGB, 90); }},
    {"rotate270Interleaved", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_RGBINTERLEAVED, 270); }},
    {"rotate90Rgba", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_RGBA, 90); }},
    {"rotate90PackByte", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_PACKBYTE, 90); }},
    {"rotate270PackByte", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_PACKBYTE, 270); }},
    {"rotate180PackByte", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_PACKBYTE, 180); }},
    {"rotate90Bitmap", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_BITMAP, 90); }},
    {"rotate90Rle", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_RLEBITMAP, 90); }},
    {"rotate180Rle", [](int w, int h, D) { return rotate(w, h, IMAGEFORMAT_RLEBITMAP, 180); }},
    {"tiffLzwRgb", [](int w, int h, D dir) { return tiffRgb(w, h, dir); }},
    {"tiffLzwMap", [](int w, int h, D dir) { return tiffMap(w, h, dir); }},
    {"packByteRows", [](int w, int h, D) { return packByteRows(w, h); }},
    {"runLengthRows", [](int w, int h, D) { return runLengthRows(w, h); }},
};

}  // namespace

// Each row holds its w red values, then the greens, then the blues. The generator is seeded anew
// on every call, so equal sizes give equal pictures; negative sizes count as zero.
Bytes photo(int width, int height) {
    const size_t w = size_t(std::max(width, 0)), hgt = size_t(std::max(height, 0));
    Bytes img(3 * w * hgt);
    Noise noise(1);
    const int cx = width / 2, cy = height / 2, radius = std::min(width, height) / 3;
    for (size_t y = 0; y < hgt; ++y) {
        uint8_t *row = img.data() + 3 * w * y;
        for (size_t x = 0; x < w; ++x) {
            const int xi = int(x), yi = int(y);
            // Drawn for every pixel, even flat ones that ignore it, so the noise at a position
            // does not depend on the shapes around it.
            const int n = noise.next(9) - 4;
            const int dx = xi - cx, dy = yi - cy;
            const bool disc = dx * dx + dy * dy < radius * radius;
            // Tiles of 97 x 61 pixels, one in five along each row or column of tiles, get a single
            // colour. The odd sizes keep their edges off the usual powers of two.
            const bool flat = (xi / 97 + yi / 61) % 5 == 0;
            int r = xi * 255 / std::max(width, 1), g = yi * 255 / std::max(height, 1), b = (xi + yi) * 127 / std::max(width + height, 1);
            if (disc) r = 255 - r, b += 90;
            // A flat tile overrides the gradient and the disc. Elsewhere the channels get
            // different shares of the same noise, blue with the opposite sign.
            if (flat) r = 200, g = 40, b = 60;
            else r += n, g += n / 2, b -= n;
            row[x] = clampByte(r);
            row[w + x] = clampByte(g);
            row[2 * w + x] = clampByte(b);
        }
    }
    return img;
}

Bytes drawing(int width, int height) {
    const size_t w = size_t(std::max(width, 0)), hgt = size_t(std::max(height, 0));
    Bytes img(w * hgt);
    Noise noise(7);
    for (size_t y = 0; y < hgt; ++y)
        for (size_t x = 0; x < w; ++x) {
            const int n = noise.next(4);
            const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
            // Flat patches keep one value over their 64 pixels and give long repeats, while the
            // noisy rest gives mostly short ones. At x = 300, y = 130 the patch numbers 4 and 2
            // add up to 6, so it is flat with value 1 + 32 = 33. Larger values wrap at 256 in the
            // cast.
            img[y * w + x] = flat ? uint8_t(x / 256 + (y / 64) * 16) : uint8_t((x + y) / 32 + size_t(n));
        }
    return img;
}

Bytes bitmap(int width, int height) {
    const size_t rowBytes = (size_t(std::max(width, 0)) + 7) / 8, hgt = size_t(std::max(height, 0));
    Bytes img(rowBytes * hgt);
    Noise noise(3);
    for (size_t y = 0; y < hgt; ++y)
        for (int x = 0; x < width; ++x) {
            const bool line = (x + int(y)) % 53 == 0 || int(y) % 40 == 0;
            const bool box = (x / 30 + int(y) / 20) % 4 == 1;
            // Drawn before the test below, which could skip it on a line, so that each pixel uses
            // up exactly one number.
            const bool dot = noise.next(97) == 0;
            // Lines are always set; elsewhere a dot inverts its surroundings, black on white or
            // the reverse. The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. Padding
            // bits stay zero.
            if (line || box != dot) img[y * rowBytes + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
        }
    return img;
}

Bytes readWholeFile(const std::string &path) {
    Bytes out;
    if (path.empty()) return out;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buffer[1 << 16];
    // Reads in blocks until fread returns nothing, which happens at the end of the file and also
    // on an error, so the size need not be known beforehand.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) out.insert(out.end(), buffer, buffer + n);
    std::fclose(f);
    return out;
}

bool writeWholeFile(const std::string &path, const Bytes &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the expression so that it runs even after a short write. Its result
    // counts because buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// The view refers to the static table, so it stays valid for the whole run.
std::span<const Operation> operations() { return table; }

const Operation *findOperation(const std::string &name) {
    for (const Operation &op : table)
        if (name == op.name) return &op;
    // An unknown name gives null, which the caller has to check before using run.
    return nullptr;
}

}  // namespace vek::golden
