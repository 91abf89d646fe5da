#include "core/codec.h"

namespace vek::bmp {

const Codec codec = {.name = "bmp"};

}  // namespace vek::bmp
