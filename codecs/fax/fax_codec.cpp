// The codecs of the fax family and the records of their type codes: readers only, no probes (the
// import list knows these files by their extensions; the content detection tells a CALS header by
// its first record).
#include <cstring>

#include "codecs/fax/fax.h"
#include "core/memory.h"

namespace vek::fax {

const Codec calsCodec = {
    .name = "cals",
    .info = cals_readFileInfo,
    .readMap = cals_readFileToMap,
    .readBitmap = cals_readFileToBitMap,
};

const Codec faxCodec = {
    .name = "fax",
    .info = fax_readFileInfo,
    .readMap = fax_readFileToMap,
    .readBitmap = fax_readFileToBitMap,
};

const Codec rlcCodec = {
    .name = "rlc",
    .info = rlc_readFileInfo,
    .readMap = rlc_readFileToMap,
    .readBitmap = rlc_readFileToBitMap,
};

namespace {

using namespace routes;

// A CALS header is a series of 128-byte text records, the first of them one of its keywords.
bool looksLikeCals(std::span<const unsigned char> head) {
    for (const char *keyword : {"srcdocid:", "dstdocid:", "txtfilid:", "figid:", "srcgph:", "docls:", "rtype:",
                                "rorient:", "rpelcnt:", "rdensty:", "notes:"}) {
        const size_t n = std::strlen(keyword);
        if (head.size() >= n && std::memcmp(head.data(), keyword, n) == 0) return true;
    }
    return false;
}

constexpr uint32_t kText = tag("TEXT");

// Read only. A raw fax file has nothing to tell it by but its extension, nor has an RLC file.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_FAX,
     .extension = "fax",
     .osType = kText,
     .title = "raw fax",
     .names = "fax",
     .extensions = "fax",
     .route = kBilevelReader,
     .codec = &faxCodec},
    {.type = IMAGEFILE_CALS,
     .extension = "cal",
     .osType = kText,
     .title = "CALS (Type I)",
     .names = "cals",
     .extensions = "cal cals",
     .route = kBilevelReader,
     .headerCheck = looksLikeCals,
     .codec = &calsCodec},
    {.type = IMAGEFILE_RLC,
     .extension = "rlc",
     .osType = kText,
     .title = "RLC",
     .names = "rlc",
     .extensions = "rlc",
     .route = {.info = Info::Codec, .toRgb = ToRgb::Map, .toBitmap = true},
     .codec = &rlcCodec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::fax
