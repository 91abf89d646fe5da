/*
 * Converts the space-padded text numbers and section headers of Img files, and derives the 24-bit
 * plane names. Reading only moves forwards, so img_readHeader comes first. It leaves the reader at
 * the next section header.
 */
#include <cstdio>
#include <cstring>

#include "codecs/img/img.h"
#include "core/host.h"

namespace vek::img {

// Leading spaces are skipped, so "  12" gives 12 and an all-blank field gives 0, but a space after
// a digit is refused.
std::optional<uint32_t> readField(const unsigned char *field, size_t width) {
    size_t i = 0;
    while (i < width && field[i] == ' ') ++i;
    uint32_t value = 0;
    for (; i < width; ++i) {
        if (field[i] < '0' || field[i] > '9') return std::nullopt;
        value = value * 10 + uint32_t(field[i] - '0');  // at most 8 digits: no overflow
    }
    return value;
}

bool writeField(unsigned char *out, size_t width, uint32_t value) {
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%*u", int(width), value);
    // 12345 in a width of 4 prints five characters, so it is refused with out untouched.
    if (n != int(width)) return false;
    std::memcpy(out, text, width);
    return true;
}

bool writeSectionHeader(unsigned char out[kSectionHeader], const char *tag, uint32_t size) {
    std::memcpy(out, tag, 2);
    return writeField(out + 2, kLongField, size);
}

// On success the reader stands at the section's body, which the caller must read or skip.
std::optional<uint32_t> img_readSection(codec::FileReader &in, const char *tag) {
    unsigned char header[kSectionHeader];
    if (!in.read(header, sizeof header) || std::memcmp(header, tag, 2) != 0) return std::nullopt;
    return readField(header + 2, kLongField);
}

int img_readHeader(codec::FileReader &in, Header &h) {
    unsigned char start[4 + kShortField];
    if (!in.read(start, sizeof start) || std::memcmp(start, "SCMI", 4) != 0) return IMAGE_ERROR;
    auto version = readField(start + 4, kShortField);
    if (!version || *version != 1) return IMAGE_ERROR;
    // The section may carry more than the three fields; the rest is skipped, but it must be there.
    auto size = img_readSection(in, "AT");
    unsigned char fields[3 * kShortField];
    // The size is compared before the subtraction, which could otherwise wrap; a size of 20 reads
    // 12 bytes and skips 8.
    if (!size || *size < sizeof fields || !in.read(fields, sizeof fields) || !in.skip(*size - sizeof fields))
        return IMAGE_ERROR;
    auto width = readField(fields, kShortField);
    auto height = readField(fields + kShortField, kShortField);
    auto colours = readField(fields + 2 * kShortField, kShortField);
    if (!width || !height || !colours || *colours > kMaxColours) return IMAGE_ERROR;
    h = {*width, *height, *colours};
    return 0;
}

// The order r, g, b matches the three runs of x bytes in each picture row.
PlaneNames img24_planeNames(const char *path) {
    FileNameServices &names = *host().fileNames;
    const NameParts parts = names.parseName(path);
    PlaneNames out;
    const char *extensions[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i)
        out.name[i] = names.buildName(parts.device.c_str(), parts.directory.c_str(), parts.base.c_str(), extensions[i]);
    return out;
}

}  // namespace vek::img
