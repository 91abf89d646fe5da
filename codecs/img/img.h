// The host's own picture formats. Img: one file of text-headed sections ("SCMI", version, "AT"
// with width, height and colour count, "CM" with the palette, "PD" with the indices, top row
// first). Img 24-bit: a 12-byte header file and three plane files beside it with the extensions
// "r", "g" and "b", h rows of w bytes each. Every number is decimal text right-aligned in a field
// of 4 or 8 characters; there are no binary integers.
//
// Statuses: malformed content is IMAGE_ERROR, a stop is 1, a short write of the Img writers'
// pixel data IMAGE_ERR_WRITE, any other failed write IMAGE_ERROR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "codecs/common/file_reader.h"
#include "core/codec.h"
#include "core/format.h"
#include "core/file.h"
#include "vekimage/types.h"

namespace vek::img {

extern const Codec codec;    // Img, type 11
extern const Codec codec24;  // Img 24-bit, type 12
extern const FormatList formats;  // types 11 and 12

// Fields: "%4u" and "%8u". Every number must fit its field; 99999999 is the largest section.
constexpr size_t kShortField = 4;
constexpr size_t kLongField = 8;
constexpr uint32_t kShortLimit = 10000;  // width, height and colour count stay below it
constexpr size_t kSectionHeader = 2 + kLongField;
constexpr size_t kImg24Header = 12;
// The palette arrays of every reader and writer hold 256 entries.
constexpr uint32_t kMaxColours = 256;

// A number field: leading spaces, then nothing but digits (all spaces read as 0); nullopt when
// malformed.
std::optional<uint32_t> readField(const unsigned char *field, size_t width);
// "%4u" or "%8u" into out (width bytes, no terminator); false when the value does not fit.
bool writeField(unsigned char *out, size_t width, uint32_t value);
// A section header: the two-character tag and the data size.
bool writeSectionHeader(unsigned char out[kSectionHeader], const char *tag, uint32_t size);

struct Header {
    uint32_t width = 0, height = 0, colours = 0;
};
// Reads the signature, the version (exactly 1) and the "AT" section from the reader's position
// (the file's start), leaving it after the "AT" section. IMAGE_ERROR for anything malformed, a
// section shorter than its three fields or running past the file's end, or more than 256
// colours (the palette arrays hold 256).
int img_readHeader(codec::FileReader &in, Header &h);
// The next section's header: its data size when the tag is `tag` and the size field reads.
std::optional<uint32_t> img_readSection(codec::FileReader &in, const char *tag);

// The names of the three plane files of an Img 24-bit header file (extension replaced by "r",
// "g", "b" through the host's file-name services).
struct PlaneNames {
    std::string name[3];
};
PlaneNames img24_planeNames(const char *path);

// The probes (the type is not consulted) and the codecs' entries. Neither format knows an
// origin, a coding choice or a quality; the Img 24-bit writer writes true colour in every mode.
int img_isImgFile(const Source &source, int type = IMAGEFILE_IMG);
int img24_isImg24File(const Source &source, int type = IMAGEFILE_IMG24);
ReadFunction img_readFileInfo, img_readFileToMap, img24_readFileInfo, img24_readFileToRGB;
WriteFunction img_createFileFromMap, img_createFileFromRGB, img24_createFileFromRGB;

}  // namespace vek::img
