// Group 4 coding through libtiff: the encoder's exact stream, decoding in both bit orders and
// value conventions, rows the data cannot hold, and libtiff's messages.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "codecs/common/group4.h"
#include "color/rows.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::codec;
using namespace vek::test;

namespace {

// Rows of (width + 7) / 8 bytes with a pattern that changes from row to row.
Bytes testBitmap(int width, int rows) {
    // Rounds up to whole bytes: width 9 takes two, width 1728 takes 216. The leftmost pixel is the
    // top bit of its byte, and bits beyond the width stay 0, which the comparisons rely on.
    const size_t rowBytes = (size_t(width) + 7) / 8;
    Bytes bits(rowBytes * size_t(rows), 0);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if ((x * 3 + y * 5) % 11 < 4 || (x > width / 2 && y % 3 == 0))
                bits[size_t(y) * rowBytes + size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    return bits;
}

// Runs the encoder in its required order: start, one add per row from the top, then finish, after
// which the stream is complete. The bytes are copied because the encoder owns them and goes away
// on return. The message collector is declared first so that it outlives the encoder using it.
Bytes encode(const Bytes &bits, int width, int rows) {
    LibtiffMessages messages;
    Group4Encoder encoder;
    EXPECT_EQ(encoder.start(width, rows, messages), 0);
    const size_t rowBytes = (size_t(width) + 7) / 8;
    for (int y = 0; y < rows; ++y) EXPECT_EQ(encoder.add(bits.data() + size_t(y) * rowBytes), 0);
    EXPECT_EQ(encoder.finish(), 0);
    return Bytes(encoder.bytes(), encoder.bytes() + encoder.length());
}

// Bit i moves to 7 - i, so 0x01 becomes 0x80; applying it twice gives the input back.
Bytes reversedBits(Bytes b) {
    for (auto &c : b) {
        unsigned char r = 0;
        for (int i = 0; i < 8; ++i) r = uint8_t(r | (((c >> i) & 1) << (7 - i)));
        c = r;
    }
    return b;
}

// A stream in a file behind a few bytes of something else, and the decoding parameters for it.
struct StreamFile {
    // The order of the members matters: path is built from dir, so dir must come first. The stream
    // keeps pointers to this object's own file, messages and path text, so the object must stay
    // where it was constructed; a copy would still point at the original.
    TempDir dir;
    std::string path = dir.path("stream");
    File file;
    LibtiffMessages messages;
    Group4Stream stream;

    StreamFile(const Bytes &coded, int width, int rows, bool lsbFirst = true, bool minIsBlack = false) {
        // Four filler bytes precede the stream, so a decoder that ignores the offset reads the
        // wrong data.
        Bytes bytes(4 + coded.size(), 'j');
        std::copy(coded.begin(), coded.end(), bytes.begin() + 4);
        writeFile(path, bytes);
        file = File::open(path.c_str(), "rb");
        stream = {.file = &file, .offset = 4, .byteCount = coded.size(), .width = width, .rows = rows,
                  .lsbFirst = lsbFirst, .minIsBlack = minIsBlack, .name = path.c_str(), .messages = &messages};
    }
};

// Stops at the first row that fails and returns the rows decoded until then, with the failure in
// status. That lets a test check both the error and the good rows before it.
Bytes decodeAll(StreamFile &f, int &status) {
    Group4Decoder decoder;
    status = decoder.open(f.stream);
    Bytes out;
    for (int y = 0; status == 0 && y < f.stream.rows; ++y) {
        status = decoder.next();
        if (status == 0) out.insert(out.end(), decoder.row(), decoder.row() + decoder.rowBytes());
    }
    return out;
}

}  // namespace

TEST(Group4, TheEncoderWritesLibtiffsStream) {
    // A white row is one vertical code (bit 1); then two EOL codes and byte padding, each byte least
    // significant bit first.
    EXPECT_EQ(encode(Bytes{0x00}, 8, 1), (Bytes{0x01, 0x10, 0x00, 0x01}));
    // Two white rows are the bits 1 1, giving 0x03. The first 12-bit EOL then ends at bit 13,
    // which is 0x20 in the second byte, and the second EOL ends at bit 25, which is 0x02 in the
    // fourth.
    EXPECT_EQ(encode(Bytes{0x00, 0x00}, 8, 2), (Bytes{0x03, 0x20, 0x00, 0x02}));
    // Without rows the stream is the end block alone.
    LibtiffMessages messages;
    Group4Encoder encoder;
    ASSERT_EQ(encoder.start(8, 5, messages), 0);
    ASSERT_EQ(encoder.finish(), 0);
    // Without row bits the two EOL codes end at bits 11 and 23, which gives 0x08 in the second
    // byte and 0x80 in the third, with no padding needed.
    EXPECT_EQ(Bytes(encoder.bytes(), encoder.bytes() + encoder.length()), (Bytes{0x00, 0x08, 0x80}));
}

TEST(Group4, RowsComeBackInBothBitOrdersAndConventions) {
    // The widths cover a single pixel, both sides of a byte boundary, several bytes with a partial
    // last one, and a row of exactly 216 bytes.
    for (int width : {1, 7, 8, 9, 33, 1728}) {
        SCOPED_TRACE(width);
        const int rows = 13;
        const Bytes bits = testBitmap(width, rows);
        const Bytes coded = encode(bits, width, rows);
        for (bool lsbFirst : {true, false})
            for (bool minIsBlack : {false, true}) {
                SCOPED_TRACE(std::to_string(lsbFirst) + std::to_string(minIsBlack));
                StreamFile f(lsbFirst ? coded : reversedBits(coded), width, rows, lsbFirst, minIsBlack);
                int status = -1;
                Bytes got = decodeAll(f, status);
                ASSERT_EQ(status, 0);
                Bytes want = bits;
                if (minIsBlack) {
                    // Coded white becomes 1; the padding bits stay 0.
                    const size_t rowBytes = (size_t(width) + 7) / 8;
                    for (size_t i = 0; i < want.size(); ++i) {
                        want[i] = uint8_t(~want[i]);
                        // Inverting also sets the unused bits at the row end, so they are masked
                        // off again: at width 9 the last byte is kept with 0xFF << 7, that is
                        // 0x80.
                        if (i % rowBytes == rowBytes - 1 && width % 8) want[i] &= uint8_t(0xFF << (8 - width % 8));
                    }
                }
                EXPECT_EQ(got, want);
                EXPECT_EQ(f.messages.count(), 0);
            }
    }
}

TEST(Group4, RowsTheDataDoNotHoldAreCorrupt) {
    MessageRecorder shown;
    const Bytes bits = testBitmap(40, 6);
    const Bytes coded = encode(bits, 40, 6);
    {
        // A whole stream, properly ended, of fewer rows than asked for: libtiff reports no error
        // for the rows after its end block.
        StreamFile f(coded, 40, 7);
        int status = 0;
        Bytes got = decodeAll(f, status);
        EXPECT_EQ(status, IMAGE_ERR_CORRUPT);
        // The six real rows are still delivered; only the seventh turns the status into an error.
        EXPECT_EQ(got, bits);
    }
    // The end block is 24 bits with at most 7 bits of padding, so removing four bytes, 32 bits,
    // cuts at least one bit from the rows themselves.
    for (size_t keep : {coded.size() / 2, coded.size() - 4, size_t(1)}) {
        SCOPED_TRACE(keep);
        StreamFile f(Bytes(coded.begin(), coded.begin() + keep), 40, 6);
        int status = 0;
        decodeAll(f, status);
        EXPECT_EQ(status, IMAGE_ERR_CORRUPT);
    }
    EXPECT_FALSE(shown.messages.empty());  // libtiff's complaints reach the message area
}

namespace {

// A row as libtiff's fax decoder hands it to its row fill: the sum of its runs, its width, and
// whether libtiff gave a message while it decoded the row.
struct FilledRow {
    uint64_t sum;
    uint32_t width;
    bool said = false;
};
std::vector<FilledRow> *filledRows = nullptr;

void recordRuns(unsigned char *row, uint32_t *runs, uint32_t *end, uint32_t lastx) {
    uint64_t sum = 0;
    for (; runs < end; ++runs) sum += *runs;
    filledRows->push_back({sum, lastx});
    std::memset(row, 0, (size_t(lastx) + 7) / 8);
}

// Decodes the coded bytes with libtiff alone, as the one strip of a TIFF of the given width.
std::vector<FilledRow> rowsAsLibtiffFillsThem(const std::string &path, const Bytes &coded, int width, int rows) {
    LibtiffMessages messages;
    TIFFOpenOptions *options = libtiffOptions(&messages, uint64_t(1) << 26);
    TIFF *out = TIFFOpenExt(path.c_str(), "w", options);
    EXPECT_NE(out, nullptr);
    if (!out) return {};
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, uint32_t(rows));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, uint32_t(rows));
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFWriteRawStrip(out, 0, const_cast<unsigned char *>(coded.data()), tmsize_t(coded.size()));
    TIFFClose(out);
    std::vector<FilledRow> filled;
    filledRows = &filled;
    TIFF *in = TIFFOpenExt(path.c_str(), "r", options);
    EXPECT_NE(in, nullptr);
    if (in && TIFFSetField(in, TIFFTAG_FAXFILLFUNC, recordRuns) == 1) {
        Bytes row((size_t(width) + 7) / 8);
        for (int r = 0; r < rows; ++r) {
            const int before = messages.count();
            const size_t had = filled.size();
            const int status = TIFFReadScanline(in, row.data(), uint32_t(r), 0);
            for (size_t k = had; k < filled.size(); ++k) filled[k].said = messages.count() > before;
            if (status < 0) break;
        }
    }
    if (in) TIFFClose(in);
    TIFFOpenOptionsFree(options);
    filledRows = nullptr;
    return filled;
}

}  // namespace

// A row whose codes fall short of the width or run past it comes with libtiff's word for it
// ("Line length mismatch", "Premature EOF"), however the codes go wrong: the decoder takes such
// a row as IMAGE_ERR_CORRUPT by that word alone and needs no check of its own on how far the
// runs reach.
TEST(Group4, LibtiffSpeaksOfEveryRowWhoseRunsMissTheWidth) {
    MessageRecorder shown;
    TempDir dir;
    const int codedWidth = 40, rows = 6;
    const Bytes coded = encode(testBitmap(codedWidth, rows), codedWidth, rows);
    struct Case {
        std::string name;
        Bytes bytes;
        int width;
    };
    std::vector<Case> cases = {{"as coded", coded, codedWidth}};
    for (int width : {1, 8, 24, 39, 41, 56, 100, 1728}) cases.push_back({"width " + std::to_string(width), coded, width});
    for (size_t at = 0; at < coded.size(); ++at)
        for (uint8_t flip : {0x01, 0x5A, 0xFF}) {
            Bytes changed = coded;
            changed[at] ^= flip;
            cases.push_back({"byte " + std::to_string(at) + " ^ " + std::to_string(flip), changed, codedWidth});
        }
    for (size_t keep = 1; keep < coded.size(); keep += 2)
        cases.push_back({"cut to " + std::to_string(keep), Bytes(coded.begin(), coded.begin() + long(keep)), codedWidth});
    size_t missed = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool said = false;
        for (const FilledRow &row : rowsAsLibtiffFillsThem(dir.path("strip.tif"), c.bytes, c.width, rows)) {
            if (row.sum != row.width) {
                ++missed;
                EXPECT_TRUE(row.said) << "runs of " << row.sum << " in a row of " << row.width;
            }
            said = said || row.said;
        }
        // The decoder on the same stream: whatever libtiff spoke of is corrupt.
        StreamFile f(c.bytes, c.width, rows);
        int status = -1;
        decodeAll(f, status);
        if (said) {
            EXPECT_EQ(status, IMAGE_ERR_CORRUPT);
        }
    }
    EXPECT_GT(missed, 10u);  // the damage reaches the case
}

TEST(Group4, StreamsThatCannotHoldTheirRowsAreRefusedUnread) {
    const Bytes coded = encode(testBitmap(16, 4), 16, 4);
    StreamFile f(coded, 16, 4);
    Group4Stream s = f.stream;
    // A row needs at least one bit, as a white row over a white one does, so n bytes can hold 8 *
    // n rows at the very most. One row more can be refused without decoding.
    s.rows = int32_t(8 * coded.size() + 1);  // fewer bits than rows
    EXPECT_EQ(group4Plausible(s), IMAGE_ERR_CORRUPT);
    s = f.stream;
    // The file is the four filler bytes plus the stream, so from offset 4 one extra byte already
    // lies past the end.
    s.byteCount = coded.size() + 1;  // beyond the end of the file
    EXPECT_EQ(group4Plausible(s), IMAGE_ERR_READ);
    s = f.stream;
    s.byteCount = 0;
    EXPECT_EQ(group4Plausible(s), IMAGE_ERR_READ);
    s = f.stream;
    s.offset = 1000;
    EXPECT_EQ(group4Plausible(s), IMAGE_ERR_READ);
    EXPECT_EQ(group4Plausible(f.stream), 0);
}

TEST(Group4, MessagesAreCappedPerCall) {
    MessageRecorder shown;
    {
        LibtiffMessages messages;
        // The first kShown messages are passed on as they arrive; the rest are only counted.
        for (int i = 0; i < LibtiffMessages::kShown + 6; ++i) messages.add(("complaint " + std::to_string(i)).c_str());
        EXPECT_EQ(messages.count(), LibtiffMessages::kShown + 6);
        EXPECT_EQ(shown.messages.size(), size_t(LibtiffMessages::kShown));
    }
    // The closing brace destroys the collector, which then adds one summary line for the six it
    // held back.
    ASSERT_EQ(shown.messages.size(), size_t(LibtiffMessages::kShown + 1));
    EXPECT_EQ(shown.messages.front(), "complaint 0");
    EXPECT_EQ(shown.messages.back(), "6 further libtiff messages not shown");
}

TEST(Group4, CopyBitsKeepsTheBitsAround) {
    struct Case {
        // Copies n bits from the start of src to bit position at of dst, counting from the top bit
        // of each byte. For at 3 and n 6, six ones land on bits 3 to 8, giving 0x1F 0x80. The last
        // case writes zeros over ones, so bits must be cleared as well as set.
        uint64_t at, n;
        Bytes src, before, after;
    };
    const Case cases[] = {
        {0, 8, {0xA5}, {0x00, 0x00}, {0xA5, 0x00}},
        {8, 4, {0xF0}, {0x00, 0x0F}, {0x00, 0xFF}},
        {3, 6, {0xFC}, {0x00, 0x00}, {0x1F, 0x80}},
        {5, 3, {0x00}, {0xFF, 0xFF}, {0xF8, 0xFF}},
    };
    for (const auto &c : cases) {
        Bytes dst = c.before;
        copyBits(dst.data(), c.at, c.src.data(), c.n);
        EXPECT_EQ(dst, c.after) << c.at;
    }
}

TEST(Group4, TheThreeFormsAgree) {
    const int width = 45, rows = 9;
    const Bytes bits = testBitmap(width, rows);
    StreamFile f(encode(bits, width, rows), width, rows);
    void *map = nullptr;
    // All three reads use the same stream description, so each has to begin again at its offset
    // and not where the previous one left the file.
    ASSERT_EQ(readGroup4Map(&map, f.stream, false, tag("Tstr"), tag("Tste"), 0), 0);
    void *bitmap = nullptr;
    ASSERT_EQ(readGroup4Bitmap(&bitmap, f.stream, 0, 0), 0);
    void *runs = nullptr;
    ASSERT_EQ(readGroup4Bitmap(&runs, f.stream, 1, 0), 0);
    EXPECT_EQ(Bytes(static_cast<unsigned char *>(bitmap), static_cast<unsigned char *>(bitmap) + bits.size()), bits);
    const size_t rowBytes = (width + 7) / 8;
    for (int y = 0; y < rows; ++y) {
        Bytes fromMap(rowBytes), fromRuns(rowBytes, 0);
        // The map holds one byte per pixel, and packing the pixels of value 1 into bits must give
        // back the source row.
        packValues(fromMap.data(), static_cast<unsigned char *>(map) + y * width, 1, width);
        runLengthDecodeRow(fromRuns.data(), static_cast<uint16_t **>(runs)[y], width);
        const Bytes want(bits.begin() + y * rowBytes, bits.begin() + (y + 1) * rowBytes);
        EXPECT_EQ(fromMap, want) << y;
        EXPECT_EQ(fromRuns, want) << y;
    }
    ImageSize size{width, rows};
    // The map and the plain bitmap are single blocks and are freed directly; the run-length form
    // is a table of rows, so its release also needs the size and the format.
    ruxSystem_vekFree(map);
    ruxSystem_vekFree(bitmap);
    vekImage_freeImage(runs, &size, IMAGEFORMAT_RLEBITMAP);
}

TEST(Group4, StopsBeforeARowAndFailsCleanly) {
    const int width = 20, rows = 6;
    StreamFile f(encode(testBitmap(width, rows), width, rows), width, rows);
    for (int form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        LeakCheck leaks;
        // Polls 0 and 1 pass and poll 2 stops, so there are three calls and the last one reports
        // six rows in all with row 2 next.
        StopFunction stop(2);
        void *image = nullptr;
        // Form 0 is the packed map, form 1 the plain bitmap and form 2 the run-length bitmap,
        // hence form - 1 for the bitmap reader.
        const int status = form == 0 ? readGroup4Map(&image, f.stream, true, tag("Tstr"), tag("Tste"), stop.id())
                                     : readGroup4Bitmap(&image, f.stream, form - 1, stop.id());
        EXPECT_EQ(status, IMAGE_ERR_ABORTED);
        EXPECT_EQ(image, nullptr);
        ASSERT_EQ(stop.calls(), 3);
        EXPECT_EQ(stop.args()[2], (std::vector<int>{rows, 2}));
        // Run separately from the stop check, with no stop function, so that an allocation failure
        // is the reason for an early end. A picture that does arrive is freed in the format
        // belonging to its form.
        exhaustAllocations([&] {
            void *got = nullptr;
            const int s = form == 0 ? readGroup4Map(&got, f.stream, true, tag("Tstr"), tag("Tste"), 0)
                                    : readGroup4Bitmap(&got, f.stream, form - 1, 0);
            ImageSize size{width, rows};
            if (s == 0) vekImage_freeImage(got, &size, form == 0 ? IMAGEFORMAT_PACKBYTE : form == 1 ? IMAGEFORMAT_BITMAP : IMAGEFORMAT_RLEBITMAP);
            else EXPECT_EQ(got, nullptr);
            return s;
        });
    }
}
