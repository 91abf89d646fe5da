// The row-file handle record and the contract of a row back end: what io/'s row-file handle and
// the codecs' back ends (TIFF, Targa, Intergraph RGB, PICT) share.
#pragma once

#include <cstdint>
#include <cstdio>

#include "vekimage/types.h"

namespace vek {
struct RowScaler;  // resampling tables and rows of a scaled handle (io/row_file.cpp)
}

struct ImageFile {
    int16_t backEndType;   // the file type of the back end: 1 Intergraph RGB, 2 Targa, 3 TIFF, 4 PICT
    int16_t orientation;   // scanline orientation code 0..7; low two bits are the origin
    std::FILE *file;       // the back end's stream, if it uses one
    int32_t scaling;       // nonzero when file size and image size differ
    ImageSize fileSize;
    ImageSize imageSize;
    uint8_t background[3]; // Intergraph RGB only
    int32_t rowCounter;    // index of the file row last exchanged, -1 before the first
    vek::RowScaler *scaler;
    void *backEndState;
    // Rows in file order, each plane of the file width.
    int (*getRow)(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
    int (*putRow)(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
    // Completes and closes the file; does not release the handle. Nonzero on failure.
    int (*close)(ImageFile *file);
};

namespace vek {

// A row back end. open: (handle, name) -> 0 or a ROWFILE_* status; on success it has set the
// back-end type, orientation, file size, getRow and close and its state. create: called with the
// file size already in the handle; -> 0, a ROWFILE_* status or IMAGE_ERROR; on success it has
// written the header and set back-end type, orientation, putRow, close and its state. A null
// entry refuses.
struct RowBackEnd {
    int (*open)(ImageFile *file, const char *name);
    int (*create)(ImageFile *file, const char *name);
};

}  // namespace vek
