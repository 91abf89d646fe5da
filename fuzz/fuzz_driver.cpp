#include "fuzz/fuzz_driver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vekimage/vekimage.h"

namespace vek::fuzz {
namespace {

// One file per process, on a memory file system where there is one.
const std::string &inputPath() {
    static const std::string path = [] {
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/vekimage-fuzz-" + std::to_string(getpid());
    }();
    return path;
}

bool writeFile(const std::string &path, const uint8_t *data, size_t size) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Img 24-bit keeps its picture in three plane files beside the header file: the input's first 12
// bytes are the header, the rest is cut into the "r", "g" and "b" planes.
bool writeImg24Input(const uint8_t *data, size_t size) {
    const size_t head = size < 12 ? size : 12, third = (size - head) / 3;
    const char *planes[3] = {".r", ".g", ".b"};
    for (int c = 0; c < 3; ++c) {
        const size_t at = head + size_t(c) * third, n = c < 2 ? third : size - at;
        if (!writeFile(inputPath() + planes[c], data + at, n)) return false;
    }
    return writeFile(inputPath(), data, head);
}

bool writeInput(int type, const uint8_t *data, size_t size) {
    return type == IMAGEFILE_IMG24 ? writeImg24Input(data, size) : writeFile(inputPath(), data, size);
}

// Answers "stop" from poll number `at` on; never when `at` is negative.
struct Stopper {
    int at = -1;
    int calls = 0;
    static int answer(void *context, const int *, int) {
        auto *self = static_cast<Stopper *>(context);
        return self->at >= 0 && self->calls++ >= self->at ? 1 : 0;
    }
};

void release(void *image, const ImageSize &size, int format) { vekImage_freeImage(image, const_cast<ImageSize *>(&size), format); }

void readAll(const char *name, int type, int stop, const Seen &seen) {
    ImageSize size{};
    int mode = 0, origin = 0;
    seen("imageRUX_readFileInfo", imageRUX_readFileInfo(&size, &mode, &origin, name, type));

    const ImageSize requested{7, 5};
    for (const ImageSize *wanted : {static_cast<const ImageSize *>(nullptr), &requested}) {
        unsigned char *rgb = nullptr;
        seen("imageRUX_readFileToRGB", imageRUX_readFileToRGB(&rgb, &size, name, type, wanted, stop));
        ruxSystem_vekFree(rgb);
    }

    unsigned char red[256], green[256], blue[256];
    for (int packed : {0, 1}) {
        void *map = nullptr;
        int count = 0;
        size = {};
        seen("vekImage_extReadFileToMap",
             vekImage_extReadFileToMap(&map, &size, red, green, blue, &count, name, type, packed, stop));
        if (map) release(map, size, packed ? IMAGEFORMAT_PACKBYTE : IMAGEFORMAT_BYTEMAP);
    }
    for (int rle : {0, 1}) {
        void *bits = nullptr;
        size = {};
        seen("vekImage_readFileToBitMap", vekImage_readFileToBitMap(&bits, &size, name, type, rle, stop));
        if (bits) release(bits, size, rle ? IMAGEFORMAT_RLEBITMAP : IMAGEFORMAT_BITMAP);
    }

    int status = 0;
    ImageFile *file = imageRUX_openFile(&status, nullptr, name);
    seen("imageRUX_openFile", status);
    if (file) {
        ImageSize fileSize{};
        imageRUX_getImageSize(&fileSize, file);
        // Rows of a sane width only: the handle's rows are the caller's buffers.
        if (fileSize.x > 0 && fileSize.x <= 1 << 16) {
            std::string planes(3 * size_t(fileSize.x), '\0');
            auto *p = reinterpret_cast<unsigned char *>(planes.data());
            // Enough rows to reach every decoding path without spending the run on one file.
            for (int32_t i = 0; i < fileSize.y && i < 2048; ++i) {
                const int row = imageRUX_getRow(file, p, p + fileSize.x, p + 2 * fileSize.x);
                seen("imageRUX_getRow", row);
                if (row != 0) break;
            }
        }
        imageRUX_closeFile(file);
    }
}

void ignore(const char *, int) {}

// The picture API's stop: the same count of polls.
int pictureStop(void *context, int, int) { return Stopper::answer(context, nullptr, 0); }

// Whether two reads gave the same picture: record and pixels.
bool samePicture(const VekPicture &a, const VekPicture &b) {
    return a.width == b.width && a.height == b.height && a.layout == b.layout && a.stride == b.stride &&
           a.paletteCount == b.paletteCount && a.transparentIndex == b.transparentIndex && a.index == b.index &&
           a.delay == b.delay && std::memcmp(a.palette, b.palette, sizeof a.palette) == 0 &&
           std::memcmp(a.pixels, b.pixels, size_t(a.stride) * size_t(a.height)) == 0;
}

constexpr int kByIndex = 8;  // frames read by their index: each read draws the frames before it again

// Every frame in order through the frame reader from memory; the first ones must be those read by
// their index (when given) wherever both reads succeed.
void readInOrder(const uint8_t *data, size_t size, VekReadOptions o, VekPicture *const *byIndex, const Seen &seen) {
    o.index = 0;
    o.flags = 0;
    VekFrames *frames = nullptr;
    const int opened = vekPicture_openFramesMemory(&frames, data, size, &o);
    seen("vekPicture_openFramesMemory", opened);
    if (opened != 0) return;
    VekPicture *picture = nullptr;
    int status = 0;
    for (int i = 0; (status = vekPicture_readNextFrame(frames, &picture)) == 0; ++i) {
        if (byIndex && i < kByIndex && byIndex[i] && !samePicture(*picture, *byIndex[i])) {
            std::fprintf(stderr, "frame %d read in order differs from the frame read by its index\n", i);
            std::abort();
        }
        vekPicture_free(picture);
    }
    seen("vekPicture_readNextFrame", status);
    vekPicture_closeFrames(frames);
}

// Every page or frame through the picture API from memory, as the file holds it, the first also
// header only and from the file; the first few by their index, all of them in order. Img 24-bit's
// planes are files of their own. Type -1 finds the type by the content.
void readPictures(const char *name, int type, const uint8_t *data, size_t size, Stopper *stopper,
                  const Seen &seen = ignore) {
    if (type == IMAGEFILE_IMG24) return;
    VekReadOptions o;
    vekPicture_initReadOptions(&o);
    o.type = type;
    if (stopper) o.stop = pictureStop, o.stopContext = stopper;
    VekPicture *picture = nullptr;
    seen("vekPicture_read", vekPicture_read(&picture, name, &o));
    vekPicture_free(picture);
    VekPicture *byIndex[kByIndex] = {};
    bool more = true;
    for (o.index = 0; more && o.index < kByIndex; ++o.index)
        for (int32_t flags : {VEK_READ_HEADER_ONLY, 0}) {
            if (!more || (flags && o.index > 0)) continue;
            o.flags = flags;
            picture = nullptr;
            const int status = vekPicture_readMemory(&picture, data, size, &o);
            seen("vekPicture_readMemory", status);
            if (flags)
                vekPicture_free(picture);
            else
                byIndex[o.index] = picture;
            more = status != IMAGE_ERR_NO_FRAME && (status == 0 || o.index > 0);
        }
    // A stop ends reads at a different poll in each: only reads without one must agree.
    readInOrder(data, size, o, stopper ? nullptr : byIndex, seen);
    for (VekPicture *p : byIndex) vekPicture_free(p);
}

}  // namespace

int runInput(int type, const uint8_t *data, size_t size) {
    // Pictures beyond 16 MiB are refused by the host's limit before they are decoded: a few
    // bytes of fax or arithmetic coding can rightly describe a page of hundreds of megabytes, and
    // decoding one under the sanitizers would take the run's time without reaching new code.
    static const bool limited = (vekHost_setImageMemoryLimit(size_t(16) << 20), true);
    (void)limited;
    if (!writeInput(type, data, size)) return 0;
    const char *name = inputPath().c_str();
    const long baseline = vekHost_outstandingAllocations();
    if (type < 0) {
        vekImage_typeFromFile(name);
        ImageSize s{};
        int mode = 0, origin = 0;
        imageRUX_readFileInfo(&s, &mode, &origin, name, -1);
        readPictures(name, -1, data, size, nullptr);
    } else {
        readAll(name, type, 0, ignore);
        readPictures(name, type, data, size, nullptr);
        Stopper stopper{size ? int(data[size - 1] % 64) : 0};
        const int stop = vekHost_registerFunction(&Stopper::answer, &stopper);
        readAll(name, type, stop, ignore);
        vekHost_unregisterFunction(stop);
        Stopper pictureStopper{stopper.at};
        readPictures(name, type, data, size, &pictureStopper);
    }
    if (vekHost_outstandingAllocations() != baseline) {
        std::fprintf(stderr, "host blocks leaked: %ld outstanding, %ld before\n", vekHost_outstandingAllocations(),
                     baseline);
        std::abort();
    }
    return 0;
}

bool readInput(int type, const uint8_t *data, size_t size, const Seen &seen) {
    if (!writeInput(type, data, size)) return false;
    const char *name = inputPath().c_str();
    readAll(name, type, 0, seen);
    readPictures(name, type, data, size, nullptr, seen);
    return true;
}

}  // namespace vek::fuzz
