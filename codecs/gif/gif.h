// GIF files: the first image of a GIF87a or GIF89a file, with its global (or local) colour table
// and LZW-coded pixels, plain or interlaced, for the map readers; every frame composed as viewers
// show it for the picture reader; GIF87a files of one image are written. The codec's operations,
// in the shapes of core/codec.h (the type and quality arguments are not used).
#pragma once

#include "core/codec.h"
#include "core/format.h"
#include "vekimage/types.h"

namespace vek::gif {

extern const Codec codec;
extern const FormatList formats;  // type 7

// 0 when the file is a GIF87a or GIF89a file whose header, colour table, extension blocks and
// first image descriptor parse; IMAGE_ERR_BAD_FORMAT otherwise; IMAGE_ERR_CANNOT_OPEN.
int probe(const Source &source, int type);

// readInfo: as the probe; then the first image's size and COLORMODE_16COLOR (colour table of at
// most 16 entries) or COLORMODE_256COLOR; the origin is not touched.
// readMap: the first image as x*y palette indices or pack-byte rows, interlaced rows put in their
// places, with the last colour table the file describes and its size as the count. A transparent
// colour stays the index it is. IMAGE_ERROR for a file that is not a usable GIF file,
// IMAGE_ERR_READ for an extension chain cut by the end of the file; the decoder's status
// otherwise (see lzw.h), or the stop function's answer.
ReadFunction readInfo, readMap;
// writeMap: a map image or pack-byte rows with 16 (4-bit) or 256 (8-bit) colours. writeRgb:
// row-planar RGB reduced to 16 or 256 optimised colours and dithered, or to the 256 grey ramp.
WriteFunction writeMap, writeRgb;

// Frame request.index as a viewer shows it (gif_frames.cpp): the logical screen, indexed when
// its images share one colour table, else RGB (or RGBA when a pixel may stay transparent), with
// the delay, disposal, loop count and comments. IMAGE_ERR_NO_FRAME past the last frame.
int readPicture(const PictureRead &request, PictureOwner &out);
// The frames in order, each drawn on the screen the one before it left: the same frames as
// readPicture's, each image decoded once.
int openFrames(const PictureRead &request, FrameSequenceOwner &out);

// Frames written as an animated GIF (gif_animation.cpp), each what a viewer is to show: the
// picture at its left and top on a transparent screen (the first frame's screen size, or what
// holds them all), delays in milliseconds stored in hundredths, the options' loop count,
// interlacing, most colours and dithering, the first frame's comment. Pictures of any layout;
// alpha below 128 is transparent. IMAGE_ERR_BAD_ARG for a screen beyond 65535.
int writeAnimation(const PictureWrite &request, const VekPicture *const *frames, int32_t count);
int writePicture(const PictureWrite &request, const VekPicture &picture);

// The LZW coder with plain callbacks (see lzw.h for the statuses).
using PixelSource = int (*)(void *context);           // next index, negative at the end
using ByteSink = int (*)(void *context, int byte);    // nonzero when the byte could not be written
using ByteSource = int (*)(void *context);            // next byte, negative at the end
using PixelSink = int (*)(void *context, int pixel);  // nonzero to stop
int lzwEncode(int minCodeSize, PixelSource source, void *sourceContext, ByteSink sink, void *sinkContext);
int lzwDecode(ByteSource source, void *sourceContext, PixelSink sink, void *sinkContext);

}  // namespace vek::gif
