// The picture sizes and rectangles of the command line.
#pragma once

#include <string>

#include "vekimage/types.h"

namespace vektool {

// --size: WxH (exactly; WxH! too), Wx or xH (the other side keeps the aspect), N% (both sides).
struct SizeRequest {
    int width = 0, height = 0;  // 0: follows the aspect
    double percent = 0;         // > 0 for N%
    bool given() const { return width > 0 || height > 0 || percent > 0; }
    // The size for a picture of `input`: at least 1 x 1.
    ImageSize resolve(const ImageSize &input) const;
};
// False for text that is none of the forms or a side outside 1..65535.
bool parseSizeRequest(const std::string &text, SizeRequest &request);
constexpr const char *kSizeForms = "WxH, WxH!, Wx, xH or N%";

// WxH exactly, each side 1..65535.
bool parseWxH(const std::string &text, ImageSize &size);

// X0,Y0,X1,Y1: first and last column and row, inside a picture of `size`.
bool parseCrop(const std::string &text, const ImageSize &size, double rect[4]);

}  // namespace vektool
