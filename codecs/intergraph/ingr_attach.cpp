// The attach information of Intergraph files: the 4 x 4 matrix (row-major, at offset 56) that
// places the raster in a drawing, read as an origin and an extent and written from them.
#include <bit>
#include <cmath>
#include <cstring>

#include "codecs/intergraph/ingr.h"
#include "core/bytes.h"
#include "core/guard.h"
#include "vekimage/intergraph.h"

namespace vek::ingr {
namespace {

constexpr size_t kMatrix = 56;

double matrixElement(const Header &h, int k) {
    const unsigned char *p = h.bytes + kMatrix + 8 * k;
    return std::bit_cast<double>(uint64_t(getLe32(p)) | (uint64_t(getLe32(p + 4)) << 32));
}

void putMatrixElement(unsigned char *p, double value) {
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    putLe32(p, uint32_t(bits));
    putLe32(p + 4, uint32_t(bits >> 32));
}

// The header of an existing file for the attach operations: anything but an Intergraph header is
// IMAGE_ERROR.
int attachHeader(Header &h, File &file) {
    if (ingr_readHeader(h, file) != 0 || h.type != kHeaderType) return IMAGE_ERROR;
    return 0;
}

int extractAttach(double *origin, double *extent, int *orientation, const char *path) {
    File file = File::open(path, "rb");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = attachHeader(h, file)) return status;
    double m[16];
    for (int k = 0; k < 16; ++k) m[k] = matrixElement(h, k);
    const double px = h.width, py = h.height;
    // The matrix places the corner the scanlines start from; the origin is the picture's.
    double u = 0, v = 0;
    switch (h.orientation) {
    case 0: u = px; break;
    case 1: u = -px; v = py; break;
    case 3:
    case 4: v = -py; break;
    case 5: u = px; v = -py; break;
    case 7: u = px; break;
    default: break;
    }
    if (origin) {
        origin[0] = m[0] * u + m[1] * v + m[3];
        origin[1] = m[4] * u + m[5] * v + m[7];
        origin[2] = m[8] * u + m[9] * v + m[11];
    }
    if (extent) {
        const double a = px - 1, b = py - 1;
        extent[0] = std::sqrt(m[0] * m[0] * a * a + m[1] * m[1] * b * b);
        extent[1] = std::sqrt(m[5] * m[5] * b * b + m[4] * m[4] * a * a);
    }
    if (orientation) *orientation = h.orientation;
    return 0;
}

int updateAttach(const double *origin, const double *extent, const char *path) {
    if (!origin || !extent) return IMAGE_ERR_BAD_ARG;
    File file = File::open(path, "r+b");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    Header h;
    if (int status = attachHeader(h, file)) return status;
    double m[16] = {};
    m[10] = 1;
    m[15] = 1;
    m[3] = origin[0];
    m[7] = origin[1];
    m[11] = origin[2];
    // A picture of one column or one row has no length along that axis to scale by: the scale
    // elements of that axis stay 0 rather than becoming infinite.
    const double a = double(h.width) - 1, b = double(h.height) - 1;
    auto along = [](double e, double n) { return n > 0 ? e / n : 0.0; };
    const double e0 = extent[0], e1 = extent[1];
    switch (h.orientation) {
    case 0: m[1] = -along(e0, b); m[4] = -along(e1, a); m[7] += e1; break;
    case 1: m[1] = -along(e0, b); m[4] = along(e1, a); m[3] += e0; m[7] += e1; break;
    case 2: m[1] = along(e0, b); m[4] = -along(e1, a); break;
    case 3: m[1] = along(e0, b); m[4] = along(e1, a); m[3] += e0; break;
    case 4: m[0] = along(e0, a); m[5] = along(e1, b); m[7] += e1; break;
    case 5: m[0] = -along(e0, a); m[5] = along(e1, b); m[3] += e0; m[7] += e1; break;
    case 6: m[0] = along(e0, a); m[5] = -along(e1, b); break;
    case 7: m[0] = -along(e0, a); m[5] = -along(e1, b); m[3] += e0; break;
    default: break;
    }
    // Only the matrix is written back: the rest of the header stays as the file has it.
    unsigned char bytes[16 * 8];
    for (int k = 0; k < 16; ++k) putMatrixElement(bytes + 8 * k, m[k]);
    if (!file.seek(long(kMatrix)) || !file.write(bytes, sizeof bytes)) return IMAGE_ERROR;
    return file.close() ? 0 : IMAGE_ERROR;
}

}  // namespace
}  // namespace vek::ingr

extern "C" {

VEK_EXPORT int vekImage_extractIngrAttach(double *origin, double *extent, int *orientation, const char *path) {
    return vek::guarded([&] { return vek::ingr::extractAttach(origin, extent, orientation, path); });
}

VEK_EXPORT int vekImage_updateIngrAttach(const double *origin, const double *extent, const char *path) {
    return vek::guarded([&] { return vek::ingr::updateAttach(origin, extent, path); });
}

}  // extern "C"
