/*
 * Carries a picture from an input file into memory and out again through an output's temporary
 * file. Opening finds the type, a read fills a Picture as true colour or as a map, and an optional
 * step turns it into a map of its exact colours before it is written. Failures are printed where
 * they are found and travel up as exit statuses, except in the write itself, which hands back its
 * cause for finishOutput to print. Interruption is polled after the library calls and goes before
 * any other failure.
 */
#include "tools/picture.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tools/messages.h"
#include "tools/progress.h"

namespace vektool {
// Linear probing from a multiplicative hash. The limit must not exceed 256, the size of the
// palette arrays and the range of a byte index; with 1024 slots an empty one then always ends the
// search.
int ColourTable::indexOf(uint32_t rgb, int limit) {
    // Zero marks an empty slot, so colours are stored one higher; black (0) becomes key 1.
    const uint32_t key = rgb + 1;
    // The shift keeps the top 10 bits of the 32-bit product, a slot from 0 to 1023: key 1 starts
    // at 632. The mask wraps 1023 to 0.
    for (uint32_t slot = (key * 2654435761u) >> 22;; slot = (slot + 1) & (kSlots - 1)) {
        if (keys_[slot] == key) return indices_[slot];
        if (keys_[slot] != 0) continue;
        // Tested only once the colour is known to be absent, so a full table still finds the
        // colours it holds.
        if (count_ == limit) return -1;
        keys_[slot] = key;
        indices_[slot] = uint8_t(count_);
        red_[count_] = uint8_t(rgb >> 16);
        green_[count_] = uint8_t(rgb >> 8);
        blue_[count_] = uint8_t(rgb);
        return count_++;
    }
}

void ColourTable::copyPalette(unsigned char *red, unsigned char *green, unsigned char *blue) const {
    std::memcpy(red, red_, sizeof red_);
    std::memcpy(green, green_, sizeof green_);
    std::memcpy(blue, blue_, sizeof blue_);
}

// Builds the new map beside the old pixels and gives up at the first colour beyond the limit. With
// limit 16, a map of 200 entries that uses 12 colours shrinks to 12; a seventeenth colour leaves
// it as it was.
bool toExactColours(Picture &p, int limit) {
    if (limit == 0 || (p.isMap() && p.count <= limit)) return false;
    const size_t width = size_t(p.size.x), pixels = width * size_t(p.size.y);
    HostBuffer map = HostBuffer::alloc(pixels);
    if (!map) return false;
    auto table = std::make_unique<ColourTable>();
    const unsigned char *in = p.pixels.get();
    for (size_t row = 0; row < size_t(p.size.y); ++row) {
        // An interruption also answers false with the picture untouched; the status is left for a
        // later checkInterrupted to report.
        if (interruption()) return false;
        for (size_t column = 0; column < width; ++column) {
            uint32_t rgb;
            if (p.isMap()) {
                const unsigned char i = in[row * width + column];
                // Looking up colours rather than indices merges equal palette entries and drops
                // unused ones.
                rgb = uint32_t(p.red[i]) << 16 | uint32_t(p.green[i]) << 8 | p.blue[i];
            } else {
                rgb = planarColour(in + row * 3 * width, width, column);
            }
            const int index = table->indexOf(rgb, limit);
            if (index < 0) return false;
            map.get()[row * width + column] = uint8_t(index);
        }
    }
    // The palette is replaced only after the last pixel, since a map's old one is read until then.
    table->copyPalette(p.red, p.green, p.blue);
    p.count = table->count();
    p.pixels = std::move(map);
    return true;
}

int exactCapacity(int mode) {
    return mode == COLORMODE_256COLOR ? 256 : mode == COLORMODE_16COLOR ? 16 : 0;
}


// Gives 0 and prints nothing without an interruption. The comma appears only when there is text to
// follow it; null and empty both mean none.
int checkInterrupted(const std::string &name, const char *what) {
    const int status = interruption();
    if (status) fail(name, std::string("interrupted") + (what && *what ? ", " : "") + (what ? what : ""));
    return status;
}

int openInput(const std::string &path, Input &input, const std::string &shown) {
    if (std::string cause = input.file.open(path, shown); !cause.empty()) {
        // An interruption can be what ended the open, so it is reported in place of the cause.
        if (int status = checkInterrupted(input.file.shown(), "")) return status;
        return fail(input.file.shown(), cause);
    }
    input.found = findType(input.file.path());
    const int type = input.found.type;
    if (type < 0 || !isReadable(type)) return fail(input.file.shown(), readFailure(IMAGE_ERR_BAD_FORMAT, type));
    if (type != IMAGEFILE_IMG24) return 0;
    const std::string planes = planeFailure(input.file.isStandardInput() ? "" : input.file.path());
    return planes.empty() ? 0 : fail(input.file.shown(), planes);
}

std::string planeFailure(const std::string &header) {
    if (header.empty()) return "Img 24-bit files are four files (a header and three planes); name the header file";
    for (char plane : {'r', 'g', 'b'}) {
        const std::string name = planeName(header, plane);
        if (std::string reason = unreadableReason(name); !reason.empty())
            return "cannot open its plane file " + name + ": " + reason;
    }
    return "";
}

int readRgb(const Input &input, Picture &picture, const ImageSize *requested) {
    Phase phase("reading", input.file.shown());
    unsigned char *rgb = nullptr;
    const int status = imageRUX_readFileToRGB(&rgb, &picture.size, input.file.path().c_str(), input.found.type,
                                              requested, stopFunction());
    // Ownership is taken before any check, so every early return below frees the block.
    picture.pixels.reset(rgb);
    picture.count = 0;
    if (int stopped = checkInterrupted(input.file.shown(), "")) return stopped;
    if (status != 0) {
        picture.pixels.reset();
        return fail(input.file.shown(), readFailure(status, input.found.type));
    }
    return 0;
}

int readMap(const Input &input, Picture &picture, bool *noMapReader) {
    Phase phase("reading", input.file.shown());
    void *map = nullptr;
    int count = 0;
    const int status = vekImage_extReadFileToMap(&map, &picture.size, picture.red, picture.green, picture.blue, &count,
                                                 input.file.path().c_str(), input.found.type, 0, stopFunction());
    picture.pixels.reset(map);
    picture.count = count;
    if (int stopped = checkInterrupted(input.file.shown(), "")) return stopped;
    // Only a caller that passed the flag gets this quiet answer; for others the same status is a
    // printed failure.
    if (status == IMAGE_ERR_BAD_FORMAT && noMapReader) {
        picture.pixels.reset();
        *noMapReader = true;
        return 0;
    }
    if (status != 0) {
        picture.pixels.reset();
        return fail(input.file.shown(), readFailure(status, input.found.type));
    }
    return 0;
}

int prepareOutput(OutputFile &out, const std::string &target, int type) {
    if (std::string cause = out.prepare(target, type); !cause.empty()) return fail(shownOutput(target), cause);
    return 0;
}

int savePicture(const std::string &target, int type, int mode, const Picture &picture, int quality) {
    OutputFile out;
    if (int failed = prepareOutput(out, target, type)) return failed;
    return savePicture(out, target, type, mode, picture, quality);
}

std::string titleLine(const std::string &name) {
    std::string title = name;
    // The cast keeps bytes from 0x80 up, negative where char is signed, from counting as control
    // characters.
    for (char &c : title)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return "%%Title: " + title + "\r\n";
}

std::string writePicture(const std::string &path, const std::string &title, int type, int mode,
                         const Picture &picture, int quality) {
    int status;
    int osError;
    {
        Phase phase("writing", shownOutput(title));
        // Cleared so that a value left from earlier calls is not taken for the reason of this
        // write.
        errno = 0;
        const ImageSize size = picture.size;
        if (picture.isMap())
            status = imageRUX_extCreateFileFromMap(path.c_str(), type, mode, &size, picture.pixels.get(), picture.red,
                                                   picture.green, picture.blue, picture.count, quality, stopFunction());
        else
            status = imageRUX_extCreateFileFromRGB(path.c_str(), type, mode, &size, picture.pixels.get(), quality,
                                                   stopFunction());
        // Saved before the Phase ends and other calls can change it.
        osError = errno;
    }
    // Empty also stands for success, so callers must check for an interruption before they commit.
    if (interruption()) return "";
    if (status != 0) return writeFailure(status, type, osError ? osError : fullDiskError(path));
    // The file names itself after the name it was written under: the user's, not the temporary's.
    if (type == IMAGEFILE_POSTSCRIPT) return replaceInHead(path, titleLine(path), titleLine(title));
    return "";
}

int savePicture(OutputFile &out, const std::string &target, int type, int mode, const Picture &picture, int quality) {
    return finishOutput(out, target, writePicture(out.path(), target, type, mode, picture, quality));
}

int finishOutput(OutputFile &out, const std::string &target, const std::string &cause) {
    const std::string shown = shownOutput(target);
    // Must come before the cause is looked at: an interrupted write has an empty cause and would
    // otherwise be committed.
    if (int stopped = checkInterrupted(shown, out.targetExisted() ? "the old file is kept" : "nothing written")) return stopped;
    if (!cause.empty()) return fail(shown, cause);
    if (std::string failed = out.isStream() ? "" : out.commit(); !failed.empty()) return fail(shown, failed);
    return 0;
}

int saveTrueColour(const std::string &target, int type, Picture &picture) {
    const ExportModes modes = exportModes(type);
    if (!modes.offered) return usageError(shownOutput(target), "cannot write " + formatName(type) + " files");
    const int mode = modes.offers(COLORMODE_RGB) ? COLORMODE_RGB : modes.defaultMode;
    // The result is ignored on purpose: a picture with too many colours goes to the writer as true
    // colour.
    toExactColours(picture, exactCapacity(mode));
    return savePicture(target, type, mode, picture, 90);
}

int outputTypeOrFail(const std::string &typeOption, const std::string &target, int &status) {
    const int type = outputTypeOf(typeOption, target);
    status = 0;
    if (type < 0)
        status = usageError(shownOutput(target), target == "-" ? "name the output type with --type"
                                                               : "unknown output type (name one with --type)");
    return type;
}

}  // namespace vektool
