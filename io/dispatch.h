// The reading and writing entry points' work, for the layers above the format layer (movies,
// display, the picture API) as for the exported functions: resolve the type, check the caller's
// arguments, route to the codec of the type's record, hand what it made to the caller.
#pragma once

#include "core/codec.h"
#include "vekimage/types.h"

namespace vek::dispatch {

// The file type a reading call works with: a type >= 0 as given, else from the name's extension,
// else from the content probes; negative when none of them tells (IMAGE_ERR_CANNOT_OPEN when the
// file cannot be opened).
int resolveType(const char *name, int type);

// ---- Reading: the request's type is resolved when negative; the result's picture is the
// caller's to take (on success, and after a stop where the contract hands the rows made).

// imageRUX_readFileInfo: size, mode and origin (0 unless the file says otherwise).
int readInfo(const ReadRequest &request, ReadResult &out);
// imageRUX_readFileToRGB: row-planar RGB, scaled to the requested size when one is given.
int readToRgb(const ReadRequest &request, ReadResult &out, const ImageSize *requested);
// vekImage_extReadFileToMap: a map (or pack-byte rows) with its palette.
int readToMap(const ReadRequest &request, ReadResult &out);
// vekImage_readFileToBitMap: a bitmap (or run-length rows).
int readToBitmap(const ReadRequest &request, ReadResult &out);
// The row-file read of true-colour files (types 1, 2, 4, 16).
int readRowFile(const ReadRequest &request, ReadResult &out, const ImageSize *requested);

// ---- Writing: the same statuses as the exported functions.

// imageRUX_createFileFromRGB (the request's quality is not used: the type's record gives it).
int writeRgb(const WriteRequest &request);
// imageRUX_extCreateFileFromRGB, with the request's quality.
int extWriteRgb(const WriteRequest &request);
// imageRUX_createFileFromMap (packed: its pack-byte form).
int writeMap(const WriteRequest &request);
// imageRUX_extCreateFileFromMap, and the pack-byte images of vekImage_createFileFromBuffer.
int extWriteMap(const WriteRequest &request);
// vekImage_createFileFromBitMap (packed: run-length rows).
int writeBitmap(const WriteRequest &request);
// The row-file write of true-colour files (types 1, 2).
int writeRowFile(const WriteRequest &request);

}  // namespace vek::dispatch
