// Host display integration: what the exported display entry points do.
#pragma once

#include <cstdint>

#include "vekimage/types.h"

namespace vek::display {

int captureScreen(unsigned char **image, const ImageRect &rect, int screen, int format);
int draw(int view, const char *name);
void transparentRasterDraw(void *window, const ImageRect &rect, const unsigned char *data, intptr_t a, intptr_t b,
                           intptr_t c, intptr_t d, int transparent);
int showInDialog(const char *name, int type, int displayValue);

struct RasterRequest {
    double origin[3] = {0, 0, 0};  // x, y, z of the image's top-left corner
    double scale = 1;              // units per pixel
    int level = 0;
    bool useColorTable = false;
    bool background = false;
};
int createRaster(void **descriptor, const unsigned char *rgb, const ImageSize &size, const RasterRequest &request,
                 int stop);

}  // namespace vek::display
