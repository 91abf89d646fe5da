/*
 * Turns a command line argument into a decoded picture and puts a finished picture into an output.
 * PictureInput::open has to run first: it settles the path and index and, for "-", copies standard
 * input into a memory file and maps it, after which read and name choose between mapping and path
 * by whether that file's descriptor exists. Text returned by the helpers is a cause of failure,
 * with empty meaning none; readPicture and writeOutput turn it into an exit status once the
 * progress bar is gone. The palette and gamma functions change a picture in place between reading
 * and writing.
 */
#include "tools/pictures.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "tools/messages.h"
#include "tools/picture.h"
#include "tools/progress.h"
#include "tools/types.h"

namespace vektool {
namespace {

// "NAME[N]" as NAME and N; false when the text has no such end or a file of its very name exists.
bool splitIndex(const std::string &argument, std::string &name, int &index) {
    // "in.tif[12]" has its bracket at 6 and a size of 10, so the digits are the 10 - 6 - 2 = 2
    // characters between the brackets. A bracket at position 0 is refused because no name would be
    // left.
    const size_t open = argument.rfind('[');
    if (argument.empty() || argument.back() != ']' || open == std::string::npos || open == 0) return false;
    const std::string digits = argument.substr(open + 1, argument.size() - open - 2);
    // At most six digits keep the number at 999999 or below, so atoi below cannot overflow.
    if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    if (access(argument.c_str(), F_OK) == 0) return false;
    // The results are set only after every test has passed; a false return leaves the caller's
    // name and index as they were.
    name = argument.substr(0, open);
    index = std::atoi(digits.c_str());
    return true;
}

// Why a read failed: a frame or page past the last, or the cause for the status.
std::string readCause(const PictureInput &input, int status) {
    if (status != IMAGE_ERR_NO_FRAME) return readFailure(status, input.typeForMessage());
    const std::string none = "there is no frame or page " + std::to_string(input.index());
    // The wanted frame does not exist, so the header of frame 0 is read instead to learn the
    // count. If that fails too, the message does without the count.
    VekReadOptions headerOnly = readOptions();
    headerOnly.flags = VEK_READ_HEADER_ONLY;
    PicturePtr header;
    if (input.read(header, headerOnly, 0) == 0 && header->count > 0)
        return none + ": the file holds " + std::to_string(header->count) + " (numbered from 0)";
    return none + " (they are numbered from 0)";
}

// The title line an EPS file written in memory gave itself (the name of the memory file), made
// the target's.
void retitle(std::string &file, const std::string &target) {
    // A title found beyond the first 4096 bytes is left alone, as is one without a CRLF. The span
    // replaced includes the CRLF, so titleLine has to supply the line end itself.
    const size_t at = file.find("%%Title: ");
    const size_t end = at == std::string::npos ? at : file.find("\r\n", at);
    if (end == std::string::npos || at > 4096) return;
    file.replace(at, end + 2 - at, titleLine(target));
}

std::string writeToStream(OutputFile &out, const std::string &target, const VekPicture &picture,
                          const VekWriteOptions &options) {
    unsigned char *bytes = nullptr;
    size_t size = 0;
    const int status = vekPicture_writeMemory(&picture, &bytes, &size, &options);
    // Interruption is asked about before the status, so that a write stopped by the user gives an
    // empty cause and not a write failure. The library's bytes are released on this path as well
    // as on the successful one.
    if (interruption() || status != 0) {
        vekPicture_freeBytes(bytes);
        return interruption() ? "" : writeFailure(status, options.type, 0);
    }
    // The bytes move into a string because the new title may be longer or shorter than the old
    // one.
    std::string file(reinterpret_cast<const char *>(bytes), size);
    vekPicture_freeBytes(bytes);
    if (options.type == IMAGEFILE_POSTSCRIPT) retitle(file, target);
    return out.commitBytes(reinterpret_cast<const unsigned char *>(file.data()), file.size());
}

std::string writeToFile(const std::string &path, const std::string &target, const VekPicture &picture,
                        const VekWriteOptions &options) {
    // Cleared first, so that a nonzero errno afterwards stems from the write, and saved right
    // after it, before other calls can change it. With no errno to go by, fullDiskError is asked
    // for the cause.
    errno = 0;
    const int status = vekPicture_write(&picture, path.c_str(), &options);
    const int osError = errno;
    if (interruption()) return "";
    if (status != 0) return writeFailure(status, options.type, osError ? osError : fullDiskError(path));
    // The file names itself after the name it was written under: the user's, not the temporary's.
    if (options.type == IMAGEFILE_POSTSCRIPT) return replaceInHead(path, titleLine(path), titleLine(target));
    return "";
}

}  // namespace

// A failed mapping is stored as null, never as MAP_FAILED, so testing the pointer is enough before
// munmap.
PictureInput::~PictureInput() {
    if (bytes_) munmap(bytes_, size_);
    if (memory_ >= 0) close(memory_);
}

std::string PictureInput::open(const std::string &argument) {
    if (!splitIndex(argument, path_, index_)) path_ = argument, index_ = 0;
    // The "[N]" is put back for messages: with path "in.tif", the argument "in.tif[1]" contributes
    // its tail from position 6. "-[2]" works the same way and means page 2 of standard input.
    shown_ = shownInput(path_) + (path_ == argument ? "" : argument.substr(path_.size()));
    if (path_ != "-") {
        if (std::string reason = unreadableReason(path_); !reason.empty()) return "cannot open file: " + reason;
        return findType(path_).type == IMAGEFILE_IMG24 ? planeFailure(path_) : "";
    }
    if (std::string failure = readIntoMemory(); !failure.empty()) return failure;
    // Must follow readIntoMemory, since name() gives the memory file only once its descriptor
    // exists.
    return findType(name()).type == IMAGEFILE_IMG24 ? planeFailure("") : "";
}

std::string PictureInput::readIntoMemory() {
    memory_ = memfd_create("vekimage-input", MFD_CLOEXEC);
    if (memory_ < 0) return "cannot keep standard input: " + osReason(errno);
    const std::string failure = readStandardInput([this](const char *data, size_t size) {
        // A short write counts as a failure too; otherwise the picture would be missing bytes in
        // the middle.
        if (write(memory_, data, size) == ssize_t(size)) return std::string();
        return "cannot keep standard input: " + osReason(errno);
    });
    if (!failure.empty()) return failure;
    const off_t size = lseek(memory_, 0, SEEK_END);
    size_ = size > 0 ? size_t(size) : 0;
    // mmap refuses a length of zero, so empty input returns here without a failure, leaving a null
    // pointer and size 0 for read to pass on.
    if (size_ == 0) return "";
    bytes_ = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, memory_, 0);
    if (bytes_ == MAP_FAILED) bytes_ = nullptr;
    return bytes_ ? "" : "cannot keep standard input: " + osReason(errno);
}

std::string PictureInput::name() const {
    // This name works only inside this process and while the PictureInput lives, because the
    // destructor closes the descriptor.
    return memory_ >= 0 ? "/proc/self/fd/" + std::to_string(memory_) : path_;
}

// The options come by value, so setting the index does not alter the caller's copy. The picture
// takes over whatever pointer the library left, even on failure, and frees the one it held before.
int PictureInput::read(PicturePtr &picture, VekReadOptions options, int index) const {
    options.index = index;
    VekPicture *read = nullptr;
    const int status = memory_ >= 0 ? vekPicture_readMemory(&read, bytes_, size_, &options)
                                    : vekPicture_read(&read, path_.c_str(), &options);
    picture.reset(read);
    return status;
}

int PictureInput::typeForMessage() const { return findType(name()).type; }

VekReadOptions readOptions() {
    VekReadOptions options;
    vekPicture_initReadOptions(&options);
    options.stop = pictureStop;
    return options;
}

int openPictureInput(const std::string &argument, PictureInput &input) {
    if (std::string cause = input.open(argument); !cause.empty()) {
        // A signal can make the read of standard input fail, so interruption is checked before the
        // cause is reported as an error.
        if (int stopped = checkInterrupted(input.shown(), "")) return stopped;
        return fail(input.shown(), cause);
    }
    return 0;
}

// The inner block ends the Phase, which erases the bar, before anything is reported; a message
// would otherwise land on the bar's line.
int readPicture(const PictureInput &input, PicturePtr &picture, const VekReadOptions &options) {
    int status;
    {
        Phase phase("reading", input.shown());
        status = input.read(picture, options);
    }
    if (int stopped = checkInterrupted(input.shown(), "")) return stopped;
    return status == 0 ? 0 : fail(input.shown(), readCause(input, status));
}

std::string withoutIndex(const std::string &argument) {
    std::string name;
    int index = 0;
    return splitIndex(argument, name, index) ? name : argument;
}

int writeOutput(OutputFile &out, const std::string &target, const VekPicture &picture, const VekWriteOptions &options) {
    std::string cause;
    {
        Phase phase("writing", shownOutput(target));
        cause = out.isStream() ? writeToStream(out, target, picture, options)
                               : writeToFile(out.path(), target, picture, options);
    }
    return finishOutput(out, target, cause);
}

bool hasTransparency(const VekPicture &p) {
    if (hasAlpha(p.layout)) return true;
    if (p.layout != VEK_LAYOUT_INDEXED) return false;
    for (int i = 0; i < p.paletteCount; ++i)
        if (p.palette[i].a < 255) return true;
    // A transparent index counts even when no pixel uses it, since only the palette is looked at.
    return p.transparentIndex >= 0;
}

void layPaletteOver(VekPicture &p, VekColor background) {
    // Adding 127 before dividing by 255 rounds to the nearest value: 200 over 0 at alpha 103 is
    // 20600, and 20727 / 255 gives 81 where plain division would give 80.
    auto over = [](int value, int under, int alpha) { return uint8_t((value * alpha + under * (255 - alpha) + 127) / 255); };
    for (int i = 0; i < p.paletteCount; ++i) {
        VekColor &c = p.palette[i];
        // The transparent entry is taken as alpha 0 whatever its own alpha says, so it becomes
        // exactly the background colour. The index is cleared after the loop, or hasTransparency
        // would still answer true.
        const int alpha = i == p.transparentIndex ? 0 : c.a;
        c = {over(c.r, background.r, alpha), over(c.g, background.g, alpha), over(c.b, background.b, alpha), 255};
    }
    p.transparentIndex = -1;
}

void applyGamma(VekPicture &p, double gamma) {
    if (gamma == 1.0 || p.layout == VEK_LAYOUT_BILEVEL) return;
    unsigned char table[3][256];
    // An identity ramp sent through the library's palette function comes back as the gamma curve
    // itself. All three tables start equal and share one gamma, so the first serves every channel.
    for (int i = 0; i < 256; ++i) table[0][i] = table[1][i] = table[2][i] = uint8_t(i);
    imageRUX_applyGammaToPalette(table[0], table[1], table[2], 256, gamma);
    const unsigned char *curve = table[0];
    if (p.layout == VEK_LAYOUT_INDEXED) {
        for (int i = 0; i < p.paletteCount; ++i)
            p.palette[i] = {curve[p.palette[i].r], curve[p.palette[i].g], curve[p.palette[i].b], p.palette[i].a};
        return;
    }
    const size_t channels = size_t(layoutChannels(p.layout));
    const bool alpha = hasAlpha(p.layout);
    for (int32_t y = 0; y < p.height; ++y) {
        unsigned char *row = p.pixels + size_t(y) * size_t(p.stride);
        // Alpha is the last sample of each pixel: with four channels, bytes 3, 7, 11 and so on are
        // skipped. Bytes between the end of the pixels and the stride stay untouched.
        for (size_t i = 0; i < size_t(p.width) * channels; ++i)
            if (!alpha || i % channels != channels - 1) row[i] = curve[row[i]];
    }
}

}  // namespace vektool
