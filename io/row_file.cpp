// The ImageFile handle: rows of true-colour files read or written one at a time through the row
// back ends, scaled on the fly when the caller's size differs from the file's.
#include "io/row_file.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/guard.h"
#include "core/host.h"
#include "core/memory.h"
#include "geometry/resampler.h"
#include "io/registry.h"
#include "io/formats.h"
#include "vekimage/io.h"

namespace vek {

struct RowScaler {
    RowResampler resampler;
    bool writing = false;
};

namespace rowfile {
namespace {

constexpr uint32_t kHandleTag = tag("RGBF");

bool validSize(const ImageSize &s) { return s.x >= 0 && s.y >= 0; }

// The handle and its scaler live in tagged memory; this owner releases both (it does not close
// the back end).
struct HandleOwner {
    ImageFile *file;
    explicit HandleOwner(ImageFile *f) : file(f) {}
    HandleOwner(const HandleOwner &) = delete;
    HandleOwner &operator=(const HandleOwner &) = delete;
    ~HandleOwner() {
        if (!file) return;
        if (file->scaler) {
            file->scaler->~RowScaler();
            host().memory->taggedFree(file->scaler);
        }
        host().memory->taggedFree(file);
    }
    ImageFile *release() { return std::exchange(file, nullptr); }
};

ImageFile *newHandle() { return static_cast<ImageFile *>(host().memory->taggedCalloc(1, sizeof(ImageFile), kHandleTag)); }

void clearHandle(ImageFile *file) { std::memset(static_cast<void *>(file), 0, sizeof *file); }

bool addScaler(ImageFile *file, bool writing) {
    void *p = host().memory->taggedCalloc(1, sizeof(RowScaler), kHandleTag);
    if (!p) return false;
    file->scaler = new (p) RowScaler;
    file->scaler->writing = writing;
    return true;
}

// The unscaled rules: advance the row counter, exchange a row only below the file height.
int fileGetRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue) {
    if (file->rowCounter + 1 >= file->fileSize.y) return ROWFILE_END;
    ++file->rowCounter;
    return file->getRow ? file->getRow(file, red, green, blue) : IMAGE_ERROR;
}

int filePutRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue) {
    if (file->rowCounter + 1 >= file->fileSize.y) return ROWFILE_END;
    ++file->rowCounter;
    return file->putRow ? file->putRow(file, red, green, blue) : IMAGE_ERROR;
}

int sourceFromFile(void *context, uint8_t *red, uint8_t *green, uint8_t *blue) {
    return fileGetRow(static_cast<ImageFile *>(context), red, green, blue);
}

int sinkToFile(void *context, const uint8_t *red, const uint8_t *green, const uint8_t *blue) {
    return filePutRow(static_cast<ImageFile *>(context), red, green, blue);
}

bool sameSize(const ImageSize &a, const ImageSize &b) { return a.x == b.x && a.y == b.y; }

void report(int *status, int value) {
    if (status) *status = value;
}

// An open or create that hands no handle: the status says why.
ImageFile *refuse(int *status, int value) {
    report(status, value);
    return nullptr;
}

const RowBackEnd *backEnd(int type) { return formats::of(type).rowBackEnd; }

// An open's refusal that says the file is of the back end's format.
bool recognised(int status) { return status == ROWFILE_UNSUPPORTED || status < 0; }

}  // namespace

ImageFile *open(int *status, const ImageSize *requested, const char *name) {
    if (!name) return refuse(status, ROWFILE_CANNOT_OPEN);
    if (requested && !validSize(*requested)) return refuse(status, IMAGE_ERR_NO_MEMORY);
    HandleOwner handle(newHandle());
    if (!handle.file) return refuse(status, IMAGE_ERR_NO_MEMORY);
    ImageFile *file = handle.file;
    // PICT has no reading back end; the Targa header has no signature, so Intergraph RGB is
    // asked first and TIFF last.
    int result = ROWFILE_WRONG_FORMAT;
    for (int type : {IMAGEFILE_INGR_RGB, IMAGEFILE_TARGA, IMAGEFILE_TIFF_COMPRESSED}) {
        const RowBackEnd *be = backEnd(type);
        clearHandle(file);  // a refusing back end may have left fields behind
        result = (be && be->open) ? be->open(file, name) : ROWFILE_WRONG_FORMAT;
        // A back end that knows the file as its own but cannot deliver it (a kind it does not
        // decode, data missing or corrupt, no memory) speaks for the file: the later back ends'
        // "not mine" would hide why.
        if (result == 0 || recognised(result)) break;
    }
    if (result != 0) return refuse(status, result);
    file->imageSize = requested ? *requested : file->fileSize;
    file->rowCounter = -1;
    file->scaling = !sameSize(file->fileSize, file->imageSize);
    if (file->scaling) {
        if (!validSize(file->fileSize) || !addScaler(file, false) ||
            file->scaler->resampler.setupReading(file->fileSize, file->imageSize, sourceFromFile, file) != 0) {
            if (file->close) file->close(file);
            return refuse(status, IMAGE_ERR_NO_MEMORY);
        }
    }
    report(status, 0);
    return handle.release();
}

ImageFile *create(int *status, const char *name, const ImageSize *fileSize, const ImageSize *imageSize,
                  int type) {
    if (!imageSize) return refuse(status, IMAGE_ERR_BAD_ARG);
    if (!name) return refuse(status, ROWFILE_CANNOT_OPEN);
    const ImageSize target = fileSize ? *fileSize : *imageSize;
    if (!validSize(*imageSize) || !validSize(target)) return refuse(status, IMAGE_ERR_NO_MEMORY);
    if (type < 0) {
        type = registry::fileNameType(name);
        if (type == 0) type = IMAGEFILE_INGR_RGB;
    }
    const RowBackEnd *be = backEnd(type);
    if (!be || !be->create) return refuse(status, ROWFILE_WRONG_FORMAT);
    HandleOwner handle(newHandle());
    if (!handle.file) return refuse(status, IMAGE_ERR_NO_MEMORY);
    ImageFile *file = handle.file;
    file->imageSize = *imageSize;
    file->fileSize = target;
    file->scaling = !sameSize(file->fileSize, file->imageSize);
    // The scaler is made before the file so that a memory failure leaves no file behind.
    if (file->scaling && (!addScaler(file, true) ||
                          file->scaler->resampler.setupWriting(file->imageSize, file->fileSize, sinkToFile, file) != 0))
        return refuse(status, IMAGE_ERR_NO_MEMORY);
    if (int result = be->create(file, name)) return refuse(status, result);
    file->rowCounter = -1;
    report(status, 0);
    return handle.release();
}

int getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue) {
    if (!file) return IMAGE_ERR_BAD_ARG;
    if (file->scaling) return file->scaler->writing ? IMAGE_ERROR : file->scaler->resampler.nextRow(red, green, blue);
    return fileGetRow(file, red, green, blue);
}

int putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue) {
    if (!file) return IMAGE_ERR_BAD_ARG;
    if (file->scaling) return file->scaler->writing ? file->scaler->resampler.putRow(red, green, blue) : IMAGE_ERROR;
    return filePutRow(file, red, green, blue);
}

int close(ImageFile *file) {
    if (!file) return 0;
    HandleOwner handle(file);
    int result = 0;
    if (file->scaling && file->scaler->writing) result = file->scaler->resampler.finish();
    const int closed = file->close ? file->close(file) : 0;
    if (result == 0) result = closed;
    return result;
}

namespace {

int backgroundColor(unsigned char *colour, const char *name, int type) {
    if (!colour) return IMAGE_ERR_BAD_ARG;
    if (!name) return ROWFILE_CANNOT_OPEN;
    if (type < 0) type = registry::typeFromExtension(name);
    if (type != IMAGEFILE_INGR_RGB) return IMAGE_ERROR;
    const RowBackEnd *be = backEnd(IMAGEFILE_INGR_RGB);
    HandleOwner handle(newHandle());
    ImageFile *file = handle.file;
    if (!file) return IMAGE_ERR_NO_MEMORY;
    const int status = (be && be->open) ? be->open(file, name) : ROWFILE_WRONG_FORMAT;
    if (status == 0) {
        std::memcpy(colour, file->background, 3);
        colour[3] = 0;
        if (file->close) file->close(file);
    }
    return status;
}

int fileSizeOf(ImageSize *size, const char *name) {
    int status = 0;
    Handle file(open(&status, nullptr, name));
    if (!file) return status;
    if (size) *size = file->fileSize;
    return 0;
}

}  // namespace
}  // namespace rowfile
}  // namespace vek

using namespace vek;

extern "C" {

VEK_EXPORT ImageFile *imageRUX_openFile(int *status, const ImageSize *requested, const char *name) {
    try {
        return rowfile::open(status, requested, name);
    } catch (...) {
        if (status) *status = IMAGE_ERR_NO_MEMORY;
        return nullptr;
    }
}

VEK_EXPORT ImageFile *imageRUX_createFile(int *status, const char *name, const ImageSize *fileSize,
                                          const ImageSize *imageSize, int type) {
    try {
        return rowfile::create(status, name, fileSize, imageSize, type);
    } catch (...) {
        if (status) *status = IMAGE_ERR_NO_MEMORY;
        return nullptr;
    }
}

VEK_EXPORT int imageRUX_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue) {
    return guarded([&] { return rowfile::getRow(file, red, green, blue); });
}

VEK_EXPORT int imageRUX_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green,
                               const unsigned char *blue) {
    return guarded([&] { return rowfile::putRow(file, red, green, blue); });
}

VEK_EXPORT void imageRUX_closeFile(ImageFile *file) {
    guardedVoid([&] { rowfile::close(file); });
}

VEK_EXPORT void imageRUX_getImageSize(ImageSize *size, ImageFile *file) {
    if (size && file) *size = file->imageSize;
}

VEK_EXPORT int imageRUX_getImageBgColor(unsigned char *colour, const char *name, int type) {
    return guarded([&] { return rowfile::backgroundColor(colour, name, type); });
}

VEK_EXPORT int imageRUX_getFileSize(ImageSize *size, const char *name) {
    return guarded([&] { return rowfile::fileSizeOf(size, name); });
}

}  // extern "C"
