/* vekimage: the placement ("attach") information of Intergraph raster files, the 4 x 4 matrix
 * in their header that places the raster in a drawing. */
#ifndef VEKIMAGE_INTERGRAPH_H
#define VEKIMAGE_INTERGRAPH_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* The origin (3 values) and extent (2 values) the matrix gives the picture, and the scanline
 * orientation code of the file; any output may be null. IMAGE_ERR_CANNOT_OPEN, or IMAGE_ERROR for
 * a file that is not an Intergraph raster file. */
VEK_EXPORT int vekImage_extractIngrAttach(double *origin, double *extent, int *orientation, const char *path);
/* Rewrites the matrix so that the picture lies at origin with the given extent. A picture of one
 * row or one column keeps the scale of that axis at 0. */
VEK_EXPORT int vekImage_updateIngrAttach(const double *origin, const double *extent, const char *path);

VEK_EXTERN_C_END

#endif
