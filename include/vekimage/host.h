/* vekimage: the standalone host's memory and host-language function services.
 *
 * A host program (or a test) registers functions that the library may call back, such as
 * stop functions, and can limit allocations to make a chosen allocation fail. Its screens, views,
 * windows, dialogs and design file are set up and read back with vekimage/host_display.h. */
#ifndef VEKIMAGE_HOST_H
#define VEKIMAGE_HOST_H

#include "vekimage/types.h"

VEK_EXTERN_C_BEGIN

/* A host-language function: a stop function gets 2 arguments (plain polling 0, 0; progress
 * polling total, index), a progress function 3. Answer 0 to go on. */
typedef int (*VekHostFunction)(void *context, const int *args, int argCount);

/* Returns the identifier to pass as a stop or progress function; never 0. */
VEK_EXPORT int vekHost_registerFunction(VekHostFunction function, void *context);
VEK_EXPORT void vekHost_unregisterFunction(int identifier);

/* -1: no limit. n >= 0: the next n allocations through the host allocators succeed, every later
 * one fails, until the limit is set again. */
VEK_EXPORT void vekHost_setAllocationLimit(long remaining);
/* The largest single block (an image, or the working memory of libtiff or libjpeg for one file)
 * the library may take; a read whose picture would need more fails with IMAGE_ERR_NO_MEMORY
 * before anything is allocated. 0 restores the default: a quarter of the machine's memory, at
 * most 16 GiB. */
VEK_EXPORT void vekHost_setImageMemoryLimit(size_t bytes);
VEK_EXPORT size_t vekHost_imageMemoryLimit(void);

/* Messages of the coding libraries (libtiff's warnings and errors about a file) go to standard
 * error, each as a line "vekimage: <text>". A handler receives each text instead, without the
 * prefix or a line end; a null handler restores standard error. */
typedef void (*VekHostMessageHandler)(void *context, const char *text);
VEK_EXPORT void vekHost_setMessageHandler(VekHostMessageHandler handler, void *context);

/* Blocks from ruxSystem_vekMalloc/Calloc and the tagged allocator not yet released. */
VEK_EXPORT long vekHost_outstandingAllocations(void);

VEK_EXPORT void *ruxSystem_vekMalloc(size_t size);
VEK_EXPORT void *ruxSystem_vekCalloc(size_t count, size_t size);
VEK_EXPORT void ruxSystem_vekFree(void *block);

VEK_EXTERN_C_END

#endif
