/* The public headers as a C program sees them: compiled as C99 and linked against the shared
 * library, it writes and reads a small picture through the exported entry points. */
#include <stdio.h>
#include <string.h>

#include "vekimage/vekimage.h"

static int stopNever(void *context, const int *args, int count) {
    (void)context;
    (void)args;
    (void)count;
    return 0;
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : "c_api_check.bmp";
    unsigned char rgb[4 * 3 * 3];
    ImageSize size = {4, 3};
    unsigned char *back = NULL;
    ImageSize got = {0, 0};
    char label[32];
    int type = 0, i, stop;

    if (initialize() != 0) return 1;
    if (imageRUX_getImportFormat(label, &type, 19) != 0 || strcmp(label, "Windows ~BMP") != 0) return 2;
    for (i = 0; i < (int)sizeof rgb; ++i) rgb[i] = (unsigned char)(i * 7);
    stop = vekHost_registerFunction(stopNever, NULL);
    if (imageRUX_createFileFromRGB(path, IMAGEFILE_BMP, COLORMODE_RGB, &size, rgb, stop) != 0) return 3;
    if (imageRUX_readFileToRGB(&back, &got, path, -1, NULL, stop) != 0) return 4;
    vekHost_unregisterFunction(stop);
    if (got.x != 4 || got.y != 3 || memcmp(back, rgb, sizeof rgb) != 0) return 5;
    ruxSystem_vekFree(back);
    if (vekHost_outstandingAllocations() != 0) return 6;
    remove(path);
    puts("C interface works");
    return 0;
}
