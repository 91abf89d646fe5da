// Our side of the comparisons with peer programs, as a process of its own like theirs:
//   vek_compare_job quantise PLANAR_RGB_FILE WIDTH HEIGHT OUT.gif   median cut + dither + GIF
//   vek_compare_job read TYPE FILE                                  a file read to RGB
// Exit 0 on success.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vekimage/vekimage.h"

int main(int argc, char **argv) {
    if (argc == 6 && !std::strcmp(argv[1], "quantise")) {
        const ImageSize size{std::atoi(argv[3]), std::atoi(argv[4])};
        const size_t bytes = size_t(size.x) * size_t(size.y) * 3;
        std::vector<unsigned char> rgb(bytes);
        std::FILE *f = std::fopen(argv[2], "rb");
        if (!f) return 2;
        const bool complete = std::fread(rgb.data(), 1, bytes, f) == bytes;
        std::fclose(f);
        if (!complete) return 2;
        return imageRUX_createFileFromRGB(argv[5], IMAGEFILE_GIF, COLORMODE_256COLOR, &size, rgb.data(), 0) ? 1 : 0;
    }
    if (argc == 4 && !std::strcmp(argv[1], "read")) {
        unsigned char *image = nullptr;
        ImageSize size{};
        const int status = imageRUX_readFileToRGB(&image, &size, argv[3], std::atoi(argv[2]), nullptr, 0);
        if (image) ruxSystem_vekFree(image);
        return status ? 1 : 0;
    }
    std::fprintf(stderr, "usage: %s quantise RGB WIDTH HEIGHT OUT | read TYPE FILE\n", argv[0]);
    return 2;
}
