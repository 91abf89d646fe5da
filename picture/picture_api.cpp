// The picture API's records: option defaults, pictures made, copied and released, metadata set.
#include <cstring>

#include "core/guard.h"
#include "core/picture.h"
#include "io/picture_io.h"
#include "picture/picture_ops.h"

extern "C" {

// Fills in option records and makes, copies, frees and tags picture records for C callers. A new
// picture is built inside a PictureOwner, and its pointer is handed out only after the work has
// succeeded, so a create or copy that returns an error status leaves the output null. The setters
// work the other way round: they take the caller's picture into an owner for the length of one
// call and let go of it before returning. A null options pointer is ignored.
VEK_EXPORT void vekPicture_initReadOptions(VekReadOptions *options) {
    if (options) *options = vek::pictures::defaultReadOptions();
}

VEK_EXPORT void vekPicture_initWriteOptions(VekWriteOptions *options) {
    if (options) *options = vek::pictures::defaultWriteOptions();
}

VEK_EXPORT void vekPicture_initConvertOptions(VekConvertOptions *options) {
    if (options) *options = vek::picture::convertDefaults();
}

VEK_EXPORT int vekPicture_create(VekPicture **picture, int32_t width, int32_t height, int32_t layout) {
    return vek::guarded([&] {
        if (!picture) return IMAGE_ERR_BAD_ARG;
        *picture = nullptr;
        // The owner holds the record until release, so the early return on a failed create has
        // nothing to clean up by hand.
        vek::PictureOwner made;
        if (int status = made.create(width, height, layout)) return status;
        if (layout == VEK_LAYOUT_INDEXED) made->paletteCount = 1;  // one black entry
        made->palette[0] = VekColor{0, 0, 0, 255};
        *picture = made.release();
        return 0;
    });
}

VEK_EXPORT int vekPicture_copy(VekPicture **copy, const VekPicture *picture) {
    return vek::guarded([&] {
        if (!copy) return IMAGE_ERR_BAD_ARG;
        *copy = nullptr;
        // The output is already null here, so a refused source cannot leave an old pointer in it.
        // The layout is checked before copyPicture relies on it.
        if (!picture || !vek::validLayout(picture->layout)) return IMAGE_ERR_BAD_ARG;
        vek::PictureOwner made;
        if (int status = vek::copyPicture(made, *picture)) return status;
        *copy = made.release();
        return 0;
    });
}

VEK_EXPORT void vekPicture_free(VekPicture *picture) {
    vek::guardedVoid([&] { vek::freePicture(picture); });
}

VEK_EXPORT int vekPicture_setIcc(VekPicture *picture, const void *bytes, size_t size) {
    return vek::guarded([&] {
        if (!picture) return IMAGE_ERR_BAD_ARG;
        // The owner only borrows the caller's record to reach its setter. It must release it
        // whatever the status, or its destructor would free a picture that the caller still holds.
        vek::PictureOwner owner = vek::PictureOwner::adopt(picture);
        int status = owner.setIcc(bytes, size);
        owner.release();
        return status;
    });
}

VEK_EXPORT int vekPicture_setExif(VekPicture *picture, const void *bytes, size_t size) {
    return vek::guarded([&] {
        if (!picture) return IMAGE_ERR_BAD_ARG;
        vek::PictureOwner owner = vek::PictureOwner::adopt(picture);
        int status = owner.setExif(bytes, size);
        owner.release();
        return status;
    });
}

VEK_EXPORT int vekPicture_setComment(VekPicture *picture, const char *text) {
    return vek::guarded([&] {
        if (!picture) return IMAGE_ERR_BAD_ARG;
        vek::PictureOwner owner = vek::PictureOwner::adopt(picture);
        int status = owner.setComment(text);
        owner.release();
        return status;
    });
}

}  // extern "C"
