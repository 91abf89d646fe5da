// Pack-byte rows: byte-per-pixel rows coded as literal and repeat items.
#include <algorithm>
#include <climits>
#include <cstring>

#include "color/rows.h"
#include "core/guard.h"
#include "core/memory.h"
#include "vekimage/rows.h"

namespace vek {

namespace {

constexpr size_t maxLiteral = 127;
constexpr size_t maxRepeat = 128;

// Length of the run of bytes equal to in[i], from i.
inline size_t runAt(const unsigned char *in, size_t i, size_t count) {
    const unsigned char v = in[i];
    size_t j = i + 1;
    while (j < count && in[j] == v) ++j;
    return j - i;
}

}  // namespace

// The coder's rule is that any two equal neighbours start a repeat item; a literal item therefore
// holds only bytes that differ from their right neighbour (or end the row), at most 127 of them,
// and a single byte left over at the end of the row becomes the repeat item (-1, v).
size_t packByteEncode(unsigned char *out, const unsigned char *in, size_t count) {
    unsigned char *o = out;
    size_t i = 0;
    while (i < count) {
        const unsigned char v = in[i];
        size_t run = runAt(in, i, count);
        if (run >= 2) {
            for (; run >= maxRepeat; run -= maxRepeat, i += maxRepeat) {
                *o++ = uint8_t(-int(maxRepeat));
                *o++ = v;
            }
            if (run >= 2) {
                *o++ = uint8_t(-int(run));
                *o++ = v;
                i += run;
            }
            // A single byte left after full repeat items starts afresh below.
            continue;
        }
        if (i + 1 == count) {
            *o++ = 0xFF;
            *o++ = v;
            break;
        }
        unsigned char *control = o++;
        size_t literals = 0;
        while (i < count && literals < maxLiteral && (i + 1 == count || in[i] != in[i + 1])) {
            *o++ = in[i++];
            ++literals;
        }
        *control = uint8_t(literals);
    }
    return size_t(o - out);
}

size_t packByteDecode(unsigned char *out, size_t count, const unsigned char *row, size_t available) {
    if (!row) {
        std::memset(out, 0, count);
        return 0;
    }
    size_t done = 0, pos = 0;
    while (done < count && pos < available) {
        const int c = int8_t(row[pos++]);
        if (c > 0) {
            size_t n = std::min({size_t(c), count - done, available - pos});
            std::memcpy(out + done, row + pos, n);
            done += n;
            pos += size_t(c) <= available - pos ? size_t(c) : available - pos;
        } else if (c < 0) {
            if (pos >= available) break;
            size_t n = std::min(size_t(-c), count - done);
            std::memset(out + done, row[pos++], n);
            done += n;
        }
    }
    if (done < count) std::memset(out + done, 0, count - done);
    return pos;
}

std::optional<size_t> packByteRowLength(const unsigned char *row, size_t count, size_t available) {
    if (!row) return size_t(0);
    size_t done = 0, pos = 0;
    while (done < count) {
        if (pos >= available) return std::nullopt;
        const int c = int8_t(row[pos++]);
        size_t data = c > 0 ? size_t(c) : c < 0 ? 1 : 0;
        if (data > available - pos) return std::nullopt;
        pos += data;
        done += c > 0 ? size_t(c) : size_t(-c);
    }
    return pos;
}

namespace {

// An absent row: one repeat item of zeros, long enough for any row.
const unsigned char zeroItem[2] = {0x80, 0};

// Loads the item at p, skipping empty items; its count is cut at the pixels left.
inline void loadItem(PackByteCursor &k) {
    if (k.left <= 0) {
        k.c = 0;
        return;
    }
    int c;
    while ((c = int8_t(*k.p)) == 0) ++k.p;
    k.c = c > 0 ? std::min(c, k.left) : std::max(c, -k.left);
}

}  // namespace

PackByteCursor packByteCursor(const unsigned char *row, int x) {
    PackByteCursor k;
    k.left = std::max(x, 0);
    if (!row) {
        k.p = zeroItem;
        k.c = -k.left;
        return k;
    }
    k.p = row;
    loadItem(k);
    return k;
}

int packByteAdvance(PackByteCursor &k, int *count, int n) {
    n = std::clamp(n, 0, k.left);
    while (n > 0) {
        if (k.c > 0) {
            if (k.c <= n) {
                n -= k.c;
                k.left -= k.c;
                k.p += k.c + 1;
                loadItem(k);
            } else {
                k.p += n;
                k.c -= n;
                k.left -= n;
                n = 0;
            }
        } else {
            // c < 0 here: c == 0 only at the row's end, which n cannot pass.
            if (-k.c <= n) {
                n += k.c;
                k.left += k.c;
                k.p += 2;
                loadItem(k);
            } else {
                k.c += n;
                k.left -= n;
                n = 0;
            }
        }
    }
    if (count) *count = k.c;
    return k.c;
}

int packRowIntoImage(unsigned char **rows, int32_t index, unsigned char *scratch, const unsigned char *row,
                     int32_t x) {
    const size_t length = packByteEncode(scratch, row, size_t(std::max(x, 0)));
    HostBlock block = HostBlock::alloc(length);
    if (!block) return IMAGE_ERR_NO_MEMORY;
    std::memcpy(block.data(), scratch, length);
    rows[index] = static_cast<unsigned char *>(block.release());
    return 0;
}

int mapToPackByte(unsigned char ***image, const unsigned char *map, const ImageSize &size) {
    *image = nullptr;
    auto scratchBytes = checkedProduct(size.x, 2);
    if (!scratchBytes || size.y < 0) return IMAGE_ERR_NO_MEMORY;
    RowArray rows = RowArray::zeroed(size.y);
    if (!rows) return IMAGE_ERR_NO_MEMORY;
    Scratch scratch = Scratch::tagged(tag("PKBs"), std::max<size_t>(*scratchBytes, 1));
    if (!scratch) return IMAGE_ERR_NO_MEMORY;
    for (int32_t r = 0; r < size.y; ++r)
        if (int status = packRowIntoImage(rows.rows(), r, scratch.data(), map + size_t(r) * size_t(size.x), size.x))
            return status;
    *image = reinterpret_cast<unsigned char **>(rows.release());
    return 0;
}

}  // namespace vek

extern "C" {

VEK_EXPORT int vekImage_packByteBuffer(unsigned char *out, int *length, const unsigned char *in, int count) {
    const int coded = count > 0 ? int(vek::packByteEncode(out, in, size_t(count))) : 0;
    if (length) *length = coded;
    return coded;
}

VEK_EXPORT void vekImage_unpackByteBuffer(unsigned char *out, const unsigned char *in, int count) {
    if (count > 0) vek::packByteDecode(out, size_t(count), in);
}

}  // extern "C"
