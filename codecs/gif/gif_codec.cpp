#include "core/codec.h"

namespace vek::gif {

const Codec codec = {.name = "gif"};

}  // namespace vek::gif
