// Animated GIF writing: the time to write generated animations, and the size of the file against
// what `gifsicle -O2` makes of the same frames (the counters bytes, gifsicle_bytes and
// size_ratio; the smaller of gifsicle's results from our file and from its unoptimised form).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "vekimage/picture.h"

namespace {

// Frames as 0xRRGGBBAA of (frame, x, y).
using Colour = std::function<uint32_t(int, int, int)>;

struct Animation {
    const char *name;
    int width, height, frames;
    Colour colour;
};

uint32_t rgb(int r, int g, int b) { return uint32_t(r & 255) << 24 | uint32_t(g & 255) << 16 | uint32_t(b & 255) << 8 | 0xFF; }

// A background of 180 colours in tiles, a sprite of 8 colours crossing it.
uint32_t sprite(int k, int x, int y) {
    const int sx = x - 6 * k, sy = y - 100 - (k % 10) * 3;
    if (sx >= 0 && sx < 40 && sy >= 0 && sy < 40) return rgb(255, 32 * ((sx / 5 + sy / 5) % 8), 0);
    const int tile = (x / 8 + (y / 8) * 7) % 180;
    return rgb(tile, 255 - tile, (tile * 3) % 256);
}

// 64 colours of noise, a block of new noise each frame.
uint32_t patches(int k, int x, int y) {
    uint32_t seed = uint32_t(x * 7919 + y * 104729);
    for (int j = 0; j <= k; ++j)
        if (x >= (j * 37) % 170 && x < (j * 37) % 170 + 30 && y >= (j * 53) % 120 && y < (j * 53) % 120 + 30) seed += uint32_t(j * 2654435761u);
    std::minstd_rand rng(seed);
    const int v = int(rng() % 64);
    return rgb(v * 4, (v % 8) * 32, (v / 8) * 32);
}

// An opaque sprite moving over a transparent screen.
uint32_t floating(int k, int x, int y) {
    const int sx = x - 4 * k, sy = y - 40 - (k % 5) * 4;
    if (sx >= 0 && sx < 24 && sy >= 0 && sy < 24) return rgb(sx * 10, sy * 10, 200);
    return 0;
}

// 200 colours a frame, other ones in every frame.
uint32_t shifting(int k, int x, int y) {
    const int v = (x / 4 + (y / 4) * 11) % 200;
    return rgb(v + k * 20, 200 - v, (v * 5 + k * 40) % 256);
}

// Stripes moving 3 pixels a frame: every pixel changes.
uint32_t scrolling(int k, int x, int y) {
    const int v = ((x + 3 * k) / 6 + y / 10) % 12;
    return rgb(v * 20, 255 - v * 20, 128);
}

const Animation kAnimations[] = {
    {"sprite over tiles", 320, 240, 40, sprite},
    {"patches of noise", 200, 150, 40, patches},
    {"sprite on transparency", 160, 120, 30, floating},
    {"own palette a frame", 128, 96, 10, shifting},
    {"scrolling stripes", 240, 60, 30, scrolling},
};

struct Frames {
    std::vector<VekPicture *> pictures;
    ~Frames() {
        for (VekPicture *p : pictures) vekPicture_free(p);
    }
};

void make(const Animation &a, Frames &out) {
    for (int k = 0; k < a.frames; ++k) {
        VekPicture *p = nullptr;
        vekPicture_create(&p, a.width, a.height, VEK_LAYOUT_RGBA);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                const uint32_t c = a.colour(k, x, y);
                unsigned char *px = p->pixels + size_t(y) * size_t(p->stride) + 4 * size_t(x);
                px[0] = uint8_t(c >> 24), px[1] = uint8_t(c >> 16), px[2] = uint8_t(c >> 8), px[3] = uint8_t(c);
            }
        p->delay = 100;
        out.pictures.push_back(p);
    }
}

long sizeOf(const std::string &path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? long(s.st_size) : -1;
}

// The smaller of gifsicle -O2 on our file and on its unoptimised form; -1 without gifsicle.
long gifsicleBytes(const std::string &ours) {
    const std::string full = ours + ".full.gif", a = ours + ".a.gif", b = ours + ".b.gif";
    const std::string q = "gifsicle --no-warnings ";
    if (std::system((q + "-O2 " + ours + " -o " + a + " 2>/dev/null").c_str()) != 0) return -1;
    if (std::system((q + "--unoptimize " + ours + " -o " + full + " 2>/dev/null").c_str()) != 0) return -1;
    if (std::system((q + "-O2 " + full + " -o " + b + " 2>/dev/null").c_str()) != 0) return -1;
    const long best = std::min(sizeOf(a), sizeOf(b));
    for (const std::string &f : {full, a, b}) unlink(f.c_str());
    return best;
}

void writeAnimation(benchmark::State &state, const Animation *a) {
    Frames frames;
    make(*a, frames);
    const std::string path = "/tmp/vek-gif-bench-" + std::to_string(getpid()) + ".gif";
    for (auto _ : state)
        if (vekPicture_writeAnimation(frames.pictures.data(), int32_t(frames.pictures.size()), path.c_str(), nullptr) != 0)
            state.SkipWithError("write failed");
    const long ours = sizeOf(path), theirs = gifsicleBytes(path);
    state.counters["bytes"] = double(ours);
    state.counters["gifsicle_bytes"] = double(theirs);
    state.counters["size_ratio"] = theirs > 0 ? double(ours) / double(theirs) : 0;
    unlink(path.c_str());
}

const bool registered = [] {
    for (const Animation &a : kAnimations)
        benchmark::RegisterBenchmark((std::string("GifAnimationWrite/") + a.name).c_str(), writeAnimation, &a)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
