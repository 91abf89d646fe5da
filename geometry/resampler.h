// The fixed-point row resampler shared by scaled row files and the in-memory resize: area
// averaging when an axis shrinks, linear interpolation when it grows, each axis on its own, with
// 9-bit weights (512 = 1.0) and 32-bit accumulators. Only three accumulator rows are held (and two
// of 64 bits for a wide vertical reduction, below), never the whole image.
//
// 9-bit weights are exact only when the reduction's ratio, in lowest terms, has a power of two
// up to 512 as its source part (4 -> 2, 64 -> 1, 512 -> 3). Any other reduction rounds every
// weight, and over many source samples the error grows without bound: a 1300 -> 1 reduction
// has weights of 0 and comes out black. Such an axis averages with wide weights instead: each
// source sample weighs its exact overlap with the target sample (in units of 1 / (s * t)), the
// sums are kept in 64 bits and brought back to the 9-bit scale once per target sample, so every
// reduction gives the true area mean within one level while the exact ones keep their bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/memory.h"
#include "vekimage/types.h"

namespace vek {

enum : int32_t {
    RESAMPLE_COPY = 0,         // equal lengths, no table
    RESAMPLE_INTERPOLATE = 1,  // enlargement, one step per target sample
    RESAMPLE_AVERAGE = 2,      // reduction, one step per source sample
    // An axis with a source or target length of 0 (or less): every target sample is 0 and no
    // source sample is read.
    RESAMPLE_EMPTY = 3,
};

struct ResampleStep {
    int32_t first, firstWeight, second, secondWeight;
};

// The mode and the number of steps of an axis from source length s to target length t.
int32_t resampleMode(int32_t s, int32_t t);
size_t resampleStepCount(int32_t s, int32_t t);
// Fills resampleStepCount(s, t) steps.
void buildResampleSteps(int32_t s, int32_t t, ResampleStep *steps);

// True for a reduction whose 9-bit weights are all exact.
bool exactAverage(int32_t s, int32_t t);
// The wide steps of a reduction: the weights are the integer overlaps of each source sample
// (length t) with the target samples (length s), so every target sample's weights sum to s.
void buildAreaSteps(int32_t s, int32_t t, ResampleStep *steps);

// The steps of a 9-bit reduction regrouped by target sample: target n is the sum of `count`
// source samples from `from` on, each times its weight (the weights of all targets follow each
// other). The same products summed in the same order as walking the steps, without the walk.
struct ResampleSpan {
    int32_t from, count;
};

struct ResampleAxis {
    int32_t mode = RESAMPLE_COPY;
    int32_t source = 0, target = 0;
    const ResampleStep *steps = nullptr;
    bool wide = false;  // RESAMPLE_AVERAGE with the steps of buildAreaSteps
    // Optional, made by prepareResampleAxis. Interpolation: the steps with every sample that is
    // not read (weight 0, or outside the row) turned into sample 0 with weight 0, so a target
    // sample needs no test. Reduction (not wide): the spans of the targets that the walk reaches.
    const ResampleStep *readSteps = nullptr;
    const ResampleSpan *spans = nullptr;
    const int32_t *spanWeights = nullptr;
    int32_t spanTargets = 0;
    int32_t spanCount = 0;  // the count of every span but the last, when they share one (else 0)
};

// Room prepareResampleAxis needs for an axis (bytes, aligned for 32-bit values).
size_t resampleAxisExtraBytes(const ResampleAxis &axis);
// Fills the optional parts of an axis whose steps are built, in `room`.
void prepareResampleAxis(ResampleAxis &axis, void *room);

// One plane of a source row (axis.source bytes) into axis.target accumulator values, 9-bit scale.
void resampleRow(const ResampleAxis &axis, const uint8_t *source, int32_t *values);
// min(value >> shift, 255) for n values.
void emitRow(const int32_t *values, int shift, uint8_t *out, int32_t n);

// Source of rows while reading (three planes of the source width) and sink of rows while writing
// (three planes of the target width). Their statuses are passed on as described at each use.
using RowSource = int (*)(void *context, uint8_t *red, uint8_t *green, uint8_t *blue);
using RowSink = int (*)(void *context, const uint8_t *red, const uint8_t *green, const uint8_t *blue);

class RowResampler {
public:
    RowResampler() = default;
    RowResampler(const RowResampler &) = delete;
    RowResampler &operator=(const RowResampler &) = delete;

    // Pulling target rows out of a row source. Reads the first two source rows ahead when the
    // vertical axis interpolates. 0 or IMAGE_ERR_NO_MEMORY.
    int setupReading(ImageSize source, ImageSize target, RowSource rows, void *context);
    // The next target row into three planes of the target width. Returns 0, ROWFILE_END past the
    // last target row (nothing written), or the first status other than 0 and ROWFILE_END that
    // the source reported while this row was made (the row is still written).
    int nextRow(uint8_t *red, uint8_t *green, uint8_t *blue);

    // Pushing source rows in, target rows out to a sink. Nothing is read ahead. 0 or
    // IMAGE_ERR_NO_MEMORY.
    int setupWriting(ImageSize source, ImageSize target, RowSink sink, void *context);
    // One source row of the source width. Returns the status of the last row given to the sink,
    // 0 when none was, or ROWFILE_END past the last source row (nothing changes).
    int putRow(const uint8_t *red, const uint8_t *green, const uint8_t *blue);
    // Emits the target rows still owed, repeating the last source row received (rows of 0 when
    // none was), so the target always gets its full height. Returns the first failing sink
    // status, or 0.
    int finish();

    int32_t targetRowsDone() const { return emitted_; }
    const ResampleAxis &horizontal() const { return h_; }
    const ResampleAxis &vertical() const { return v_; }

private:
    int allocate(ImageSize source, ImageSize target, int32_t byteWidth);
    void fetch(int32_t *into);
    int emit(const int32_t *values, int shift);
    void accumulate(int32_t *__restrict into, const int32_t *__restrict from, int32_t weight, bool add) const;
    int shift() const { return v_.mode == RESAMPLE_COPY ? 9 : 18; }
    void blend(int32_t k);
    const int32_t *addToAverage();
    const int32_t *pendingAverage();
    int pushInterpolate();
    int pushAverage();

    Scratch block_;
    ResampleAxis h_, v_;
    int32_t k_ = 0;            // vertical step counter
    int32_t values_ = 0;       // accumulator values per row: 3 x target width
    uint8_t *bytes_[3] = {};   // source rows when reading, emitted rows when writing
    int32_t *work_ = nullptr, *upper_ = nullptr, *lower_ = nullptr;
    int64_t *upperWide_ = nullptr, *lowerWide_ = nullptr;  // vertical wide averaging only
    int32_t rowsSeen_ = 0;     // enlarging writes: the first row is held in upper
    int32_t received_ = 0;     // source rows put (writing)
    int32_t emitted_ = 0;      // target rows delivered or emitted
    RowSource source_ = nullptr;
    RowSink sink_ = nullptr;
    void *context_ = nullptr;
    int sourceStatus_ = 0;     // first source failure within the current target row
};

}  // namespace vek
