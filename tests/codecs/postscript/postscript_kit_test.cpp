// PostScript through the codec test kit, its files read back by the tests' own reading of the
// hexadecimal sample lines (the library writes PostScript only).
#include <cstdio>
#include <string>

#include "codecs/postscript/postscript.h"
#include "tests/support/codec_kit.h"

namespace vek::test {
namespace {

// The picture's size from the image matrix line, then one line of samples a row: red, green and
// blue samples after colorimage, grey ones after image.
kit::Image readBack(const std::string &path, int) {
    kit::Image im;
    im.status = IMAGE_ERR_BAD_FORMAT;
    const Bytes bytes = readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::string colour = " true 3 colorimage\r\n", grey = " image\r\n";
    size_t at = text.find(colour);
    const bool rgb = at != std::string::npos;
    at = rgb ? at + colour.size() : text.find(grey);
    if (at == std::string::npos) return im;
    if (!rgb) at += grey.size();
    const size_t matrix = text.rfind("\r\n", text.find(" 8 [")) + 2;
    int w = 0, h = 0;
    if (std::sscanf(text.c_str() + matrix, "%d %d 8 [", &w, &h) != 2 || w <= 0 || h <= 0) return im;
    const size_t samples = size_t(w) * (rgb ? 3 : 1);
    for (int y = 0; y < h; ++y) {
        if (at + 2 * samples + 2 > text.size() || text.compare(at + 2 * samples, 2, "\r\n") != 0) return im;
        Bytes row;
        for (size_t i = 0; i < samples; ++i) row.push_back(uint8_t(std::stoi(text.substr(at + 2 * i, 2), nullptr, 16)));
        at += 2 * samples + 2;
        for (int k = 0; k < (rgb ? 1 : 3); ++k) im.pixels.insert(im.pixels.end(), row.begin(), row.end());
    }
    if (text.compare(at, std::string::npos, "showpage\r\n%%Trailer\r\n") != 0) return im;
    im.size = {w, h};
    im.status = 0;
    return im;
}

const kit::Traits kPostScript{
    .name = "PostScript",
    .codec = &vek::postscript::codec,
    // Grey is summed blue term first, which rounds a few pixels differently.
    .grey = [](int r, int g, int b) { return static_cast<unsigned char>(0.11 * b + 0.59 * g + 0.30 * r + 0.5); },
    .readBack = readBack,
};

}  // namespace
}  // namespace vek::test

VEK_CODEC_KIT(PostScript, vek::test::kPostScript);
