// The parts of a PICT file both writers share: the opening header, PackBits rows and the end.
#include <algorithm>
#include <cstring>

#include "codecs/pict/pict.h"

namespace vek::pict {

void putRect(ByteWriter &out, int32_t height, int32_t width) {
    out.be16(0).be16(0).be16(uint32_t(height)).be16(uint32_t(width));
}

void putHead(ByteWriter &out, int32_t width, int32_t height) {
    out.fill(0, 512);  // preamble
    out.be16(0);       // picture size: unused in version 2
    putRect(out, height, width);
    out.be16(0x0011).be16(0x02FF);  // version 2
    out.be16(0x0C00).be16(0xFFFF).be16(0xFFFF).fill(0, 20);
    out.be16(0x001E);                        // default highlight
    out.be16(0x0001).be16(10);               // clip region: just its bounding rectangle
    putRect(out, height, width);
}

size_t packBits(unsigned char *out, const unsigned char *in, size_t count) {
    unsigned char *q = out;
    size_t literalStart = 0, literals = 0;
    auto flushLiterals = [&] {
        while (literals > 0) {
            const size_t n = std::min<size_t>(literals, 127);
            *q++ = uint8_t(n - 1);
            std::memcpy(q, in + literalStart, n);
            q += n;
            literalStart += n;
            literals -= n;
        }
    };
    for (size_t i = 0; i < count;) {
        size_t run = 1;
        while (i + run < count && in[i + run] == in[i]) ++run;
        if (run < 3) {
            if (literals == 0) literalStart = i;
            literals += run;
        } else {
            flushLiterals();
            size_t left = run;
            for (; left >= 128; left -= 128) *q++ = uint8_t(1 - 128), *q++ = in[i];
            // A single byte left over is a literal of one.
            if (left == 1) *q++ = 0, *q++ = in[i];
            if (left >= 2) *q++ = uint8_t(1 - int(left)), *q++ = in[i];
        }
        i += run;
    }
    flushLiterals();
    return size_t(q - out);
}

size_t packRow(unsigned char *out, uint32_t rowBytes, std::initializer_list<const unsigned char *> planes,
               size_t length) {
    const size_t countBytes = rowBytes > 250 ? 2 : 1;
    size_t n = countBytes;
    for (const unsigned char *plane : planes) n += packBits(out + n, plane, length);
    const size_t coded = n - countBytes;
    if (countBytes == 2)
        putBe16(out, uint32_t(coded));
    else
        out[0] = uint8_t(coded);
    return n;
}

bool finishPicture(File &file) {
    const long length = file.tell();
    if (length < 0) return false;
    static const unsigned char kEnd[3] = {0x00, 0x00, 0xFF};
    // Opcodes of version 2 start at even offsets.
    const bool odd = (length & 1) != 0;
    if (!file.write(odd ? kEnd : kEnd + 1, odd ? 3 : 2)) return false;
    return file.close();
}

}  // namespace vek::pict
