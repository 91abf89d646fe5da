// CALS Type I and raw fax: Group 4 pages, most significant bit first, coded white read as 1.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "codecs/common/group4.h"
#include "codecs/fax/fax.h"
#include "core/file.h"

namespace vek::fax {
namespace {

// The header is exactly 16 records of 128 bytes, so a record found in it always has its full 128
// bytes inside the buffer.
constexpr size_t kCalsHeader = 2048;
constexpr size_t kCalsRecord = 128;
constexpr ImageSize kFaxPage{1728, 84};

// A number as "%ld" reads it (blanks, a sign, digits), kept only when it fits a picture side.
bool parseSide(const char *&p, int32_t &out) {
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char *end = nullptr;
    const long value = std::strtol(p, &end, 10);
    // No digits leaves end at p. The limits matter where long has 64 bits: 3000000000 parses there
    // without ERANGE but does not fit int32_t. On failure neither p nor out is changed.
    if (end == p || errno == ERANGE || value > std::numeric_limits<int32_t>::max() ||
        value < std::numeric_limits<int32_t>::min())
        return false;
    out = int32_t(value);
    p = end;
    return true;
}

// The page below the header: from offset to the end of the file. A file that ends at or before
// the offset holds no image.
int pageStream(codec::Group4Stream &stream, File &file, const ImageSize &page, uint64_t offset) {
    const long length = file.length();
    // The sign is tested before the cast, since a negative length would become a huge unsigned
    // one. With offset 2048, a file of 2048 bytes is refused and one of 2049 bytes gives a
    // byteCount of 1.
    if (length < 0 || uint64_t(length) <= offset) return IMAGE_ERR_READ;
    stream.file = &file;
    stream.offset = offset;
    stream.byteCount = uint64_t(length) - offset;
    stream.width = page.x;
    stream.rows = page.y;
    stream.lsbFirst = false;
    // Coded white becomes 1, which agrees with bilevelPalette, where entry 1 is white.
    stream.minIsBlack = true;
    return 0;
}

int readPageMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
                int *count, const char *path, const ImageSize &page, uint64_t offset, int stop) {
    File file = File::open(path, "rb");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    // Lives in this function because the stream keeps its address; its destructor prints the count
    // of messages left out on whichever return is taken.
    codec::LibtiffMessages messages;
    codec::Group4Stream stream{.name = path, .messages = &messages};
    if (int status = pageStream(stream, file, page, offset)) return status;
    // The palette, count and size are written only after this succeeds, so a failed read leaves
    // the caller's values alone.
    if (int status = codec::readGroup4Map(image, stream, false, tag("FAXr"), tag("FAXe"), stop)) return status;
    codec::bilevelPalette(red, green, blue);
    *count = 2;
    *size = page;
    return 0;
}

int readPageBitmap(void **image, ImageSize *size, int rle, const char *path, const ImageSize &page,
                   uint64_t offset, int stop) {
    File file = File::open(path, "rb");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    codec::LibtiffMessages messages;
    codec::Group4Stream stream{.name = path, .messages = &messages};
    if (int status = pageStream(stream, file, page, offset)) return status;
    // The bitmap form has no palette to fill; size is again set only on success.
    if (int status = codec::readGroup4Bitmap(image, stream, rle, stop)) return status;
    *size = page;
    return 0;
}

bool mapArgs(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
             int *count) {
    // Cleared before the other arguments are judged, so the caller finds a null image even when
    // the call is refused for a missing size or colour array.
    if (image) *image = nullptr;
    return image && size && red && green && blue && count;
}

}  // namespace

const char *cals_findRecord(const char *keyword, const unsigned char *header, size_t headerLength) {
    if (!keyword || !header) return nullptr;
    const size_t n = std::strlen(keyword);
    // Steps from record to record, so a keyword in the middle of a record is not found. The bound
    // keeps the comparison inside the header: with 2048 bytes and a 7-letter keyword, the last
    // start tried is 1920.
    for (size_t at = 0; at + n <= headerLength; at += kCalsRecord)
        if (std::memcmp(header + at, keyword, n) == 0) return reinterpret_cast<const char *>(header + at);
    return nullptr;
}

int cals_readFileInfo(ImageSize *size, int *mode, const char *path) {
    File file = File::open(path, "rb");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    // A shorter file leaves the rest of the header blank.
    unsigned char header[kCalsHeader] = {};
    file.readSome(header, sizeof header);
    const char *record = cals_findRecord("rpelcnt", header, sizeof header);
    if (!record) return IMAGE_ERR_BAD_FORMAT;
    // The numbers follow the keyword's colon and blank; they are read within their own record.
    char text[kCalsRecord + 1] = {};
    std::memcpy(text, record, kCalsRecord);
    // Skips 7 letters plus 2 characters, whatever those two are. For "rpelcnt: 002550,003300"
    // parsing starts at index 9 and gives 2550 by 3300; base 10 keeps the leading zeros from
    // meaning octal. The extra zero byte of text stops a number that runs to the record's end.
    const char *p = text + std::strlen("rpelcnt") + 2;
    ImageSize found{};
    // The order of the tests matters: the first parseSide leaves p on the comma, and p++ steps
    // over it before the second number is read. Zero and negative sides are refused, so later code
    // gets a positive page size.
    if (!parseSide(p, found.x) || *p++ != ',' || !parseSide(p, found.y) || found.x <= 0 || found.y <= 0)
        return IMAGE_ERR_BAD_FORMAT;
    if (size) *size = found;
    if (mode) *mode = COLORMODE_MONOCHROME;
    return 0;
}

int cals_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                       unsigned char *blue, int *count, const char *path, int stop) {
    if (!mapArgs(image, size, red, green, blue, count)) return IMAGE_ERR_BAD_ARG;
    ImageSize page{};
    // The header is read through its own opening of the file, and readPageMap opens the path again
    // for the coded rows. A missing file or bad header is therefore reported before any picture is
    // begun.
    if (int status = cals_readFileInfo(&page, nullptr, path)) return status;
    return readPageMap(image, size, red, green, blue, count, path, page, kCalsHeader, stop);
}

int cals_readFileToBitMap(void **image, ImageSize *size, int rle, const char *path, int stop) {
    if (image) *image = nullptr;
    if (!image || !size) return IMAGE_ERR_BAD_ARG;
    ImageSize page{};
    if (int status = cals_readFileInfo(&page, nullptr, path)) return status;
    return readPageBitmap(image, size, rle, path, page, kCalsHeader, stop);
}

// The page size is a constant, so the file is opened only to show that it can be; its content is
// not examined, and an empty file also succeeds here.
int fax_readFileInfo(ImageSize *size, int *mode, const char *path) {
    File file = File::open(path, "rb");
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    if (size) *size = kFaxPage;
    if (mode) *mode = COLORMODE_MONOCHROME;
    return 0;
}

int fax_readFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                      unsigned char *blue, int *count, const char *path, int stop) {
    if (!mapArgs(image, size, red, green, blue, count)) return IMAGE_ERR_BAD_ARG;
    // Offset 0 makes the whole file coded data, so an empty file fails in pageStream with
    // IMAGE_ERR_READ.
    return readPageMap(image, size, red, green, blue, count, path, kFaxPage, 0, stop);
}

int fax_readFileToBitMap(void **image, ImageSize *size, int rle, const char *path, int stop) {
    if (image) *image = nullptr;
    if (!image || !size) return IMAGE_ERR_BAD_ARG;
    return readPageBitmap(image, size, rle, path, kFaxPage, 0, stop);
}

}  // namespace vek::fax
