/*
 * Ties the two Img variants to the format registry. Each codec table gathers one variant's reader,
 * writer and probe functions, and each format record points to its table and picks the route by
 * which pictures pass through it.
 */
#include "codecs/img/img.h"
#include "core/codec.h"
#include "core/memory.h"

namespace vek::img {

// The RGB writer refuses any mode but the three in this format's exportModes, so the two must
// change together.
const Codec codec = {
    .name = "img",
    .info = img_readFileInfo,
    .readMap = img_readFileToMap,
    .probe = img_isImgFile,
    .writeRgb = img_createFileFromRGB,
    .writeMap = img_createFileFromMap,
};

// Probe and info open only the header file, so both can succeed where readRgb fails for a missing
// plane or an in-memory source.
const Codec codec24 = {
    .name = "img24",
    .info = img24_readFileInfo,
    .readRgb = img24_readFileToRGB,
    .probe = img24_isImg24File,
    .writeRgb = img24_createFileFromRGB,
};

namespace {

using namespace routes;

// These are the four bytes the Img writer puts first; a match tells nothing about the sections
// after them.
bool looksLikeImg(std::span<const unsigned char> head) { return startsWith(head, "SCMI"); }

// An Img 24-bit header has no signature: its probe reads the two size fields.
constexpr Format kFormats[] = {
    {.type = IMAGEFILE_IMG,
     .extension = "p",
     .osType = tag("TEXT"),
     .title = "Img",
     .names = "img",
     .extensions = "p",
     .defaultMode = COLORMODE_256COLOR,
     .exportModes = modeBit(COLORMODE_256COLOR) | modeBit(COLORMODE_16COLOR) | modeBit(COLORMODE_GREYSCALE),
     .route = kPalette,
     .probed = true,
     .sniff = looksLikeImg,
     .codec = &codec},
    {.type = IMAGEFILE_IMG24,
     .extension = "a",
     .osType = tag("TEXT"),
     .title = "Img (24 Bit)",
     .names = "img24",
     .extensions = "a",
     .defaultMode = COLORMODE_RGB,
     .exportModes = modeBit(COLORMODE_RGB),
     .route = {.info = Info::Codec, .toRgb = ToRgb::Rgb, .fromRgb = FromRgb::Codec},
     .probed = true,
     .codec = &codec24},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::img
