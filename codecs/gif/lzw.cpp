#include "codecs/gif/lzw.h"

#include "codecs/gif/gif.h"

namespace vek::gif {

CoderState state;

int lzwEncode(int minCodeSize, PixelSource source, void *sourceContext, ByteSink sink, void *sinkContext) {
    resetState();
    int status = encode(
        minCodeSize, [&] { return source(sourceContext); }, [&](int byte) { return sink(sinkContext, byte); });
    resetState();
    return status;
}

int lzwDecode(ByteSource source, void *sourceContext, PixelSink sink, void *sinkContext) {
    resetState();
    int status = decode([&] { return source(sourceContext); }, [&](int pixel) { return sink(sinkContext, pixel); });
    resetState();
    return status;
}

}  // namespace vek::gif
