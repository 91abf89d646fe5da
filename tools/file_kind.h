// What the tool learns from a file's bytes itself: the notes `info` adds about a file's kind: the
// variants other programs write (GIF89a, interlaced, BMP RLE8, bit fields, OS/2 headers, CMYK and
// YCCK JPEG), the pages of a TIFF, the frames of a GIF.
#pragma once

#include <string>

namespace vektool {

// ", GIF89a, interlaced", ", 3 pages (the first is read)", ", 3 pages (number 2 is read)" for
// page `index`, ...; empty when there is nothing to add.
std::string kindNotes(const std::string &path, int type, int index);

}  // namespace vektool
