// Our side of the comparisons with peer programs, as a process of its own like theirs:
//   vek_compare_job quantise PLANAR_RGB_FILE WIDTH HEIGHT OUT.gif   median cut + dither + GIF
//   vek_compare_job read TYPE FILE                                  a file read to RGB
//   vek_compare_job thumbnail IN OUT WIDTH HEIGHT THREADS           a picture read at a reduced
//       scale that still holds WIDTH x HEIGHT, fitted into it by Lanczos 3, written as OUT
// Exit 0 on success.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vekimage/vekimage.h"

namespace {

// The picture fitted into width x height, keeping its proportions, as a thumbnail maker does.
int thumbnail(const char *in, const char *out, int32_t width, int32_t height, int32_t threads) {
    VekReadOptions read;
    vekPicture_initReadOptions(&read);
    read.targetWidth = width;
    read.targetHeight = height;
    read.threads = threads;
    VekPicture *picture = nullptr;
    if (int status = vekPicture_read(&picture, in, &read)) return status;
    const double scale = std::min(double(width) / picture->width, double(height) / picture->height);
    VekConvertOptions convert;
    vekPicture_initConvertOptions(&convert);
    convert.filter = VEK_FILTER_LANCZOS3;
    convert.threads = threads;
    VekPicture *small = nullptr;
    int status = vekPicture_resize(&small, picture, std::max(1, int32_t(picture->width * scale + 0.5)),
                                   std::max(1, int32_t(picture->height * scale + 0.5)), &convert);
    vekPicture_free(picture);
    if (status == 0) {
        VekWriteOptions write;
        vekPicture_initWriteOptions(&write);
        write.threads = threads;
        status = vekPicture_write(small, out, &write);
    }
    vekPicture_free(small);
    return status;
}

}  // namespace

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
    if (argc == 7 && !std::strcmp(argv[1], "thumbnail"))
        return thumbnail(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])) ? 1 : 0;
    std::fprintf(stderr, "usage: %s quantise RGB WIDTH HEIGHT OUT | read TYPE FILE | thumbnail IN OUT W H THREADS\n",
                 argv[0]);
    return 2;
}
