/*
 * Checks a picture and its options, has libwebp encode the pixels and writes the result to a file.
 * Without metadata the encoder streams straight into the file; with an ICC profile or EXIF block
 * it fills memory first, because the muxer takes a finished bitstream. Checks, configuration and
 * pixel import come before the file is opened, so a failure there leaves a file already at the
 * path as it was. The small structs release libwebp's objects on the early returns.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include "codecs/webp/webp.h"

namespace vek::webp {
namespace {

// cwebp's default quality.
constexpr int kDefaultQuality = 75;
constexpr int kMostSide = WEBP_MAX_DIMENSION;

struct PictureFree {
    WebPPicture picture;
    PictureFree() { WebPPictureInit(&picture); }
    ~PictureFree() { WebPPictureFree(&picture); }
};
struct MemoryFree {
    WebPMemoryWriter writer;
    MemoryFree() { WebPMemoryWriterInit(&writer); }
    ~MemoryFree() { WebPMemoryWriterClear(&writer); }
};
struct DataFree {
    WebPData data;
    DataFree() { WebPDataInit(&data); }
    ~DataFree() { WebPDataClear(&data); }
};
struct MuxDelete {
    WebPMux *mux = nullptr;
    ~MuxDelete() { WebPMuxDelete(mux); }
};

struct Hook {
    const StopPoll *stop;
};

// libwebp asks with the share done in percent; an answer of 0 stops the encoder.
int progress(int percent, const WebPPicture *picture) {
    const auto *hook = static_cast<const Hook *>(picture->user_data);
    return hook->stop->progress(100, percent) ? 0 : 1;
}

int fileWriter(const uint8_t *data, size_t size, const WebPPicture *picture) {
    return static_cast<File *>(picture->custom_ptr)->write(data, size) ? 1 : 0;
}

int checkOptions(const VekWriteOptions &o, const VekPicture &p) {
    const bool coding = o.compression == VEK_COMPRESSION_DEFAULT || o.compression == VEK_COMPRESSION_LOSSY ||
                        o.compression == VEK_COMPRESSION_LOSSLESS;
    // -1 passes as well and asks for the default, which configure turns into 75.
    const bool quality = o.quality >= -1 && o.quality <= 100;
    const bool size = p.width <= kMostSide && p.height <= kMostSide;
    const bool layout = p.layout == VEK_LAYOUT_RGB || p.layout == VEK_LAYOUT_RGBA;
    return coding && quality && size && layout && p.pixels ? 0 : IMAGE_ERR_BAD_ARG;
}

int configure(const VekWriteOptions &o, WebPConfig &config) {
    if (!WebPConfigInit(&config)) return IMAGE_ERROR;
    // In lossless mode libwebp reads the quality as compression effort, so it then changes size
    // and speed but not the pixels.
    config.quality = float(o.quality < 0 ? kDefaultQuality : o.quality);
    config.lossless = o.compression == VEK_COMPRESSION_LOSSLESS;
    // Lossless means every sample, the colours of fully transparent pixels too.
    config.exact = config.lossless;
    return WebPValidateConfig(&config) ? 0 : IMAGE_ERROR;
}

int import(const VekPicture &p, bool lossless, WebPPicture &out) {
    out.width = p.width;
    out.height = p.height;
    // Must be set before the import, which goes by it to store ARGB samples, as lossless coding
    // needs, or to convert to YUV.
    out.use_argb = lossless;
    const int ok = p.layout == VEK_LAYOUT_RGBA ? WebPPictureImportRGBA(&out, p.pixels, p.stride)
                                               : WebPPictureImportRGB(&out, p.pixels, p.stride);
    return ok ? 0 : IMAGE_ERR_NO_MEMORY;
}

bool wantsMetadata(const PictureWrite &request, const VekPicture &p) {
    return !(request.options->flags & VEK_WRITE_STRIP_METADATA) && ((p.icc && p.iccSize) || (p.exif && p.exifSize));
}

// The encoded file with ICCP and EXIF chunks added (the muxer writes the extended header).
int writeWithMetadata(File &out, const VekPicture &p, const WebPMemoryWriter &encoded) {
    MuxDelete mux;
    const WebPData bitstream{encoded.mem, encoded.size};
    // The 0 makes the muxer refer to the given bytes without copying them, so `encoded` has to
    // outlive mux.
    if (!(mux.mux = WebPMuxCreate(&bitstream, 0))) return IMAGE_ERR_NO_MEMORY;
    const WebPData icc{p.icc, p.iccSize}, exif{p.exif, p.exifSize};
    if (icc.size && WebPMuxSetChunk(mux.mux, "ICCP", &icc, 0) != WEBP_MUX_OK) return IMAGE_ERR_NO_MEMORY;
    if (exif.size && WebPMuxSetChunk(mux.mux, "EXIF", &exif, 0) != WEBP_MUX_OK) return IMAGE_ERR_NO_MEMORY;
    // The muxer allocates the assembled file afresh, apart from the encoder's memory, so it needs
    // an owner of its own.
    DataFree assembled;
    if (WebPMuxAssemble(mux.mux, &assembled.data) != WEBP_MUX_OK) return IMAGE_ERR_NO_MEMORY;
    return out.write(assembled.data.bytes, assembled.data.size) ? 0 : IMAGE_ERR_WRITE;
}

}  // namespace

int writePicture(const PictureWrite &request, const VekPicture &p) {
    if (int status = checkOptions(*request.options, p)) return status;
    WebPConfig config;
    if (int status = configure(*request.options, config)) return status;
    PictureFree picture;
    if (int status = import(p, config.lossless, picture.picture)) return status;
    File out = File::open(request.path, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    Hook hook{&request.stop};
    picture.picture.user_data = &hook;
    picture.picture.progress_hook = progress;
    const bool metadata = wantsMetadata(request, p);
    MemoryFree memory;
    // Writer and custom_ptr must change together: WebPMemoryWrite casts the pointer to a
    // WebPMemoryWriter, fileWriter to a File.
    picture.picture.writer = metadata ? WebPMemoryWrite : fileWriter;
    picture.picture.custom_ptr = metadata ? static_cast<void *>(&memory.writer) : &out;
    // A stop ends up here too: progress returns 0, WebPEncode fails and error_code holds the
    // reason.
    if (!WebPEncode(&config, &picture.picture)) return encodeStatus(picture.picture.error_code);
    if (metadata)
        if (int status = writeWithMetadata(out, p, memory.writer)) return status;
    return out.close() ? 0 : IMAGE_ERR_WRITE;
}

}  // namespace vek::webp
