// Temporary stand-ins for the row codings until they are in the library; removed on merge.
#include <cstring>

#include "color/convert.h"
#include "color/rows.h"
#include "core/host.h"

namespace vek {

__attribute__((weak)) void greyRampPalette(unsigned char *red, unsigned char *green, unsigned char *blue, int n) {
    // The ramp is scaled by n - 1, so n = 4 gives 0, 85, 170, 255; n = 1 gives 0 and avoids the
    // division by zero.
    for (int i = 0; i < n && i < 256; ++i) red[i] = green[i] = blue[i] = uint8_t(n > 1 ? i * 255 / (n - 1) : 0);
}

// Returns how many bytes of row were consumed, which is where the next packed row would start; a
// null row decodes to zeros.
__attribute__((weak)) size_t packByteDecode(unsigned char *out, size_t count, const unsigned char *row, size_t) {
    if (!row) {
        std::memset(out, 0, count);
        return 0;
    }
    size_t done = 0, at = 0;
    while (done < count) {
        int c = int8_t(row[at++]);
        if (c > 0) {
            size_t n = std::min(size_t(c), count - done);
            std::memcpy(out + done, row + at, n);
            done += n;
            // Advances by the full count even when the copy was clipped to the row's end; a zero
            // control byte is skipped.
            at += size_t(c);
        } else if (c < 0) {
            size_t n = std::min(size_t(-c), count - done);
            std::memset(out + done, row[at++], n);
            done += n;
        }
    }
    return at;
}

// Bytes 5 5 5 7 8 become -3 5, 2 7 8. Output can outgrow the input: 1 2 2 takes four bytes, so
// scratch needs more than count.
__attribute__((weak)) size_t packByteEncode(unsigned char *scratch, const unsigned char *row, size_t count) {
    int32_t x = int32_t(count);
    size_t n = 0;
    for (int32_t i = 0; i < x;) {
        int32_t run = 1;
        while (i + run < x && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            // A run of 128 still fits, as -128, while literals stop at 127.
            scratch[n++] = uint8_t(-run);
            scratch[n++] = row[i];
            i += run;
            continue;
        }
        int32_t lit = 1;
        while (i + lit < x && lit < 127 && !(i + lit + 1 < x && row[i + lit] == row[i + lit + 1])) ++lit;
        scratch[n++] = uint8_t(lit);
        std::memcpy(scratch + n, row + i, size_t(lit));
        n += size_t(lit);
        i += lit;
    }
    return n;
}

__attribute__((weak)) int packRowIntoImage(unsigned char **rows, int32_t index, unsigned char *scratch,
                                           const unsigned char *row, int32_t x) {
    size_t n = packByteEncode(scratch, row, size_t(x));
    // An empty row still asks for one byte, so null means only failure, and rows[index] is then
    // left untouched.
    auto *block = static_cast<unsigned char *>(host().malloc(n ? n : 1));
    if (!block) return IMAGE_ERR_NO_MEMORY;
    std::memcpy(block, scratch, n);
    rows[index] = block;
    return 0;
}

}  // namespace vek
