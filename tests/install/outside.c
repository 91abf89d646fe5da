/* A program of another project: writes a picture and reads it back through the installed library. */
#include <stdio.h>
#include <vekimage/vekimage.h>

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    unsigned char rgb[3 * 4 * 2];
    for (int i = 0; i < (int)sizeof rgb; ++i) rgb[i] = (unsigned char)(i * 10);
    ImageSize size = {4, 2};
    if (imageRUX_createFileFromRGB(argv[1], IMAGEFILE_BMP, COLORMODE_RGB, &size, rgb, 0) != 0) return 1;
    unsigned char *back = NULL;
    ImageSize got;
    if (imageRUX_readFileToRGB(&back, &got, argv[1], -1, NULL, 0) != 0) return 1;
    int same = got.x == 4 && got.y == 2 && back[5] == rgb[5];
    ruxSystem_vekFree(back);
    printf("%s\n", same ? "read back" : "differs");
    return same ? 0 : 1;
}
