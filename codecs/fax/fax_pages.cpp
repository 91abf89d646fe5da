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

// A page's Group 4 stream in the request's file, with libtiff's messages about it.
struct Page {
    File file;
    codec::LibtiffMessages messages;
    codec::Group4Stream stream{.messages = &messages};

    int open(const ReadRequest &request, const ImageSize &page, uint64_t offset) {
        file = File::open(request.source);
        if (!file) return IMAGE_ERR_CANNOT_OPEN;
        stream.name = request.source.path ? request.source.path : "";
        return pageStream(stream, file, page, offset);
    }
};

int readPageMap(const ReadRequest &request, ReadResult &out, const ImageSize &page, uint64_t offset) {
    Page p;
    if (int status = p.open(request, page, offset)) return status;
    void *map = nullptr;
    if (int status = codec::readGroup4Map(&map, p.stream, false, tag("FAXr"), tag("FAXe"), request.stop)) return status;
    out.picture.hold(map, page, IMAGEFORMAT_BYTEMAP);
    codec::bilevelPalette(out.palette.red, out.palette.green, out.palette.blue);
    *out.count = 2;
    *out.size = page;
    return 0;
}

int readPageBitmap(const ReadRequest &request, ReadResult &out, const ImageSize &page, uint64_t offset) {
    Page p;
    if (int status = p.open(request, page, offset)) return status;
    void *bitmap = nullptr;
    if (int status = codec::readGroup4Bitmap(&bitmap, p.stream, request.packed, request.stop)) return status;
    out.picture.hold(bitmap, page, request.packed ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP);
    *out.size = page;
    return 0;
}

// The page size of a CALS file, from the "rpelcnt" record of its header.
int calsPage(const Source &source, ImageSize &page) {
    File file = File::open(source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    // A shorter file leaves the rest of the header blank.
    unsigned char header[kCalsHeader] = {};
    file.readSome(header, sizeof header);
    const char *record = cals_findRecord("rpelcnt", header, sizeof header);
    if (!record) return IMAGE_ERR_BAD_FORMAT;
    // The numbers follow the keyword's colon and blank; they are read within their own record.
    char text[kCalsRecord + 1] = {};
    std::memcpy(text, record, kCalsRecord);
    const char *p = text + std::strlen("rpelcnt") + 2;
    ImageSize found{};
    if (!parseSide(p, found.x) || *p++ != ',' || !parseSide(p, found.y) || found.x <= 0 || found.y <= 0)
        return IMAGE_ERR_BAD_FORMAT;
    page = found;
    return 0;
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

int cals_readFileInfo(const ReadRequest &request, ReadResult &out) {
    ImageSize page{};
    if (int status = calsPage(request.source, page)) return status;
    if (out.size) *out.size = page;
    if (out.mode) *out.mode = COLORMODE_MONOCHROME;
    return 0;
}

int cals_readFileToMap(const ReadRequest &request, ReadResult &out) {
    ImageSize page{};
    if (int status = calsPage(request.source, page)) return status;
    return readPageMap(request, out, page, kCalsHeader);
}

int cals_readFileToBitMap(const ReadRequest &request, ReadResult &out) {
    ImageSize page{};
    if (int status = calsPage(request.source, page)) return status;
    return readPageBitmap(request, out, page, kCalsHeader);
}

int fax_readFileInfo(const ReadRequest &request, ReadResult &out) {
    File file = File::open(request.source);
    if (!file) return IMAGE_ERR_CANNOT_OPEN;
    if (out.size) *out.size = kFaxPage;
    if (out.mode) *out.mode = COLORMODE_MONOCHROME;
    return 0;
}

int fax_readFileToMap(const ReadRequest &request, ReadResult &out) {
    return readPageMap(request, out, kFaxPage, 0);
}

int fax_readFileToBitMap(const ReadRequest &request, ReadResult &out) {
    return readPageBitmap(request, out, kFaxPage, 0);
}

}  // namespace vek::fax
