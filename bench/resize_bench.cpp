// Throughput of the row resampler through imageRUX_resize: a strong reduction and a strong
// enlargement of row-planar RGB pictures.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "vekimage/host.h"
#include "vekimage/io.h"

namespace {

std::vector<uint8_t> picture(int side) {
    std::vector<uint8_t> img(size_t(3) * side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < 3 * side; ++x) img[size_t(y) * 3 * side + x] = uint8_t((x * 7 + y * 13) ^ (x >> 3));
    return img;
}

void resize(benchmark::State &state, int from, int to) {
    const std::vector<uint8_t> source = picture(from);
    const ImageSize sourceSize{from, from}, newSize{to, to};
    for (auto _ : state) {
        unsigned char *out = nullptr;
        if (imageRUX_resize(&out, &newSize, source.data(), &sourceSize, 0) != 0) state.SkipWithError("resize failed");
        benchmark::DoNotOptimize(out);
        ruxSystem_vekFree(out);
    }
    // Pixels of the larger side of the operation, per second.
    const int64_t pixels = int64_t(from > to ? from : to) * (from > to ? from : to);
    state.SetItemsProcessed(int64_t(state.iterations()) * pixels);
}

void BM_Reduce4096To1000(benchmark::State &state) { resize(state, 4096, 1000); }
void BM_Enlarge500To4000(benchmark::State &state) { resize(state, 500, 4000); }

BENCHMARK(BM_Reduce4096To1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Enlarge500To4000)->Unit(benchmark::kMillisecond);

}  // namespace
