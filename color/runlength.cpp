// Run-length bitmap rows (alternating 16-bit runs of 0-bits and 1-bits) and small-value packing.
#include <algorithm>
#include <array>
#include <cstring>

#include "color/rows.h"
#include "core/guard.h"
#include "core/memory.h"
#include "vekimage/rows.h"

namespace vek {

namespace {

// The runs of each byte's bits, most significant bit first.
struct ByteRuns {
    // Number of entries of length in use, from 1 (0x00 and 0xFF) to 8 (0xAA and 0x55).
    uint8_t count;
    // The used entries add up to 8, and neighbours have opposite colours, so the byte's top bit
    // fixes the colour of them all. 0x3C gives 2, 4, 2.
    uint8_t length[8];
};

// Scans down from bit 7 and stores a run each time the bit value changes. The last run has no
// change after it, so it is stored after the inner loop.
constexpr std::array<ByteRuns, 256> makeByteRuns() {
    std::array<ByteRuns, 256> table{};
    for (int b = 0; b < 256; ++b) {
        ByteRuns r{};
        int bit = (b >> 7) & 1, length = 0;
        for (int i = 7; i >= 0; --i) {
            int v = (b >> i) & 1;
            if (v != bit) {
                r.length[r.count++] = uint8_t(length);
                bit = v;
                length = 0;
            }
            ++length;
        }
        r.length[r.count++] = uint8_t(length);
        table[size_t(b)] = r;
    }
    return table;
}

// Built at compile time so that runLengthEncodeRow can take a byte's runs at once instead of
// testing its bits.
constexpr std::array<ByteRuns, 256> byteRuns = makeByteRuns();

// One byte per bit, 0 or 1, of each byte value.
constexpr std::array<std::array<uint8_t, 8>, 256> makeBitBytes() {
    std::array<std::array<uint8_t, 8>, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i) table[size_t(b)][size_t(i)] = uint8_t((b >> (7 - i)) & 1);
    return table;
}

// Serves the 1-bit case of unpackValues, which copies eight output bytes per input byte from here.
constexpr std::array<std::array<uint8_t, 8>, 256> bitBytes = makeBitBytes();

}  // namespace

// Sets or clears the half-open bit range from .. to - 1, with bit 0 as the top bit of row[0]. Bits
// outside the range keep their value, and an empty range touches nothing, so to - 1 below cannot
// wrap.
void fillBits(unsigned char *row, uint64_t from, uint64_t to, int colour) {
    if (from >= to) return;
    const uint64_t first = from >> 3, last = (to - 1) >> 3;
    // For bits 3 to 12, headMask is 0x1F (bits 3 to 7 of byte 0) and tailMask is 0xF8 (bits 0 to 4
    // of byte 1).
    const uint8_t headMask = uint8_t(0xFF >> (from & 7));
    const uint8_t tailMask = uint8_t(0xFF << (7 - ((to - 1) & 7)));
    auto apply = [&](uint64_t i, uint8_t mask) {
        row[i] = colour ? uint8_t(row[i] | mask) : uint8_t(row[i] & ~mask);
    };
    // With both ends in one byte the masks must be combined: bits 10 to 12 give 0x3F & 0xF8 =
    // 0x38. Applying them one after the other would also change neighbouring bits.
    if (first == last) {
        apply(first, uint8_t(headMask & tailMask));
        return;
    }
    apply(first, headMask);
    // The bytes strictly between the two ends are covered completely and need no mask.
    if (last > first + 1) std::memset(row + first + 1, colour ? 0xFF : 0x00, size_t(last - first - 1));
    apply(last, tailMask);
}


namespace {

// Values ORed in at shifts bits * (k - 1), ..., 0 of each byte after masking with `mask`.
void packMasked(unsigned char *out, const unsigned char *in, int bits, size_t count, unsigned mask) {
    // Widths outside 1 to 8 write nothing; the test also keeps the division below from dividing by
    // zero.
    if (bits < 1 || bits > 8) return;
    if (bits == 8) {
        std::memcpy(out, in, count);
        return;
    }
    // Values do not straddle bytes. At 3 bits a byte holds two values, at shifts 3 and 0, and its
    // top two bits stay 0.
    const int perByte = 8 / bits;
    for (size_t i = 0; i < count;) {
        unsigned byte = 0;
        // The first value takes the highest position, and a last partial byte is filled up with
        // zeros below: the 2-bit values 1, 2, 3 give 0x40 | 0x20 | 0x0C = 0x6C.
        for (int k = perByte - 1; k >= 0 && i < count; --k) byte |= (unsigned(in[i++]) & mask) << (bits * k);
        *out++ = uint8_t(byte);
    }
}

}  // namespace

// The mask keeps all eight bits, so each value must already be below 1 << bits; a larger one is
// ORed into the bits of the value before it.
void packValues(unsigned char *out, const unsigned char *in, int bits, size_t count) {
    packMasked(out, in, bits, count, 0xFF);
}

// Cuts each value down to its low bits first, so a large index cannot disturb its neighbours. The
// width is tested here as well because it is used as a shift count for the mask.
void packIndices(unsigned char *out, const unsigned char *in, int bits, size_t count) {
    if (bits >= 1 && bits <= 8) packMasked(out, in, bits, count, (1u << bits) - 1);
}

// Inverse of packValues for values that fit the width. Writes exactly count bytes, even when the
// last input byte holds more values.
void unpackValues(unsigned char *out, const unsigned char *in, int bits, size_t count) {
    if (bits < 1 || bits > 8) return;
    if (bits == 8) {
        std::memcpy(out, in, count);
        return;
    }
    if (bits == 1) {
        size_t whole = count / 8;
        for (size_t i = 0; i < whole; ++i) std::memcpy(out + 8 * i, bitBytes[in[i]].data(), 8);
        // The last input byte is read only if it holds wanted bits, so nothing beyond the packed
        // data is touched.
        if (count % 8) std::memcpy(out + 8 * whole, bitBytes[in[whole]].data(), count % 8);
        return;
    }
    const int perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (size_t i = 0; i < count; ++in) {
        for (int k = perByte - 1; k >= 0 && i < count; --k) out[i++] = uint8_t((*in >> (bits * k)) & mask);
    }
}

// Worst case for runLengthEncodeRow, in entries rather than bytes: a run per bit of the padded
// row, plus the empty 0-run in front of a row that starts with a 1-bit. For x = 8, 0xAA needs 0
// and eight ones, 9 entries.
size_t maxBitmapRuns(int64_t x) { return size_t(8 * ((std::max<int64_t>(x, 0) + 7) / 8) + 1); }

// Returns the number of entries written; runs needs room for maxBitmapRuns(x). The first entry
// counts 0-bits, so a row starting with 0xF0 begins 0, 4. Whole bytes are encoded, padding bits
// included, so the runs may add up to more than x.
size_t runLengthEncodeRow(uint16_t *runs, const unsigned char *row, int x) {
    const size_t bytes = size_t((std::max<int64_t>(x, 0) + 7) / 8);
    size_t n = 0;
    int colour = 0;
    uint64_t current = 0;
    // Runs are 16-bit: a longer one is split by an empty run of the other colour.
    auto flush = [&] {
        // A run of 70000 becomes 65535, 0, 4465. The empty entry keeps the alternation of colours
        // intact for the decoder.
        while (current > 0xFFFF) {
            runs[n++] = 0xFFFF;
            runs[n++] = 0;
            current -= 0xFFFF;
        }
        runs[n++] = uint16_t(current);
    };
    size_t i = 0;
    while (i < bytes) {
        const unsigned char b = row[i];
        const unsigned char same = colour ? 0xFF : 0x00;
        // Whole bytes of the open run's colour only lengthen it, which lets long uniform stretches
        // skip the table.
        if (b == same) {
            size_t j = i + 1;
            while (j < bytes && row[j] == same) ++j;
            current += 8 * uint64_t(j - i);
            i = j;
            continue;
        }
        const ByteRuns &r = byteRuns[b];
        int k = 0;
        // The byte's first run joins the open run if the colours agree. Otherwise k stays 0 and
        // the loop closes the open run first, even an empty one at the row's start.
        if ((b >> 7) == colour) current += r.length[k++];
        for (; k < r.count; ++k) {
            flush();
            colour ^= 1;
            current = r.length[k];
        }
        ++i;
    }
    // The last run is still open here. A row of no bytes therefore yields a single 0 entry.
    flush();
    return n;
}

void runLengthDecodeRow(unsigned char *row, const uint16_t *runs, int x, size_t runCount) {
    if (x <= 0) return;
    // Rounded up to whole bytes, because the encoder's runs cover the padding bits too.
    const uint64_t rowBits = 8 * ((uint64_t(x) + 7) / 8);
    // A null row stands for all 0-bits.
    if (!runs) {
        std::memset(row, 0, size_t(rowBits / 8));
        return;
    }
    uint64_t pos = 0;
    int colour = 0;
    for (size_t i = 0; i < runCount && pos < uint64_t(x); ++i) {
        const uint64_t end = pos + runs[i];
        // The cap keeps a run that reaches past the row inside its last byte. An empty run draws
        // nothing but still flips the colour below, which rejoins split runs.
        fillBits(row, pos, std::min(end, rowBits), colour);
        pos = end;
        colour ^= 1;
    }
}

// Number of entries needed to cover x bits, or nullopt if runCount entries fall short. Runs
// holding only padding are not counted: for x = 5, the runs 0, 5, 3 give 2.
std::optional<size_t> runLengthRowRuns(const uint16_t *runs, int x, size_t runCount) {
    if (!runs) return size_t(0);
    uint64_t pos = 0;
    size_t i = 0;
    while (pos < uint64_t(std::max(x, 0))) {
        if (i >= runCount) return std::nullopt;
        pos += runs[i++];
    }
    return i;
}

RunLengthCursor runLengthCursor(const uint16_t *runs, int x) {
    RunLengthCursor k;
    k.left = std::max(x, 0);
    if (!runs) {
        // One run spans the whole null row, so runLengthAdvance reaches the row's end before it
        // would read next.
        k.run = uint32_t(k.left);
        return k;
    }
    if (k.left == 0) return k;
    k.run = runs[0];
    k.next = runs + 1;
    // Skips empty runs so that run is above 0 while pixels are left. The row must contain a
    // non-empty run, as no entry count is checked here.
    while (k.run == 0) {
        k.colour ^= 1;
        k.run = *k.next++;
    }
    return k;
}

// Moves n pixels on, limited to what is left in the row. With run 3, left 8 and a next run of 2, a
// step of 4 ends at run 1, left 4 in the other colour.
void runLengthAdvance(RunLengthCursor &k, int n) {
    n = std::clamp(n, 0, k.left);
    while (n > 0) {
        // A step that ends exactly on a run's end does not stop here but goes on to the next run,
        // so run does not rest at 0 inside a row.
        if (uint32_t(n) < k.run) {
            k.run -= uint32_t(n);
            k.left -= n;
            return;
        }
        // The run is used up: the next non-empty one, unless the row ends here.
        n -= int(k.run);
        k.left -= int(k.run);
        k.run = 0;
        // Must come before the next entry is read, since none need follow the end of the row.
        if (k.left <= 0) {
            k.left = 0;
            return;
        }
        do {
            k.colour ^= 1;
            k.run = *k.next++;
        } while (k.run == 0);
    }
}

// Encodes into the caller's buffer first, because the size is known only afterwards, then stores a
// block of exactly that size in rows[index]. If the allocation fails, rows[index] is untouched.
int runLengthRowIntoImage(unsigned char **rows, int32_t index, uint16_t *runs, const unsigned char *row, int32_t x) {
    const size_t bytes = 2 * runLengthEncodeRow(runs, row, x);
    HostBlock block = HostBlock::alloc(bytes);
    if (!block) return IMAGE_ERR_NO_MEMORY;
    std::memcpy(block.data(), runs, bytes);
    rows[index] = static_cast<unsigned char *>(block.release());
    return 0;
}

int bitmapToByteMap(unsigned char *out, const void *image, const ImageSize &size, bool runLength) {
    if (size.x <= 0 || size.y <= 0) return 0;
    const size_t x = size_t(size.x), rowBytes = (x + 7) / 8;
    if (!runLength) {
        auto *bitmap = static_cast<const unsigned char *>(image);
        for (int32_t r = 0; r < size.y; ++r) unpackValues(out + size_t(r) * x, bitmap + size_t(r) * rowBytes, 1, x);
        return 0;
    }
    // One scratch row serves the whole image: each row is expanded to packed bits, then to x bytes
    // without padding in out.
    Scratch row = Scratch::tagged(tag("RLEr"), rowBytes);
    if (!row) return IMAGE_ERR_NO_MEMORY;
    auto *rows = static_cast<uint16_t *const *>(image);
    for (int32_t r = 0; r < size.y; ++r) {
        runLengthDecodeRow(row.data(), rows[r], size.x);
        unpackValues(out + size_t(r) * x, row.data(), 1, x);
    }
    return 0;
}

namespace {

int encodeBitmap(unsigned short ***image, const unsigned char *bitmap, const ImageSize &size) {
    *image = nullptr;
    if (size.x < 0 || size.y < 0) return IMAGE_ERR_NO_MEMORY;
    // Sized for the worst possible row, so the same buffer can be reused for every row.
    auto scratchBytes = checkedProduct(int64_t(maxBitmapRuns(size.x)), sizeof(uint16_t));
    if (!scratchBytes) return IMAGE_ERR_NO_MEMORY;
    Scratch runs = Scratch::tagged(tag("RLEe"), *scratchBytes);
    if (!runs) return IMAGE_ERR_NO_MEMORY;
    RowArray rows = RowArray::zeroed(size.y);
    if (!rows) return IMAGE_ERR_NO_MEMORY;
    const size_t rowBytes = (size_t(size.x) + 7) / 8;
    for (int32_t r = 0; r < size.y; ++r)
        if (int status = runLengthRowIntoImage(rows.rows(), r, runs.as<uint16_t>(), bitmap + size_t(r) * rowBytes, size.x))
            return status;
    *image = reinterpret_cast<unsigned short **>(rows.release());
    return 0;
}

// Replaces the run rows in *image by one packed bitmap. Failures return before anything is freed,
// so *image then still holds the rows.
int stretchToBitmap(void **image, const ImageSize &size) {
    auto bytes = checkedProduct((int64_t(size.x) + 7) / 8, size.y);
    // Needed besides the product: for x from -14 to -1 the rounding above gives 0 bytes.
    if (!bytes || size.x < 0) return IMAGE_ERR_NO_MEMORY;
    HostBlock bitmap = HostBlock::alloc(*bytes);
    if (!bitmap) return IMAGE_ERR_NO_MEMORY;
    // Runs that end short of the row leave bits unwritten; start from a defined row.
    std::memset(bitmap.data(), 0, *bytes);
    auto **rows = static_cast<uint16_t **>(*image);
    const size_t rowBytes = (size_t(size.x) + 7) / 8;
    if (rows) {
        for (int32_t r = 0; r < size.y; ++r) {
            runLengthDecodeRow(bitmap.data() + size_t(r) * rowBytes, rows[r], size.x);
            // Freed only after decoding, and the row array itself after its last row.
            if (rows[r]) host().memory->free(rows[r]);
        }
        host().memory->free(rows);
    }
    *image = bitmap.release();
    return 0;
}

}  // namespace

}  // namespace vek

extern "C" {

VEK_EXPORT void imageRUX_packBuffer(unsigned char *out, const unsigned char *in, int bits, int count) {
    // A negative count would turn into a huge size_t.
    if (count > 0) vek::packValues(out, in, bits, size_t(count));
}

VEK_EXPORT void imageRUX_unpackBuffer(unsigned char *out, const unsigned char *in, int bits, int count) {
    if (count > 0) vek::unpackValues(out, in, bits, size_t(count));
}

VEK_EXPORT int vekImage_runLengthEncodeBitMapRow(unsigned short *out, int *length, const unsigned char *row, int x) {
    // Two bytes per entry: a row encoded as 2, 4, 2 reports 6.
    const int bytes = int(2 * vek::runLengthEncodeRow(out, row, x));
    if (length) *length = bytes;
    return bytes;
}

VEK_EXPORT int vekImage_runLengthDecodeBitMapRow(unsigned char *out, const unsigned short *runs, int x) {
    vek::runLengthDecodeRow(out, runs, x);
    return 0;
}

VEK_EXPORT int vekImage_runLengthEncodeBitMap(unsigned short ***image, const unsigned char *bitmap,
                                              const ImageSize *size) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    *image = nullptr;
    // *image was cleared first, so an exception caught here also leaves it null.
    return vek::guarded([&] { return vek::encodeBitmap(image, bitmap, *size); });
}

VEK_EXPORT int vekImage_stretchRLEToBitMap(void **image, const ImageSize *size) {
    if (!image) return IMAGE_ERR_BAD_ARG;
    return vek::guarded([&] { return vek::stretchToBitmap(image, *size); });
}

}  // extern "C"
