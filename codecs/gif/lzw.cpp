#include "codecs/gif/lzw.h"

#include "codecs/gif/gif.h"

#include <span>

namespace vek::gif {

int lzwEncode(int minCodeSize, PixelSource source, void *sourceContext, ByteSink sink, void *sinkContext) {
    LzwEncoder encoder;
    // One pixel at a time, so the source is asked no sooner than the coder needs it.
    uint16_t pixel = 0;
    return encoder.encode(
        minCodeSize,
        [&] {
            const int next = source(sourceContext);
            pixel = uint16_t(next);
            return std::span<const uint16_t>(&pixel, next < 0 ? 0 : 1);
        },
        [&](const uint8_t *bytes, size_t n) {
            for (size_t i = 0; i < n; ++i)
                if (int e = sink(sinkContext, bytes[i])) return e;
            return 0;
        });
}

int lzwDecode(ByteSource source, void *sourceContext, PixelSink sink, void *sinkContext) {
    LzwDecoder decoder;
    return decoder.decode([&] { return source(sourceContext); }, [&](int pixel) { return sink(sinkContext, pixel); });
}

}  // namespace vek::gif
