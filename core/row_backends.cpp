// Row back ends of formats whose codec folder does not exist yet: null entries, which refuse every
// file. Each moves into its codec folder when that format is built.
#include "core/row_file.h"

namespace vek {

namespace ingr { const RowBackEnd rgbRowBackEnd = {nullptr, nullptr}; }
namespace targa { const RowBackEnd rowBackEnd = {nullptr, nullptr}; }
namespace pict { const RowBackEnd rowBackEnd = {nullptr, nullptr}; }

}  // namespace vek
