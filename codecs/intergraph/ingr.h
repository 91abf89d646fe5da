// The Intergraph raster family: one header layout (little-endian), several data types. Reading
// (probe, information, map and bitmap readers), the run-length, COT and CIT writers, the RGB row
// back end and the shared layout pieces: header, colour tables, tile directory, line records and
// the byte run-length code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/common/file_reader.h"
#include "core/codec.h"
#include "core/file.h"
#include "core/format.h"
#include "core/memory.h"
#include "vekimage/types.h"

namespace vek::ingr {

extern const Codec codec;
extern const Codec runLengthCodec;  // IMAGEFILE_INGR_RLE
extern const Codec citCodec;        // IMAGEFILE_INGR_CIT: the shared entries and a bilevel picture writer
extern const RowBackEnd rgbBackEnd;
extern const FormatList formats;  // types 1, 13, 16, 17, 19, 20, 23, 25

constexpr uint16_t kHeaderType = 0x0908;
constexpr size_t kHeaderRead = 1024;

// Data type codes.
enum DataType : uint16_t {
    kByte = 2,           // 8 bits per pixel, uncompressed
    kRunLength = 9,      // bilevel line records
    kGroup4 = 24,        // bilevel, one CCITT Group 4 stream
    kRgbRunLength = 27,  // three planes per row in the byte run-length code
    kRgb = 28,           // interleaved triplets
    kByteRunLength = 29, // 8 bits per pixel, rows in the byte run-length code
    kTiled = 65,         // a tile directory; tiles of type 2 or 24
};

// The fields of the first 1024 bytes that the readers use.
struct Header {
    unsigned char bytes[kHeaderRead] = {};  // zero past the end of a shorter file
    uint16_t type = 0;
    uint16_t wordsToFollow = 0;
    uint16_t dataType = 0;
    uint32_t width = 0, height = 0;
    int8_t orientation = 0;
    uint8_t scannable = 0;
    uint16_t colorTableType = 0;
    uint32_t colorTableCount = 0;
    uint64_t length = 0;      // words to follow x 2 + 4: where the data (or the tile directory) start
    uint64_t fileLength = 0;

    // The picture size, when it fits the size record and is not empty.
    bool size(ImageSize &out) const;
};

// Reads the header from the start of the file: IMAGE_ERR_READ when the file is shorter than the
// fields that are read (512 bytes) or than its own header length.
int ingr_readHeader(Header &header, File &file);

// The palette of data types 2 and 29: 0 with count 256 (type 1) or, for type 2, the entry count up
// to 256 or more when an entry names a higher slot (slots no entry names are black); 1 with count
// 0 for any other table type; IMAGE_ERR_READ when the table is not in the file.
int ingr_readColorTable(unsigned char *red, unsigned char *green, unsigned char *blue, int *count,
                        const Header &header, File &file);

struct Tile {
    bool present = false;
    uint64_t start = 0;  // file offset of the tile's data
    uint64_t used = 0;   // bytes of a Group 4 tile
    int32_t left = 0, top = 0, width = 0, height = 0;  // clipped to the picture
};

// The tile directory at the header's end, read whole and checked against the picture and the file:
// a tile size of 0, a directory that cannot hold its fields or its entries or does not fit in the
// file, tiles whose data lie beyond the file or cannot hold their rows are IMAGE_ERR_CORRUPT.
struct TileDirectory {
    Scratch bytes;
    uint64_t offset = 0;
    uint16_t tileType = 0;
    uint32_t tileSize = 0;
    uint64_t across = 0, down = 0;
    uint64_t count() const { return across * down; }
    Tile tile(uint64_t index, const ImageSize &picture) const;
};
// Reads and checks the directory (IMAGE_ERR_NO_MEMORY, IMAGE_ERR_READ, IMAGE_ERR_CORRUPT); the
// tiles' own check needs the tile type to be 2 or 24 (IMAGE_ERR_BAD_FORMAT otherwise).
int ingr_readTileDirectory(TileDirectory &directory, File &file, const Header &header);
// Only the tile data type, for the probe and the information reader.
int ingr_readTileType(uint16_t &tileType, File &file, const Header &header);

// 0 when the file is an Intergraph file of the file type, IMAGE_ERR_BAD_FORMAT when not,
// IMAGE_ERR_CANNOT_OPEN.
int ingr_isIngrFile(const Source &source, int fileType);
// The readers every type of the family shares. The map reader of data type 9 (run-length lines)
// reports a stop with the stop function's own answer; every other reader and form ends with
// IMAGE_ERR_ABORTED.
ReadFunction ingr_readFileInfo, ingr_readFileToMap, ingr_readFileToBitMap;

// ---- Writers: run-length files (type 13; its map writer reports a stop with the stop
// function's answer, the others with IMAGE_ERR_ABORTED), COT files (type 17) and CIT files
// (type 19). A mode they cannot write is IMAGE_ERR_BAD_FORMAT.
WriteFunction ingrRle_createFileFromBitMap, ingrRle_createFileFromMap, ingrRle_createFileFromRGB;
WriteFunction ingrCot_createFileFromRGB;
WriteFunction ingrCit_createFileFromBitMap, ingrCit_createFileFromMap, ingrCit_createFileFromRGB;
// A bilevel picture (the picture API), its bits coded as they are; IMAGE_ERR_ABORTED after a stop
// (the file then holds the rows coded before it) and IMAGE_ERR_BAD_ARG for other layouts.
int ingrCit_createFileFromPicture(const char *path, const VekPicture &picture, const StopPoll &stop);

// The 1536-byte header of the whole-file writers.
bool ingr_writeHeader(File &file, const ImageSize &size, int dataType, int scannable, int version);

// Most runs one line record holds; a line with more continues in further records.
constexpr size_t kRunsPerRecord = 762;
// The scratch of the line-record writers, for lines of x pixels.
class LineRecords {
public:
    int prepare(int32_t x);  // IMAGE_ERR_NO_MEMORY
    int32_t width() const { return x_; }
    uint16_t *runs() const { return runs_.as<uint16_t>(); }
    unsigned char *record() const { return record_.data(); }

private:
    int32_t x_ = 0;
    Scratch runs_, record_;
};
// A line of bytes (0 off, anything else on) as data type 9 records; false when a write fails.
bool ingr_writeLineRecord(File &file, int32_t row, const unsigned char *bytes, LineRecords &scratch);
// The runs of a run-length bitmap row (null: all off) copied in records until they cover the line.
bool ingr_writeRunRecords(File &file, const uint16_t *runs, int32_t row, LineRecords &scratch);

// The byte run-length code: control byte c (signed) 1..127 copies the next c bytes, -1..-128
// repeats the next byte -c times, 0 does nothing. encodePlane codes n bytes into out (at most
// ingr_encodedPlaneLimit(n) bytes) and returns the coded length. decodePlane produces exactly n bytes: an
// item that runs past the end is cut there, and its remaining bytes are read and dropped, so the
// next row or plane starts after the whole item. False when the file ends first.
size_t ingr_encodePlane(unsigned char *out, const unsigned char *plane, size_t n);
size_t ingr_encodedPlaneLimit(size_t n);
bool ingr_decodePlane(unsigned char *plane, size_t n, codec::FileReader &in);
// Fewest coded bytes of a plane of n bytes (each item gives at most 128 bytes for 2).
uint64_t ingr_minimumPlaneBytes(uint64_t n);

// ---- The RGB row back end (data types 27 and 28)

int ingrRgb_openRowFile(ImageFile *file, const char *path);
int ingrRgb_getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
int ingrRgb_createRowFile(ImageFile *file, const char *path);
int ingrRgb_putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
int ingrRgb_closeRowFile(ImageFile *file);

}  // namespace vek::ingr
