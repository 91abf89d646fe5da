/*
 * Forwards to the host's conversion services, fetched anew on each call; the host's transform
 * takes its output first, the wrapper last.
 */
#include "geometry/host_calls.h"

#include "core/host.h"

namespace vek::geo {

int64_t hostRound(double value) { return int64_t(host().conversions->roundDoubleToLong(value)); }

void hostTransform(const double *matrix, const double point[3], double out[3]) {
    host().conversions->transformPoint(out, matrix, point);
}

void hostSort(double *values, int count) { host().conversions->sortDoubles(values, count); }

}  // namespace vek::geo
