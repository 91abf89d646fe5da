// The codec test kit: one parameterised suite that every codec runs through. Its cases come from
// the route table: each type code whose route names the codec (or its row back end) gets a read
// case for every entry point its route serves and a write case for every entry point and colour
// mode the export support table offers. The checks, on files the kit writes with our own writers
// in every offered mode and on the codec's hand-made fixtures:
//   Truncations, Flips: every truncation and thousands of byte flips give a status of the
//     contracts, nothing handed on failure, a usable image on success, no leak, and no memory
//     asked for out of proportion to what the file holds; a file cut before the end of its picture
//     data never reads as success (Traits::pictureEnd);
//   StaleMemory: nothing handed depends on what reused memory held;
//   Exhaustion: allocation failure at every step gives IMAGE_ERR_NO_MEMORY, nothing handed, no
//     leak; the read or write that succeeds delivers what one without limits does;
//   Stops: a stop at every poll gives the status each stage's contract names, no further poll,
//     nothing handed (a resize stopped part way hands its image, as the reading contract says, and
//     a reader whose contract says so its rows made before the stop: Traits::stoppedMapRead);
//   Agreement: one file read through every entry point gives the same picture;
//   MissingFile, CannotCreate, FullDisk: the open and write failures of the contracts;
//   ReadBack: a picture written through the dispatch reads back as written (kit::writeAndReadBack).
// A codec plugs in with one Traits object and VEK_CODEC_KIT (see tests/codecs/bmp/bmp_kit_test.cpp);
// a failure found and not yet fixed is listed in Traits::known and skips as "known: ...".
//
// Formats of several files (Img 24-bit: a header file and three plane files beside it) name the
// extensions of the files beside the named one in Traits::companions; the kit keeps them with
// the files it writes and reads, a fixture carries them as Fixture::companions, and the damage
// loops cut and flip each file of a fixture in turn, the others intact. Write-only formats may
// give a decoder of their own (Traits::readBack) so that what they write is read back all the
// same.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/codec.h"
#include "tests/support/test_support.h"

namespace vek::test::kit {

// The read entry points: the exported ones and, where the dispatch reaches a codec reader only
// for some files, that reader itself.
enum class Read {
    Info,       // imageRUX_readFileInfo
    Rgb,        // imageRUX_readFileToRGB at the file's size
    RgbScaled,  // imageRUX_readFileToRGB at a requested size
    Map,        // vekImage_extReadFileToMap, packed 0
    MapPacked,  // vekImage_extReadFileToMap, packed 1
    Bitmap,     // vekImage_readFileToBitMap, rle 0
    BitmapRle,  // vekImage_readFileToBitMap, rle 1
    RowFile,    // imageRUX_openFile, every row, one more, imageRUX_closeFile
    CodecRgb,   // the codec's RGB reader (the dispatch asks it only for some files)
    CodecMap,   // the codec's map reader (the dispatch reaches it only through imageRUX_readFileToRGB)
    Picture,        // vekPicture_read, the type named
    PictureMemory,  // vekPicture_readMemory of the file's bytes, the type named
};

enum class Write {
    Rgb,        // imageRUX_createFileFromRGB
    ExtRgb,     // imageRUX_extCreateFileFromRGB with a quality of the caller's
    Map,        // imageRUX_createFileFromMap
    MapPacked,  // vekImage_createFileFromBuffer with pack-byte rows
    Bitmap,     // vekImage_createFileFromBitMap, rle 0
    BitmapRle,  // vekImage_createFileFromBitMap, rle 1
    RowFile,    // imageRUX_createFile, every row, imageRUX_closeFile
    Picture,        // vekPicture_write of the mode's layout (grey, indexed, bilevel or RGB)
    PictureMemory,  // vekPicture_writeMemory, the bytes then written to the file
};

inline bool isPictureEntry(Read e) { return e == Read::Picture || e == Read::PictureMemory; }
inline bool isPictureEntry(Write e) { return e == Write::Picture || e == Write::PictureMemory; }

// How an operation reports a stop.
enum class StopReport {
    Answer,   // the stop function's answer, unchanged
    Aborted,  // IMAGE_ERR_ABORTED
    Corrupt,  // IMAGE_ERR_CORRUPT
    Error,    // IMAGE_ERROR
    One,      // 1
};

// A file beside the named one, of the same name with another extension.
struct Companion {
    std::string extension;
    Bytes bytes;
};

// A file for the read cases, with the files beside it for a format of several files. flips:
// byte-flip rounds per read entry point and file (0: the kit's default).
struct Fixture {
    std::string name;
    Bytes bytes;
    int flips = 0;
    std::vector<Companion> companions{};
};

// One read of a damaged file, for a codec's own checks on top of the kit's.
struct DamagedRead {
    Read entry;
    int type;
    const std::string &path;
    bool truncated;
    int status;
    ImageSize size;  // when status is 0
    int mode;        // Info
    int count;       // Map, MapPacked, CodecMap
    const std::string &file;  // the file damaged: "" the named one, else a companion's extension
};

// A failure the kit finds in a codec and that is not fixed yet: the case named (as in the test
// names, e.g. "t9_map_packed") skips the check named (a test name above, e.g. "Flips") with
// "known: " and the reason.
struct Known {
    std::string caseName;
    std::string check;
    std::string reason;
};

// What a read handed over, copied out (the image itself is released).
struct Image {
    int status = 0;
    bool handed = false;  // the image pointer was set
    int blocks = 0;       // host blocks handed: 1, or the row array and each row present
    ImageSize size{-1, -1};
    int mode = -1, origin = -1, count = -1;
    int rowStatus = 0;  // RowFile: the first failure of a row
    std::array<unsigned char, 256> red{}, green{}, blue{};
    // Rgb*, RowFile, CodecRgb: row-planar RGB. Map*: x*y indices (pack-byte rows decoded),
    // CodecMap with count 0: row-planar RGB. Bitmap*: ((x+7)/8)*y bytes (runs decoded), the bits
    // past each row's width cleared. Picture*: the colours as row-planar RGB, then the alpha
    // plane of a picture that has one; mode is the layout and count the palette's entries.
    Bytes pixels;
};

// The grey value of a pixel.
using GreyRule = std::function<unsigned char(int red, int green, int blue)>;

enum class StoppedMapRead {
    Nothing,     // most readers
    Picture,     // the picture with the rows made before the stop (Sun Raster, PCX)
    PackedRows,  // a pack-byte read hands the rows it has read (the rest absent), or nothing when
                 // it has read none; a plain read hands nothing (Img)
};

struct Traits {
    const char *name;                            // for messages
    const Codec *codec = nullptr;                // the types whose route names it
    const RowBackEnd *rowBackEnd = nullptr;      // and those whose route names this back end
    StopReport readerStop = StopReport::Answer;  // the codec's readers
    // The bitmap reader's, where its contract names another than the other readers' (Intergraph
    // RLE: IMAGE_ERR_ABORTED beside the map reader's stop answer).
    std::optional<StopReport> bitmapReaderStop{};
    StopReport rgbWriterStop = StopReport::Answer;
    StopReport mapWriterStop = StopReport::Answer;
    StopReport bitmapWriterStop = StopReport::Answer;
    // What the map reader's contract hands when it is stopped (the true-colour read hands
    // nothing whatever it is).
    StoppedMapRead stoppedMapRead = StoppedMapRead::Nothing;
    // Hand-made files (bytes built in code) for the read cases of a type, beside the files the kit
    // writes with our writers in every offered mode.
    std::function<std::vector<Fixture>(const TempDir &, int type)> fixtures{};
    // Applied to the files the kit writes before they are damaged (e.g. TIFF: directory first,
    // so that a truncation loses image data rather than the whole directory).
    std::function<Bytes(const Bytes &)> relayout{};
    // Called for every read of a damaged file.
    std::function<void(const DamagedRead &)> damaged{};
    // Where the picture data of a file end (the file's own length when not given): a file cut
    // anywhere before it never reads as success. A format whose files may go on after the picture
    // (a palette, a footer, frames the readers do not take) says where its picture ends.
    std::function<size_t(const Bytes &file, int type)> pictureEnd{};
    // Called after every write the kit makes (e.g. no shared state left behind).
    std::function<void()> afterWrite{};
    // Lossy codecs: written pictures read back within this peak signal-to-noise ratio (dB).
    double minPsnr = 0;
    // libtiff and the like print messages; keep them from the test output.
    bool quiet = false;
    // Colour modes the writers take beyond those the export offers, written and read too.
    std::vector<int> moreModes{};
    // Colour modes in which the codec's RGB writer writes through the row-file write and answers
    // with its statuses (PICT's direct colour: ROWFILE_CANNOT_OPEN).
    std::vector<int> rowFileModes{};
    // A writer's own grey value where it differs from the image model's (PostScript sums the
    // blue term first).
    GreyRule grey{};
    // Flip rounds per read entry point for the files the kit writes.
    int defaultFlips = 150;
    // The extensions of the files a picture keeps beside the named file (Img 24-bit: "r", "g",
    // "b"), in the order the fixtures list them.
    std::vector<std::string> companions{};
    // Write-only formats: reads a written file back (row-planar RGB, its size, status 0) with a
    // decoder of the test's own, since the library has none.
    std::function<Image(const std::string &path, int type)> readBack{};
    std::vector<Known> known{};
    // Fixtures (by name) that the picture API reads otherwise than the plug-in readers, by design:
    // a GIF animation's first frame is the logical screen drawn up to its first delay, where the
    // map reader gives the first image. Agreement holds their picture reads to each other only.
    std::vector<std::string> composedPictures{};
};

struct ReadCase {
    const Traits *traits;
    int type;
    Read entry;
};

struct WriteCase {
    const Traits *traits;
    int type;
    Write entry;
    int mode;
};

// The cases of a codec, from the route table and the export support table. polled: only the
// entry points that take a stop function and answer for the whole file (not the row-file handle).
std::vector<ReadCase> readCases(const Traits &traits, bool polled = false);
std::vector<WriteCase> writeCases(const Traits &traits, bool polled = false);
std::string caseName(const ReadCase &c);
std::string caseName(const WriteCase &c);
struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &info) const {
        return caseName(info.param);
    }
};

// Cases print as their names in gtest's messages.
inline void PrintTo(const ReadCase &c, std::ostream *out) { *out << caseName(c); }
inline void PrintTo(const WriteCase &c, std::ostream *out) { *out << caseName(c); }

class CodecKitRead : public ::testing::TestWithParam<ReadCase> {};
class CodecKitReadPolled : public ::testing::TestWithParam<ReadCase> {};
class CodecKitWrite : public ::testing::TestWithParam<WriteCase> {};
class CodecKitWritePolled : public ::testing::TestWithParam<WriteCase> {};

// ---- Reading and writing through one entry point, shared with the codecs' own tests.

struct ReadOptions {
    int stop = 0;
    ImageSize requested{5, 9};  // RgbScaled
    unsigned char paletteFill = 0;  // the palette arrays hold this before the read
};

// Reads a file through one entry point. What it hands is copied out and released; whether it
// should have handed anything is for the caller to judge (a stopped resize hands its image). A
// pointer the entry point neither cleared nor set is a test failure.
Image read(Read entry, const std::string &path, int type, const ReadOptions &options = {});

// The codec's map reader: x*y indices, or pack-byte rows decoded; with count 0 from a reader that
// may deliver true colour instead (JPEG), x*y*3 bytes of row-planar RGB. The codec's readers
// hand nothing on failure (a test failure otherwise).
Image readMap(const Codec &codec, int type, const std::string &path, int packed = 0, int stop = 0,
              unsigned char paletteFill = 0);
Image readRgb(const Codec &codec, int type, const std::string &path, int stop = 0);

// A picture to write: row-planar RGB, or a map with its palette, or a bitmap.
struct Picture {
    ImageSize size{};
    Bytes rgb;                   // row-planar
    Bytes map;                   // x*y indices
    Bytes red, green, blue;      // palette of the map
    Bytes bits;                  // ((x+7)/8)*y bytes
};

// The kit's pictures: true colour (a smooth colour field), few colours the median cut keeps
// exactly (values times 8), black and white, and maps and bitmaps of them. Row 1 of a map or
// bitmap is all 0, and the kit's pack-byte and run-length rows leave it out (a null row).
Picture picture(int mode, ImageSize size = {11, 7});
Picture mapPicture(int mode, ImageSize size = {11, 7});
Picture bitmapPicture(ImageSize size = {11, 7});

// Writes through one entry point; returns its status.
int write(Write entry, const std::string &path, int type, int mode, const Picture &p, int stop = 0);

// The row-planar RGB a picture should read back as when written in a mode: the picture itself,
// or its grey values (the weighted sum of the image model, or the codec's own rule) in all three
// planes.
Bytes expectedRgb(const Picture &p, int mode, const GreyRule &grey = {});

// Writes a picture through the dispatch and reads it back with imageRUX_readFileToRGB.
Image writeAndReadBack(Write entry, const std::string &path, int type, int mode, const Picture &p);

// Peak signal-to-noise ratio of two equal-sized byte strings (99 when equal).
double psnr(const Bytes &a, const Bytes &b);

// Decodes one pack-byte row of x pixels (the test's own decoder).
Bytes unpackByteRow(const unsigned char *coded, size_t width);

// Scales the kit's flip counts: VEK_KIT_FLIPS=200 (percent) doubles them, 50 halves them.
int scaledFlips(int flips);

// The picture end of a file whose data end with a Group 4 stream (Traits::pictureEnd): before the
// end-of-facsimile block that closes the stream (two end-of-line codes, three bytes in either bit
// order), which no row needs.
size_t beforeEndOfFacsimile(const Bytes &file, int type);

}  // namespace vek::test::kit

// Instantiates the kit for one codec: Name/CodecKitRead.*, Name/CodecKitWrite.* and their Polled
// suites.
#define VEK_CODEC_KIT(Name, traits)                                                                              \
    namespace vek::test::kit {                                                                                   \
    INSTANTIATE_TEST_SUITE_P(Name, CodecKitRead, ::testing::ValuesIn(readCases(traits)), CaseName{});            \
    INSTANTIATE_TEST_SUITE_P(Name, CodecKitReadPolled, ::testing::ValuesIn(readCases(traits, true)), CaseName{}); \
    INSTANTIATE_TEST_SUITE_P(Name, CodecKitWrite, ::testing::ValuesIn(writeCases(traits)), CaseName{});          \
    INSTANTIATE_TEST_SUITE_P(Name, CodecKitWritePolled, ::testing::ValuesIn(writeCases(traits, true)),          \
                             CaseName{});                                                                        \
    }
