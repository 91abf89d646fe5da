// A 5 x 7 dot font for labels in generated pictures (the test card, the demonstration's contact
// sheet): capital letters, digits, space and a little punctuation; lower case prints as capitals.
#pragma once

#include <string>
#include <vector>

namespace vektool {

// The seven rows of a character, the low five bits of each, the leftmost dot in bit 4; null for a
// character the font lacks.
const unsigned char *glyph(char c);

// Draws text into a row-planar RGB picture of width x height at (left, top), each dot a
// scale x scale square of colour (r, g, b); dots outside the picture are left out.
void drawText(std::vector<unsigned char> &rgb, int width, int height, int left, int top, const std::string &text,
              int scale, unsigned char r, unsigned char g, unsigned char b);

}  // namespace vektool
