// The host's arithmetic that the geometry operations rely on, in one place.
#pragma once

#include <cstdint>

namespace vek::geo {

// The host's rounding of a value to an integer (vekCnv_roundDoubleToLong). The value must be
// finite and well inside the 64-bit range.
int64_t hostRound(double value);
// The host's transformation of a point (vekTMatrix_transformPoint) by its matrix.
void hostTransform(const double *matrix, const double point[3], double out[3]);
// The host's ascending sort (vekUtil_sortDoubles).
void hostSort(double *values, int count);

}  // namespace vek::geo
