#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "codecs/webp/webp.h"
#include "core/host.h"
#include "core/memory.h"

namespace vek::webp {
namespace {

// The decoder is fed this much more data at a time, so that rows arrive (and are polled) as the
// data are decoded.
constexpr size_t kFeedBytes = 16384;

// The file's bytes in memory: the caller's block, or a file read whole (the demuxer wants them
// all at once).
struct Loaded {
    const uint8_t *bytes = nullptr;
    size_t size = 0;
    Scratch owned;
};

int load(const Source &source, Loaded &out) {
    if (source.inMemory()) {
        out.bytes = source.bytes;
        out.size = source.size;
        return 0;
    }
    File in = File::open(source);
    if (!in) return IMAGE_ERR_CANNOT_OPEN;
    const long length = in.length();
    if (length < 0) return IMAGE_ERR_READ;
    out.owned = Scratch::tagged(tag("WEBf"), size_t(length) + 1);
    if (!out.owned) return IMAGE_ERR_NO_MEMORY;
    if (!in.read(out.owned.data(), size_t(length))) return IMAGE_ERR_READ;
    out.bytes = out.owned.data();
    out.size = size_t(length);
    return 0;
}

struct DemuxDeleter {
    void operator()(WebPDemuxer *d) const { WebPDemuxDelete(d); }
};
struct DecoderDeleter {
    void operator()(WebPIDecoder *d) const { WebPIDelete(d); }
};

struct Frame {
    WebPIterator it{};
    bool got = false;
    ~Frame() {
        if (got) WebPDemuxReleaseIterator(&it);
    }
};

// A frame's bitstream decoded into the picture's rows, each row polled once it is decoded.
int decodeFrame(const WebPData &data, PictureOwner &picture, const StopPoll &stop) {
    WebPDecBuffer out;
    WebPInitDecBuffer(&out);
    out.colorspace = picture->layout == VEK_LAYOUT_RGBA ? MODE_RGBA : MODE_RGB;
    out.is_external_memory = 1;
    out.u.RGBA.rgba = picture->pixels;
    out.u.RGBA.stride = picture->stride;
    out.u.RGBA.size = size_t(picture->stride) * size_t(picture->height);
    std::unique_ptr<WebPIDecoder, DecoderDeleter> decoder(WebPINewDecoder(&out));
    if (!decoder) return IMAGE_ERR_NO_MEMORY;
    int polled = 0;
    for (size_t fed = 0;;) {
        fed = std::min(data.size, fed + kFeedBytes);
        const VP8StatusCode status = WebPIUpdate(decoder.get(), data.bytes, fed);
        int rows = 0;
        WebPIDecGetRGB(decoder.get(), &rows, nullptr, nullptr, nullptr);
        for (; polled < rows; ++polled)
            if (stop.progress(picture->height, polled)) return IMAGE_ERR_ABORTED;
        if (status == VP8_STATUS_OK) return 0;
        if (status != VP8_STATUS_SUSPENDED || fed == data.size) return decodeStatus(status);
    }
}

// The chunk's payload, or an empty one.
WebPData chunkOf(WebPDemuxer *demux, const char *fourcc) {
    WebPChunkIterator it;
    if (!WebPDemuxGetChunk(demux, fourcc, 1, &it)) return WebPData{nullptr, 0};
    const WebPData data = it.chunk;
    WebPDemuxReleaseChunkIterator(&it);
    return data;
}

int setMetadata(WebPDemuxer *demux, const WebPIterator &it, PictureOwner &p) {
    const uint32_t flags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
    p->index = it.frame_num - 1;
    p->count = it.num_frames;
    if (flags & ANIMATION_FLAG) {
        p->delay = it.duration;
        p->left = it.x_offset;
        p->top = it.y_offset;
        p->screenWidth = int32_t(WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH));
        p->screenHeight = int32_t(WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT));
        p->disposal = it.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND ? VEK_DISPOSE_BACKGROUND : VEK_DISPOSE_KEEP;
        p->loopCount = int32_t(WebPDemuxGetI(demux, WEBP_FF_LOOP_COUNT));
    }
    const WebPData icc = chunkOf(demux, "ICCP");
    if (int status = p.setIcc(icc.bytes, icc.size)) return status;
    // Some writers put the JPEG marker's "Exif\0\0" before the TIFF header.
    WebPData exif = chunkOf(demux, "EXIF");
    if (exif.size >= 6 && std::memcmp(exif.bytes, "Exif\0\0", 6) == 0) exif.bytes += 6, exif.size -= 6;
    return p.setExif(exif.bytes, exif.size);
}

// The demuxer over the file: IMAGE_ERR_READ while its header is cut short, IMAGE_ERR_CORRUPT
// for a damaged one.
int openDemux(const Loaded &in, std::unique_ptr<WebPDemuxer, DemuxDeleter> &demux, WebPDemuxState &state) {
    if (!looksLikeWebp({in.bytes, in.size})) return IMAGE_ERR_BAD_FORMAT;
    const WebPData data{in.bytes, in.size};
    demux.reset(WebPDemuxPartial(&data, &state));
    if (demux && state >= WEBP_DEMUX_PARSED_HEADER) return 0;
    return state == WEBP_DEMUX_PARSING_HEADER ? IMAGE_ERR_READ : IMAGE_ERR_CORRUPT;
}

// Lossless decoding keeps the whole frame as 32-bit pixels besides the picture.
bool decoderFits(const WebPBitstreamFeatures &f) {
    return f.format != 2 || uint64_t(f.width) * uint64_t(f.height) * 4 <= host().memory->largestBlock();
}

// A frame of more than 256 Ki pixels needs a byte of data for every 16384 pixels, so that a few
// bytes claiming a huge frame cost no memory (libwebp takes the whole lossless frame at once).
// Lossy frames never come near it (each macroblock of 256 pixels codes its modes in more than
// three bits); lossless ones of a flat colour can: a blank 4000 x 3000 page codes about 22700
// pixels a byte, a page of text about 1700.
constexpr uint64_t kFreePixels = 262144, kPixelsPerByte = 16384;

bool dataHoldsFrame(const WebPBitstreamFeatures &f, size_t bytes) {
    return uint64_t(f.width) * uint64_t(f.height) <= kFreePixels + kPixelsPerByte * bytes;
}

}  // namespace

int readPicture(const PictureRead &request, PictureOwner &out) {
    if (request.index < 0) return IMAGE_ERR_BAD_ARG;
    Loaded in;
    if (int status = load(request.source, in)) return status;
    std::unique_ptr<WebPDemuxer, DemuxDeleter> demux;
    WebPDemuxState state;
    if (int status = openDemux(in, demux, state)) return status;
    Frame frame;
    frame.got = WebPDemuxGetFrame(demux.get(), request.index + 1, &frame.it);
    if (!frame.got) return state == WEBP_DEMUX_DONE ? IMAGE_ERR_NO_FRAME : IMAGE_ERR_READ;
    // A frame cut short would decode as far as its data go, the rest guessed: the data must all
    // be there.
    if (!frame.it.complete) return IMAGE_ERR_READ;
    WebPBitstreamFeatures features;
    if (int status = decodeStatus(WebPGetFeatures(frame.it.fragment.bytes, frame.it.fragment.size, &features)))
        return status;
    if (!decoderFits(features)) return IMAGE_ERR_NO_MEMORY;
    if (!request.headerOnly && !dataHoldsFrame(features, frame.it.fragment.size)) return IMAGE_ERR_CORRUPT;
    const int layout = features.has_alpha ? VEK_LAYOUT_RGBA : VEK_LAYOUT_RGB;
    PictureOwner picture;
    if (int status = picture.create(features.width, features.height, layout, false, request.headerOnly)) return status;
    if (!request.headerOnly)
        if (int status = decodeFrame(frame.it.fragment, picture, request.stop)) return status;
    picture->compression = features.format == 2 ? VEK_COMPRESSION_LOSSLESS : VEK_COMPRESSION_LOSSY;
    if (int status = setMetadata(demux.get(), frame.it, picture)) return status;
    out = std::move(picture);
    return 0;
}

}  // namespace vek::webp
