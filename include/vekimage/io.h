/* vekimage: reading and writing image files, whole and row by row, and resizing. */
#ifndef VEKIMAGE_IO_H
#define VEKIMAGE_IO_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* Reading. A negative type is found from the file name's extension, else from the content. Every
 * image handed over comes from the host allocator and belongs to the caller; an image pointer
 * that is not handed an image is set to null. */
VEK_EXPORT int imageRUX_readFileInfo(ImageSize *size, int *mode, int *origin, const char *name, int type);
VEK_EXPORT int imageRUX_readFileToRGB(unsigned char **image, ImageSize *size, const char *name, int type,
                                      const ImageSize *requested, int stop);
VEK_EXPORT int vekImage_extReadFileToMap(void **image, ImageSize *size, unsigned char *red, unsigned char *green,
                                         unsigned char *blue, int *count, const char *name, int type, int packed,
                                         int stop);
VEK_EXPORT int imageRUX_readFileToMap(unsigned char **image, ImageSize *size, unsigned char *red,
                                      unsigned char *green, unsigned char *blue, int *count, const char *name,
                                      int type, int stop);
VEK_EXPORT int vekImage_readFileToBitMap(void **image, ImageSize *size, const char *name, int type, int rle,
                                         int stop);

/* Writing. */
VEK_EXPORT int imageRUX_createFileFromRGB(const char *name, int type, int mode, const ImageSize *size,
                                          const unsigned char *image, int stop);
VEK_EXPORT int imageRUX_extCreateFileFromRGB(const char *name, int type, int mode, const ImageSize *size,
                                             const unsigned char *image, int quality, int stop);
VEK_EXPORT int imageRUX_createFileFromMap(const char *name, int type, int mode, const ImageSize *size,
                                          const unsigned char *image, const unsigned char *red,
                                          const unsigned char *green, const unsigned char *blue, int count,
                                          int stop);
VEK_EXPORT int imageRUX_extCreateFileFromMap(const char *name, int type, int mode, const ImageSize *size,
                                             const unsigned char *image, const unsigned char *red,
                                             const unsigned char *green, const unsigned char *blue, int count,
                                             int quality, int stop);
/* The two arrays are not consulted. */
VEK_EXPORT int vekImage_createFileFromBitMap(const char *name, int type, const ImageSize *size, const void *image,
                                             int rle, const unsigned char *unused1, const unsigned char *unused2,
                                             int stop);
VEK_EXPORT int vekImage_createFileFromBuffer(const char *name, int type, int mode, const ImageSize *size,
                                             const void *image, int format, const unsigned char *red,
                                             const unsigned char *green, const unsigned char *blue, int count,
                                             int quality, int stop);

/* Row files: true-colour rows as three planes (red, green, blue), scaled when the caller's size
 * differs from the file's. */
VEK_EXPORT ImageFile *imageRUX_openFile(int *status, const ImageSize *requested, const char *name);
VEK_EXPORT ImageFile *imageRUX_createFile(int *status, const char *name, const ImageSize *fileSize,
                                          const ImageSize *imageSize, int type);
VEK_EXPORT int imageRUX_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
VEK_EXPORT int imageRUX_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green,
                               const unsigned char *blue);
VEK_EXPORT void imageRUX_closeFile(ImageFile *file);
VEK_EXPORT void imageRUX_getImageSize(ImageSize *size, ImageFile *file);
VEK_EXPORT int imageRUX_getImageBgColor(unsigned char *colour, const char *name, int type);
VEK_EXPORT int imageRUX_getFileSize(ImageSize *size, const char *name);

/* Resizing a row-planar RGB image into a new one. */
VEK_EXPORT int imageRUX_resize(unsigned char **image, const ImageSize *newSize, const unsigned char *source,
                               const ImageSize *sourceSize, int stop);

VEK_EXTERN_C_END

#endif
