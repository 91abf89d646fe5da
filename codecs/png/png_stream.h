// The encoder's output on its way to the file. libspng writes its image data as IDAT chunks of
// 8 KiB; joined into chunks of up to kJoinedBytes the file loses 12 bytes of length, type and CRC
// for every 8 KiB (about 0.15 % of a photo).
#pragma once

#include <spng.h>

#include <cstddef>
#include <cstdint>

#include "core/file.h"
#include "core/memory.h"

namespace vek::png {

class ChunkJoiner {
public:
    static constexpr size_t kJoinedBytes = 262144;

    explicit ChunkJoiner(File &out) : out_(out), joined_(Scratch::tagged(tag("PNGj"), kJoinedBytes)) {}
    bool ready() const { return bool(joined_); }
    // A libspng write callback (spng_rw_fn): the encoder's bytes, in pieces of any length.
    static int write(spng_ctx *ctx, void *user, void *bytes, size_t length);

private:
    bool take(const unsigned char *p, size_t n);
    bool takeHeader(const unsigned char *&p, size_t &n);
    bool flush();

    File &out_;
    Scratch joined_;
    size_t joinedBytes_ = 0;
    size_t signatureLeft_ = 8;
    unsigned char header_[8] = {};
    size_t headerBytes_ = 0;
    uint64_t dataLeft_ = 0, crcLeft_ = 0;  // of the chunk being passed on
    bool inData_ = false;                  // inside a chunk's data and CRC
    bool idat_ = false;
};

}  // namespace vek::png
