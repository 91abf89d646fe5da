// The codec table entries of the fax family: readers only, no probes (the registry knows these
// files by their extensions).
#include "codecs/fax/fax.h"

namespace vek::fax {
namespace {

// The reader is a template argument, so each instance is an ordinary function with the table's
// signature and needs no stored pointer. The unnamed int pointer is not written, so the caller's
// value there stays as it was.
template <int (*Info)(ImageSize *, int *, const char *)>
int info(ImageSize *size, int *mode, int *, const char *name, int) {
    return Info(size, mode, name);
}

// The two unnamed ints between the name and stop are dropped; stop must still be taken from the
// last position, or polling would use the wrong value.
template <int (*Read)(void **, ImageSize *, unsigned char *, unsigned char *, unsigned char *, int *,
                      const char *, int)>
int readMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green, unsigned char *blue,
            int *count, const char *name, int, int, int stop) {
    return Read(image, size, red, green, blue, count, name, stop);
}

// Here rle comes before the name and is passed on, while one unnamed int is dropped.
template <int (*Read)(void **, ImageSize *, int, const char *, int)>
int readBitmap(void **image, ImageSize *size, int rle, const char *name, int, int stop) {
    return Read(image, size, rle, name, stop);
}

}  // namespace

// Entries not named in these initializers take their default values.
const Codec calsCodec = {
    .name = "cals",
    .info = info<cals_readFileInfo>,
    .readMap = readMap<cals_readFileToMap>,
    .readBitmap = readBitmap<cals_readFileToBitMap>,
};

const Codec faxCodec = {
    .name = "fax",
    .info = info<fax_readFileInfo>,
    .readMap = readMap<fax_readFileToMap>,
    .readBitmap = readBitmap<fax_readFileToBitMap>,
};

const Codec rlcCodec = {
    .name = "rlc",
    .info = info<rlc_readFileInfo>,
    .readMap = readMap<rlc_readFileToMap>,
    .readBitmap = readBitmap<rlc_readFileToBitMap>,
};

}  // namespace vek::fax
