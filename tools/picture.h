// Pictures in memory and the steps every command shares to get them from a file and put them
// into one: the input opened and its type found, the read and the write with progress,
// interruption and the failure named.
#pragma once

#include <cstdint>
#include <string>

#include "tools/files.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {

// A block from the host allocator, released with it.
class HostBuffer {
public:
    HostBuffer() = default;
    explicit HostBuffer(void *block) : block_(static_cast<unsigned char *>(block)) {}
    ~HostBuffer() { reset(); }
    HostBuffer(HostBuffer &&other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    HostBuffer &operator=(HostBuffer &&other) noexcept {
        if (this != &other) {
            reset();
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    static HostBuffer alloc(size_t bytes) { return HostBuffer(ruxSystem_vekMalloc(bytes ? bytes : 1)); }
    unsigned char *get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }
    void reset(void *block = nullptr) {
        if (block_) ruxSystem_vekFree(block_);
        block_ = static_cast<unsigned char *>(block);
    }
    void *release() {
        void *out = block_;
        block_ = nullptr;
        return out;
    }

private:
    unsigned char *block_ = nullptr;
};

// Row-planar RGB (count 0) or a map image with its palette of count entries.
struct Picture {
    ImageSize size{0, 0};
    HostBuffer pixels;
    int count = 0;
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    bool isMap() const { return count > 0; }
};

// An input file opened and its type found.
struct Input {
    InputFile file;
    FoundType found;
};
// Opens the input and finds its type; prints the failure and returns the exit status, 0 when
// the file can be read. `shown` as InputFile::open takes it.
int openInput(const std::string &path, Input &input, const std::string &shown = "");
// Why an Img 24-bit file cannot be read: a plane file beside the header that cannot be opened,
// or no header file at all (empty `header`: standard input); empty when it can.
std::string planeFailure(const std::string &header);

// Reads the input as true colour (scaled to *requested when given) or as a map image with its
// palette; 0, or the exit status after the failure was printed. A read of a type without a map
// reader answers IMAGE_ERR_BAD_FORMAT quietly (*noMapReader set) so that the caller can read true
// colour instead.
int readRgb(const Input &input, Picture &picture, const ImageSize *requested = nullptr);
int readMap(const Input &input, Picture &picture, bool *noMapReader = nullptr);

// Writes the picture to the target as type and mode through a temporary file; 0, or the exit
// status after the failure was printed. A caller that wants to know early whether the target can
// be written prepares the output first.
int prepareOutput(OutputFile &out, const std::string &target, int type);
int savePicture(OutputFile &out, const std::string &target, int type, int mode, const Picture &picture, int quality);
// The write alone, to `path` (a temporary file) for the target named `title`: empty on success or
// after an interruption, else the cause.
std::string writePicture(const std::string &path, const std::string &title, int type, int mode,
                         const Picture &picture, int quality);
int savePicture(const std::string &target, int type, int mode, const Picture &picture, int quality);
// After a write to the prepared output that ended with `cause` (empty: success): the
// interruption or the failure said, else the file put in place (a stream has its bytes already).
// 0 or the exit status.
int finishOutput(OutputFile &out, const std::string &target, const std::string &cause);
// The title line an EPS file gives itself, as the writer makes it: the name with control
// characters as '?', so that it cannot end the comment line.
std::string titleLine(const std::string &name);

// The colours seen, as a palette of at most 256 entries: a small open hash of the colours.
class ColourTable {
public:
    // The index of the colour (0xRRGGBB), a new one while there are fewer than `limit`; -1 when
    // the table is full.
    int indexOf(uint32_t rgb, int limit);
    int count() const { return count_; }
    void copyPalette(unsigned char *red, unsigned char *green, unsigned char *blue) const;

private:
    static constexpr uint32_t kSlots = 1024;  // four times the largest palette
    uint32_t keys_[kSlots] = {};
    uint8_t indices_[kSlots] = {};
    int count_ = 0;
    unsigned char red_[256] = {}, green_[256] = {}, blue_[256] = {};
};

// The colour of a pixel of a row-planar RGB row of `width` pixels, as 0xRRGGBB.
inline uint32_t planarColour(const unsigned char *row, size_t width, size_t column) {
    return uint32_t(row[column]) << 16 | uint32_t(row[width + column]) << 8 | row[2 * width + column];
}

// The most colours a mode holds for a picture written with its exact colours (0: not a palette
// mode that keeps them).
int exactCapacity(int mode);
// Replaces the picture (true colour, or a map whose palette is larger than `limit`) by a map of
// its exact colours when it has at most `limit` of them; false when it has more, or already
// fits (the picture is then unchanged).
bool toExactColours(Picture &picture, int limit);

// Writes a true-colour picture as true colour where the type offers it, else in the type's default
// mode (exactly when it has few enough colours); 0 or the exit status.
int saveTrueColour(const std::string &target, int type, Picture &picture);

// The output type of a command's --type and target, or the exit status of a usage error in
// *status (-1 returned).
int outputTypeOrFail(const std::string &typeOption, const std::string &target, int &status);

// After a library call: the exit status of an interruption (the message printed), or 0.
int checkInterrupted(const std::string &name, const char *what);

}  // namespace vektool
