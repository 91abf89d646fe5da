// A codec's readers and writers called with the arguments the plug-in entry points take, as the
// dispatch calls them: the request made of the arguments, the picture taken from the result (also
// after a stop whose contract hands rows over). For the tests of a codec's own behaviour; the
// caller's arguments are the dispatch's to check, so these take only arguments the dispatch lets
// through.
#pragma once

#include "core/codec.h"

namespace vek::test {

inline int callInfo(Reader reader, ImageSize *size, int *mode, int *origin, const char *name, int type) {
    ReadResult out{.size = size, .mode = mode, .origin = origin};
    return reader({name, type}, out);
}

template <class Image>
int callMap(Reader reader, Image **image, ImageSize *size, unsigned char *red, unsigned char *green,
            unsigned char *blue, int *count, const char *name, int type, int packed, int stop) {
    ReadResult out{.size = size, .palette = {red, green, blue}, .count = count};
    const int status = reader({name, type, packed != 0, stop}, out);
    *image = static_cast<Image *>(out.picture.release());
    return status;
}

template <class Image>
int callRgb(Reader reader, Image **image, ImageSize *size, const char *name, int type, int stop) {
    ReadResult out{.size = size};
    const int status = reader({name, type, false, stop}, out);
    *image = static_cast<Image *>(out.picture.release());
    return status;
}

template <class Image>
int callBitmap(Reader reader, Image **image, ImageSize *size, int rle, const char *name, int type, int stop) {
    ReadResult out{.size = size};
    const int status = reader({name, type, rle != 0, stop}, out);
    *image = static_cast<Image *>(out.picture.release());
    return status;
}

inline int callWriteRgb(Writer writer, const char *name, int type, const unsigned char *image, const ImageSize *size,
                        int mode, int quality, int stop) {
    return writer({name, type, mode, size, image, {}, quality, false, stop});
}

inline int callWriteMap(Writer writer, const char *name, int type, const void *image, const unsigned char *red,
                        const unsigned char *green, const unsigned char *blue, int count, const ImageSize *size,
                        int mode, int packed, int stop) {
    return writer({name, type, mode, size, image, {red, green, blue, count}, 0, packed != 0, stop});
}

inline int callWriteBitmap(Writer writer, const char *name, int type, const void *image, int rle,
                           const ImageSize *size, int stop) {
    return writer({name, type, 0, size, image, {}, 0, rle != 0, stop});
}

}  // namespace vek::test
