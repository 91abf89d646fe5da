// What a type's coder does with the picture API's write options, found by trying: a small picture
// written to memory (and read back). The format list says which colour modes a type writes but
// not which compressions or whether a quality counts, and a trial cannot drift from the coders.
#pragma once

#include <vector>

namespace vektool {

// Whether the quality changes what the type writes for a picture of the layout with the
// compression (VEK_COMPRESSION_*).
bool hasQuality(int type, int compression, int layout);
// Whether the type writes a picture of the layout with the compression, as reading it back shows.
bool writesCompression(int type, int compression, int layout);
// The layout a picture of `layout` is written in (the type's nearest when it has not that one),
// as reading it back shows; 0 when the type is not read.
int writtenLayout(int type, int layout);
// Whether a picture of the layout with a transparent pixel keeps its transparency in the type
// (alpha, or a transparent palette entry), as reading it back shows.
bool keepsAlpha(int type, int layout);
// Every compression it writes so for the layout, in the order of VEK_COMPRESSION_*.
std::vector<int> compressionsWritten(int type, int layout);

}  // namespace vektool
