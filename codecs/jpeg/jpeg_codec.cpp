#include "core/codec.h"

namespace vek::jpeg {

const Codec codec = {.name = "jpeg"};

}  // namespace vek::jpeg
