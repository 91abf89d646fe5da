/*
 * Turns the size and crop texts of the command line into numbers and fits a requested size to a
 * given picture. parseSizeRequest fills a SizeRequest, and resolve later works out a side left at
 * 0 from the input picture. parseWxH uses the same parser and then accepts only requests with both
 * sides.
 */
#include "tools/sizes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vektool {
namespace {

constexpr long kLargestSide = 1L << 20;

// A side of 1..kLargestSide spelled with digits only, from text[begin, end).
bool parseSide(const std::string &text, size_t begin, size_t end, int &side) {
    // Seven digits are enough for 1048576, and the cap keeps value from overflowing however long
    // the text is.
    if (begin >= end || end - begin > 7) return false;
    long value = 0;
    for (size_t i = begin; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value < 1 || value > kLargestSide) return false;
    side = int(value);
    return true;
}

// The limits are tested before lround, so a huge product is never converted to int; 0.4 gives 1
// and 1.5 gives 2.
int atLeastOne(double v) { return v < 1 ? 1 : v > double(kLargestSide) ? int(kLargestSide) : int(std::lround(v)); }

}  // namespace

ImageSize SizeRequest::resolve(const ImageSize &input) const {
    if (percent > 0) return {atLeastOne(input.x * percent / 100), atLeastOne(input.y * percent / 100)};
    if (width > 0 && height > 0) return {width, height};
    // Width 600 for a 3000 x 2000 input gives 2000 * 600 / 3000 = 400 rows.
    if (width > 0) return {width, atLeastOne(double(input.y) * width / input.x)};
    return {atLeastOne(double(input.x) * height / input.y), height};
}

bool parseSizeRequest(const std::string &text, SizeRequest &request) {
    request = {};
    if (!text.empty() && text.back() == '%') {
        char *end = nullptr;
        const std::string number = text.substr(0, text.size() - 1);
        const double percent = std::strtod(number.c_str(), &end);
        // strtod also takes exponents, hex, inf and nan: the character search refuses the first
        // two, the range tests the others.
        if (number.empty() || *end || !(percent > 0) || percent > 10000 || number.find_first_of("eExXpP") != std::string::npos)
            return false;
        request.percent = percent;
        return true;
    }
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return false;
    size_t end = text.size();
    const bool exact = end > 0 && text[end - 1] == '!';
    if (exact) --end;
    const bool hasWidth = x > 0, hasHeight = x + 1 < end;
    if (!hasWidth && !hasHeight) return false;
    if (exact && !(hasWidth && hasHeight)) return false;
    if (hasWidth && !parseSide(text, 0, x, request.width)) return false;
    if (hasHeight && !parseSide(text, x + 1, end, request.height)) return false;
    return true;
}

bool parseWxH(const std::string &text, ImageSize &size) {
    SizeRequest request;
    if (!parseSizeRequest(text, request) || request.width == 0 || request.height == 0) return false;
    size = {request.width, request.height};
    return true;
}

bool parseCrop(const std::string &text, const ImageSize &size, double rect[4]) {
    int v[4];
    char extra = 0;
    // The %c catches text after the fourth number: sscanf then answers 5, not 4.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &extra) != 4) return false;
    // Both corners are inclusive, so 0,0,639,479 is all of a 640 x 480 picture and equal corners
    // are one pixel.
    if (v[0] < 0 || v[1] < 0 || v[0] > v[2] || v[1] > v[3] || v[2] >= size.x || v[3] >= size.y) return false;
    for (int i = 0; i < 4; ++i) rect[i] = v[i];
    return true;
}

}  // namespace vektool
