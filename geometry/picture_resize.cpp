// Resizing pictures. Every filter but nearest works the same way: each output row is the
// weighted sum of source rows resampled along the row, and each thread keeps the rows it has
// resampled in a few slots (source row r in slot r % slots) for the output rows after it. Output
// rows depend on nothing but the input, so the bands of rows can go to any thread.
//
// Box and linear are the library's row resampler, in its 9-bit weights: the rows along an
// axis by resampleRow, the rows across it by the same steps (an output row is the sum of its
// source rows times their weights, in 32 bits, or 64 and brought back to the 9-bit scale for the
// wide averages), so their bytes are those of the plug-in interface's resize. Lanczos 3 and
// Mitchell use 14-bit weights on samples times 16 and round once at the end.
#include <algorithm>
#include <cstring>

#include "color/picture_rows.h"
#include "geometry/resampler.h"
#include "geometry/filter_kernels.h"
#include "geometry/picture_common.h"
#include "geometry/picture_resample.h"

namespace vek {
namespace {

// The common part of the two engines: the picture, the layout it is resampled in, and the slots.
struct Resampling {
    const VekPicture &in;
    int layout;
    int channels;
    bool alpha;
    int32_t targetWidth;

    size_t sourceValues() const { return size_t(channels) * size_t(in.width); }
    size_t targetValues() const { return size_t(channels) * size_t(targetWidth); }
};

// Bytes for n values of type T, rounded up to keep what follows aligned.
template <class T>
size_t room(size_t n) {
    return (n * sizeof(T) + 15) & ~size_t(15);
}

// A thread's slots: `count` rows of resampled values with the source row each holds (-1: none).
template <class T>
struct Slots {
    int32_t *tags;
    T *values;
    size_t rowValues;
    int32_t count;

    static size_t bytes(int32_t count, size_t rowValues) { return room<int32_t>(size_t(count)) + room<T>(size_t(count) * rowValues); }
    static Slots at(uint8_t *base, int32_t count, size_t rowValues) {
        Slots s{reinterpret_cast<int32_t *>(base), reinterpret_cast<T *>(base + room<int32_t>(size_t(count))), rowValues,
                count};
        std::fill(s.tags, s.tags + count, -1);
        return s;
    }
    // The slot of source row r, resampled by make(r, values) when it does not hold it yet.
    template <class F>
    const T *row(int32_t r, F &&make) {
        const int32_t slot = r % count;
        T *values = this->values + size_t(slot) * rowValues;
        if (tags[slot] != r) {
            make(r, values);
            tags[slot] = r;
        }
        return values;
    }
};

// Runs engine.row(work, y, out row) for every output row, each thread with its own work memory
// (engine.threadBytes() bytes, allocated here on the caller's thread before the bands start).
template <class Engine>
int resampleRows(const Engine &engine, const GeometrySettings &settings, VekPicture &out) {
    const int threads = threadsFor(settings.threads, std::max(geo::pixelsOf(engine.in), geo::pixelsOf(out)));
    const size_t bytes = room<uint8_t>(engine.threadBytes());
    Scratch block = Scratch::tagged(tag("PRsz"), size_t(threads) * bytes);
    if (!block) return IMAGE_ERR_NO_MEMORY;
    typename Engine::Work work[kMaxThreads];
    for (int t = 0; t < threads; ++t) work[t] = engine.work(block.data() + size_t(t) * bytes);
    // Few bands a thread: each band resamples the source rows its first output row needs anew.
    const int32_t bandRows = threads == 1 ? 1 : std::max<int32_t>(1, (out.height + 2 * threads - 1) / (2 * threads));
    return runBands(threads, out.height, bandRows, settings.stop, [&](int t, int32_t from, int32_t to) {
        for (int32_t y = from; y < to; ++y) engine.row(work[t], y, pix::rowOf(out, y));
    });
}

// ---- Lanczos 3 and Mitchell

// Samples times 16 in 16 bits, through the two passes of geometry/filter_kernels.h. The pass that
// shrinks the picture more goes first, so that the other one has fewer samples to make: rows are
// resampled along (into the slots) and then summed across, or source rows are summed across (the
// slots hold them as they are) and the sum is resampled along.
struct KernelEngine : Resampling {
    geo::FilterTaps along, across;
    bool acrossFirst;
    size_t lanes;

    // Planes of a source row in the slots and in `between`, each with room for a vector after it.
    size_t sourceStride() const { return size_t(in.width) + lanes; }
    size_t slotValues() const { return acrossFirst ? channels * sourceStride() : targetValues() + lanes; }
    size_t sumValues() const { return std::max(acrossFirst ? channels * sourceStride() : 0, targetValues()) + lanes; }

    struct Work {
        uint8_t *expanded;      // a source row in the resampled layout
        int16_t *between;       // a source row's planes, or the sum across as 16-bit samples
        Slots<int16_t> slots;
        int32_t *sums;
        const int16_t **rows;   // the slots of the output row under way
        int16_t *weights;       // and their weights
    };

    size_t threadBytes() const {
        return room<uint8_t>(4 * size_t(in.width)) + room<int16_t>(channels * sourceStride()) +
               Slots<int16_t>::bytes(across.taps, slotValues()) + room<int32_t>(sumValues()) +
               room<const int16_t *>(size_t(across.taps)) + room<int16_t>(size_t(across.taps));
    }
    Work work(uint8_t *base) const {
        Work w;
        w.expanded = base;
        base += room<uint8_t>(4 * size_t(in.width));
        w.between = reinterpret_cast<int16_t *>(base);
        std::fill(w.between, w.between + channels * sourceStride(), int16_t(0));
        base += room<int16_t>(channels * sourceStride());
        w.slots = Slots<int16_t>::at(base, across.taps, slotValues());
        std::fill(w.slots.values, w.slots.values + size_t(across.taps) * slotValues(), int16_t(0));
        base += Slots<int16_t>::bytes(across.taps, slotValues());
        w.sums = reinterpret_cast<int32_t *>(base);
        base += room<int32_t>(sumValues());
        w.rows = reinterpret_cast<const int16_t **>(base);
        base += room<const int16_t *>(size_t(across.taps));
        w.weights = reinterpret_cast<int16_t *>(base);
        return w;
    }

    // Source row r as planes of samples times 16 (premultiplied), sourceStride() apart.
    void split(Work &w, int32_t r, int16_t *planes) const {
        const uint8_t *row = geo::resampledRow(in, layout, r, w.expanded);
        geo::splitPlanes(row, in.width, channels, alpha, planes, sourceStride());
    }
    // Planes of source width resampled along: sums at 2^14 times their scale, targetWidth apart.
    void sumAlong(const int16_t *planes, int32_t *sums) const {
        for (int c = 0; c < channels; ++c)
            geo::sumAlong(planes + c * sourceStride(), along.first, along.weights, along.taps, targetWidth,
                          sums + size_t(c) * size_t(targetWidth));
    }
    // The slots of output row y (made by make(r, values) where missing) summed across into sums.
    template <class F>
    void sumAcross(Work &w, int32_t y, size_t count, F &&make) const {
        const int16_t *weights = across.weights + size_t(y) * size_t(across.taps);
        int n = 0;
        for (int32_t k = 0; k < across.taps; ++k)
            if (weights[k] != 0) {
                w.rows[n] = w.slots.row(across.first[y] + k, make);
                w.weights[n++] = weights[k];
            }
        geo::sumAcross(w.rows, w.weights, n, count, w.sums);
    }

    void row(Work &w, int32_t y, uint8_t *out) const {
        constexpr int bits = geo::FilterTaps::kWeightBits;
        if (acrossFirst) {
            sumAcross(w, y, channels * sourceStride(), [&](int32_t r, int16_t *v) { split(w, r, v); });
            geo::narrowSums(w.sums, channels * sourceStride(), bits, w.between);
            sumAlong(w.between, w.sums);
        } else {
            sumAcross(w, y, targetValues(), [&](int32_t r, int16_t *v) {
                split(w, r, w.between);
                sumAlong(w.between, w.sums);
                geo::narrowSums(w.sums, targetValues(), bits, v);
            });
        }
        finish(w.sums, out);
    }

    // Sums (samples times 16 times 1 << 14) to the output row, alpha divided out again.
    void finish(const int32_t *sums, uint8_t *out) const {
        switch (channels) {
        case 1: return finishOpaque<1>(sums, out);
        case 3: return finishOpaque<3>(sums, out);
        default: return finishAlpha(sums, out);
        }
    }
    template <int Channels>
    void finishOpaque(const int32_t *sums, uint8_t *out) const {
        constexpr int shift = geo::FilterTaps::kWeightBits + 4;
        const size_t width = size_t(targetWidth);
        for (size_t x = 0; x < width; ++x)
            for (int c = 0; c < Channels; ++c)
                out[x * Channels + c] = uint8_t(std::clamp((sums[c * width + x] + (1 << (shift - 1))) >> shift, 0, 255));
    }
    void finishAlpha(const int32_t *sums, uint8_t *out) const {
        constexpr int bits = geo::FilterTaps::kWeightBits;
        const size_t width = size_t(targetWidth);
        const int colours = channels - 1;
        for (size_t x = 0; x < width; ++x) {
            const int a = std::clamp((sums[colours * width + x] + (1 << (bits - 1))) >> bits, 0, 255 * 16);
            for (int c = 0; c < colours; ++c) {
                const int v = (sums[c * width + x] + (1 << (bits - 1))) >> bits;
                out[x * channels + c] = a == 0 ? 0 : uint8_t(std::clamp((v * 255 + a / 2) / a, 0, 255));
            }
            out[x * channels + colours] = uint8_t((a + 8) >> 4);
        }
    }
};

int kernelResize(const Resampling &common, geo::Kernel kernel, const GeometrySettings &settings, VekPicture &out) {
    const int lanes = geo::filterLanes();
    const size_t alongBytes = geo::filterTapsBytes(kernel, common.in.width, out.width, lanes);
    const size_t acrossBytes = geo::filterTapsBytes(kernel, common.in.height, out.height, 1);
    Scratch taps = Scratch::tagged(tag("PRtp"), room<uint8_t>(alongBytes) + acrossBytes);
    if (!taps) return IMAGE_ERR_NO_MEMORY;
    const geo::FilterTaps along = geo::buildFilterTaps(kernel, common.in.width, out.width, lanes, taps.data());
    const geo::FilterTaps across =
        geo::buildFilterTaps(kernel, common.in.height, out.height, 1, taps.data() + room<uint8_t>(alongBytes));
    // Samples each order makes, a sample along costing about half as much again as one across.
    const double alongFirst = 1.5 * double(common.in.height) * out.width * along.taps + double(out.height) * out.width * across.taps;
    const double acrossFirst = double(out.height) * common.in.width * across.taps + 1.5 * double(out.height) * out.width * along.taps;
    // Summing across first holds `across.taps` source rows a thread: not where that is much memory
    // (a reduction by hundreds) and the other order holds less.
    const double rows = double(across.taps) * common.channels * 2;
    const bool roomy = rows * (common.in.width + lanes) <= double(32 << 20) || common.in.width <= out.width;
    KernelEngine engine{common, along, across, acrossFirst < alongFirst && roomy, size_t(lanes)};
    return resampleRows(engine, settings, out);
}

// ---- Box and linear: the row resampler's steps

// The source rows of every output row with their weights, in the order the row resampler adds
// them, and how the sums are brought to the 9-bit scale.
struct RowRecipe {
    const int32_t *offsets;  // output row y uses entries offsets[y] .. offsets[y + 1] - 1
    const int32_t *rows;
    const int32_t *weights;
    int32_t mode;            // RESAMPLE_COPY, _INTERPOLATE or _AVERAGE
    bool wide;
    int32_t source;
};

struct ClassicEngine : Resampling {
    ResampleAxis along;
    RowRecipe across;

    struct Work {
        uint8_t *expanded;
        uint8_t *source;     // the source row's planes
        Slots<int32_t> slots;
        int64_t *sums;
        int32_t *scaled;     // the sums in the 9- or 18-bit scale
        uint8_t *planes;     // the output row's planes
    };

    size_t threadBytes() const {
        return room<uint8_t>(4 * size_t(in.width)) + room<uint8_t>(sourceValues()) +
               Slots<int32_t>::bytes(2, targetValues()) + room<int64_t>(targetValues()) +
               room<int32_t>(targetValues()) + room<uint8_t>(targetValues());
    }
    Work work(uint8_t *base) const {
        Work w;
        w.expanded = base;
        base += room<uint8_t>(4 * size_t(in.width));
        w.source = base;
        base += room<uint8_t>(sourceValues());
        w.slots = Slots<int32_t>::at(base, 2, targetValues());
        base += Slots<int32_t>::bytes(2, targetValues());
        w.sums = reinterpret_cast<int64_t *>(base);
        base += room<int64_t>(targetValues());
        w.scaled = reinterpret_cast<int32_t *>(base);
        base += room<int32_t>(targetValues());
        w.planes = base;
        return w;
    }

    void resampleAlong(Work &w, int32_t r, int32_t *values) const {
        const uint8_t *row = geo::resampledRow(in, layout, r, w.expanded);
        geo::splitPlanes(row, in.width, channels, alpha, w.source, size_t(in.width));
        for (int c = 0; c < channels; ++c)
            resampleRow(along, w.source + size_t(c) * size_t(in.width), values + size_t(c) * size_t(targetWidth));
    }

    void row(Work &w, int32_t y, uint8_t *out) const {
        const size_t n = targetValues();
        std::fill(w.sums, w.sums + n, 0);
        for (int32_t e = across.offsets[y]; e < across.offsets[y + 1]; ++e) {
            const int32_t *values = w.slots.row(across.rows[e], [&](int32_t r, int32_t *v) { resampleAlong(w, r, v); });
            const int64_t weight = across.weights[e];
            for (size_t i = 0; i < n; ++i) w.sums[i] += weight * values[i];
        }
        for (size_t i = 0; i < n; ++i)
            w.scaled[i] = across.wide ? int32_t(w.sums[i] * 512 / across.source) : int32_t(w.sums[i]);
        const int shift = across.mode == RESAMPLE_COPY ? 9 : 18;
        for (int c = 0; c < channels; ++c)
            emitRow(w.scaled + size_t(c) * size_t(targetWidth), shift, w.planes + size_t(c) * size_t(targetWidth), targetWidth);
        geo::mergePlanes(w.planes, size_t(targetWidth), targetWidth, channels, alpha, out);
    }
};

// The row resampler's steps of an axis (wide ones for the reductions its 9-bit weights cannot
// make exactly), in `room` of resampleStepCount entries.
ResampleAxis classicAxis(int32_t source, int32_t target, ResampleStep *steps) {
    ResampleAxis axis{resampleMode(source, target), source, target, steps, false};
    axis.wide = axis.mode == RESAMPLE_AVERAGE && !exactAverage(source, target);
    if (axis.wide)
        buildAreaSteps(source, target, steps);
    else
        buildResampleSteps(source, target, steps);
    return axis;
}

// Calls add(output row, source row, weight) for every term the row resampler sums, in its order:
// a copy takes its row; an enlargement its two rows (the second repeated past the last); a
// reduction each source row with its first weight, and the row that completes an output row with
// its second weight for the next one.
template <class F>
void eachTerm(const ResampleAxis &axis, F &&add) {
    const int32_t s = axis.source, t = axis.target;
    switch (axis.mode) {
    case RESAMPLE_COPY:
        for (int32_t y = 0; y < t; ++y) add(y, y, 1);
        break;
    case RESAMPLE_INTERPOLATE:
        for (int32_t y = 0; y < t; ++y) {
            const ResampleStep &st = axis.steps[y];
            if (st.firstWeight) add(y, std::clamp(st.first, 0, s - 1), st.firstWeight);
            if (st.secondWeight) add(y, std::clamp(st.second, 0, s - 1), st.secondWeight);
        }
        break;
    default:
        for (int32_t i = 0; i < s; ++i) {
            const ResampleStep &st = axis.steps[i];
            if (st.first < t && st.firstWeight) add(st.first, i, st.firstWeight);
            const bool completes = i == s - 1 || axis.steps[i + 1].first != st.first;
            if (completes && st.first + 1 < t && st.secondWeight) add(st.first + 1, i, st.secondWeight);
        }
        break;
    }
}

// The terms of every output row in one table (counted, summed into offsets, then filled with
// each row's offset as its cursor, which ends at the next row's offset and is moved back).
RowRecipe recipeOf(const ResampleAxis &across, int32_t *offsets, int32_t *rows, int32_t *weights) {
    const int32_t th = across.target;
    std::fill(offsets, offsets + th + 1, 0);
    eachTerm(across, [&](int32_t y, int32_t, int32_t) { ++offsets[y + 1]; });
    for (int32_t y = 0; y < th; ++y) offsets[y + 1] += offsets[y];
    eachTerm(across, [&](int32_t y, int32_t row, int32_t weight) {
        rows[offsets[y]] = row;
        weights[offsets[y]++] = weight;
    });
    for (int32_t y = th; y > 0; --y) offsets[y] = offsets[y - 1];
    offsets[0] = 0;
    return {offsets, rows, weights, across.mode, across.wide, across.source};
}

int classicResize(const Resampling &common, const GeometrySettings &settings, VekPicture &out) {
    const int32_t sw = common.in.width, sh = common.in.height, tw = out.width, th = out.height;
    const size_t alongSteps = resampleStepCount(sw, tw), acrossSteps = resampleStepCount(sh, th);
    ResampleAxis probe{resampleMode(sw, tw), sw, tw, nullptr, false};
    probe.wide = probe.mode == RESAMPLE_AVERAGE && !exactAverage(sw, tw);
    const size_t extra = resampleAxisExtraBytes(probe);
    // Every output row takes at most two terms a source row and two of its own.
    const size_t terms = 2 * size_t(sh) + 2 * size_t(th);
    const size_t bytes = room<ResampleStep>(alongSteps + acrossSteps) + room<uint8_t>(extra) +
                         room<int32_t>(size_t(th) + 1) + 2 * room<int32_t>(terms);
    Scratch block = Scratch::tagged(tag("PRst"), bytes);
    if (!block) return IMAGE_ERR_NO_MEMORY;
    auto *steps = block.as<ResampleStep>();
    ClassicEngine engine{common, classicAxis(sw, tw, steps), {}};
    uint8_t *at = block.data() + room<ResampleStep>(alongSteps + acrossSteps);
    prepareResampleAxis(engine.along, at);
    auto *offsets = reinterpret_cast<int32_t *>(at + room<uint8_t>(extra));
    auto *rows = offsets + room<int32_t>(size_t(th) + 1) / sizeof(int32_t);
    engine.across = recipeOf(classicAxis(sh, th, steps + alongSteps), offsets, rows, rows + room<int32_t>(terms) / sizeof(int32_t));
    return resampleRows(engine, settings, out);
}

// ---- Nearest: every layout as it is

int nearestResize(const VekPicture &in, const GeometrySettings &settings, VekPicture &out) {
    Scratch columns = Scratch::tagged(tag("PRnn"), sizeof(int32_t) * size_t(out.width));
    if (!columns) return IMAGE_ERR_NO_MEMORY;
    auto *from = columns.as<int32_t>();
    auto nearest = [](int32_t i, int32_t source, int32_t target) {
        return int32_t(std::min<int64_t>((2 * int64_t(i) + 1) * source / (2 * int64_t(target)), source - 1));
    };
    for (int32_t x = 0; x < out.width; ++x) from[x] = nearest(x, in.width, out.width);
    const size_t pixelBytes = size_t(layoutChannels(in.layout));
    return geo::eachBand(settings, geo::pixelsOf(out), out.height, 16, [&](int, int32_t first, int32_t last) {
        for (int32_t y = first; y < last; ++y) {
            const uint8_t *src = pix::rowOf(in, nearest(y, in.height, out.height));
            uint8_t *dst = pix::rowOf(out, y);
            if (in.layout == VEK_LAYOUT_BILEVEL) {
                std::memset(dst, 0, size_t(out.stride));
                for (int32_t x = 0; x < out.width; ++x)
                    if (pix::bitAt(src, from[x])) dst[x >> 3] = uint8_t(dst[x >> 3] | (0x80 >> (x & 7)));
            } else {
                for (int32_t x = 0; x < out.width; ++x)
                    std::memcpy(dst + size_t(x) * pixelBytes, src + size_t(from[x]) * pixelBytes, pixelBytes);
            }
        }
    });
}

}  // namespace

int resizePicture(const VekPicture &in, int32_t width, int32_t height, const GeometrySettings &settings,
                  PictureOwner &out) {
    if (!pix::validPicture(in) || width < 1 || height < 1) return IMAGE_ERR_BAD_ARG;
    int filter = settings.filter;
    if (filter == VEK_FILTER_DEFAULT)
        filter = width < in.width || height < in.height ? VEK_FILTER_LANCZOS3 : VEK_FILTER_MITCHELL;
    if (filter < VEK_FILTER_BOX || filter > VEK_FILTER_NEAREST) return IMAGE_ERR_BAD_ARG;
    const int layout = filter == VEK_FILTER_NEAREST ? in.layout : geo::resampledLayout(in);
    PictureOwner made;
    if (int status = geo::createLike(made, in, width, height, layout)) return status;
    const Resampling common{in, layout, layoutChannels(layout), layoutHasAlpha(layout), width};
    int status;
    switch (filter) {
    case VEK_FILTER_NEAREST: status = nearestResize(in, settings, *made); break;
    case VEK_FILTER_LANCZOS3: status = kernelResize(common, geo::Kernel::Lanczos3, settings, *made); break;
    case VEK_FILTER_MITCHELL: status = kernelResize(common, geo::Kernel::Mitchell, settings, *made); break;
    default: status = classicResize(common, settings, *made); break;
    }
    if (status) return status;
    out = std::move(made);
    return 0;
}

}  // namespace vek
