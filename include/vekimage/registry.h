/* vekimage: file types, extensions, import and export lists, and every type the library knows. */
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

/* One file type as the library knows it. The strings belong to the library and stay valid while it
   is loaded. */
typedef struct VekFormatInfo {
    int32_t type;            /* the type code */
    const char *title;       /* "Windows BMP", "TIFF (Uncompressed)" */
    const char *names;       /* the type's names, space-separated, the main one first: "eps postscript" */
    const char *extensions;  /* the extensions that stand for it, space-separated, the one written
                                first: "jpg jpeg jpe jfif"; "" for none */
    int32_t readable;        /* 1 when files of the type are read */
    int32_t defaultMode;     /* the colour mode proposed for writing; 0 when the type is not written */
    uint32_t modes;          /* bit (1 << COLORMODE_*) for each colour mode written */
} VekFormatInfo;

/* The number of types, and the index-th of them in code order (0 <= index < count): 0, or
   IMAGE_ERR_BAD_ARG for an index outside them or a null info. */
VEK_EXPORT int vekImage_formatCount(void);
VEK_EXPORT int vekImage_formatInfo(int index, VekFormatInfo *info);

/* The type of a file by its content: magic numbers first, then the probes of vekImage_typeFromFile,
   then the checks of headers without a magic number (Targa, CALS). -1 when none takes the file,
   IMAGE_ERR_CANNOT_OPEN when it cannot be opened. */
VEK_EXPORT int vekImage_typeFromContent(const char *path);

VEK_EXTERN_C_END

#endif
