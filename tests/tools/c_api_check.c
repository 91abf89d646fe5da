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

/* A 2 x 1 screen captured as RGB, and a byte map drawn into a window with one value transparent. */
static int drawsAndCaptures(void) {
    const unsigned char screen[6] = {1, 2, 3, 4, 5, 6};
    const ImageRect rect = {1, 0, 0, 0};
    const ImageRect row = {0, 0, 2, 0};
    const unsigned char data[3] = {7, 0, 8};
    unsigned char *image = NULL, bytes[3];
    void *window;
    int ok;
    if (vekHost_setScreenPixels(0, 2, 1, screen) != 0) return 0;
    if (imageRUX_captureScreen(&image, &rect, 0, IMAGEFORMAT_RGBINTERLEAVED) != 0) return 0;
    ok = memcmp(image, screen, 6) == 0;
    ruxSystem_vekFree(image);
    window = vekHost_createWindow(3, 1, 9);
    vekWindow_transparentRasterDataDraw(window, &row, data, 0, 0, 0, 0, 0, 0);
    ok = ok && vekHost_getWindowPixels(window, bytes, sizeof bytes, NULL) == 0 && bytes[0] == 7 && bytes[1] == 9 &&
         bytes[2] == 8;
    vekHost_destroyWindow(window);
    vekHost_resetDisplay();
    return ok;
}

/* A two-frame FLC movie of 2 x 2 pixels written frame by frame, read back as an RGB movie. */
static int writesAndReadsMovie(const char *path) {
    const unsigned char maps[2][4] = {{0, 1, 1, 0}, {1, 1, 0, 0}};
    const unsigned char red[2] = {0, 255}, green[2] = {0, 128}, blue[2] = {0, 64};
    unsigned char picture[2 * 2 * 3];
    ImageSize size = {2, 2};
    FliFile *fli = NULL;
    Movie movie;
    MovieFrame *frame = NULL;
    int i, ok;
    if (imageRUX_createFli(&fli, &size, 5, path, 1) != 0) return 0;
    for (i = 0; i < 2; ++i)
        if (imageRUX_appendFliFromMap(fli, maps[i], red, green, blue, 2, 0) != 0) return 0;
    imageRUX_completeFli(fli);
    if (imageRUX_readMovie(&movie, path, IMAGEFILE_FLC, NULL, NULL, NULL, 0, 1.0, 0, 0, 0) != 0) return 0;
    /* Row-planar: the top row's red, green and blue, then the bottom row's. */
    ok = movie.frameCount == 2 && movie.size.x == 2 && movie.speed == 4 &&
         imageRUX_getMovieFrame(picture, &frame, &movie, 1) == 0 && frame == movie.firstFrame->next &&
         picture[0] == 255 && picture[2] == 128 && picture[4] == 64 && picture[6] == 0;
    imageRUX_freeMovie(&movie);
    remove(path);
    return ok && movie.firstFrame == NULL;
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
    if (!drawsAndCaptures()) return 7;
    {
        char moviePath[1024];
        snprintf(moviePath, sizeof moviePath, "%s.flc", path);
        if (!writesAndReadsMovie(moviePath)) return 8;
        if (vekHost_outstandingAllocations() != 0) return 9;
    }
    if (strcmp(vekImage_statusText(IMAGE_ERR_READ), "file is truncated") != 0) return 10;
    remove(path);
    puts("C interface works");
    return 0;
}
