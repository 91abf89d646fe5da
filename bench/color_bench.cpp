// Throughput of the palette optimiser and the ditherer on a 2048 x 2048 picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "color/dither.h"
#include "vekimage/palette.h"

namespace {

// With 2048, x / 8, y / 8 and (x + y) / 16 in picture() all run from 0 to 255, so each plane's
// gradient spans the whole byte range.
constexpr int side = 2048;

// Row-planar RGB: smooth gradients with a little noise, so both caches see realistic traffic.
const std::vector<uint8_t> &picture() {
    // Built on the first call and shared afterwards. Both benchmarks call it before their timed
    // loop, so making the picture is not measured.
    static const std::vector<uint8_t> image = [] {
        std::vector<uint8_t> img(size_t(3) * side * side);
        std::mt19937 rng(1);
        for (int y = 0; y < side; ++y) {
            uint8_t *row = img.data() + size_t(3) * side * y;
            for (int x = 0; x < side; ++x) {
                const int noise = int(rng() % 9) - 4;
                // The clamp must come before the cast: at x = 0 a noise of -4 would otherwise wrap
                // to 252 instead of giving 0.
                row[x] = uint8_t(std::clamp(x / 8 + noise, 0, 255));
                row[side + x] = uint8_t(std::clamp(y / 8 + noise, 0, 255));
                row[2 * side + x] = uint8_t(std::clamp((x + y) / 16 + noise, 0, 255));
            }
        }
        return img;
    }();
    return image;
}

void paletteOptimisation(benchmark::State &state) {
    const auto &image = picture();
    ImageSize size{side, side};
    unsigned char r[256], g[256], b[256];
    int count = 0;
    for (auto _ : state) {
        imageRUX_getOptimizedPalette(r, g, b, &count, int(state.range(0)), image.data(), &size, 0);
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(paletteOptimisation)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);

void dithering(benchmark::State &state) {
    const auto &image = picture();
    ImageSize size{side, side};
    unsigned char r[256], g[256], b[256];
    int count = 0;
    // The palette is made once, outside the loop, so only the ditherer is timed here.
    imageRUX_getOptimizedPalette(r, g, b, &count, int(state.range(0)), image.data(), &size, 0);
    // Benchmark arguments are integers, so the second one is a switch between the two gamma
    // values.
    const double gamma = state.range(1) ? 2.2 : 1.0;
    std::vector<uint8_t> map(size_t(side) * side);
    for (auto _ : state) {
        // A new session for each pass: its set-up is part of the measured time, and no pass
        // inherits state from the one before.
        vek::Ditherer session(count, r, g, b, side, gamma);
        for (int y = 0; y < side; ++y)
            session.planarRow(map.data() + size_t(side) * y, image.data() + size_t(3) * side * y, side);
        benchmark::DoNotOptimize(map.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(dithering)->Args({16, 0})->Args({256, 0})->Args({256, 1})->Unit(benchmark::kMillisecond);

}  // namespace
