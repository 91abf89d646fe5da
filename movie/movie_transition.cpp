// Inserting one movie into another, with a wipe or a crossfade between them: either new frames
// between the last outgoing and the first incoming frame, or frames that blend the end of the
// outgoing part with the start of the incoming one in their place.
#include <algorithm>
#include <cstring>

#include "color/convert.h"
#include "core/guard.h"
#include "core/stop.h"
#include "movie/movie.h"

namespace vek::movie {
namespace {

enum Kind { kNone = 0, kWipeLeft = 1, kWipeTop = 2, kCrossfade = 3 };

bool sameKind(const Movie &a, const Movie &b) {
    if (a.size.x != b.size.x || a.size.y != b.size.y || isRgb(a) != isRgb(b)) return false;
    const size_t n = size_t(std::clamp(a.colorCount, 0, 256));
    return isRgb(a) || (a.colorCount == b.colorCount && std::memcmp(a.red, b.red, n) == 0 &&
                        std::memcmp(a.green, b.green, n) == 0 && std::memcmp(a.blue, b.blue, n) == 0);
}

PaletteView paletteOf(const Movie &m) { return {m.red, m.green, m.blue, m.colorCount}; }

// (in * a + out * b) / (a + b), byte by byte, truncated.
void blend(unsigned char *dst, const unsigned char *in, const unsigned char *out, size_t n, int64_t a, int64_t b) {
    for (size_t i = 0; i < n; ++i) dst[i] = uint8_t((in[i] * a + out[i] * b) / (a + b));
}

// Crossfade frames of a movie: true-colour work buffers for map movies, which are blended in
// true colour and mapped back to the movie's palette.
class Fader {
public:
    explicit Fader(const Movie &m) : m_(m), bytes_(size_t(m.size.x) * size_t(m.size.y) * 3) {}
    int prepare() {
        if (isRgb(m_)) return 0;
        out_ = Scratch::tagged(tag("MOVo"), bytes_);
        in_ = Scratch::tagged(tag("MOVi"), bytes_);
        blend_ = Scratch::tagged(tag("MOVx"), bytes_);
        return out_ && in_ && blend_ ? 0 : IMAGE_ERR_NO_MEMORY;
    }
    // The picture (in * a + out * b) / (a + b) of two pictures of the movie, as a new image.
    int fade(HostBlock &image, const unsigned char *in, const unsigned char *out, int64_t a, int64_t b) {
        if (isRgb(m_)) {
            image = HostBlock::alloc(bytes_);
            if (!image) return IMAGE_ERR_NO_MEMORY;
            blend(image.data(), in, out, bytes_, a, b);
            return 0;
        }
        mapToRgbRows(in_.data(), in, m_.size, paletteOf(m_), 0);
        mapToRgbRows(out_.data(), out, m_.size, paletteOf(m_), 0);
        blend(blend_.data(), in_.data(), out_.data(), bytes_, a, b);
        unsigned char *map = nullptr;
        const int status = rgbToMap(&map, blend_.data(), m_.size, paletteOf(m_), m_.colorCount, 1.0, 0);
        image = HostBlock::adopt(map);
        return status;
    }

private:
    const Movie &m_;
    size_t bytes_;
    Scratch out_, in_, blend_;
};

// New frames between a and the full frame b: strips of b (wipes) or blends of a's and b's
// pictures (crossfade). Strips are x / steps columns (rows) wide, at least 1; no steps, no frames.
int insertTransition(Movie &m, MovieFrame *a, MovieFrame *b, int kind, int steps, int stop) {
    a->next = b;
    if (kind == kNone) return 0;
    if (kind < kNone || kind > kCrossfade) return IMAGE_ERR_BAD_ARG;
    if (steps <= 0) return 0;
    if (int status = makeFull(m, b)) return status;
    StopPoll poll(stop);
    MovieFrame *prev = a;
    auto link = [&](MovieFrame *f) {
        f->next = b;
        prev->next = f;
        prev = f;
    };
    const int x = m.size.x, y = m.size.y, p = planes(m);
    if (kind == kWipeLeft || kind == kWipeTop) {
        const int extent = kind == kWipeLeft ? x : y;
        const int strip = std::max(1, extent / steps);
        for (int c = 0; c < extent; c += strip) {
            if (poll.plain()) break;
            const int n = std::min(strip, extent - c);
            const size_t across = size_t(kind == kWipeLeft ? n : x);
            HostBlock image = HostBlock::alloc(across * size_t(kind == kWipeLeft ? y : n) * size_t(p));
            MovieFrame *f = image ? newFrame() : nullptr;
            if (!f) return IMAGE_ERR_NO_MEMORY;
            if (kind == kWipeLeft) {
                for (size_t r = 0; r < size_t(y) * size_t(p); ++r)
                    std::memcpy(image.data() + r * across, b->image + r * size_t(x) + size_t(c), across);
                *f = {image.data(), c, 0, c + n - 1, y - 1, nullptr};
            } else {
                std::memcpy(image.data(), b->image + size_t(c) * size_t(x) * size_t(p), size_t(n) * size_t(x) * size_t(p));
                *f = {image.data(), 0, c, x - 1, c + n - 1, nullptr};
            }
            image.release();
            link(f);
        }
        return 0;
    }
    if (int status = makeFull(m, a)) return status;
    Fader fader(m);
    if (int status = fader.prepare()) return status;
    for (int i = 0; i < steps; ++i) {
        if (poll.plain()) break;
        HostBlock image;
        if (int status = fader.fade(image, b->image, a->image, i + 1, int64_t(steps) - i)) return status;
        MovieFrame *f = newFrame();
        if (!f) return IMAGE_ERR_NO_MEMORY;
        setFull(m, *f);
        f->image = image.data();
        image.release();
        link(f);
    }
    return 0;
}

// The picture k of `steps` of an overlapping transition from out to in.
int overlapPicture(HostBlock &image, Fader &fader, const Movie &m, int kind, int k, int steps,
                   const unsigned char *out, const unsigned char *in) {
    if (kind == kCrossfade) return fader.fade(image, in, out, k + 1, int64_t(steps) - k);
    image = newPicture(m);
    if (!image) return IMAGE_ERR_NO_MEMORY;
    const size_t x = size_t(m.size.x), rows = size_t(m.size.y) * size_t(planes(m));
    std::memcpy(image.data(), out, pictureBytes(m));
    if (kind == kWipeLeft) {
        const size_t from = size_t(k + 1) * (x / size_t(steps));
        for (size_t r = 0; r < rows; ++r) std::memcpy(image.data() + r * x, in + r * x, std::min(from, x));
    } else {
        const size_t from = size_t(k + 1) * (size_t(m.size.y) / size_t(steps));
        std::memcpy(image.data(), in, std::min(from, size_t(m.size.y)) * x * size_t(planes(m)));
    }
    return 0;
}

// The last `steps` frames up to a and the first `steps` frames from b are replaced pair by pair
// by frames that go from the one picture to the other.
int overlapTransition(Movie &m, MovieFrame *a, MovieFrame *b, int kind, int steps, int stop) {
    a->next = b;
    const int k0 = indexOf(m, a);
    steps = std::min({steps, k0, countFrom(b)});
    if (kind < kWipeLeft || kind > kCrossfade || steps <= 0) return 0;
    if (int status = makeFull(m, b)) return status;
    HostBlock out = newPicture(m), in = newPicture(m);
    if (!out || !in) return IMAGE_ERR_NO_MEMORY;
    Fader fader(m);
    if (kind == kCrossfade) {
        if (int status = fader.prepare()) return status;
    }
    std::memset(out.data(), 0, pictureBytes(m));
    MovieFrame *kept = nullptr;  // the last outgoing frame that stays
    getMovieFrame(out.data(), &kept, &m, k0 - steps);
    paint(in.data(), m, *b);

    StopPoll poll(stop);
    MovieFrame *last = kept, *outgoing = kept->next, *incoming = b;
    int status = 0, replaced = 0;
    for (; replaced < steps; ++replaced) {
        if (poll.plain()) break;
        paint(out.data(), m, *outgoing);
        paint(in.data(), m, *incoming);
        HostBlock image;
        if ((status = overlapPicture(image, fader, m, kind, replaced, steps, out.data(), in.data()))) break;
        MovieFrame *f = newFrame();
        if (!f) {
            status = IMAGE_ERR_NO_MEMORY;
            break;
        }
        setFull(m, *f);
        f->image = image.data();
        image.release();
        last->next = f;
        last = f;
        MovieFrame *nextOutgoing = outgoing->next, *nextIncoming = incoming->next;
        releaseFrame(outgoing);
        releaseFrame(incoming);
        outgoing = nextOutgoing;
        incoming = nextIncoming;
    }
    // After a stop or a failure the outgoing frames not replaced leave the list.
    if (replaced < steps) {
        for (MovieFrame *f = outgoing;;) {
            MovieFrame *next = f->next;
            const bool end = f == a;
            releaseFrame(f);
            if (end) break;
            f = next;
        }
    }
    // The incoming frame that follows shows its own picture again whatever the blend left: it
    // takes the incoming picture whole.
    if (incoming) {
        paint(in.data(), m, *incoming);
        HostBlock::adopt(incoming->image).reset();
        incoming->image = static_cast<unsigned char *>(in.release());
        setFull(m, *incoming);
    }
    last->next = incoming;
    return status;
}

int transition(Movie &m, MovieFrame *a, MovieFrame *b, int kind, int steps, bool insertFrames, int stop) {
    return insertFrames ? insertTransition(m, a, b, kind, steps, stop) : overlapTransition(m, a, b, kind, steps, stop);
}

// The other movie's frames become the movie's own; the other record keeps none.
MovieFrame *takeFrames(Movie &other) {
    MovieFrame *first = other.firstFrame;
    other.firstFrame = nullptr;
    other.frameCount = 0;
    return first;
}

}  // namespace

int insertMovie(Movie *movie, MovieFrame *after, Movie *other, int kind, int steps, int insertFrames, int stop) {
    if (!movie || !other || movie == other) return IMAGE_ERR_BAD_ARG;
    if (!other->firstFrame) return 0;
    Movie &m = *movie;
    if (!m.firstFrame) {
        // An empty movie becomes the other one; a blank record takes its size and palette too.
        const bool blank = m.size.x == 0 && m.size.y == 0;
        if (after || (!blank && !sameKind(m, *other))) return IMAGE_ERR_BAD_ARG;
        if (int status = makeFull(*other, other->firstFrame)) return status;
        if (blank) {
            const int speed = m.speed ? m.speed : other->speed;
            m = *other;
            m.speed = speed;
        }
        m.firstFrame = takeFrames(*other);
        m.frameCount = countFrom(m.firstFrame);
        return 0;
    }
    if (!sameKind(m, *other)) return IMAGE_ERR_BAD_ARG;
    if (!after) after = m.firstFrame;
    if (indexOf(m, after) < 0) return IMAGE_ERR_BAD_ARG;
    if (int status = makeFull(*other, other->firstFrame)) return status;
    const int n = countFrom(after);
    MovieFrame *next = after->next;
    if (next) {
        if (int status = makeFull(m, next)) return status;
    }
    after->next = nullptr;
    const int first = transition(m, after, takeFrames(*other), kind, steps, insertFrames != 0, stop);
    int second = 0;
    if (next) {
        // The rest of the receiving movie follows the inserted one, with a transition where it
        // has frames enough, else directly.
        MovieFrame *last = lastFrame(m);
        if (steps < n)
            second = transition(m, last, next, kind, steps, insertFrames != 0, stop);
        else
            last->next = next;
    }
    m.frameCount = countFrom(m.firstFrame);
    return first ? first : second;
}

}  // namespace vek::movie

using namespace vek;

extern "C" {

VEK_EXPORT int imageRUX_insertMovie(Movie *movie, MovieFrame *after, Movie *other, int kind, int steps,
                                    int insertFrames, int stop) {
    return guarded([&] { return movie::insertMovie(movie, after, other, kind, steps, insertFrames, stop); });
}

}  // extern "C"
