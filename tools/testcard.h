// A generated colour test card for demonstrations and round-trip checks.
#pragma once

#include <vector>

namespace vektool {

// Row-planar RGB of width x height: colour and grey gradients, a colour wheel, fine lines and
// small high-contrast glyph-like detail.
std::vector<unsigned char> makeTestCard(int width, int height);

}  // namespace vektool
