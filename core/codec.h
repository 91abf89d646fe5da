// What a format codec offers the format layer (io/). Each codec folder defines its Codec (and,
// for row-oriented formats, its RowBackEnd) and names them in the records of its type codes
// (core/format.h); io/ routes the entry points to them and asks the probes. A null entry means
// the codec has no such operation. A request carries everything a read or a write needs (the
// TIFF compressed flag and the FLC flag come from the type code), so one signature serves every
// reader and one every writer; the dispatch checks the caller's arguments and hands what a
// reader made to the caller.
#pragma once

#include <memory>
#include <new>
#include <utility>

#include "core/file.h"
#include "core/host.h"
#include "core/image.h"
#include "core/image_file.h"
#include "core/picture.h"
#include "core/stop.h"
#include "vekimage/types.h"

namespace vek {

// ---- The picture API's entries (vekimage/picture.h). A codec that has them reads and writes
// pictures in their natural form; the dispatch serves the other codecs through their map, RGB and
// bitmap entries, and serves the plug-in entry points of a picture-only codec through these.

// What a picture read asks for. A reader honours source, type, index, headerOnly and the stop;
// layout and the target size are hints (the dispatch converts and resizes whatever it gets).
struct PictureRead {
    Source source;
    int type = -1;
    int index = 0;                 // page or frame
    int layout = VEK_LAYOUT_AS_FILE;
    bool headerOnly = false;       // size, layout, metadata, count; no pixels
    int32_t targetWidth = 0;       // shrink on load: a reduced scale that still holds this size
    int32_t targetHeight = 0;
    int threads = 1;
    StopPoll stop;
};
// 0 with a picture in `out` (a stop: IMAGE_ERR_ABORTED, nothing in `out`).
using PictureReader = int (*)(const PictureRead &request, PictureOwner &out);

// What a picture write asks for: the options are resolved (never null), and the picture's layout
// is one the codec's `pictureLayouts` names.
struct PictureWrite {
    const char *path = nullptr;
    int type = -1;
    const VekWriteOptions *options = nullptr;
    StopPoll stop;
};
using PictureWriter = int (*)(const PictureWrite &request, const VekPicture &picture);
using AnimationWriter = int (*)(const PictureWrite &request, const VekPicture *const *frames, int32_t count);

// Frames read one after the other (vekPicture_openFrames): a codec whose frames build on the ones
// before them keeps what it composed, so that reading every frame costs what reading the last one
// by its index does.
class FrameSequence {
public:
    virtual ~FrameSequence() = default;
    // The next frame's record without its pixels; the sequence stays where it is.
    virtual int header(PictureOwner &out) = 0;
    // The next frame, IMAGE_ERR_NO_FRAME after the last. After any other failure (a stop
    // included) the sequence is of no further use.
    virtual int next(PictureOwner &out) = 0;
};

// A sequence lives in the host's tagged memory.
struct FrameSequenceRelease {
    void operator()(FrameSequence *sequence) const {
        if (!sequence) return;
        sequence->~FrameSequence();
        host().memory->taggedFree(sequence);
    }
};
using FrameSequenceOwner = std::unique_ptr<FrameSequence, FrameSequenceRelease>;

// A T made under `tag`, or null when the allocator refuses.
template <class T, class... Args>
FrameSequenceOwner makeFrameSequence(uint32_t tag, Args &&...args) {
    void *block = host().memory->taggedMalloc(sizeof(T), tag);
    return FrameSequenceOwner(block ? new (block) T(std::forward<Args>(args)...) : nullptr);
}

// Opens the sequence at the file's first frame; honours source, type and the stop (kept for every
// frame); a failure hands nothing.
using FrameSequenceOpener = int (*)(const PictureRead &request, FrameSequenceOwner &out);

// A bit per VEK_LAYOUT_* code.
constexpr uint32_t layoutBit(int layout) { return uint32_t(1) << layout; }

// ---- The plug-in interface's entries.

// What a read asks of a codec: the file (a name or bytes in memory, opened with
// File::open(source); a codec that needs the name itself, libtiff's or that of the files beside
// an Img 24-bit header, takes source.path), its type code, the form of the picture and the
// caller's stop.
struct ReadRequest {
    Source source{};
    int type = -1;
    bool packed = false;  // map readers: pack-byte rows; bitmap readers: run-length rows
    StopPoll stop{};
};

// Where a reader puts what it reads: the caller's outputs (each may be null where the entry point
// has none) and the picture, which the result owns until the dispatch hands it over. A reader
// leaves a picture there only on success, or after a stop where its contract hands over the rows
// it made.
struct ReadResult {
    ImageSize *size = nullptr;
    int *mode = nullptr;    // information: the colour mode; readers that know none leave it
    int *origin = nullptr;  // information: readers that know no origin leave it
    PaletteOut palette{};   // map readers: the three 256-entry arrays
    int *count = nullptr;   // map readers: the palette's entries
    ImageOwner picture{};
};

// Every reader: information (size, mode, origin), a map (x*y indices, or pack-byte rows, with
// the palette; a reader that may deliver true colour instead, JPEG, writes count 0 and holds
// x*y*3 bytes of row-planar RGB), row-planar RGB, a bitmap (or run-length bitmap rows).
using ReadFunction = int(const ReadRequest &request, ReadResult &out);
using Reader = ReadFunction *;
// (file or memory, type) -> 0 when the bytes hold that type.
using Probe = int (*)(const Source &source, int type);

// What a write asks: the file, its type code (the TIFF writers compress for type 3, the FLI/FLC
// writers make FLC for 15), the colour mode, and the picture: row-planar RGB, a map (or pack-byte
// rows) with its palette, a bitmap (or run-length bitmap rows). The entry points fill it with the
// caller's arguments and the dispatch checks them: a codec gets a request only with the name, the
// size, the picture and (for a map) the palette arrays there.
struct WriteRequest {
    const char *name = nullptr;
    int type = -1;
    int mode = 0;
    const ImageSize *size = nullptr;
    const void *image = nullptr;
    PaletteView palette{};  // map writers
    int quality = 0;
    bool packed = false;  // map writers: pack-byte rows; bitmap writers: run-length rows
    StopPoll stop{};

    const unsigned char *rgb() const { return static_cast<const unsigned char *>(image); }
};
// Every writer.
using WriteFunction = int(const WriteRequest &request);
using Writer = WriteFunction *;

struct Codec {
    const char *name;
    Reader info = nullptr;
    Reader readMap = nullptr;
    Reader readRgb = nullptr;
    Reader readBitmap = nullptr;
    Probe probe = nullptr;
    Writer writeRgb = nullptr;
    Writer writeMap = nullptr;
    Writer writeBitmap = nullptr;
    // The picture API's entries (optional).
    PictureReader readPicture = nullptr;
    PictureWriter writePicture = nullptr;
    AnimationWriter writeAnimation = nullptr;
    FrameSequenceOpener openFrames = nullptr;  // frames in order, where reading them by index repeats work
    uint32_t pictureLayouts = 0;   // layouts writePicture takes (layoutBit)
};

}  // namespace vek
