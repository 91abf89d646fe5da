// Throughput of the quarter turn and the warp on a 4096 x 4096 byte map and the same picture as
// pack-byte rows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "color/rows.h"
#include "vekimage/geometry.h"
#include "vekimage/host.h"
#include "vekimage/model.h"

namespace {

constexpr int side = 4096;

// Soft gradients with flat patches and some noise, as in scanned drawings and photographs, so the
// pack-byte rows hold both repeat and literal items.
const std::vector<uint8_t> &picture() {
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> img(size_t(side) * side);
        uint32_t noise = 1;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                noise = noise * 1103515245u + 12345u;
                const bool flat = ((x / 64) + (y / 64)) % 3 == 0;
                img[size_t(y) * side + x] = flat ? uint8_t(x / 256) : uint8_t((x + y) / 32 + ((noise >> 16) & 3));
            }
        return img;
    }();
    return image;
}

struct Input {
    void *data = nullptr;
    int format = IMAGEFORMAT_BYTEMAP;
    ImageSize size{side, side};
    explicit Input(int f) : format(f) {
        if (f == IMAGEFORMAT_PACKBYTE) {
            unsigned char **rows = nullptr;
            vek::mapToPackByte(&rows, picture().data(), size);
            data = rows;
        } else {
            data = const_cast<uint8_t *>(picture().data());
        }
    }
    ~Input() {
        if (format == IMAGEFORMAT_PACKBYTE) vekImage_freeImage(data, &size, format);
    }
};

void rotate90(benchmark::State &state) {
    const Input in(int(state.range(0)));
    for (auto _ : state) {
        void *out = nullptr;
        ImageSize size;
        if (vekImage_rotate(&out, &size, in.data, &in.size, in.format, 90, 0) != 0) state.SkipWithError("rotate failed");
        benchmark::DoNotOptimize(out);
        vekImage_freeImage(out, &size, in.format);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
    state.SetLabel(in.format == IMAGEFORMAT_PACKBYTE ? "pack-byte" : "byte map");
}
BENCHMARK(rotate90)->Arg(IMAGEFORMAT_BYTEMAP)->Arg(IMAGEFORMAT_PACKBYTE)->Unit(benchmark::kMillisecond);

void warp(benchmark::State &state) {
    const Input in(int(state.range(0)));
    // A turn by 30 degrees about the centre, output to input (the standalone host's 3 x 4 rows).
    const double a = 30.0 * 3.14159265358979 / 180.0, c = std::cos(a), s = std::sin(a), m = side / 2.0;
    const double matrix[12] = {c, -s, 0, m - c * m + s * m, s, c, 0, m - s * m - c * m, 0, 0, 1, 0};
    const unsigned char background[3] = {0, 0, 0};
    for (auto _ : state) {
        void *out = nullptr;
        if (vekImage_warp(&out, &in.size, in.data, &in.size, in.format, matrix, background, 0) != 0)
            state.SkipWithError("warp failed");
        benchmark::DoNotOptimize(out);
        vekImage_freeImage(out, const_cast<ImageSize *>(&in.size), in.format);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
    state.SetLabel(in.format == IMAGEFORMAT_PACKBYTE ? "pack-byte" : "byte map");
}
BENCHMARK(warp)->Arg(IMAGEFORMAT_BYTEMAP)->Arg(IMAGEFORMAT_PACKBYTE)->Unit(benchmark::kMillisecond);

}  // namespace
