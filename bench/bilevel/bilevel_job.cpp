// Our side of the bilevel road, as a process of its own like the peer's:
//   vek_bilevel_job IN.tif OUT.tif|OUT.cit
// reads the page through the picture API in the form the file holds it (a bit a pixel) and writes
// it as Group 4 again (TIFF in one strip, or Intergraph CIT by the name's extension). Exit 0 on
// success, 1 when the library fails, 2 for bad arguments or a page that is not bilevel.
#include <cstdio>

#include "vekimage/vekimage.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.tif OUT.tif|OUT.cit\n", argv[0]);
        return 2;
    }
    VekPicture *page = nullptr;
    if (int status = vekPicture_read(&page, argv[1], nullptr)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], vekImage_statusText(status));
        return 1;
    }
    if (page->layout != VEK_LAYOUT_BILEVEL) {
        std::fprintf(stderr, "%s: not a bilevel page\n", argv[1]);
        vekPicture_free(page);
        return 2;
    }
    VekWriteOptions options;
    vekPicture_initWriteOptions(&options);
    options.compression = VEK_COMPRESSION_GROUP4;
    const int status = vekPicture_write(page, argv[2], &options);
    vekPicture_free(page);
    if (status) std::fprintf(stderr, "%s: %s\n", argv[2], vekImage_statusText(status));
    return status ? 1 : 0;
}
