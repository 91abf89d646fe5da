// Frames one after the other: a codec's frame sequence, or the pages read one by one by index.
#include <cstring>
#include <utility>

#include "codecs/common/tagged_state.h"
#include "core/memory.h"
#include "io/formats.h"
#include "io/picture_io.h"

// The picture API's handle: what every read of the next frame needs.
struct VekFrames {
    // Declared before the sequence, so destroyed after it: the sequence is opened with a request
    // whose path points into this copy.
    vek::Scratch name;                  // the file's name, copied
    vek::PictureRead request;
    VekReadOptions options{};
    int foundBy = VEK_FOUND_BY_TYPE;
    vek::FrameSequenceOwner sequence;   // null: page by page
    int status = 0;                     // the failure that ended the frames
};

namespace vek::pictures {
namespace {

// With a limit set, the sequence's header is checked before next() reads the frame, so a frame
// beyond the limit is refused before its pixels are read.
int fromSequence(VekFrames &frames, PictureOwner &out) {
    PictureOwner picture;
    if (limited(frames.options)) {
        if (int status = frames.sequence->header(picture)) return status;
        if (int status = checkLimits(*picture, frames.options)) return status;
    }
    if (int status = frames.sequence->next(picture)) return status;
    return finishRead(picture, frames.request.type, frames.foundBy, frames.options, out);
}

int fromPages(VekFrames &frames, PictureOwner &out) {
    if (int status = readPrepared(frames.request, frames.foundBy, frames.options, out)) return status;
    // Moves on only after a success. A type read through the plug-in readers gives its picture at
    // index 0, then IMAGE_ERR_NO_FRAME at index 1.
    ++frames.request.index;
    return 0;
}

int keepName(VekFrames &frames, const Source &source) {
    if (source.inMemory()) return 0;
    const size_t bytes = std::strlen(source.path) + 1;
    frames.name = Scratch::tagged(tag("VKfn"), bytes);
    if (!frames.name) return IMAGE_ERR_NO_MEMORY;
    std::memcpy(frames.name.data(), source.path, bytes);
    // The request still held the caller's pointer, which need not last until the next frame is
    // read.
    frames.request.source.path = reinterpret_cast<const char *>(frames.name.data());
    return 0;
}

// The codec's sequence, brought to the first frame wanted.
int openSequence(VekFrames &frames, FrameSequenceOpener open) {
    PictureRead request = frames.request;
    request.index = 0;
    if (int status = open(request, frames.sequence)) return status;
    // The codec was given index 0, so the frames before the wanted one are read and dropped: index
    // 2 drops frames 0 and 1. Too few frames fail the open here, while page by page the first
    // readNextFrame reports it.
    for (int32_t i = 0; i < frames.request.index; ++i) {
        PictureOwner skipped;
        if (int status = frames.sequence->next(skipped)) return status;
    }
    return 0;
}

int open(const Source &source, const VekReadOptions &options, VekFrames &frames) {
    if (options.flags & VEK_READ_HEADER_ONLY) return IMAGE_ERR_BAD_ARG;
    if (int status = prepareRead(source, options, frames.request, frames.foundBy)) return status;
    frames.options = options;
    // Must come before openSequence, which copies the request with its path.
    if (int status = keepName(frames, source)) return status;
    const Codec *codec = formats::of(frames.request.type).codec;
    return codec && codec->openFrames ? openSequence(frames, codec->openFrames) : 0;
}

}  // namespace

int openFrames(const Source &source, const VekReadOptions &options, VekFrames *&out) {
    auto frames = codec::makeTagged<VekFrames>(tag("VKfr"));
    if (!frames) return IMAGE_ERR_NO_MEMORY;
    // On failure the owner frees the half-made handle and `out` is left untouched.
    if (int status = open(source, options, *frames)) return status;
    out = frames.release();
    return 0;
}

int readNextFrame(VekFrames &frames, PictureOwner &out) {
    // A failure is kept, the end of the frames included, so neither the sequence nor the page is
    // tried again.
    if (frames.status) return frames.status;
    frames.status = frames.sequence ? fromSequence(frames, out) : fromPages(frames, out);
    return frames.status;
}

// Takes back the ownership openFrames released.
void closeFrames(VekFrames *frames) { codec::TaggedPtr<VekFrames>(frames).reset(); }

}  // namespace vek::pictures
