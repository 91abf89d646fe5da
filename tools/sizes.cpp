/*
 * Reads sizes, crops, angles and colours from text and works out the resulting picture size.
 * parseSizeRequest strips the flag characters, splits the rest at the x and fills a request as an
 * area, percentages or sides; resolve applies it later, once the input's size is known. parseCrop
 * needs that size at once, because its rectangle must end up inside the picture. The parsers
 * answer false for text they refuse, and some have already changed their result by then, so it may
 * be used only after true.
 */
#include "tools/sizes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vektool {
namespace {

// 1048576 has seven digits, which is where the length limit in parseWhole comes from. The square,
// 2^40, is the largest area accepted and is exact in a double.
constexpr long kLargestSide = 1L << 20;
constexpr double kLargestPercent = 10000;

// A whole number of least..kLargestSide spelled with digits only.
bool parseWhole(const std::string &text, long least, int &number) {
    // The length test runs before strtol, so overflow cannot occur. It counts leading zeros:
    // "0000012" passes and "00000012" does not.
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < least || value > kLargestSide) return false;
    number = int(value);
    return true;
}

bool parseSide(const std::string &text, int &side) { return parseWhole(text, 1, side); }

// A positive decimal number of at most `most`, spelled with digits and one point only.
bool parseAmount(const std::string &text, double most, double &amount) {
    // Limiting the characters first shuts out what strtod would otherwise take: signs, spaces,
    // exponents, hexadecimal, "inf" and "nan". "1.2.3" and a lone "." fail below because
    // conversion stops before the end.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char *end = nullptr;
    amount = std::strtod(text.c_str(), &end);
    return !*end && amount > 0 && amount <= most;
}

// The clamp works on the double, since converting a value outside int's range would be undefined.
int clampSide(double v) { return int(std::clamp(v, 1.0, double(kLargestSide))); }

// ImageMagick rounds a scaled side to the nearest whole number, halves up.
int scaledSide(double side, double scale) { return clampSide(std::floor(side * scale + 0.5)); }

// The flags of a geometry, wherever they stand ("50%x25%", "@100>"), taken out of the text.
struct Flags {
    // These are counts and not booleans so that repeats can be refused. Percent alone may appear
    // twice, once for each side.
    int percent = 0, exact = 0, cover = 0, shrink = 0, enlarge = 0, area = 0;
    bool repeated() const { return exact > 1 || cover > 1 || shrink > 1 || enlarge > 1 || area > 1 || percent > 2; }
};

// "50%x25%" leaves "50x25" with a percent count of 2. Where a flag stood is forgotten, so "50x25%"
// means the same.
std::string takeFlags(const std::string &text, Flags &f) {
    std::string rest;
    for (char c : text) {
        int *count = c == '%' ? &f.percent : c == '!' ? &f.exact : c == '^' ? &f.cover : c == '>' ? &f.shrink
                   : c == '<' ? &f.enlarge : c == '@' ? &f.area : nullptr;
        if (count) ++*count;
        else rest += c;
    }
    return rest;
}

// "N", "NxM", "Nx" or "xM" split at the x; false for anything else.
bool splitSides(const std::string &text, std::string &first, std::string &second, bool &hasX) {
    // Without an x, substr up to npos takes the whole text as the first part. "800x" gives "800"
    // and an empty second part; a lone "x" and "10x20x30" are refused.
    const size_t x = text.find_first_of("xX");
    hasX = x != std::string::npos;
    first = text.substr(0, x);
    second = hasX ? text.substr(x + 1) : "";
    return (!first.empty() || !second.empty()) && second.find_first_of("xX") == std::string::npos;
}

// splitSides has made sure that at least one part is there. "50%" scales both sides by 50, while
// "x50%" gives 100 and 50.
bool parsePercent(const std::string &first, const std::string &second, SizeRequest &r) {
    if (!first.empty() && !parseAmount(first, kLargestPercent, r.xPercent)) return false;
    if (!second.empty() && !parseAmount(second, kLargestPercent, r.yPercent)) return false;
    if (first.empty()) r.xPercent = 100;  // "x50%": the height alone
    if (second.empty()) r.yPercent = r.xPercent;
    return true;
}

// A side left out keeps the 0 from the request's reset, which resolve reads as not given. Exact
// and cover have no meaning with one side, so they demand both.
bool parseSides(const std::string &first, const std::string &second, const Flags &f, SizeRequest &r) {
    if (!first.empty() && !parseSide(first, r.width)) return false;
    if (!second.empty() && !parseSide(second, r.height)) return false;
    const bool both = r.width > 0 && r.height > 0;
    if ((f.exact || f.cover) && !both) return false;
    r.fit = f.exact ? SizeRequest::Fit::Exact : f.cover ? SizeRequest::Fit::Cover : SizeRequest::Fit::Inside;
    return true;
}

}  // namespace

// Both input sides must be above 0, as they are divisors here. A request with nothing given would
// come out as 1x1, so given() has to be asked first.
ImageSize SizeRequest::resolve(const ImageSize &input) const {
    const double w = input.x, h = input.y;
    // As ImageMagick: > and < leave percentages as they are, and < leaves areas.
    if (xPercent > 0) return {scaledSide(w, xPercent / 100), scaledSide(h, yPercent / 100)};
    // Truncating keeps the product within the area, except where a side is raised to 1. "100@" on
    // 40x10 has the scale sqrt(100 / 400) = 0.5 and gives 20x5.
    if (area > 0) {
        // The epsilon keeps an exact square root from falling just short of a whole number.
        const double scale = std::sqrt((area + 1e-6) / (w * h));
        if (onlyShrink && scale >= 1) return input;
        return {clampSide(std::trunc(w * scale)), clampSide(std::trunc(h * scale))};
    }
    ImageSize out{width, height};
    if (fit != Fit::Exact) {
        // For 4000x2000 and "800x600" the scales are 0.2 and 0.3: Inside takes the smaller for
        // 800x400, Cover the larger for 1200x600. A side not given has scale 0 and must stay out
        // of the comparison, or Inside would shrink everything to 1x1.
        const double sx = width / w, sy = height / h;
        const double scale = width && height ? (fit == Fit::Cover ? std::max(sx, sy) : std::min(sx, sy))
                             : width        ? sx
                                            : sy;
        out = {scaledSide(w, scale), scaledSide(h, scale)};
    }
    // Each side on its own, as ImageMagick limits them.
    if (onlyShrink) out = {std::min(out.x, input.x), std::min(out.y, input.y)};
    if (onlyEnlarge) out = {std::max(out.x, input.x), std::max(out.y, input.y)};
    return out;
}

bool parseSizeRequest(const std::string &text, SizeRequest &request) {
    // Anything from an earlier parse has to go, because zero fields mean "not given" to the code
    // that follows.
    request = {};
    Flags f;
    const std::string rest = takeFlags(text, f);
    std::string first, second;
    bool hasX = false;
    if (f.repeated() || (f.shrink && f.enlarge) || (f.exact && f.cover) || !splitSides(rest, first, second, hasX))
        return false;
    request.onlyShrink = f.shrink > 0;
    request.onlyEnlarge = f.enlarge > 0;
    if (f.area) {
        const double most = double(kLargestSide) * double(kLargestSide);
        // Without an x the whole number is in the first part. An area fixes the scale by itself,
        // so it is refused together with percent, exact or cover.
        return !hasX && !f.percent && !f.exact && !f.cover && parseAmount(first, most, request.area);
    }
    if (f.percent) return !f.exact && !f.cover && parsePercent(first, second, request);
    return parseSides(first, second, f, request);
}

bool parseWxH(const std::string &text, ImageSize &size) {
    std::string first, second;
    bool hasX = false;
    int w = 0, h = 0;
    // parseSide refuses empty text, so "800" and "800x" fail here though splitSides lets them
    // through. The size is set only on success.
    if (!splitSides(text, first, second, hasX) || !parseSide(first, w) || !parseSide(second, h)) return false;
    size = {w, h};
    return true;
}

namespace {

bool parseCorners(const std::string &text, const ImageSize &size, CropRect &rect) {
    int v[4];
    char extra = 0;
    // The trailing %c catches leftovers: "0,0,9,9z" converts five items and is refused. %d accepts
    // signs, which is why negative corners are tested next.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &extra) != 4) return false;
    if (v[0] < 0 || v[1] < 0 || v[0] > v[2] || v[1] > v[3] || v[2] >= size.x || v[3] >= size.y) return false;
    // Both corners belong to the rectangle, hence the + 1: "0,0,99,49" is 100 wide and 50 high.
    rect = {v[0], v[1], v[2] - v[0] + 1, v[3] - v[1] + 1};
    return true;
}

// "+12" or "-3": a signed offset of at most the largest side, from text[at]; `at` moves past it.
bool parseOffset(const std::string &text, size_t &at, int &offset) {
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return false;
    // The next sign ends this number: in "+12-3" the first call reads "12" and leaves `at` on the
    // minus. With no further sign the length is huge, and substr cuts it at the end of the text.
    const size_t end = text.find_first_of("+-", at + 1);
    int value = 0;
    if (!parseWhole(text.substr(at + 1, end - at - 1), 0, value)) return false;
    offset = text[at] == '-' ? -value : value;
    at = end == std::string::npos ? text.size() : end;
    return true;
}

bool parseOffsetForm(const std::string &text, const ImageSize &size, CropRect &rect) {
    const size_t sign = text.find_first_of("+-");
    ImageSize extent{};
    if (sign == std::string::npos || !parseWxH(text.substr(0, sign), extent)) return false;
    size_t at = sign;
    int x = 0, y = 0;
    // Exactly two offsets are needed; a third leaves `at` short of the end and is refused.
    if (!parseOffset(text, at, x) || !parseOffset(text, at, y) || at != text.size()) return false;
    // The part of the rectangle inside the picture.
    const long x0 = std::max(x, 0), y0 = std::max(y, 0);
    // "100x50-10+20" on 640x480 spans -10 to 90 across and 20 to 70 down, so the part kept is
    // 90x50 at 0,20. A rectangle wholly outside has its end at or before its start and is refused.
    const long x1 = std::min(long(x) + extent.x, long(size.x)), y1 = std::min(long(y) + extent.y, long(size.y));
    if (x0 >= x1 || y0 >= y1) return false;
    rect = {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
    return true;
}

}  // namespace

bool parseCrop(const std::string &text, const ImageSize &size, CropRect &rect) {
    // The offset form has no comma, so a single one is enough to tell the two apart.
    if (text.find(',') != std::string::npos) return parseCorners(text, size, rect);
    return parseOffsetForm(text, size, rect);
}

bool parseDegrees(const std::string &text, double &degrees) {
    char *end = nullptr;
    degrees = std::strtod(text.c_str(), &end);
    // Empty text needs its own test because strtod stops at its terminator, which looks like a
    // full conversion. isfinite drops the "inf" and "nan" that strtod accepts.
    return !text.empty() && !*end && std::isfinite(degrees) && std::fabs(degrees) <= 1e6;
}

std::string numberText(double v) {
    char text[32];
    // %g keeps six significant digits and drops trailing zeros; 1234567 would read 1.23457e+06.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

namespace {

struct NamedColour {
    const char *name;
    VekColor colour;
};
// The SVG colours of these names, as ImageMagick takes them.
constexpr NamedColour kColours[] = {
    {"white", {255, 255, 255, 255}}, {"black", {0, 0, 0, 255}},       {"grey", {128, 128, 128, 255}},
    {"gray", {128, 128, 128, 255}},  {"silver", {192, 192, 192, 255}}, {"red", {255, 0, 0, 255}},
    {"lime", {0, 255, 0, 255}},      {"green", {0, 128, 0, 255}},      {"blue", {0, 0, 255, 255}},
    {"yellow", {255, 255, 0, 255}},  {"cyan", {0, 255, 255, 255}},     {"magenta", {255, 0, 255, 255}},
    {"none", {0, 0, 0, 0}},          {"transparent", {0, 0, 0, 0}},
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // tolower is undefined for negative values other than EOF, so the char goes through unsigned
    // char first.
    c = char(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool parseHex(const std::string &digits, VekColor &colour) {
    const size_t n = digits.size(), each = n == 3 ? 1 : 2;
    if (n != 3 && n != 6 && n != 8) return false;
    uint8_t v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < n / each; ++i) {
        // In the three-digit form a digit serves as both halves: "f80" gives 255, 136 and 0. Alpha
        // stays 255 unless eight digits supply a fourth byte.
        const int high = hexDigit(digits[i * each]), low = each == 1 ? high : hexDigit(digits[i * each + 1]);
        if (high < 0 || low < 0) return false;
        v[i] = uint8_t(high * 16 + low);
    }
    colour = {v[0], v[1], v[2], v[3]};
    return true;
}

}  // namespace

bool parseColour(const std::string &text, VekColor &colour) {
    if (!text.empty() && text[0] == '#') return parseHex(text.substr(1), colour);
    std::string word;
    // The table's names are lower case, so the word is lowered before comparing. Empty text
    // matches none of them and is refused.
    for (char c : text) word += char(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedColour &n : kColours)
        if (word == n.name) return colour = n.colour, true;
    return false;
}

}  // namespace vektool
