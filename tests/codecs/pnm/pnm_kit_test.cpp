// PNM and PAM through the codec test kit: the plug-in entry points the picture entries serve, on
// files the kit writes and on streams of every kind built here.
#include <cctype>
#include <string>

#include "io/formats.h"
#include "tests/support/codec_kit.h"
#include "tests/support/picture_codec.h"

namespace vek::test {
namespace {

std::vector<kit::Fixture> handMade(const TempDir &, int) {
    constexpr int kFlips = 400;
    return {{"P1", bytesOf("P1\n# plain\n5 2\n1 0 1 0 1\n00111\n"), kFlips},
            {"P4", bytesOf("P4 11 2\n", {0xA5, 0x5A, 0x0F, 0xF0}), kFlips},
            {"P2 maxval 15", bytesOf("P2 3 2 15\n0 7 15\n1 2 3\n"), kFlips},
            {"P5 maxval 65535", bytesOf("P5 2 2 65535\n", {0, 1, 2, 3, 0xFF, 0xFF, 0x80, 0}), kFlips},
            {"P3", bytesOf("P3 2 1 255 1 2 3 4 5 6\n"), kFlips},
            {"P6, two pictures", bytesOf("P6 1 2 255\n", {1, 2, 3, 4, 5, 6, 'P', '5', ' ', '1', ' ', '1', ' ', '9', '\n', 7}), kFlips},
            {"P7 RGB_ALPHA",
             bytesOf("P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", Bytes(16, 0x81)), kFlips},
            {"P7 BLACKANDWHITE",
             bytesOf("P7\nWIDTH 3\nHEIGHT 1\nDEPTH 1\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE\nENDHDR\n", {1, 0, 1}), kFlips}};
}

// The next word of a header from `at`, past whitespace and comments.
std::string headerWord(const Bytes &file, size_t &at) {
    while (at < file.size() && (std::isspace(file[at]) || file[at] == '#'))
        if (file[at] == '#')
            while (at < file.size() && file[at] != '\n') ++at;
        else
            ++at;
    std::string word;
    while (at < file.size() && !std::isspace(file[at])) word += char(file[at++]);
    return word;
}

// Where the first picture of a file ends: a plain one (P1-P3) with its last number, a raw one with
// its raster after the header. The whitespace a writer puts after the numbers, and the pictures
// after the first, are no data of the first.
size_t pictureEnd(const Bytes &file, int) {
    const char kind = char(file[1]);
    size_t end = file.size();
    if (kind >= '1' && kind <= '3') {
        while (end > 0 && std::isspace(file[end - 1])) --end;
        return end;
    }
    size_t at = 2;
    uint64_t width = 0, height = 0, depth = kind == '6' ? 3 : 1, maxval = 1;
    if (kind == '7') {
        for (std::string key = headerWord(file, at); key != "ENDHDR" && at < end; key = headerWord(file, at)) {
            const std::string value = headerWord(file, at);
            if (key == "WIDTH") width = std::stoull(value);
            if (key == "HEIGHT") height = std::stoull(value);
            if (key == "DEPTH") depth = std::stoull(value);
            if (key == "MAXVAL") maxval = std::stoull(value);
        }
    } else {
        width = std::stoull(headerWord(file, at));
        height = std::stoull(headerWord(file, at));
        if (kind != '4') maxval = std::stoull(headerWord(file, at));
    }
    const uint64_t rowBytes = kind == '4' ? (width + 7) / 8 : width * depth * (maxval > 255 ? 2 : 1);
    return at + 1 + rowBytes * height;
}

kit::Traits pictureTraits(const char *name, int type) {
    return {.name = name,
            .codec = formats::of(type).codec,
            .readerStop = kit::StopReport::Aborted,
            .rgbWriterStop = kit::StopReport::Aborted,
            .mapWriterStop = kit::StopReport::Aborted,
            .bitmapWriterStop = kit::StopReport::Aborted,
            .fixtures = handMade,
            .pictureEnd = pictureEnd};
}

const kit::Traits kPnm = pictureTraits("PNM", IMAGEFILE_PNM);
const kit::Traits kPam = pictureTraits("PAM", IMAGEFILE_PAM);

}  // namespace
}  // namespace vek::test

VEK_CODEC_KIT(Pnm, vek::test::kPnm);
VEK_CODEC_KIT(Pam, vek::test::kPam);
