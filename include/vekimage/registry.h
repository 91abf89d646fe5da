/* vekimage: file types, extensions, import and export lists. */
#ifndef VEKIMAGE_REGISTRY_H
#define VEKIMAGE_REGISTRY_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

VEK_EXPORT int imageRUX_getImportFormat(char *label, int *type, int index);
VEK_EXPORT int imageRUX_getExportFormat(char *label, int *type, int index);
/* No capacity is passed for the text, so the buffer's size is the caller's responsibility; the
   call cannot check it. */
VEK_EXPORT int imageRUX_getExtension(char *extension, int type);
VEK_EXPORT int imageRUX_getOSFileType(int *osType, int type);
VEK_EXPORT int imageRUX_typeFromExtension(const char *name);
VEK_EXPORT int vekImage_typeFromFile(const char *name);
/* The six pointers share the type int *, so two swapped arguments still compile; keep their order
   the same here, in the definition and in callers. */
VEK_EXPORT int imageRUX_getExportSupport(int *defaultMode, int *trueColor, int *colors256, int *colors16,
                                         int *greyscale, int *monochrome, int type);
VEK_EXPORT int imageRUX_fileNameType(const char *name);

VEK_EXTERN_C_END

#endif
