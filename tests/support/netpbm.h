// Pictures decoded by netpbm's converters (pcxtoppm, rasttopnm, ...), as the peers' pixels.
#pragma once

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/test_support.h"

namespace vek::test {

// Runs `converter path`, turns its PBM, PGM or PPM output into 8-bit PPM with ppmtoppm and
// parses it; false when the converter fails or its output is not what it should be.
inline bool netpbmDecode(const std::string &converter, const std::string &path, PeerImage &out) {
    std::string ppm;
    if (run(converter + " " + shellQuote(path) + " 2>/dev/null | ppmtoppm 2>/dev/null", &ppm) != 0) return false;
    size_t at = 0;
    auto field = [&]() -> long {
        while (at < ppm.size() && (std::isspace(uint8_t(ppm[at])) || ppm[at] == '#')) {
            if (ppm[at] == '#')
                while (at < ppm.size() && ppm[at] != '\n') ++at;
            else
                ++at;
        }
        long v = 0;
        bool any = false;
        while (at < ppm.size() && std::isdigit(uint8_t(ppm[at]))) v = 10 * v + (ppm[at++] - '0'), any = true;
        return any ? v : -1;
    };
    if (ppm.compare(0, 2, "P6") != 0) return false;
    at = 2;
    out.width = int(field());
    out.height = int(field());
    if (field() != 255 || out.width <= 0 || out.height <= 0) return false;
    ++at;  // the single whitespace before the samples
    out.rgb.assign(ppm.begin() + std::ptrdiff_t(std::min(at, ppm.size())), ppm.end());
    return out.rgb.size() == size_t(out.width) * size_t(out.height) * 3;
}

// A picture as netpbm reads it: any netpbm file (PBM, PGM, PPM, PAM, plain or raw, any maxval)
// through `pamdepth 255 | pamtopam`, so that bilevel pixels come as 0 and 255 and every sample is
// scaled to 8 bits by netpbm itself.
struct NetpbmSamples {
    int width = 0, height = 0, depth = 0;
    std::string tupleType;
    Bytes samples;
};
inline bool netpbmSamples(const std::string &path, NetpbmSamples &out) {
    std::string pam;
    if (run("pamdepth 255 " + shellQuote(path) + " 2>/dev/null | pamtopam 2>/dev/null", &pam) != 0) return false;
    const size_t end = pam.find("ENDHDR\n");
    if (pam.compare(0, 3, "P7\n") != 0 || end == std::string::npos) return false;
    auto field = [&](const char *name) {
        const size_t at = pam.find(std::string("\n") + name + " ");
        return at < end ? std::string(pam, at + std::strlen(name) + 2, pam.find('\n', at + 1) - at - std::strlen(name) - 2)
                        : std::string();
    };
    out.width = std::atoi(field("WIDTH").c_str());
    out.height = std::atoi(field("HEIGHT").c_str());
    out.depth = std::atoi(field("DEPTH").c_str());
    out.tupleType = field("TUPLTYPE");
    out.samples.assign(pam.begin() + std::ptrdiff_t(end + 7), pam.end());
    return field("MAXVAL") == "255" && out.samples.size() == size_t(out.width) * size_t(out.height) * size_t(out.depth);
}

// A PAM file of 8-bit samples.
inline Bytes pamFile(int width, int height, int depth, const std::string &tupleType, const Bytes &samples) {
    const std::string head = "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) + "\nDEPTH " +
                             std::to_string(depth) + "\nMAXVAL 255\nTUPLTYPE " + tupleType + "\nENDHDR\n";
    Bytes b(head.begin(), head.end());
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

// A binary PPM of width x height pixels in at most `colours` distinct colours.
inline Bytes fewColourPpm(int width, int height, int colours) {
    const std::string head = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    Bytes ppm(head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = (x * 5 + y * 11) % colours;
            ppm.insert(ppm.end(), {uint8_t(c * 37), uint8_t(c * 91 + 40), uint8_t(255 - c * 13)});
        }
    return ppm;
}

}  // namespace vek::test
