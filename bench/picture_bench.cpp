// The picture API's operations on a 4000 x 3000 RGB photograph, on 1, 2, 4 and 8 threads: wall
// time, so that the scaling with threads shows (items are output pixels), and the CPU time of
// every thread of the process (process_cpu_ms): on a machine that other work keeps busy the wall
// time cannot show the scaling, but the CPU time shows how much work the threads add.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "vekimage/vekimage.h"

namespace {

// 12 million pixels, 36 million bytes as RGB. Each side must stay below 65536, since
// writePlainTarga stores it in two header bytes.
constexpr int32_t W = 4000, H = 3000;

// Built by the first call and kept for the life of the process, so every benchmark works on the
// same pixels.
const VekPicture *photo() {
    static VekPicture *picture = [] {
        VekPicture *p = nullptr;
        vekPicture_create(&p, W, H, VEK_LAYOUT_RGB);
        uint32_t noise = 1;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                // A linear congruential step that wraps modulo 2^32. The fixed seed gives the same
                // picture in every run, and the channels take bits from 16 up because the low bits
                // of such a generator repeat after short periods.
                noise = noise * 1103515245u + 12345u;
                uint8_t *px = p->pixels + size_t(y) * size_t(p->stride) + 3 * size_t(x);
                // The sine gives 28 to 228 and the noise adds at most 7, so the sum stays within a
                // byte.
                px[0] = uint8_t(128 + 100 * std::sin(x * 0.01) + ((noise >> 16) & 7));
                px[1] = uint8_t(y * 255 / H);
                px[2] = uint8_t((x + y) / 28 + ((noise >> 20) & 7));
            }
        return p;
    }();
    return picture;
}

// Only differences between two calls mean anything here. Four threads busy for 10 ms add about 40
// ms, so a difference can exceed the wall time.
double processSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using Operation = std::function<int(VekPicture **, const VekPicture *, const VekConvertOptions *)>;

// Times one operation with the thread count taken from the benchmark's argument. The operation
// returns 0 on success and hands over a picture that this function frees inside the loop, so both
// clocks include the cost of freeing it.
void run(benchmark::State &state, const Operation &operation) {
    VekConvertOptions options;
    vekPicture_initConvertOptions(&options);
    options.threads = int32_t(state.range(0));
    int64_t pixels = 0;
    photo();  // made before the clock starts
    double cpu = 0;
    for (auto _ : state) {
        const double before = processSeconds();
        VekPicture *out = nullptr;
        // SkipWithError does not leave the loop body: the lines below still run for this
        // iteration, and the loop ends afterwards.
        if (operation(&out, photo(), &options) != 0) state.SkipWithError("the operation failed");
        // Counted from the output and widened before the product: a doubling yields 8000 x 6000,
        // or 48 million items per iteration.
        pixels = out ? int64_t(out->width) * out->height : 0;
        vekPicture_free(out);
        cpu += processSeconds() - before;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
    // The mean per iteration in milliseconds: 3 s of CPU time over 10 iterations give 300.
    state.counters["process_cpu_ms"] = 1e3 * cpu / double(state.iterations());
}

// The returned operation outlives this call, so it captures the scale and the filter by value.
Operation resize(double scale, int32_t filter) {
    return [scale, filter](VekPicture **out, const VekPicture *in, const VekConvertOptions *o) {
        // The options arrive const and carry the thread count from run, so a copy takes the
        // filter.
        VekConvertOptions options = *o;
        options.filter = filter;
        // The conversion truncates, but the scales used here are exact in binary and give whole
        // sizes: 0.25 makes 1000 x 750.
        return vekPicture_resize(out, in, int32_t(in->width * scale), int32_t(in->height * scale), &options);
    };
}

void BM_ResizeLanczos3Half(benchmark::State &state) { run(state, resize(0.5, VEK_FILTER_LANCZOS3)); }
void BM_ResizeLanczos3Double(benchmark::State &state) { run(state, resize(2.0, VEK_FILTER_LANCZOS3)); }
void BM_ResizeMitchellDouble(benchmark::State &state) { run(state, resize(2.0, VEK_FILTER_MITCHELL)); }
void BM_ResizeBoxQuarter(benchmark::State &state) { run(state, resize(0.25, VEK_FILTER_BOX)); }
void BM_ConvertToGrey(benchmark::State &state) {
    run(state, [](VekPicture **out, const VekPicture *in, const VekConvertOptions *o) {
        return vekPicture_convert(out, in, VEK_LAYOUT_GREY, o);
    });
}
void BM_ConvertToIndexedNearest(benchmark::State &state) {
    run(state, [](VekPicture **out, const VekPicture *in, const VekConvertOptions *o) {
        VekConvertOptions options = *o;
        // With dithering off, the benchmark measures the plain choice of a palette colour for each
        // pixel.
        options.dither = 0;
        return vekPicture_convert(out, in, VEK_LAYOUT_INDEXED, &options);
    });
}
void BM_RotateQuarter(benchmark::State &state) {
    run(state, [](VekPicture **out, const VekPicture *in, const VekConvertOptions *o) { return vekPicture_rotate(out, in, 90, o); });
}
void BM_Rotate30(benchmark::State &state) {
    run(state, [](VekPicture **out, const VekPicture *in, const VekConvertOptions *o) { return vekPicture_rotate(out, in, 30, o); });
}

// Reading files of the photograph through the picture API, on 1 to 8 threads: LZW TIFF with the
// predictor (strips of about 64 KB coded), JPEG-in-TIFF, 24-bit BMP, plain 24-bit Targa.
struct PhotoFile {
    const char *name;
    // Both are passed to the picture writer, except for Targa, where the type selects
    // writePlainTarga and the compression goes unused.
    int type, compression;
};
// The order matters: the BM_Read functions pick their entries by index, and photoFile uses an
// entry's position as the index of its path.
const PhotoFile kPhotoFiles[] = {
    {"photo-lzw.tif", IMAGEFILE_TIFF, VEK_COMPRESSION_LZW},
    {"photo-jpeg.tif", IMAGEFILE_TIFF, VEK_COMPRESSION_JPEG},
    {"photo.bmp", IMAGEFILE_BMP, VEK_COMPRESSION_DEFAULT},
    {"photo.tga", IMAGEFILE_TARGA, VEK_COMPRESSION_NONE},
};

// The photograph as a plain 24-bit Targa, bottom row first (our writer codes runs).
bool writePlainTarga(const std::string &path) {
    const VekPicture *p = photo();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    // Width and height go low byte first: 4000 = 15 * 256 + 160 is stored as 160, 15.
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(W), uint8_t(W >> 8),
                                      uint8_t(H), uint8_t(H >> 8), 24, 0};
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    std::string row(size_t(W) * 3, '\0');
    for (int32_t y = H - 1; ok && y >= 0; --y) {
        const unsigned char *in = p->pixels + size_t(y) * size_t(p->stride);
        // The picture holds red, green, blue; the file takes blue, green, red.
        for (size_t x = 0; x < size_t(W); ++x)
            row[3 * x] = char(in[3 * x + 2]), row[3 * x + 1] = char(in[3 * x + 1]), row[3 * x + 2] = char(in[3 * x]);
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // The close comes first in the test so that it happens even after a failed write. Its result
    // counts because buffered bytes may reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

// Writes the file on the first request and returns the same path afterwards. The argument must be
// an element of kPhotoFiles itself, not a copy, because its address gives the index.
const std::string &photoFile(const PhotoFile &f) {
    static std::string paths[std::size(kPhotoFiles)];
    std::string &path = paths[&f - kPhotoFiles];
    if (path.empty()) {
        // The process id keeps benchmarks that run at the same time from sharing files.
        path = std::string("/tmp/vek_picture_bench_") + std::to_string(getpid()) + "_" + f.name;
        VekWriteOptions o;
        vekPicture_initWriteOptions(&o);
        o.type = f.type;
        o.compression = f.compression;
        const bool made = f.type == IMAGEFILE_TARGA ? writePlainTarga(path) : vekPicture_write(photo(), path.c_str(), &o) == 0;
        // The path must not stay empty, or each later call would try to write the file again. With
        // this one, the read fails and the benchmark reports it.
        if (!made) path = "/nonexistent";
        // Registered once for each file requested, and each handler goes through all paths, so
        // later ones find the files already gone. Registration follows the construction of paths,
        // so the handlers run before its strings are destroyed.
        std::atexit([] {
            for (const std::string &made : paths)
                if (!made.empty()) std::remove(made.c_str());
        });
    }
    return path;
}

void read(benchmark::State &state, const PhotoFile &file) {
    VekReadOptions options;
    vekPicture_initReadOptions(&options);
    options.threads = int32_t(state.range(0));
    // Fetched before the loop, so that writing the file on first use is not timed.
    const std::string &path = photoFile(file);
    double cpu = 0;
    for (auto _ : state) {
        const double before = processSeconds();
        VekPicture *out = nullptr;
        if (vekPicture_read(&out, path.c_str(), &options) != 0) state.SkipWithError("the read failed");
        vekPicture_free(out);
        cpu += processSeconds() - before;
    }
    // Each file holds the whole photograph, so the item count needs no look at the output.
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
    state.counters["process_cpu_ms"] = 1e3 * cpu / double(state.iterations());
}

void BM_ReadTiffLzw(benchmark::State &state) { read(state, kPhotoFiles[0]); }
void BM_ReadTiffJpeg(benchmark::State &state) { read(state, kPhotoFiles[1]); }
void BM_ReadBmp(benchmark::State &state) { read(state, kPhotoFiles[2]); }
void BM_ReadTarga(benchmark::State &state) { read(state, kPhotoFiles[3]); }

// Each Arg is a thread count, read back as state.range(0). UseRealTime bases the rates on wall
// time; the default is the CPU time of the main thread, which misses work done on other threads.
#define VEK_THREADS(name) BENCHMARK(name)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond)
VEK_THREADS(BM_ResizeLanczos3Half);
VEK_THREADS(BM_ResizeLanczos3Double);
VEK_THREADS(BM_ResizeMitchellDouble);
VEK_THREADS(BM_ResizeBoxQuarter);
VEK_THREADS(BM_ConvertToGrey);
VEK_THREADS(BM_ConvertToIndexedNearest);
VEK_THREADS(BM_RotateQuarter);
VEK_THREADS(BM_Rotate30);
VEK_THREADS(BM_ReadTiffLzw);
VEK_THREADS(BM_ReadTiffJpeg);
VEK_THREADS(BM_ReadBmp);
VEK_THREADS(BM_ReadTarga);

}  // namespace
