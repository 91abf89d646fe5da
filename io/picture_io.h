// The picture API's reading and writing (vekimage/picture.h): the type found, the codec's
// picture entries or its plug-in readers and writers behind them, the layouts converted.
#pragma once

#include <cstdint>

#include "core/codec.h"
#include "core/file.h"
#include "core/picture.h"

namespace vek::pictures {

// Options as vekPicture_init*Options sets them.
VekReadOptions defaultReadOptions();
VekWriteOptions defaultWriteOptions();

// A picture from a file or from memory. The type is the caller's, or found by the content (the
// magic numbers and the probes), then by the name's extension; foundBy says which. The limits
// are checked against the header before any pixel is read.
int read(const Source &source, const VekReadOptions &options, PictureOwner &out);

// read() in its steps. prepareRead: the options checked, the type found, the request made.
// readPrepared: the limits checked against the header, the picture read, finishRead.
// finishRead: what the file was set in a picture a codec read, the layout asked for made, the
// picture handed to `out`.
int prepareRead(const Source &source, const VekReadOptions &options, PictureRead &request, int &foundBy);
int readPrepared(const PictureRead &request, int foundBy, const VekReadOptions &options, PictureOwner &out);
int finishRead(PictureOwner &picture, int type, int foundBy, const VekReadOptions &options, PictureOwner &out);
// Whether the options set a limit; IMAGE_ERR_NO_MEMORY when a header's picture, as read or as
// wanted, is beyond one.
bool limited(const VekReadOptions &options);
int checkLimits(const VekPicture &header, const VekReadOptions &options);

// Frames one after the other (picture_frames.cpp): the codec's frame sequence where it has one,
// else page by page through read(). The source's bytes (in memory) must outlive the reader; a
// name is copied. After a failure every later call gives the same status.
int openFrames(const Source &source, const VekReadOptions &options, VekFrames *&out);
int readNextFrame(VekFrames &frames, PictureOwner &out);
void closeFrames(VekFrames *frames);

// A picture to a file of the options' type (or the name's extension), in the layout asked for
// or the picture's own, else the nearest one the type takes. A file made by a write that fails
// is removed.
int write(const VekPicture &picture, const char *path, const VekWriteOptions &options);
int writeAnimation(const VekPicture *const *frames, int32_t count, const char *path, const VekWriteOptions &options);

// Whether a type's picture is all in the one file: Img 24-bit keeps its planes in files beside
// the named one, and so has no form in memory.
bool inOneFile(int type);

// IMAGE_ERR_BAD_ARG unless the record describes pixels the library can read: a size of at least
// 1 x 1, a known layout, pixels, a stride that holds a row, a palette of 1..256 entries for an
// indexed picture.
int checkPicture(const VekPicture &picture);

// ---- The two directions between picture entries and plug-in entries (picture_adapter.cpp).

// A picture read through a type's plug-in readers (info, bitmap, map, RGB or the row file), for
// the codecs without a picture reader: a bitmap file as bilevel, a palette file as indexed with
// its palette (bilevel or grey for black-and-white palettes and grey ramps, or when the file says
// it is grey), true colour as RGB. The first page only (index 0, count 1).
int readThroughPlugin(const PictureRead &request, PictureOwner &out);

// A record without pixels for the limits: the size from the info reader and the largest layout
// the read may give, without reading the pixels.
int headerThroughPlugin(const PictureRead &request, PictureOwner &out);

// The layouts a type's plug-in writers take, from its export support; 0 for none.
uint32_t pluginLayouts(int type);
// A picture (in one of pluginLayouts) written through the type's plug-in writers.
int writeThroughPlugin(const PictureWrite &request, const VekPicture &picture);

// The layout of a plug-in colour mode: true colour RGB, grey, monochrome bilevel, the palette
// modes indexed.
int layoutOfMode(int mode);

// A codec whose entries are only picture entries serves the plug-in entry points through these:
// the codec with every missing plug-in entry filled in from its picture reader and writer.
Codec servePluginEntries(const Codec &codec);

}  // namespace vek::pictures
