// Img files built as text in the tests: each field spelled out, so a test can damage any one.
#pragma once

#include <string>

#include "tests/support/test_support.h"

namespace vek::test::img {

// The defaults make a valid 3 x 2 picture of 2 colours. Sizes are not derived from the data: 12
// covers three four-character fields, and each 6 is 2 x 3 palette bytes or 3 x 2 indices. Change a
// size along with its data unless the mismatch is the point.
struct ImgParts {
    std::string signature = "SCMI", version = "   1";
    std::string atTag = "AT", atSize = "      12", width = "   3", height = "   2", colours = "   2";
    std::string atExtra;
    std::string cmTag = "CM", cmSize = "       6";
    Bytes palette = {10, 20, 30, 200, 210, 220};
    std::string pdTag = "PD", pdSize = "       6";
    Bytes pixels = {0, 1, 1, 0, 1, 0};
};

// Joins the parts in file order without checks or padding, so damage reaches the file unchanged.
inline Bytes imgFile(const ImgParts &p) {
    std::string head = p.signature + p.version + p.atTag + p.atSize + p.width + p.height + p.colours + p.atExtra +
                       p.cmTag + p.cmSize;
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), p.palette.begin(), p.palette.end());
    out.insert(out.end(), p.pdTag.begin(), p.pdTag.end());
    out.insert(out.end(), p.pdSize.begin(), p.pdSize.end());
    out.insert(out.end(), p.pixels.begin(), p.pixels.end());
    return out;
}

inline Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

}  // namespace vek::test::img
