#include "codecs/gif/lzw.h"

#include "codecs/gif/gif.h"

namespace vek::gif {

int lzwEncode(int minCodeSize, PixelSource source, void *sourceContext, ByteSink sink, void *sinkContext) {
    LzwEncoder encoder;
    return encoder.encode(
        minCodeSize, [&] { return source(sourceContext); }, [&](int byte) { return sink(sinkContext, byte); });
}

int lzwDecode(ByteSource source, void *sourceContext, PixelSink sink, void *sinkContext) {
    LzwDecoder decoder;
    return decoder.decode([&] { return source(sourceContext); }, [&](int pixel) { return sink(sinkContext, pixel); });
}

}  // namespace vek::gif
