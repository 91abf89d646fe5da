// What the tool learns from a file's bytes itself: the types the library finds by name only
// (JPEG, BMP, Sun Raster, PCX) recognised by their content, and the notes `info` adds about a
// file's kind (pages of a TIFF, frames of a GIF, a JPEG's EXIF orientation).
#pragma once

#include <string>

namespace vektool {

// The type of a JPEG, BMP, Sun Raster or PCX file by its first bytes; -1 for anything else.
int probeContent(const std::string &path);

// ", 3 pages (the first is read)", ", EXIF orientation 6 (upright with --rotate 270)", ...;
// empty when there is nothing to add.
std::string kindNotes(const std::string &path, int type);

}  // namespace vektool
