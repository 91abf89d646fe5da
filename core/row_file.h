// The row-file handle shared by core/ and the row back ends (TIFF, Targa, Intergraph RGB, PICT).
#pragma once

#include <cstdint>
#include <cstdio>

#include "vekimage/types.h"

namespace vek {
struct RowScaler;  // resampling tables and rows of a scaled handle (core/row_file.cpp)
}

struct ImageFile {
    int16_t backEndType;   // 1 Intergraph RGB, 2 Targa, 3 TIFF, 4 PICT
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

namespace tiff { extern const RowBackEnd rowBackEnd; }
// Back ends of formats not built yet are null stubs (core/row_backends.cpp) until their codec
// folder defines them.
namespace ingr { extern const RowBackEnd rgbRowBackEnd; }
namespace targa { extern const RowBackEnd rowBackEnd; }
namespace pict { extern const RowBackEnd rowBackEnd; }

namespace rowfile {

// The back end of a row-file type: 1 Intergraph RGB, 2 Targa, 3 TIFF, 4 PICT; null otherwise.
const RowBackEnd *backEnd(int type);
// Puts a back end in place of the built-in one of a type (1..4) for the following calls;
// nullptr restores the built-in one. Lets tests run the handle over an in-memory back end.
void replaceBackEnd(int type, const RowBackEnd *backEnd);

// The operations behind the exported row-file functions, for the dispatch.
ImageFile *open(int *status, const ImageSize *requested, const char *name);
ImageFile *create(int *status, const char *name, const ImageSize *fileSize, const ImageSize *imageSize,
                  int type);
int getRow(ImageFile *file, unsigned char *red, unsigned char *green, unsigned char *blue);
int putRow(ImageFile *file, const unsigned char *red, const unsigned char *green, const unsigned char *blue);
// Closes and releases the handle. Returns 0, or the first failure among the file rows a scaled
// write still owed and the back end's close (which completes the file).
int close(ImageFile *file);
// The origin code: the low two bits of the scanline orientation code (2: first row is the bottom).
inline int origin(const ImageFile *file) { return file->orientation & 3; }

}  // namespace rowfile

}  // namespace vek
