// Reading GIF files of both revisions: the probe, the information reader and the map reader.

#include <algorithm>
#include <cstring>

#include "codecs/common/file_reader.h"
#include "codecs/common/indexed_image.h"
#include "codecs/gif/gif.h"
#include "codecs/gif/gif_blocks.h"
#include "codecs/gif/lzw.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/image.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::gif {
namespace {

struct Header {
    int32_t width = 0;
    int32_t height = 0;
    int count = 0;  // entries of the last colour table described
    bool interlaced = false;
};

// Reads a colour table of `entries` entries and copies it into the palette arrays given.
bool readColorTable(codec::FileReader &in, int entries, const PaletteOut &out) {
    unsigned char table[3 * 256];
    if (!in.read(table, size_t(3) * size_t(entries))) return false;
    for (int i = 0; i < entries; ++i) {
        if (out.red) out.red[i] = table[3 * i];
        if (out.green) out.green[i] = table[3 * i + 1];
        if (out.blue) out.blue[i] = table[3 * i + 2];
    }
    return true;
}

// The extension block whose introducer (0x21) has just been read: its label, then its sub-block
// chain, walked by the length bytes up to the zero-length terminator. Every label is skipped the
// same way (graphic control, comment, application, plain text and any other). IMAGE_ERR_READ when
// the chain runs past the end of the file.
int skipExtension(codec::FileReader &in) {
    uint64_t bytes = 0;
    return in.next() >= 0 && skipSubBlocks(in, bytes) ? 0 : IMAGE_ERR_READ;
}

// Signature ("GIF87a" or "GIF89a"), screen descriptor, global colour table, the extension blocks
// before the first image, its descriptor and local colour table; the file is left at the code
// size byte. IMAGE_ERR_READ for an extension chain cut by the end of the file,
// IMAGE_ERR_BAD_FORMAT for anything else that is not such a file (a short header, a block that
// is neither an extension nor an image, a trailer before any image).
int readHeader(codec::FileReader &in, Header &h, const PaletteOut &palette) {
    unsigned char screen[13];
    if (!in.read(screen, sizeof screen)) return IMAGE_ERR_BAD_FORMAT;
    if (std::memcmp(screen, "GIF87a", 6) != 0 && std::memcmp(screen, "GIF89a", 6) != 0) return IMAGE_ERR_BAD_FORMAT;
    const uint8_t screenFlags = screen[10];
    h.count = 2 << (screenFlags & 7);
    if ((screenFlags & 0x80) && !readColorTable(in, h.count, palette)) return IMAGE_ERR_BAD_FORMAT;
    int block;
    while ((block = in.next()) == 0x21)
        if (int status = skipExtension(in)) return status;
    unsigned char image[10];
    image[0] = uint8_t(block);
    if (block != 0x2C || !in.read(image + 1, sizeof image - 1)) return IMAGE_ERR_BAD_FORMAT;
    h.width = getLe16(image + 5);
    h.height = getLe16(image + 7);
    const uint8_t imageFlags = image[9];
    h.interlaced = (imageFlags & 0x40) != 0;
    if (imageFlags & 0x80) {
        h.count = 2 << (imageFlags & 7);
        if (!readColorTable(in, h.count, palette)) return IMAGE_ERR_BAD_FORMAT;
    }
    return 0;
}

// The probe's and the information reader's status: every file they cannot take, a cut extension
// chain included, is IMAGE_ERR_BAD_FORMAT.
int probeHeader(const Source &source, Header &h) {
    File f = File::open(source);
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    codec::FileReader in(f);
    return readHeader(in, h, PaletteOut{}) ? IMAGE_ERR_BAD_FORMAT : 0;
}

// The pixel sink of the map reader: pixel number k goes to column k mod x of the row the row
// order names; each finished row is handed to the picture (which packs it for pack-byte output)
// after a plain stop poll.
class PixelStore {
public:
    PixelStore(codec::IndexedImage &image, const ImageSize &size, bool interlaced, const StopPoll &stop)
        : image_(image), width_(size.x), pixelCount_(uint64_t(size.x) * uint64_t(size.y)), poll_(stop),
          order_(size.y, interlaced), row_(image.row(0)) {}

    [[gnu::always_inline]] int put(int pixel) {
        if (pixel_ >= pixelCount_) return IMAGE_ERR_CORRUPT;
        ++pixel_;
        row_[column_] = uint8_t(pixel);
        if (++column_ < width_) return 0;
        column_ = 0;
        if (int answer = poll_.plain()) return answer;
        if (int failed = image_.finishRow(order_.row())) return failed;
        if (pixel_ < pixelCount_) {
            order_.advance();
            row_ = image_.row(order_.row());
        }
        return 0;
    }

private:
    codec::IndexedImage &image_;
    int32_t width_;
    uint64_t pixelCount_;
    StopPoll poll_;
    RowOrder order_;
    unsigned char *row_;
    int32_t column_ = 0;
    uint64_t pixel_ = 0;
};

// Whether the LZW data after the header can hold `pixels` pixels (mostPixels of the bytes of the
// sub-block chain, walked by its length bytes; then the file is put back at the code size byte).
// IMAGE_ERR_READ when the file ends before any data.
int checkDataCanHold(codec::FileReader &in, uint64_t pixels) {
    const uint64_t start = in.position();
    const int codeSize = in.next();
    if (codeSize < 0) return IMAGE_ERR_READ;
    // The decoder's own status for a code size outside 2..11, before anything is allocated.
    if (codeSize < 2 || codeSize > kMaxReadCodeSize) return kBadCodeSize;
    uint64_t dataBytes = 0;
    // A chain cut by the end of the file counts what it has; the decoder reports the end.
    skipSubBlocks(in, dataBytes);
    if (!in.reseek(start)) return IMAGE_ERR_READ;
    return pixels <= mostPixels(dataBytes, codeSize) ? 0 : IMAGE_ERR_CORRUPT;
}

}  // namespace

int probe(const Source &source, int) {
    Header h;
    return probeHeader(source, h);
}

int readInfo(const ReadRequest &request, ReadResult &out) {
    Header h;
    if (int status = probeHeader(request.source, h)) return status;
    if (out.size) *out.size = ImageSize{h.width, h.height};
    if (out.mode) *out.mode = h.count <= 16 ? COLORMODE_16COLOR : COLORMODE_256COLOR;
    return 0;
}

namespace {

// Pack-byte rows, interlaced rows (or a map whose data the host lends no block for): each pixel
// put in its place as the decoder gives it.
int readRows(const ReadRequest &request, codec::FileReader &in, std::FILE *file, const Header &h, ReadResult &result) {
    const ImageSize picture{h.width, h.height};
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    if (int status = checkDataCanHold(in, pixels)) return status;
    codec::IndexedImage out;
    if (int status = out.create(picture, request.packed, tag("BMPr"), tag("BMPe"))) return status;
    LzwDecoder decoder;
    PixelStore store(out, picture, h.interlaced, request.stop);
    const int status = decoder.decode(StreamBytes{file}, [&store](int pixel) { return store.put(pixel); }, pixels);
    if (status != 0) return status;
    out.handTo(result.picture);
    return 0;
}

// The whole map is one block and its rows come in order: the data read whole first, the decoder
// writes into the map directly.
int readWhole(const ReadRequest &request, codec::FileReader &in, std::FILE *file, const Header &h, ReadResult &result) {
    const ImageSize picture{h.width, h.height};
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    // The data of the first image are most of a file of one image; of an animation, a little of
    // the room taken is used (what the system lends is paid for only where it is written).
    const uint64_t start = in.position();
    GatheredData data;
    const int gathered = data.read(in, uint64_t(64) << 20);
    // Data larger than a block the host lends: decoded from the stream, as they come.
    if (gathered == IMAGE_ERR_NO_MEMORY) return in.reseek(start) ? readRows(request, in, file, h, result) : IMAGE_ERR_READ;
    if (gathered) return gathered;
    if (pixels > mostPixels(data.size(), data.codeSize())) return IMAGE_ERR_CORRUPT;
    codec::IndexedImage out;
    if (int status = out.create(picture, false, tag("BMPr"), tag("BMPe"))) return status;
    LzwDecoder decoder;
    const StopPoll &poll = request.stop;
    const int status = decoder.decodeWhole(data.whole(), pixels ? out.row(0) : nullptr, pixels, uint32_t(h.width),
                                           [&](int32_t row) {
                                               if (int answer = poll.plain()) return answer;
                                               return out.finishRow(row);
                                           });
    if (status != 0) return status;
    out.handTo(result.picture);
    return 0;
}

}  // namespace

int readMap(const ReadRequest &request, ReadResult &result) {
    File f = File::open(request.source);
    if (!f) return IMAGE_ERR_CANNOT_OPEN;
    readAhead(f);
    Header h;
    codec::FileReader in(f);
    if (int status = readHeader(in, h, result.palette)) return status == IMAGE_ERR_READ ? status : IMAGE_ERROR;
    const ImageSize picture{h.width, h.height};
    if (result.size) *result.size = picture;
    if (result.count) *result.count = h.count;
    return request.packed || h.interlaced ? readRows(request, in, f.get(), h, result) : readWhole(request, in, f.get(), h, result);
}

}  // namespace vek::gif
