/*
 * Parses netpbm headers byte by byte and moves a stream from one picture to the next. Input keeps
 * a buffer window over the file, and its offset is what lengths claimed by a header are checked
 * against. readHeader takes the magic and hands over to the classic or the PAM parser; both leave
 * the input on the raster's first byte. From there the caller either reads the samples or calls
 * skipRaster with that same header, and then atAnotherPicture before the next readHeader.
 */
#include <algorithm>
#include <cstring>

#include "codecs/pnm/pnm_stream.h"
#include "core/picture.h"
#include "vekimage/picture.h"

namespace vek::pnm {

Input::Input(File &file) : file_(file) {
    const long here = file.tell();
    const long end = file.length();
    // If the position or length cannot be told, length_ stays -1 and measured() reports it;
    // remaining() means nothing then.
    if (here >= 0 && end >= here) {
        base_ = uint64_t(here);
        length_ = end;
    }
    buffer_ = Scratch::tagged(tag("PNMi"), kBufferBytes);
}

bool Input::fill() {
    // Valid only once the buffer is used up: base_ steps over the old bytes so that offset() stays
    // the same across the refill. At the end len_ becomes 0, so repeated calls do not move base_.
    base_ += len_;
    pos_ = 0;
    len_ = buffer_ ? file_.readSome(buffer_.data(), kBufferBytes) : 0;
    return len_ > 0;
}

bool Input::read(unsigned char *out, size_t n) {
    while (n > 0) {
        if (pos_ == len_) {
            if (n >= kBufferBytes) {  // large spans go straight to the caller's memory
                // The buffer is empty here, so the file already stands at base_ + len_ and the
                // direct read continues without a gap.
                base_ += len_;
                pos_ = len_ = 0;
                const size_t got = file_.readSome(out, n);
                base_ += got;
                return got == n;
            }
            if (!fill()) return false;
        }
        const size_t take = std::min(n, len_ - pos_);
        std::memcpy(out, buffer_.data() + pos_, take);
        pos_ += take;
        out += take;
        n -= take;
    }
    return true;
}

bool Input::skip(uint64_t n) {
    if (n <= len_ - pos_) {
        pos_ += size_t(n);
        return true;
    }
    // Checked before the addition, so the target can neither wrap nor pass the stream's length,
    // which is itself a long.
    if (n > remaining()) return false;
    const uint64_t target = offset() + n;
    if (!file_.seek(long(target))) return false;
    base_ = target;
    // Emptying the buffer makes the next get() or peek() refill from the new position.
    pos_ = len_ = 0;
    return true;
}

namespace {

// Past the rest of a comment line, keeping its text (the '#' and one space after it left out).
void skipComment(Input &in, Comment *comment) {
    in.get();  // '#'
    if (in.peek() == ' ') in.get();
    // Separate comment lines are joined by a newline, as each line's own end is dropped.
    if (comment && comment->length > 0) comment->add('\n');
    for (int c = in.get(); c >= 0 && c != '\n'; c = in.get())
        if (comment && c != '\r') comment->add(c);
}

// One comment (to its line's end) or one white space byte; false when neither comes next.
bool skipSeparator(Input &in, Comment *comment) {
    const int c = in.peek();
    if (c == '#') return skipComment(in, comment), true;
    return isSpace(c) && in.get() >= 0;
}

// Returns the byte that stopped it without consuming it, or -1 at the end, which is not white
// space and so ends the loop.
int skipSpaceAndComments(Input &in, Comment *comment) {
    while (skipSeparator(in, comment)) {
    }
    return in.peek();
}

constexpr int64_t kMostSide = INT32_MAX;

// A header number after white space and comments.
int headerNumber(Input &in, Comment *comment, int64_t most, uint32_t &value) {
    const int c = skipSpaceAndComments(in, comment);
    if (c < 0) return IMAGE_ERR_READ;
    const int64_t v = readNumber(in, most);
    // Covers both readNumber's -1 and a literal 0, since no header number may be zero.
    if (v < 1) return IMAGE_ERR_BAD_FORMAT;
    value = uint32_t(v);
    return 0;
}

// P1..P6: width, height, maxval (not for bitmaps), then one white space byte (or a comment).
int readClassicHeader(Input &in, Header &h, Comment *comment) {
    if (int s = headerNumber(in, comment, kMostSide, h.width)) return s;
    if (int s = headerNumber(in, comment, kMostSide, h.height)) return s;
    if (!h.bits())
        if (int s = headerNumber(in, comment, 65535, h.maxval)) return s;
    // Exactly one separator is taken: in a raw raster the next byte is already a sample, even if
    // its value is that of a space or newline.
    if (!skipSeparator(in, comment)) return in.peek() < 0 ? IMAGE_ERR_READ : IMAGE_ERR_BAD_FORMAT;
    const bool colour = h.kind == 3 || h.kind == 6;
    h.depth = colour ? 3 : 1;
    h.layout = h.bits() ? VEK_LAYOUT_BILEVEL : colour ? VEK_LAYOUT_RGB : VEK_LAYOUT_GREY;
    return 0;
}

// A PAM header line's keyword and value, bounded; the rest of a long line is skipped.
struct Line {
    char keyword[16] = {};
    char value[64] = {};
};

// Reads one line; false at the end of the stream.
bool readLine(Input &in, Line &line, Comment *comment) {
    // A newline is not skipped here, so a blank line comes back as an empty keyword, which matches
    // no field and is passed over.
    int c = in.peek();
    while (c == ' ' || c == '\t' || c == '\r') in.get(), c = in.peek();
    if (c < 0) return false;
    if (c == '#') return skipComment(in, comment), true;
    size_t k = 0, v = 0;
    for (c = in.get(); c >= 0 && !isSpace(c); c = in.get())
        if (k + 1 < sizeof line.keyword) line.keyword[k++] = char(c);
    while (c == ' ' || c == '\t') c = in.get();
    for (; c >= 0 && c != '\n'; c = in.get())
        if (c != '\r' && v + 1 < sizeof line.value) line.value[v++] = char(c);
    while (v > 0 && isSpace(line.value[v - 1])) --v;
    line.value[v] = 0;
    return true;
}

// A field's number: digits only, 1..most.
bool fieldNumber(const char *text, int64_t most, uint32_t &out) {
    int64_t v = 0;
    if (!*text) return false;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = 10 * v + (*p - '0');
        // Testing after each digit keeps v at or below most, so the next multiplication by ten
        // cannot overflow.
        if (v > most) return false;
    }
    if (v < 1) return false;
    out = uint32_t(v);
    return true;
}

struct TupleType {
    const char *name;
    uint32_t depth;
    int layout;
};
// Black and white with alpha maps to grey with alpha; at maxval 1 its samples scale to 0 and 255.
constexpr TupleType kTupleTypes[] = {
    {"BLACKANDWHITE", 1, VEK_LAYOUT_BILEVEL}, {"GRAYSCALE", 1, VEK_LAYOUT_GREY},
    {"BLACKANDWHITE_ALPHA", 2, VEK_LAYOUT_GREY_ALPHA}, {"GRAYSCALE_ALPHA", 2, VEK_LAYOUT_GREY_ALPHA},
    {"RGB", 3, VEK_LAYOUT_RGB}, {"RGB_ALPHA", 4, VEK_LAYOUT_RGBA},
};
constexpr int kLayoutOfDepth[] = {0, VEK_LAYOUT_GREY, VEK_LAYOUT_GREY_ALPHA, VEK_LAYOUT_RGB, VEK_LAYOUT_RGBA};

// The layout of a PAM picture: from its tuple type, or from its depth when it names none.
int pamLayout(const char *tupleType, uint32_t depth, uint32_t maxval) {
    if (!*tupleType) return depth <= 4 ? kLayoutOfDepth[depth] : 0;
    // The name and depth must both agree. BLACKANDWHITE with a maxval other than 1 is read as
    // grey, because one bit could not hold its samples.
    for (const auto &t : kTupleTypes)
        if (std::strcmp(t.name, tupleType) == 0 && t.depth == depth)
            return t.layout == VEK_LAYOUT_BILEVEL && maxval != 1 ? VEK_LAYOUT_GREY : t.layout;
    return 0;
}

struct PamFields {
    uint32_t *field;
    const char *keyword;
    int64_t most;
};

// Fields may come in any order, the last of a repeated one wins, and unknown keywords are ignored.
// Nothing reaches the header until ENDHDR.
int readPamHeader(Input &in, Header &h, Comment *comment) {
    int c = in.get();
    while (c == ' ' || c == '\t' || c == '\r') c = in.get();
    if (c != '\n') return c < 0 ? IMAGE_ERR_READ : IMAGE_ERR_BAD_FORMAT;
    uint32_t width = 0, height = 0, depth = 0, maxval = 0;
    const PamFields fields[] = {
        {&width, "WIDTH", kMostSide}, {&height, "HEIGHT", kMostSide}, {&depth, "DEPTH", 4}, {&maxval, "MAXVAL", 65535}};
    char tupleType[64] = {};
    for (Line line; readLine(in, line, comment); line = Line{}) {
        if (std::strcmp(line.keyword, "ENDHDR") == 0) {
            h.width = width, h.height = height, h.depth = depth, h.maxval = maxval;
            // Zero means the field never appeared, as fieldNumber refuses a written 0.
            if (!width || !height || !depth || !maxval) return IMAGE_ERR_BAD_FORMAT;
            h.layout = pamLayout(tupleType, depth, maxval);
            return h.layout ? 0 : IMAGE_ERR_BAD_FORMAT;
        }
        if (std::strcmp(line.keyword, "TUPLTYPE") == 0) {
            // Repeated lines are joined by a space, as netpbm does.
            size_t have = std::strlen(tupleType);
            // Two lines "RGB" and "ALPHA" give "RGB ALPHA", which is not in the table and is
            // refused; the underscore form has to come on one line.
            if (have && have + 1 < sizeof tupleType) tupleType[have++] = ' ';
            for (const char *v = line.value; *v && have + 1 < sizeof tupleType;) tupleType[have++] = *v++;
            tupleType[have] = 0;
        }
        for (const auto &f : fields)
            if (std::strcmp(line.keyword, f.keyword) == 0 && !fieldNumber(line.value, f.most, *f.field))
                return IMAGE_ERR_BAD_FORMAT;
    }
    return IMAGE_ERR_READ;
}

}  // namespace

int skipSpace(Input &in) { return skipSpaceAndComments(in, nullptr); }

int64_t readNumber(Input &in, int64_t most) {
    int c = in.peek();
    if (c < '0' || c > '9') return -1;
    int64_t v = 0;
    // Peeking first leaves the byte after the number unread, which readClassicHeader needs as its
    // separator.
    for (; c >= '0' && c <= '9'; c = in.peek()) {
        v = 10 * v + (in.get() - '0');
        if (v > most) return -1;
    }
    return v;
}

int readHeader(Input &in, Header &h, Comment *comment) {
    // Clears what an earlier picture left, such as its maxval, which bitmaps never set and need at
    // 1.
    h = Header{};
    if (in.get() != 'P') return IMAGE_ERR_BAD_FORMAT;
    h.kind = in.get() - '0';
    if (h.kind < 1 || h.kind > 7) return IMAGE_ERR_BAD_FORMAT;
    return h.kind == 7 ? readPamHeader(in, h, comment) : readClassicHeader(in, h, comment);
}

bool skipRaster(Input &in, const Header &h) {
    if (!h.plain()) {
        // Dividing avoids overflow in rowBytes() * height: with 20 bytes left and rows of 6, at
        // most 3 rows pass. readHeader guarantees a width and depth of at least 1, so the divisor
        // is not zero.
        const uint64_t rows = in.remaining() / h.rowBytes();
        return h.height <= rows && in.skip(h.rowBytes() * h.height);
    }
    for (uint64_t i = 0, n = h.samples(); i < n; ++i) {
        const int c = skipSpace(in);
        if (c < '0' || c > '9') return false;
        // Bitmap digits may touch, so "0110" is four samples; readNumber would swallow them as
        // one.
        if (h.bits())
            in.get();
        else if (readNumber(in, 65535) < 0)
            return false;
    }
    return true;
}

// Leaves the 'P' unread, since readHeader expects to take it itself.
bool atAnotherPicture(Input &in) {
    while (isSpace(in.peek())) in.get();
    return in.peek() == 'P';
}

}  // namespace vek::pnm
