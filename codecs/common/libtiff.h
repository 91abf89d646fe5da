// What every codec that works through libtiff shares (the TIFF adapter, the Group 4 coding of the
// fax and Intergraph families): its messages about one file, cut after a few dozen, its open
// options with the library's memory limit, and TIFFs held in memory.
#pragma once

#include <cstdint>

#include "core/memory.h"

typedef struct tiff TIFF;
typedef struct TIFFOpenOptions TIFFOpenOptions;

namespace vek::codec {

// Messages of a libtiff handle used on a thread that may not call the host: the first
// texts and how many came in all, for the caller's thread to show.
struct KeptMessages {
    static constexpr int kTexts = 32;
    static constexpr size_t kLength = 256;
    int count = 0;
    char texts[kTexts][kLength];
};

// libtiff's complaints during one read or write, shown in the host's message area: the first
// kShown as they come, then, when the file is done with, one line telling how many were left
// out, so that a badly damaged file cannot flood the message area.
class LibtiffMessages {
public:
    static constexpr int kShown = KeptMessages::kTexts;
    LibtiffMessages() = default;
    LibtiffMessages(const LibtiffMessages &) = delete;
    LibtiffMessages &operator=(const LibtiffMessages &) = delete;
    ~LibtiffMessages() { finish(); }

    void add(const char *text);
    // Tells how many were left out, and starts over for the next file.
    void finish();
    // From now on the messages go to `kept` (which the caller keeps) instead of the host.
    void keepIn(KeptMessages *kept) { kept_ = kept; }
    // Messages another handle kept, shown (or counted) as if they had come here.
    void takeKept(const KeptMessages &kept);
    // Every message so far, shown or not.
    int count() const { return count_; }
    // Whether libtiff said the coded data ended before the rows did: its fax decoders only warn
    // ("Premature EOF") and go on as if the rest of the page were white.
    bool dataEnded() const { return dataEnded_; }

private:
    int count_ = 0;
    bool dataEnded_ = false;
    KeptMessages *kept_ = nullptr;
};

// libtiff's own working memory for a file or stream of n bytes: within what the host lets one
// block take, and beyond 64 MiB no more than 4096 bytes per byte (LZW's largest expansion), so
// that a few bytes claiming an enormous picture cost nothing.
uint64_t libtiffMemoryFor(uint64_t bytes);

// A TIFF held in memory, for libtiff's client interface: read only over bytes the caller keeps
// (`view`) or over its own block, or growing (doubling, under `growTag`) as libtiff writes.
struct MemoryTiff {
    Scratch block;
    const unsigned char *view = nullptr;  // read from here instead of the block when set
    uint64_t size = 0, position = 0;
    uint32_t growTag = 0;
    bool writable = false;
    bool failed = false;  // a write could not grow the block
    const unsigned char *bytes() const { return view ? view : block.data(); }
};

// Opens the TIFF in memory with libtiff (null when libtiff refuses it). Reading maps the bytes:
// libtiff decodes straight from them.
TIFF *openMemoryTiff(const char *name, const char *mode, MemoryTiff &memory, TIFFOpenOptions *options);
// Grows a writable TIFF's block so that it holds `needed` bytes; false when it cannot.
bool reserveMemoryTiff(MemoryTiff &memory, uint64_t needed);

// Open options whose message handlers feed `messages` (libtiff's process-wide handlers are then
// not called) and whose largest allocation is `memory`; null when they cannot be had. Released
// with TIFFOpenOptionsFree.
TIFFOpenOptions *libtiffOptions(LibtiffMessages *messages, uint64_t memory);

}  // namespace vek::codec
