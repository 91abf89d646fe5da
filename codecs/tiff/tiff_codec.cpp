#include "core/codec.h"

namespace vek::tiff {

const Codec codec = {.name = "tiff"};

}  // namespace vek::tiff

#include "core/row_file.h"

namespace vek::tiff {

const RowBackEnd rowBackEnd = {nullptr, nullptr};

}  // namespace vek::tiff
