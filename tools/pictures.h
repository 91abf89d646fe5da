// Pictures through the library's picture API, as convert, info and thumbnail use them: an input
// named on the command line (a file, or standard input read into memory; NAME[N] chooses a page
// or frame) read in the form its file holds it, and a picture written to an output (a stream
// through memory).
#pragma once

#include <memory>
#include <string>

#include "tools/files.h"
#include "vekimage/vekimage.h"

namespace vektool {

struct PictureFree {
    void operator()(VekPicture *picture) const { vekPicture_free(picture); }
};
using PicturePtr = std::unique_ptr<VekPicture, PictureFree>;

class PictureInput {
public:
    PictureInput() = default;
    ~PictureInput();
    PictureInput(const PictureInput &) = delete;
    PictureInput &operator=(const PictureInput &) = delete;
    // Opens the input named on the command line; empty on success, else the cause. "NAME[N]"
    // names page or frame N of NAME, unless a file of that very name exists. Standard input is
    // read whole into memory.
    std::string open(const std::string &argument);
    const std::string &shown() const { return shown_; }  // "in.tif[1]", "standard input"
    const std::string &argument() const { return path_; }  // the file's name as given, "-"
    // A name the library's calls by name can open: the file's, or for standard input the file
    // in memory that holds its bytes.
    std::string name() const;
    int index() const { return index_; }
    // Reads the picture (from memory for standard input): the page or frame of the name, or
    // another one. The status.
    int read(PicturePtr &picture, const VekReadOptions &options) const { return read(picture, options, index_); }
    int read(PicturePtr &picture, VekReadOptions options, int index) const;
    // The type of a file that failed to read (by content, then extension), for the message; -1
    // when neither tells.
    int typeForMessage() const;

private:
    std::string readIntoMemory();  // standard input
    std::string path_, shown_;
    int index_ = 0;
    int memory_ = -1;  // the file in memory holding standard input
    void *bytes_ = nullptr;
    size_t size_ = 0;
};

// Opens the input named on the command line, and reads its picture with `options`; 0, or the exit
// status after the failure was printed.
int openPictureInput(const std::string &argument, PictureInput &input);
int readPicture(const PictureInput &input, PicturePtr &picture, const VekReadOptions &options);
// The file an input argument names, without a page or frame "[N]".
std::string withoutIndex(const std::string &argument);

// Read options with the tool's stop callback.
VekReadOptions readOptions();

// Writes the picture to the prepared output with the options (a stream takes the bytes of a
// write to memory) and puts it in place; 0, or the exit status after the failure was printed.
int writeOutput(OutputFile &out, const std::string &target, const VekPicture &picture, const VekWriteOptions &options);

// Whether the picture has alpha, or palette entries that are not opaque.
bool hasTransparency(const VekPicture &picture);
// The palette entries of an indexed picture laid over the background: opaque, no transparent one.
void layPaletteOver(VekPicture &picture, VekColor background);

// Gamma correction of the picture's colours in place (the palette of an indexed picture; alpha
// and bilevel pictures as they are).
void applyGamma(VekPicture &picture, double gamma);

}  // namespace vektool
