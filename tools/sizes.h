// The picture sizes, rectangles, angles and colours of the command line, in the forms ImageMagick
// users write them.
#pragma once

#include <string>

#include "vekimage/picture.h"

namespace vektool {

// --size / --resize, ImageMagick's geometry: WxH fits inside keeping the aspect, WxH! exactly,
// WxH^ covers keeping the aspect, Wx or xH (or W alone) sets one side, N% or N%xM% scales, P@
// (or @P) keeps the aspect at most P pixels; > only shrinks, < only enlarges.
struct SizeRequest {
    enum class Fit { Inside, Exact, Cover };
    int width = 0, height = 0;          // 0: not given
    double xPercent = 0, yPercent = 0;  // > 0 for N% and N%xM%
    double area = 0;                    // > 0 for P@
    Fit fit = Fit::Inside;
    bool onlyShrink = false, onlyEnlarge = false;
    bool given() const { return width > 0 || height > 0 || xPercent > 0 || area > 0; }
    // The size for a picture of `input`, as ImageMagick's -resize makes it: each side at least 1
    // and at most the largest the tool takes.
    ImageSize resolve(const ImageSize &input) const;
};
// False for text that is none of the forms or a side outside 1..1048576.
bool parseSizeRequest(const std::string &text, SizeRequest &request);
constexpr const char *kSizeForms = "WxH, WxH!, WxH>, WxH<, WxH^, Wx, xH, N%, N%xM% or P@";

// WxH exactly, each side 1..1048576.
bool parseWxH(const std::string &text, ImageSize &size);

// --crop: WxH+X+Y (offsets may be negative: WxH-X-Y), the part of the rectangle inside the
// picture; or the corners X0,Y0,X1,Y1, which must lie inside it.
struct CropRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// False when the text is neither form, or the rectangle holds no pixel of a picture of `size`.
bool parseCrop(const std::string &text, const ImageSize &size, CropRect &rect);

// --rotate: degrees, a finite number.
bool parseDegrees(const std::string &text, double &degrees);

// A number as the command line writes it: 90, -90, 12.5.
std::string numberText(double v);

// --background: #RGB, #RRGGBB, #RRGGBBAA or a name (white, black, grey, red, lime, green, blue,
// yellow, cyan, magenta, silver; none and transparent for clear black), any case.
bool parseColour(const std::string &text, VekColor &colour);

}  // namespace vektool
