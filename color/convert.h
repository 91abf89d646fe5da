// Conversions shared with the writers.
#pragma once

namespace vek {

// n entries, entry i = (i * 255) / (n - 1) in all three arrays (n = 256: entry i = i). n is capped
// at 256; n = 1 gives the single entry 0.
void greyRampPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int n);

}  // namespace vek
