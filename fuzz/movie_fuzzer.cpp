// A libFuzzer target for movies: the input as an FLC file read frame by frame into a true-colour
// and a palette movie, every picture composed, a transition chosen by the input's last byte
// between the movie and its first frame, and the result saved as FLC again. Pictures beyond
// 65536 pixels are left to the FLI target (their first frame), so that inputs stay fast.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vekimage/vekimage.h"

namespace {

std::string path(const char *what) {
    const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/vekimage-fuzz-" + std::to_string(getpid()) + what;
}

void composeAll(const Movie &m) {
    if (m.frameCount <= 0) return;
    std::vector<unsigned char> picture(size_t(m.size.x) * size_t(m.size.y) * (m.colorCount ? 1 : 3));
    for (int i = 0; i <= m.frameCount; ++i) imageRUX_getMovieFrame(picture.data(), nullptr, &m, i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size >= 12 && uint32_t(data[8] | data[9] << 8) * uint32_t(data[10] | data[11] << 8) > (1u << 16)) return 0;
    const std::string in = path(".flc"), out = path("-out.flc");
    std::FILE *f = std::fopen(in.c_str(), "wb");
    if (!f) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return 0;
    const long baseline = vekHost_outstandingAllocations();
    const int choice = size ? data[size - 1] : 0;

    unsigned char grey[256];
    for (int i = 0; i < 256; ++i) grey[i] = uint8_t(i * 17);
    Movie rgb{}, map{}, first{};
    imageRUX_readMovie(&rgb, in.c_str(), IMAGEFILE_FLC, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0);
    imageRUX_readMovie(&map, in.c_str(), IMAGEFILE_FLI, grey, grey, grey, 16, 1.0, 0, 0, 0);
    imageRUX_readMovie(&first, in.c_str(), IMAGEFILE_FLC, nullptr, nullptr, nullptr, 0, 1.0, 1, 0, 0);
    composeAll(rgb);
    composeAll(map);
    if (rgb.firstFrame && first.firstFrame) {
        MovieFrame *after = rgb.firstFrame;
        for (int k = choice >> 4; k > 0 && after->next; --k) after = after->next;
        imageRUX_insertMovie(&rgb, after, &first, choice & 3, (choice >> 2) & 3, choice & 64, 0);
        composeAll(rgb);
        imageRUX_saveMovie(out.c_str(), IMAGEFILE_FLC, COLORMODE_256COLOR, &rgb, 0, 0);
    }
    imageRUX_freeMovie(&rgb);
    imageRUX_freeMovie(&map);
    imageRUX_freeMovie(&first);
    if (vekHost_outstandingAllocations() != baseline) {
        std::fprintf(stderr, "host blocks leaked: %ld outstanding, %ld before\n", vekHost_outstandingAllocations(),
                     baseline);
        std::abort();
    }
    return 0;
}
