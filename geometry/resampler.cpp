#include "geometry/resampler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

namespace vek {

namespace {

// Weights are rounded to the nearest 1/512 (the integer part of v + 0.5; v is never negative).
int32_t roundWeight(double v) { return int32_t(v * 512.0 + 0.5); }

}  // namespace

int32_t resampleMode(int32_t s, int32_t t) {
    if (s <= 0 || t <= 0) return RESAMPLE_EMPTY;
    if (s == t) return RESAMPLE_COPY;
    return t < s ? RESAMPLE_AVERAGE : RESAMPLE_INTERPOLATE;
}

size_t resampleStepCount(int32_t s, int32_t t) {
    switch (resampleMode(s, t)) {
    case RESAMPLE_AVERAGE: return size_t(s);
    case RESAMPLE_INTERPOLATE: return size_t(t);
    default: return 0;
    }
}

void buildResampleSteps(int32_t s, int32_t t, ResampleStep *steps) {
    switch (resampleMode(s, t)) {
    case RESAMPLE_AVERAGE: {
        // Each source sample covers c of a target sample; a sample that straddles a target
        // boundary splits its weight between the two.
        const double c = double(t) / double(s);
        double a = 0;
        int32_t n = 0;
        for (int32_t i = 0; i < s; ++i) {
            const double e = a + c;
            if (e > 1) {
                steps[i] = {n, roundWeight(c - (e - 1)), n + 1, roundWeight(e - 1)};
                a = e - 1;
                ++n;
            } else {
                steps[i] = {n, roundWeight(c), n + 1, 0};
                a = e;
            }
        }
        break;
    }
    case RESAMPLE_INTERPOLATE: {
        // Repeated addition, not j * c: the tables must come out the same on every build.
        const double c = double(s - 1) / double(t);
        double p = 0;
        for (int32_t j = 0; j + 1 < t; ++j) {
            const int32_t k = int32_t(p);
            const int32_t f = int32_t((p - k) * 512.0);
            steps[j] = {k, 512 - f, k + 1, f};
            p += c;
        }
        // The last target sample is the last source sample (for s = 1 the first index is -1 with
        // weight 0, which is never read).
        steps[t - 1] = {s - 2, 0, s - 1, 512};
        break;
    }
    default: break;
    }
}

bool exactAverage(int32_t s, int32_t t) {
    if (resampleMode(s, t) != RESAMPLE_AVERAGE) return false;
    const int32_t part = s / std::gcd(s, t);
    return part <= 512 && (part & (part - 1)) == 0;
}

void buildAreaSteps(int32_t s, int32_t t, ResampleStep *steps) {
    if (resampleMode(s, t) != RESAMPLE_AVERAGE) return;
    // Source sample i covers [i t, (i + 1) t), target sample n covers [n s, (n + 1) s).
    for (int32_t i = 0; i < s; ++i) {
        const int64_t from = int64_t(i) * t, to = from + t;
        const int32_t n = int32_t(from / s);
        const int64_t boundary = int64_t(n + 1) * s;
        if (to > boundary)
            steps[i] = {n, int32_t(boundary - from), n + 1, int32_t(to - boundary)};
        else
            steps[i] = {n, t, n + 1, 0};
    }
}

namespace {

// A wide sum of source samples (weights summing to s) in the 9-bit scale, rounded.
inline int32_t narrowSum(int64_t sum, int32_t s) { return int32_t((sum * 512 + s / 2) / s); }

void averageWide(const ResampleAxis &axis, const uint8_t *source, int32_t *values) {
    const int32_t s = axis.source, t = axis.target;
    int32_t n = 0;
    int64_t sum = 0;
    for (int32_t i = 0; i < s; ++i) {
        const ResampleStep &st = axis.steps[i];
        sum += int64_t(source[i]) * st.firstWeight;
        if (i + 1 < s && axis.steps[i + 1].first != st.first && n + 1 < t) {
            values[n++] = narrowSum(sum, s);
            sum = int64_t(source[i]) * st.secondWeight;
        }
    }
    values[n] = narrowSum(sum, s);
}

}  // namespace

size_t resampleAxisExtraBytes(const ResampleAxis &axis) {
    const size_t s = size_t(std::max(axis.source, 0)), t = size_t(std::max(axis.target, 0));
    if (axis.mode == RESAMPLE_INTERPOLATE) return t * sizeof(ResampleStep);
    if (axis.mode == RESAMPLE_AVERAGE && !axis.wide) return t * sizeof(ResampleSpan) + (s + t) * sizeof(int32_t);
    return 0;
}

void prepareResampleAxis(ResampleAxis &axis, void *room) {
    const int32_t s = axis.source, t = axis.target;
    if (axis.mode == RESAMPLE_INTERPOLATE) {
        auto *read = static_cast<ResampleStep *>(room);
        auto usable = [s](int32_t index, int32_t weight) { return weight != 0 && index >= 0 && index < s; };
        for (int32_t j = 0; j < t; ++j) {
            const ResampleStep &st = axis.steps[j];
            const bool first = usable(st.first, st.firstWeight), second = usable(st.second, st.secondWeight);
            read[j] = {first ? st.first : 0, first ? st.firstWeight : 0, second ? st.second : 0,
                       second ? st.secondWeight : 0};
        }
        axis.readSteps = read;
    } else if (axis.mode == RESAMPLE_AVERAGE && !axis.wide) {
        // The walk of resampleRow below, recorded: which samples each target adds, with which weight.
        auto *spans = static_cast<ResampleSpan *>(room);
        auto *weights = reinterpret_cast<int32_t *>(spans + t);
        int32_t n = 0, k = 0;
        spans[0] = {0, 0};
        for (int32_t i = 0; i < s; ++i) {
            const ResampleStep &st = axis.steps[i];
            ++spans[n].count;
            weights[k++] = st.firstWeight;
            if (i + 1 < s && axis.steps[i + 1].first != st.first && n + 1 < t) {
                spans[++n] = {i, 1};
                weights[k++] = st.secondWeight;
            }
        }
        axis.spans = spans;
        axis.spanWeights = weights;
        axis.spanTargets = s > 0 ? n + 1 : 0;
        axis.spanCount = n > 0 ? spans[0].count : 0;
        for (int32_t j = 1; j < n; ++j)
            if (spans[j].count != axis.spanCount) axis.spanCount = 0;
    }
}

namespace {

// Targets n0 .. n1 - 1 of the spans; C is their common count, or 0 when each has its own. A
// common count (every whole-number ratio has one) lets the compiler lay the sum out flat.
template <int C>
const int32_t *sumSpanRange(const ResampleSpan *spans, const int32_t *w, const uint8_t *source, int32_t *values,
                            int32_t n0, int32_t n1) {
    for (int32_t n = n0; n < n1; ++n) {
        const uint8_t *from = source + spans[n].from;
        const int32_t count = C ? C : spans[n].count;
        int32_t v = 0;
        for (int32_t k = 0; k < count; ++k) v += from[k] * w[k];
        values[n] = v;
        w += count;
    }
    return w;
}

void sumSpans(const ResampleAxis &axis, const uint8_t *source, int32_t *values) {
    const ResampleSpan *spans = axis.spans;
    const int32_t *w = axis.spanWeights;
    const int32_t last = axis.spanTargets - 1;
    if (last < 0) return;
    switch (axis.spanCount) {
    case 2: w = sumSpanRange<2>(spans, w, source, values, 0, last); break;
    case 3: w = sumSpanRange<3>(spans, w, source, values, 0, last); break;
    case 4: w = sumSpanRange<4>(spans, w, source, values, 0, last); break;
    case 5: w = sumSpanRange<5>(spans, w, source, values, 0, last); break;
    case 6: w = sumSpanRange<6>(spans, w, source, values, 0, last); break;
    case 9: w = sumSpanRange<9>(spans, w, source, values, 0, last); break;
    default: w = sumSpanRange<0>(spans, w, source, values, 0, last); break;
    }
    sumSpanRange<0>(spans, w, source, values, last, last + 1);
}

}  // namespace

void resampleRow(const ResampleAxis &axis, const uint8_t *source, int32_t *values) {
    const int32_t s = axis.source, t = axis.target;
    switch (axis.mode) {
    case RESAMPLE_COPY:
        for (int32_t j = 0; j < t; ++j) values[j] = int32_t(source[j]) << 9;
        break;
    case RESAMPLE_INTERPOLATE:
        if (const ResampleStep *read = axis.readSteps) {
            for (int32_t j = 0; j < t; ++j)
                values[j] = source[read[j].first] * read[j].firstWeight + source[read[j].second] * read[j].secondWeight;
            break;
        }
        for (int32_t j = 0; j < t; ++j) {
            const ResampleStep &st = axis.steps[j];
            int32_t v = 0;
            // A sample of weight 0 is not read: it may lie outside the row.
            if (st.firstWeight != 0 && st.first >= 0 && st.first < s) v += source[st.first] * st.firstWeight;
            if (st.secondWeight != 0 && st.second >= 0 && st.second < s) v += source[st.second] * st.secondWeight;
            values[j] = v;
        }
        break;
    case RESAMPLE_AVERAGE: {
        if (axis.wide) {
            averageWide(axis, source, values);
            break;
        }
        if (axis.spans) {
            sumSpans(axis, source, values);
            break;
        }
        // Each source sample adds its first weight to the current value; where the next step
        // starts a new target sample, that one begins with this sample's second weight.
        int32_t n = 0;
        values[0] = 0;
        for (int32_t i = 0; i < s; ++i) {
            const ResampleStep &st = axis.steps[i];
            values[n] += source[i] * st.firstWeight;
            if (i + 1 < s && axis.steps[i + 1].first != st.first && n + 1 < t) values[++n] = source[i] * st.secondWeight;
        }
        break;
    }
    default:
        if (t > 0) std::memset(values, 0, size_t(t) * sizeof(int32_t));
        break;
    }
}

void emitRow(const int32_t *__restrict values, int shift, uint8_t *__restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t v = values[i] >> shift;
        out[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int RowResampler::allocate(ImageSize source, ImageSize target, int32_t byteWidth) {
    h_ = {resampleMode(source.x, target.x), source.x, target.x, nullptr, false};
    v_ = {resampleMode(source.y, target.y), source.y, target.y, nullptr, false};
    h_.wide = h_.mode == RESAMPLE_AVERAGE && !exactAverage(source.x, target.x);
    v_.wide = v_.mode == RESAMPLE_AVERAGE && !exactAverage(source.y, target.y);
    const size_t hSteps = resampleStepCount(source.x, target.x), vSteps = resampleStepCount(source.y, target.y);
    const int32_t width = std::max(target.x, 0);
    // An accumulator row holds 3 x width values, counted in 32 bits.
    if (width > std::numeric_limits<int32_t>::max() / 3) return IMAGE_ERR_NO_MEMORY;
    auto wideBytes = checkedProduct(v_.wide ? 2 : 0, 3, width, sizeof(int64_t));
    auto accBytes = checkedProduct(3, 3, width, sizeof(int32_t));
    auto stepBytes = checkedProduct(int64_t(hSteps) + int64_t(vSteps), sizeof(ResampleStep));
    auto rowBytes = checkedProduct(3, std::max(byteWidth, 0));
    if (!wideBytes || !accBytes || !stepBytes || !rowBytes) return IMAGE_ERR_NO_MEMORY;
    // The horizontal axis runs once per plane of every source row: it gets its prepared parts.
    const size_t extraBytes = resampleAxisExtraBytes(h_);
    // One zeroed block: the wide rows first for their alignment, the accumulators (upper starts
    // cleared for averaging) and the byte rows (a source that delivers nothing leaves rows of 0).
    block_ = Scratch::zeroed(tag("RSMP"), *wideBytes + *accBytes + *stepBytes + extraBytes + *rowBytes + 1);
    if (!block_) return IMAGE_ERR_NO_MEMORY;
    values_ = 3 * width;
    upperWide_ = v_.wide ? block_.as<int64_t>() : nullptr;
    lowerWide_ = v_.wide ? upperWide_ + values_ : nullptr;
    work_ = reinterpret_cast<int32_t *>(block_.data() + *wideBytes);
    upper_ = work_ + values_;
    lower_ = upper_ + values_;
    auto *steps = reinterpret_cast<ResampleStep *>(lower_ + values_);
    auto build = [](const ResampleAxis &axis, ResampleStep *into) {
        if (axis.wide)
            buildAreaSteps(axis.source, axis.target, into);
        else
            buildResampleSteps(axis.source, axis.target, into);
    };
    build(h_, steps);
    build(v_, steps + hSteps);
    h_.steps = steps;
    v_.steps = steps + hSteps;
    auto *extra = reinterpret_cast<uint8_t *>(steps + hSteps + vSteps);
    prepareResampleAxis(h_, extra);
    auto *bytes = extra + extraBytes;
    for (int p = 0; p < 3; ++p) bytes_[p] = bytes + size_t(p) * size_t(std::max(byteWidth, 0));
    k_ = rowsSeen_ = received_ = emitted_ = 0;
    sourceStatus_ = 0;
    return 0;
}

void RowResampler::fetch(int32_t *into) {
    const int status = source_(context_, bytes_[0], bytes_[1], bytes_[2]);
    // Past the last source row the byte rows keep the last row read; that is not a failure.
    if (status != 0 && status != ROWFILE_END && sourceStatus_ == 0) sourceStatus_ = status;
    const int32_t t = std::max(h_.target, 0);
    for (int p = 0; p < 3; ++p) resampleRow(h_, bytes_[p], into + size_t(p) * size_t(t));
}

void RowResampler::accumulate(int32_t *__restrict into, const int32_t *__restrict from, int32_t weight,
                              bool add) const {
    const int32_t n = values_;
    if (add)
        for (int32_t i = 0; i < n; ++i) into[i] += from[i] * weight;
    else
        for (int32_t i = 0; i < n; ++i) into[i] = from[i] * weight;
}

void RowResampler::blend(int32_t k) {
    const int32_t w1 = v_.steps[k].firstWeight, w2 = v_.steps[k].secondWeight, n = values_;
    int32_t *__restrict work = work_;
    const int32_t *__restrict upper = upper_, *__restrict lower = lower_;
    for (int32_t i = 0; i < n; ++i) work[i] = w1 * upper[i] + w2 * lower[i];
}

// Adds the source row in work to the target row under way, and to the next one with its second
// weight; returns the target row (18-bit scale) when this source row completes it, else null.
const int32_t *RowResampler::addToAverage() {
    const ResampleStep &st = v_.steps[k_];
    const bool completes = k_ == v_.source - 1 || v_.steps[k_ + 1].first != st.first;
    ++k_;
    const int32_t n = values_;
    if (!v_.wide) {
        accumulate(upper_, work_, st.firstWeight, true);
        if (!completes) return nullptr;
        accumulate(lower_, work_, st.secondWeight, false);
        std::swap(upper_, lower_);
        return lower_;
    }
    for (int32_t i = 0; i < n; ++i) upperWide_[i] += int64_t(work_[i]) * st.firstWeight;
    if (!completes) return nullptr;
    for (int32_t i = 0; i < n; ++i) lowerWide_[i] = int64_t(work_[i]) * st.secondWeight;
    const int32_t *finished = pendingAverage();
    std::swap(upperWide_, lowerWide_);
    return finished;
}

// The target row under way, as far as it has come (18-bit scale). Wide sums (weights summing to
// the source height) are brought to that scale in upper, which the wide path does not use.
const int32_t *RowResampler::pendingAverage() {
    if (!v_.wide) return upper_;
    const int64_t s = v_.source;
    for (int32_t i = 0; i < values_; ++i) upper_[i] = int32_t(upperWide_[i] * 512 / s);
    return upper_;
}

int RowResampler::setupReading(ImageSize source, ImageSize target, RowSource rows, void *context) {
    if (int status = allocate(source, target, source.x)) return status;
    source_ = rows;
    context_ = context;
    if (v_.mode == RESAMPLE_INTERPOLATE) {
        fetch(upper_);
        fetch(lower_);
    }
    return 0;
}

int RowResampler::nextRow(uint8_t *red, uint8_t *green, uint8_t *blue) {
    if (emitted_ >= v_.target) return ROWFILE_END;
    const int32_t *out = work_;
    int shiftBy = shift();
    switch (v_.mode) {
    case RESAMPLE_COPY: fetch(work_); break;
    case RESAMPLE_INTERPOLATE:
        blend(k_);
        if (k_ + 1 != v_.target && v_.steps[k_ + 1].first != v_.steps[k_].first) {
            std::swap(upper_, lower_);
            fetch(lower_);
        }
        ++k_;
        break;
    case RESAMPLE_AVERAGE:
        out = nullptr;
        while (!out && k_ < v_.source) {
            fetch(work_);
            out = addToAverage();
        }
        // The source is exhausted: the row as far as it came.
        if (!out) out = pendingAverage();
        break;
    default:  // no source rows: rows of 0
        std::memset(work_, 0, size_t(values_) * sizeof(int32_t));
        break;
    }
    const int32_t t = std::max(h_.target, 0);
    emitRow(out, shiftBy, red, t);
    emitRow(out + t, shiftBy, green, t);
    emitRow(out + 2 * size_t(t), shiftBy, blue, t);
    ++emitted_;
    return std::exchange(sourceStatus_, 0);
}

int RowResampler::setupWriting(ImageSize source, ImageSize target, RowSink sink, void *context) {
    if (int status = allocate(source, target, target.x)) return status;
    sink_ = sink;
    context_ = context;
    return 0;
}

int RowResampler::emit(const int32_t *values, int shiftBy) {
    if (emitted_ >= v_.target) return ROWFILE_END;
    const int32_t t = std::max(h_.target, 0);
    for (int p = 0; p < 3; ++p) emitRow(values + size_t(p) * size_t(t), shiftBy, bytes_[p], t);
    ++emitted_;
    return sink_(context_, bytes_[0], bytes_[1], bytes_[2]);
}

int RowResampler::pushInterpolate() {
    if (!rowsSeen_) {
        // The first row only fills upper; rows are emitted once the next one arrives.
        rowsSeen_ = 1;
        return 0;
    }
    int status = 0;
    if (k_ < v_.target) {
        do {
            blend(k_);
            status = emit(work_, 18);
            ++k_;
        } while (k_ < v_.target && v_.steps[k_].first == v_.steps[k_ - 1].first);
    }
    std::swap(upper_, lower_);
    return status;
}

int RowResampler::pushAverage() {
    const int32_t *finished = addToAverage();
    return finished ? emit(finished, 18) : 0;
}

int RowResampler::putRow(const uint8_t *red, const uint8_t *green, const uint8_t *blue) {
    if (received_ >= v_.source) return ROWFILE_END;
    ++received_;
    const int32_t t = std::max(h_.target, 0);
    auto resample = [&](int32_t *into) {
        resampleRow(h_, red, into);
        resampleRow(h_, green, into + t);
        resampleRow(h_, blue, into + 2 * size_t(t));
    };
    switch (v_.mode) {
    case RESAMPLE_COPY: {
        resample(work_);
        const int status = emit(work_, 9);
        ++k_;
        return status;
    }
    case RESAMPLE_INTERPOLATE:
        resample(rowsSeen_ ? lower_ : upper_);
        return pushInterpolate();
    case RESAMPLE_AVERAGE: resample(work_); return pushAverage();
    default: return 0;  // no target rows
    }
}

int RowResampler::finish() {
    int failure = 0;
    auto note = [&](int status) {
        if (status != 0 && failure == 0) failure = status;
    };
    // Source rows the caller did not supply: the last row received stands in for them. Its
    // horizontal resampling is still in work (copy, average) or upper (interpolate).
    while (emitted_ < v_.target && received_ < v_.source) {
        ++received_;
        switch (v_.mode) {
        case RESAMPLE_COPY:
            note(emit(work_, 9));
            ++k_;
            break;
        case RESAMPLE_INTERPOLATE:
            if (rowsSeen_) std::memcpy(lower_, upper_, size_t(values_) * sizeof(int32_t));
            note(pushInterpolate());
            break;
        case RESAMPLE_AVERAGE: note(pushAverage()); break;
        default: break;
        }
    }
    // An enlarging write emits its rows when the next source row arrives, so the rows after the
    // last one (all rows, for a source of one row) are still owed here.
    if (v_.mode == RESAMPLE_INTERPOLATE && emitted_ < v_.target) {
        std::memcpy(lower_, upper_, size_t(values_) * sizeof(int32_t));
        for (; k_ < v_.target; ++k_) {
            blend(k_);
            note(emit(work_, 18));
        }
    }
    // An image without rows still gives the file its full height, in rows of 0.
    while (v_.mode == RESAMPLE_EMPTY && emitted_ < v_.target) note(emit(work_, 18));
    return failure;
}

}  // namespace vek
