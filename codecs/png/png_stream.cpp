#include "codecs/png/png_stream.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "core/bytes.h"

namespace vek::png {

int ChunkJoiner::write(spng_ctx *, void *user, void *bytes, size_t length) {
    return static_cast<ChunkJoiner *>(user)->take(static_cast<const unsigned char *>(bytes), length) ? 0 : SPNG_IO_ERROR;
}

// Writes the joined image data as one chunk.
bool ChunkJoiner::flush() {
    if (joinedBytes_ == 0) return true;
    unsigned char head[8], crc[4];
    putBe32(head, uint32_t(joinedBytes_));
    std::memcpy(head + 4, "IDAT", 4);
    const uLong sum = crc32(crc32(0, head + 4, 4), joined_.data(), uInt(joinedBytes_));
    putBe32(crc, uint32_t(sum));
    const bool ok = out_.write(head, 8) && out_.write(joined_.data(), joinedBytes_) && out_.write(crc, 4);
    joinedBytes_ = 0;
    return ok;
}

// Collects a chunk's length and type; an IDAT's data then go to the joined chunk, any other
// chunk (after the image data written so far) straight to the file.
bool ChunkJoiner::takeHeader(const unsigned char *&p, size_t &n) {
    const size_t part = std::min(n, sizeof header_ - headerBytes_);
    std::memcpy(header_ + headerBytes_, p, part);
    headerBytes_ += part, p += part, n -= part;
    if (headerBytes_ < sizeof header_) return true;
    headerBytes_ = 0;
    inData_ = true;
    dataLeft_ = getBe32(header_);
    crcLeft_ = 4;
    idat_ = std::memcmp(header_ + 4, "IDAT", 4) == 0;
    return idat_ || (flush() && out_.write(header_, sizeof header_));
}

bool ChunkJoiner::take(const unsigned char *p, size_t n) {
    while (n > 0) {
        if (signatureLeft_ > 0) {
            const size_t part = std::min(n, signatureLeft_);
            if (!out_.write(p, part)) return false;
            signatureLeft_ -= part, p += part, n -= part;
        } else if (!inData_) {
            if (!takeHeader(p, n)) return false;
        } else if (dataLeft_ > 0) {
            size_t part = size_t(std::min<uint64_t>(n, dataLeft_));
            if (idat_) {
                part = std::min(part, kJoinedBytes - joinedBytes_);
                std::memcpy(joined_.data() + joinedBytes_, p, part);
                joinedBytes_ += part;
                if (joinedBytes_ == kJoinedBytes && !flush()) return false;
            } else if (!out_.write(p, part)) {
                return false;
            }
            dataLeft_ -= part, p += part, n -= part;
        } else {
            // The chunk's CRC: an IDAT's is made again for the joined chunk.
            const size_t part = size_t(std::min<uint64_t>(n, crcLeft_));
            if (!idat_ && !out_.write(p, part)) return false;
            crcLeft_ -= part, p += part, n -= part;
            inData_ = crcLeft_ > 0;
        }
    }
    return true;
}

}  // namespace vek::png
