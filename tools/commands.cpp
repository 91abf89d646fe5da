/*
 * Runs the tool's jobs on image files and movies: listing formats, describing files, converting,
 * drawing, and making test cards, raster elements and animations. The functions that do a whole
 * job return an exit status, 0 or the 1 that fail gives after printing the cause, and describe
 * turns library codes into that cause. A conversion goes from the input to a palette map or an RGB
 * buffer, through reshape, and into the output file. Pixel buffers from the library are released
 * with ruxSystem_vekFree, while movies sit in a MovieOwner that frees their frames. Output types
 * come mostly from the file name, and TIFF is written uncompressed unless compression was asked
 * for.
 */
#include "tools/commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/testcard.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// Menu labels carry a tilde inside the text, so "A~B" comes out as "AB".
std::string plainLabel(const char *label) {
    std::string out;
    for (const char *c = label; *c; ++c)
        if (*c != '~') out += *c;
    return out;
}

// A type for which the library has no extension is shown as a star.
std::string extensionOf(int type) {
    char ext[32];
    return imageRUX_getExtension(ext, type) == 0 ? ext : "*";
}

// The name is searched in the import list first and then in the export list, so a type found in
// both gets its import label. Types in neither list fall through to the fixed names, and at last
// to their number.
std::string formatName(int type) {
    char label[32];
    int t = 0;
    for (int i = 0; imageRUX_getImportFormat(label, &t, i) == 0; ++i)
        if (t == type) return plainLabel(label);
    for (int i = 0; imageRUX_getExportFormat(label, &t, i) == 0; ++i)
        if (t == type) return plainLabel(label);
    if (type == IMAGEFILE_TIFF || type == IMAGEFILE_TIFF_COMPRESSED) return "TIFF";
    if (type == IMAGEFILE_FAX) return "raw fax";  // read by extension only, in no menu
    return "type " + std::to_string(type);
}

const char *modeName(int mode) {
    switch (mode) {
    case COLORMODE_RGB: return "true colour";
    case COLORMODE_16COLOR: return "16 colours";
    case COLORMODE_256COLOR: return "256 colours";
    case COLORMODE_GREYSCALE: return "greyscale";
    case COLORMODE_MONOCHROME: return "monochrome";
    default: return "unknown";
    }
}

// Origins 0 to 3 index the table; any other value gives "unknown" instead of reading past it.
const char *originName(int origin) {
    static const char *const names[] = {"upper left", "upper right", "lower left", "lower right"};
    return origin >= 0 && origin < 4 ? names[origin] : "unknown";
}

// One line about a failed read or write, naming the cause as the user sees it.
std::string describe(int status, int type, bool writing) {
    // This goes before the status, because for a PICT input the useful answer is the same
    // whichever code the read returned.
    if (!writing && type == IMAGEFILE_PICT) return "PICT files are written only";
    switch (status) {
    case IMAGE_ERR_CANNOT_OPEN: return writing ? "cannot create file" : "cannot open file";
    case IMAGE_ERR_NO_MEMORY: return "out of memory";
    case IMAGE_ERR_BAD_FORMAT:
        // One code covers three cases: a type that cannot be written, a name that led to no type
        // (negative), and content that does not fit the type.
        if (writing) return "cannot write " + formatName(type) + " files";
        if (type < 0) return "unknown file type";
        return "not a readable " + formatName(type) + " file";
    case IMAGE_ERR_READ: return "file is truncated";
    case IMAGE_ERR_CORRUPT: return "corrupt or truncated image data";
    case IMAGE_ERR_BAD_ARG: return writing ? "colour mode not supported by " + formatName(type) : "bad argument";
    case IMAGE_ERR_WRITE: return "write failed";
    case IMAGE_ERR_ABORTED: return "stopped";
    // The ROWFILE codes come from reading and writing by rows. They get wording of their own, so
    // that a short header is told apart from truncated pixels.
    case ROWFILE_CANNOT_OPEN: return writing ? "cannot create file" : "cannot open file";
    case ROWFILE_SHORT_HEADER: return "file is shorter than its header";
    case ROWFILE_WRONG_FORMAT: return writing ? "no row writer for this type" : "not a readable image file";
    case ROWFILE_UNSUPPORTED: return "unsupported kind of " + formatName(type) + " file";
    // An unlisted code is printed with its number, so that it can still be traced.
    default: return writing ? "write failed (status " + std::to_string(status) + ")"
                            : "read failed (status " + std::to_string(status) + ")";
    }
}

// Returning the exit status lets callers print and leave in one statement.
int fail(const std::string &file, const std::string &cause) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), cause.c_str());
    return 1;
}

bool parseSize(const std::string &text, ImageSize &size) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    // Exactly three conversions must succeed: "640x480" gives three, "640x480k" four because of
    // the extra character, and "640x" only two. The separator may be x or X.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (w <= 0 || h <= 0) return false;
    // Written only after every test, so a caller's default survives a bad text.
    size = {w, h};
    return true;
}

bool parseMode(const std::string &text, int &mode) {
    static const struct {
        const char *name;
        int mode;
    } kModes[] = {{"rgb", COLORMODE_RGB},        {"256", COLORMODE_256COLOR},      {"16", COLORMODE_16COLOR},
                  {"grey", COLORMODE_GREYSCALE}, {"gray", COLORMODE_GREYSCALE},    {"mono", COLORMODE_MONOCHROME}};
    // Both spellings of grey lead to the same mode. Names are compared exactly, so "RGB" is not
    // found, and mode is left untouched then.
    for (const auto &m : kModes)
        if (text == m.name) {
            mode = m.mode;
            return true;
        }
    return false;
}

// The output type: a number, an extension, or the output name's extension. TIFF is uncompressed
// unless compression was asked for.
int outputType(const ConvertOptions &o) {
    int type;
    if (o.type.empty()) {
        // Without a type option the output's name decides; a name the library does not know gives
        // a negative type, which convert refuses.
        type = imageRUX_typeFromExtension(o.output.c_str());
    } else if (std::strspn(o.type.c_str(), "0123456789") == o.type.size()) {
        // The text counts as a code only when it consists of digits from end to end, so a name
        // with a digit in it is still looked up as a name.
        type = std::atoi(o.type.c_str());
    } else {
        // The lookup wants a file name, so the option "gif" is tried as "x.gif".
        type = imageRUX_typeFromExtension(("x." + o.type).c_str());
        // The long spellings are set by hand, whatever the lookup answered. Either TIFF constant
        // would do here, since the compress option decides between them below.
        if (o.type == "tiff") type = IMAGEFILE_TIFF_COMPRESSED;
        if (o.type == "jpeg") type = IMAGEFILE_JPEG;
    }
    // Compression follows the option alone: a .tif name, a TIFF code and "tiff" all end as the
    // uncompressed type unless compress is set.
    if (type == IMAGEFILE_TIFF || type == IMAGEFILE_TIFF_COMPRESSED)
        type = o.compress ? IMAGEFILE_TIFF_COMPRESSED : IMAGEFILE_TIFF;
    return type;
}

// X0,Y0,X1,Y1 with 0 <= X0 <= X1 < width and 0 <= Y0 <= Y1 < height.
bool parseCrop(const std::string &text, const ImageSize &size, double rect[4]) {
    int v[4];
    char extra = 0;
    // Four conversions are wanted; a fifth means trailing text and refuses the crop.
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &extra) != 4) return false;
    // The corners are inclusive, so the whole of a 640x480 image is 0,0,639,479, and an X1 of 640
    // is already outside.
    if (v[0] < 0 || v[1] < 0 || v[0] > v[2] || v[1] > v[3] || v[2] >= size.x || v[3] >= size.y) return false;
    for (int i = 0; i < 4; ++i) rect[i] = v[i];
    return true;
}

// The crop (sampled to `scaled` when given), the turn and the mirrors of a map image (format 3)
// or a row-planar RGB image (format 5), in place of *image.
int reshape(void **image, ImageSize &size, int format, const ConvertOptions &o, const double *rect,
            const ImageSize *scaled) {
    if (rect) {
        // Both corners belong to the crop, hence the + 1: X0 10 and X1 19 give 10 columns. With a
        // requested size the same rectangle is sampled to that size instead.
        ImageSize cut = scaled ? *scaled : ImageSize{int(rect[2] - rect[0]) + 1, int(rect[3] - rect[1]) + 1};
        auto *out = static_cast<unsigned char *>(ruxSystem_vekMalloc(size_t(vekImage_memorySize(&cut, format))));
        if (!out) return IMAGE_ERR_NO_MEMORY;
        auto *in = static_cast<unsigned char *>(*image);
        // A map holds palette indices and RGB holds colour values, so each format has its own
        // extraction call. The source and the destination are separate buffers.
        const int status = format == IMAGEFORMAT_RGB ? vekImage_extractRGBSubImage(out, &cut, in, &size, rect)
                                                     : vekImage_extractByteMapSubImage(out, &cut, in, &size, rect, nullptr);
        if (status != 0) {
            // Only the new buffer is released on failure. *image still points to the source, which
            // the caller frees.
            ruxSystem_vekFree(out);
            return status;
        }
        // The source goes only after the extraction has succeeded, and *image then takes over the
        // new buffer, so there is one buffer to free at any time.
        ruxSystem_vekFree(in);
        *image = out;
        // The steps below and the caller work with the size of the cropped picture, not that of
        // the file.
        size = cut;
    }
    // The image and its size serve as both input and output, so after a quarter turn size holds
    // the new width and height.
    if (o.rotate != 0)
        if (int status = vekImage_rotate(image, &size, *image, &size, format, o.rotate, 0)) return status;
    // The mirrors come after the turn, so they act on the picture as it stands once rotated. Flip
    // and flop differ only in the direction flag, 0 or 1, and both may be set.
    if (o.flip)
        if (int status = vekImage_mirror(*image, &size, format, 0, 0)) return status;
    if (o.flop)
        if (int status = vekImage_mirror(*image, &size, format, 1, 0)) return status;
    return 0;
}

// Greyscale is left out on purpose of the test: convert accepts it beside these modes for an
// input, but not for an output on the palette path.
bool isPaletteMode(int mode) {
    return mode == COLORMODE_16COLOR || mode == COLORMODE_256COLOR || mode == COLORMODE_MONOCHROME;
}

// The kind of file within its format, for the kinds other programs write: ", GIF89a, interlaced",
// ", BMP RLE8", ", CMYK". Empty for the kinds the library writes itself (and anything unreadable),
// so that their lines stay as they are.
class FileBytes {
public:
    // The open may fail. f_ is then null, the methods below answer false or EOF, and the variant
    // functions return an empty note.
    explicit FileBytes(const std::string &name) : f_(std::fopen(name.c_str(), "rb")) {}
    ~FileBytes() {
        if (f_) std::fclose(f_);
    }
    // A copy would close the same FILE a second time.
    FileBytes(const FileBytes &) = delete;
    FileBytes &operator=(const FileBytes &) = delete;
    // All or nothing: a short read counts as failure, so callers never look at a partly filled
    // header.
    bool read(unsigned char *out, size_t n) { return f_ && std::fread(out, 1, n, f_) == n; }
    int next() { return f_ ? std::getc(f_) : EOF; }
    // Seeking past the end of a file succeeds, so a truncated file is noticed at the next read and
    // not here.
    bool skip(long n) { return f_ && std::fseek(f_, n, SEEK_CUR) == 0; }

private:
    std::FILE *f_;
};

// Low byte first: the bytes 34 12 (hex) give 0x1234.
unsigned le16(const unsigned char *p) { return p[0] | unsigned(p[1]) << 8; }

std::string gifVariant(FileBytes &in) {
    unsigned char screen[13];
    // Thirteen bytes are the six-byte signature and the seven-byte logical screen descriptor.
    if (!in.read(screen, sizeof screen)) return "";
    std::string notes = std::memcmp(screen, "GIF89a", 6) == 0 ? ", GIF89a" : "";
    // The top bit of the flags says that a global colour table follows. Its low three bits n give
    // 2^(n+1) entries of three bytes, so n = 7 skips 3 << 8 = 768 bytes.
    if ((screen[10] & 0x80) && !in.skip(3L << ((screen[10] & 7) + 1))) return notes;
    int block;
    // Extensions (0x21) may stand before the first image. Each has a label byte and then
    // sub-blocks led by their length, up to one of length 0. EOF is negative and so ends both
    // loops on a truncated file.
    while ((block = in.next()) == 0x21) {
        in.next();
        for (int length; (length = in.next()) > 0;) in.skip(length);
    }
    unsigned char image[9];
    // 0x2C starts an image descriptor of nine more bytes, and bit 0x40 of the last one marks
    // interlacing. Only the first image is looked at.
    if (block == 0x2C && in.read(image, sizeof image) && (image[8] & 0x40)) notes += ", interlaced";
    return notes;
}

std::string bmpVariant(FileBytes &in) {
    unsigned char h[34];
    // The 14-byte file header and the first four bytes of the next header, which hold that
    // header's own size.
    if (!in.read(h, 18)) return "";
    // A size of 12 is the old OS/2 header, whose fields are laid out differently, so the offsets
    // below must not be used on it.
    if (le16(h + 14) == 12) return ", OS/2 header";
    if (!in.read(h + 18, sizeof h - 18)) return "";
    // Offsets 28 and 30 are the bits per pixel and the compression. The low half of the
    // compression field is enough for the values tested here.
    const unsigned bits = le16(h + 28), compression = le16(h + 30);
    if (compression == 1) return ", BMP RLE8";
    if (compression == 2) return ", BMP RLE4";
    // A 16-bit file with compression 3 gives ", 16-bit bit fields"; without it the note is just ",
    // 16-bit". Other depths get no note.
    if (bits == 16 || bits == 32) return ", " + std::to_string(bits) + "-bit" + (compression == 3 ? " bit fields" : "");
    return "";
}

std::string jpegVariant(FileBytes &in) {
    unsigned char m[4];
    // A JPEG starts with the bytes FF D8; anything else gets no note.
    if (!in.read(m, 2) || m[0] != 0xFF || m[1] != 0xD8) return "";
    // Stays -1 until an Adobe segment says otherwise, so four components without one are reported
    // as CMYK.
    int transform = -1;
    while (in.read(m, 4) && m[0] == 0xFF) {
        const unsigned marker = m[1], length = unsigned(m[2]) << 8 | m[3];
        // The length is big-endian and counts its own two bytes. Below 2 it is invalid, and length
        // - 2 would wrap round to a huge unsigned number.
        if (length < 2) return "";
        unsigned char seg[12] = {};
        // At most 12 bytes of a segment are kept and the rest is skipped. A length of 14 keeps all
        // 12 and skips none; a length of 100 keeps 12 and skips 86.
        const unsigned have = length - 2 < sizeof seg ? length - 2 : unsigned(sizeof seg);
        if (!in.read(seg, have) || !in.skip(long(length - 2 - have))) return "";
        // APP14 with the text "Adobe" carries the colour transform in byte 11. It counts only if
        // it stands before the frame header, where the walk ends.
        if (marker == 0xEE && have >= 12 && std::memcmp(seg, "Adobe", 5) == 0) transform = seg[11];
        // The markers C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning), which share the range.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        // After the precision byte and two bytes each of height and width, byte 5 is the number of
        // components. Four of them with transform 2 are YCCK, otherwise CMYK; one or three get no
        // note.
        if (frame) return have >= 6 && seg[5] == 4 ? (transform == 2 ? ", YCCK" : ", CMYK") : "";
        // Compressed data follows the scan header, which can no longer be walked segment by
        // segment.
        if (marker == 0xDA) return "";
    }
    return "";
}

// The type chosen by the caller picks the parser, and each parser checks for itself that it could
// read what it needs.
std::string variantOf(const std::string &file, int type) {
    FileBytes in(file);
    switch (type) {
    case IMAGEFILE_GIF: return gifVariant(in);
    case IMAGEFILE_BMP: return bmpVariant(in);
    case IMAGEFILE_JPEG: return jpegVariant(in);
    default: return "";
    }
}

}  // namespace

int printFormats() {
    std::printf("Import formats:\n");
    std::printf("  %-22s %5s  %s\n", "format", "type", "extension");
    char label[32];
    int type = 0;
    // The library's list has no length to ask for; the first index that does not return 0 ends the
    // loop.
    for (int i = 0; imageRUX_getImportFormat(label, &type, i) == 0; ++i)
        std::printf("  %-22s %5d  %s\n", plainLabel(label).c_str(), type, extensionOf(type).c_str());

    std::printf("\nExport formats (colour modes offered, * = default):\n");
    std::printf("  %-22s %5s  %-9s %s\n", "format", "type", "extension", "modes");
    static const char *const modeNames[] = {"rgb", "256", "16", "grey", "mono"};
    static const int modeCodes[] = {COLORMODE_RGB, COLORMODE_256COLOR, COLORMODE_16COLOR, COLORMODE_GREYSCALE,
                                    COLORMODE_MONOCHROME};
    for (int i = 0; imageRUX_getExportFormat(label, &type, i) == 0; ++i) {
        // The flags are filled in the order of modeNames and modeCodes, so one index serves all
        // three. Changing the order in one place means changing it in all.
        int def = 0, flags[5] = {};
        std::string modes;
        // When the library gives no answer for a type, its modes column stays empty but the row is
        // still printed.
        if (imageRUX_getExportSupport(&def, &flags[0], &flags[1], &flags[2], &flags[3], &flags[4], type) == 0) {
            for (int m = 0; m < 5; ++m) {
                if (!flags[m]) continue;
                if (!modes.empty()) modes += ' ';
                modes += modeNames[m];
                if (modeCodes[m] == def) modes += '*';
            }
        }
        std::printf("  %-22s %5d  %-9s %s\n", plainLabel(label).c_str(), type, extensionOf(type).c_str(),
                    modes.c_str());
    }
    return 0;
}

int info(const std::vector<std::string> &files) {
    int exitStatus = 0;
    for (const auto &file : files) {
        // The name is tried first, and the file is opened to look at its content only when the
        // extension says nothing.
        int type = imageRUX_typeFromExtension(file.c_str());
        const char *how = "extension";
        if (type < 0) {
            type = vekImage_typeFromFile(file.c_str());
            how = "content";
            // Tested apart from the other negative results, so that a missing file is not called
            // an unknown type.
            if (type == IMAGE_ERR_CANNOT_OPEN) {
                exitStatus = fail(file, "cannot open file");
                continue;
            }
            if (type < 0) {
                // The loop goes on with the next file. Success never resets exitStatus, so one
                // failure is enough for the final 1.
                exitStatus = fail(file, "unknown file type");
                continue;
            }
        }
        ImageSize size{0, 0};
        int mode = 0, origin = 0;
        int status = imageRUX_readFileInfo(&size, &mode, &origin, file.c_str(), type);
        if (status != 0) {
            exitStatus = fail(file, describe(status, type, false));
            continue;
        }
        std::printf("%s: %s (type %d, by %s)%s, %d x %d, %s, origin %s\n", file.c_str(), formatName(type).c_str(),
                    type, how, variantOf(file, type).c_str(), size.x, size.y, modeName(mode), originName(origin));
    }
    return exitStatus;
}

// Options that need no input are checked first, then the header is read for the crop test and the
// choice of path. The pixels are read only after that.
int convert(const ConvertOptions &o) {
    const int type = outputType(o);
    if (type < 0) return fail(o.output, "unknown output type");
    int mode = 0;
    if (o.mode.empty()) {
        // Without a mode option the type's default is taken. The same call shows whether the type
        // can be written at all, and the flags it could also give are not needed.
        if (imageRUX_getExportSupport(&mode, nullptr, nullptr, nullptr, nullptr, nullptr, type) != 0)
            return fail(o.output, "cannot write " + formatName(type) + " files");
    } else if (!parseMode(o.mode, mode)) {
        return fail(o.output, "unknown colour mode \"" + o.mode + "\"");
    }
    ImageSize requested{0, 0};
    const bool sized = !o.size.empty();
    if (sized && !parseSize(o.size, requested)) return fail(o.output, "bad size \"" + o.size + "\" (want WxH)");

    // Palette files go to palette outputs without a detour through true colour.
    int inMode = 0;
    ImageSize size{0, 0};
    // The header alone gives the size, against which the crop is checked, and the mode, which
    // decides the path. The -1 leaves finding the type to the library.
    int status = imageRUX_readFileInfo(&size, &inMode, nullptr, o.input.c_str(), -1);
    if (status != 0) return fail(o.input, describe(status, imageRUX_typeFromExtension(o.input.c_str()), false));
    double rect[4];
    const bool crop = !o.crop.empty();
    if (crop && !parseCrop(o.crop, size, rect))
        return fail(o.input, "bad crop \"" + o.crop + "\" (want X0,Y0,X1,Y1 inside the " + std::to_string(size.x) +
                                 " x " + std::to_string(size.y) + " image)");
    // A crop is scaled by the sub-image sampling; without one the resampler scales while reading.
    const bool resize = sized && !crop;
    // With a crop the requested size goes to reshape; without one it goes to the RGB reader. The
    // two are never both set, so a picture is not scaled twice.
    const ImageSize *cropSize = sized && crop ? &requested : nullptr;
    // The map path needs a palette or grey input, a palette output and no resizing by the reader.
    // A 256-colour file cropped and saved in 16 colours takes it; the same file with only a new
    // size goes through RGB.
    bool mapPath = !resize && (isPaletteMode(inMode) || inMode == COLORMODE_GREYSCALE) && isPaletteMode(mode);

    if (mapPath) {
        unsigned char red[256], green[256], blue[256];
        int count = 0;
        void *map = nullptr;
        status = vekImage_extReadFileToMap(&map, &size, red, green, blue, &count, o.input.c_str(), -1, 0, 0);
        // Not an error for the user: clearing mapPath sends the file to the RGB branch below,
        // which is why that branch is a second if and not an else.
        if (status == IMAGE_ERR_BAD_FORMAT) {
            mapPath = false;  // the type has no palette reader (JPEG greys): go through true colour
        } else if (status != 0) {
            // A failed read may still have left a buffer behind.
            if (map) ruxSystem_vekFree(map);
            return fail(o.input, describe(status, imageRUX_typeFromExtension(o.input.c_str()), false));
        } else {
            // Map images are turned and cropped as palette indices, so the palette arrays stay
            // valid for the result.
            status = reshape(&map, size, IMAGEFORMAT_BYTEMAP, o, crop ? rect : nullptr, cropSize);
            if (status != 0) {
                // Whether reshape has replaced the buffer or not, map points to the one still
                // alive.
                ruxSystem_vekFree(map);
                return fail(o.input, describe(status, imageRUX_typeFromExtension(o.input.c_str()), false));
            }
            status = imageRUX_extCreateFileFromMap(o.output.c_str(), type, mode, &size,
                                                   static_cast<unsigned char *>(map), red, green, blue, count,
                                                   o.quality, 0);
            // Freed before the status is looked at, so a failed write does not leak it. The status
            // itself is tested after both paths.
            ruxSystem_vekFree(map);
        }
    }
    if (!mapPath) {
        void *rgb = nullptr;
        // Scaling happens inside the read when only a size was asked for, and size then holds the
        // result.
        status = imageRUX_readFileToRGB(reinterpret_cast<unsigned char **>(&rgb), &size, o.input.c_str(), -1,
                                        resize ? &requested : nullptr, 0);
        // Skipped after a failed read, so the single test below serves both steps and frees
        // whatever buffer there is.
        if (status == 0) status = reshape(&rgb, size, IMAGEFORMAT_RGB, o, crop ? rect : nullptr, cropSize);
        if (status != 0) {
            if (rgb) ruxSystem_vekFree(rgb);
            return fail(o.input, describe(status, imageRUX_typeFromExtension(o.input.c_str()), false));
        }
        status = imageRUX_extCreateFileFromRGB(o.output.c_str(), type, mode, &size, static_cast<unsigned char *>(rgb),
                                               o.quality, 0);
        ruxSystem_vekFree(rgb);
    }
    // Both paths leave the status of their write here, so the cause is worded for the output file
    // and its type.
    if (status != 0) return fail(o.output, describe(status, type, true));
    return 0;
}

// Writes a true-colour picture in the type of the output's name: as true colour where the type
// offers it, else in the type's default mode.
int saveTrueColour(const std::string &output, const ImageSize &size, const unsigned char *rgb) {
    int type = imageRUX_typeFromExtension(output.c_str());
    // There is no compression option on this way out, so a TIFF name is always saved uncompressed.
    if (type == IMAGEFILE_TIFF_COMPRESSED) type = IMAGEFILE_TIFF;
    if (type < 0) return fail(output, "unknown output type");
    int mode = COLORMODE_RGB;
    int offersRgb = 0;
    // The call fills mode with the type's default. That is replaced by true colour where it is
    // offered and kept otherwise.
    if (imageRUX_getExportSupport(&mode, &offersRgb, nullptr, nullptr, nullptr, nullptr, type) == 0 && offersRgb)
        mode = COLORMODE_RGB;
    // The 90 stands in the place where convert passes its quality option.
    int status = imageRUX_extCreateFileFromRGB(output.c_str(), type, mode, &size, rgb, 90, 0);
    if (status != 0) return fail(output, describe(status, type, true));
    return 0;
}

int testCard(const std::string &output, const std::string &sizeText) {
    // This size holds when sizeText is empty; a given text must parse or nothing is written.
    ImageSize size{640, 480};
    if (!sizeText.empty() && !parseSize(sizeText, size)) return fail(output, "bad size \"" + sizeText + "\"");
    std::vector<unsigned char> rgb = makeTestCard(size.x, size.y);
    return saveTrueColour(output, size, rgb.data());
}

int draw(const std::string &input, const std::string &viewSize, const std::string &output) {
    ImageSize size{0, 0};
    // The size is parsed first, so the view is never made from a bad one; both failures share one
    // message. The corners are inclusive, hence size - 1: a width of 640 ends at column 639.
    if (!parseSize(viewSize, size) || vekHost_createView(1, 0, 0, size.x - 1, size.y - 1) != 0)
        return fail(output, "bad view size \"" + viewSize + "\" (want WxH, at most 32768 a side)");
    int status = imageRUX_draw(1, input.c_str());
    if (status != 0) return fail(input, describe(status, imageRUX_typeFromExtension(input.c_str()), false));
    // Three bytes a pixel, with the factors widened before the product so that a large view does
    // not overflow an int.
    std::vector<unsigned char> shown(size_t(size.x) * size_t(size.y) * 3);
    if (vekHost_getViewPixels(1, shown.data(), shown.size(), nullptr) != 0) return fail(output, "view lost");
    // What the view showed is now in the vector, so it can be destroyed before the save.
    vekHost_destroyView(1);
    return saveTrueColour(output, size, shown.data());
}

namespace {

bool parseOrigin(const std::string &text, double (&origin)[3]) {
    char extra = 0;
    // Three numbers and nothing after them: the character at the end is converted only if text is
    // left over, which makes the count 4 and refuses it.
    return std::sscanf(text.c_str(), "%lf,%lf,%lf%c", &origin[0], &origin[1], &origin[2], &extra) == 3;
}

const char *rasterCause(int status) {
    switch (status) {
    case IMAGE_ERR_BAD_ARG: return "image, scale, level or origin out of range for raster elements";
    case IMAGE_ERR_NO_MEMORY: return "out of memory";
    default: return "raster elements not made";
    }
}

}  // namespace

// The image becomes an RGB buffer, then an element list, then plain bytes for the file. Each form
// is released as soon as the next one exists.
int raster(const RasterOptions &o) {
    double origin[3];
    if (!parseOrigin(o.origin, origin)) return fail(o.output, "bad origin \"" + o.origin + "\" (want X,Y,Z)");
    unsigned char *rgb = nullptr;
    ImageSize size{0, 0};
    int status = imageRUX_readFileToRGB(&rgb, &size, o.input.c_str(), -1, nullptr, 0);
    if (status != 0) {
        if (rgb) ruxSystem_vekFree(rgb);
        return fail(o.input, describe(status, imageRUX_typeFromExtension(o.input.c_str()), false));
    }
    void *list = nullptr;
    status = imageRUX_createRasterFromRGB(&list, rgb, &size, origin, o.scale, o.level, o.useColorTable,
                                          o.background, 0);
    // The elements are made, or have failed, by now, so freeing the pixels before the status test
    // covers both outcomes.
    ruxSystem_vekFree(rgb);
    if (status != 0) {
        // A failed call may still have set the list, so it is tested by itself.
        if (list) vekHost_freeElementList(list);
        return fail(o.input, rasterCause(status));
    }
    // The first call has no buffer and returns only the length; the second copies the bytes. A
    // length of 0 or less leaves an empty vector.
    const long length = vekHost_getElementBytes(list, nullptr, 0);
    std::vector<unsigned char> bytes(size_t(length > 0 ? length : 0));
    vekHost_getElementBytes(list, bytes.data(), bytes.size());
    vekHost_freeElementList(list);
    std::FILE *out = std::fopen(o.output.c_str(), "wb");
    if (!out) return fail(o.output, "cannot create file");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The close is tested first so that it always happens, even after a short write. It may also
    // report an error that buffering had hidden from fwrite.
    if (std::fclose(out) != 0 || !written) return fail(o.output, "write failed");
    std::printf("%s: %d x %d pixels, %zu bytes of raster elements\n", o.output.c_str(), size.x, size.y, bytes.size());
    return 0;
}

// ---- Movies

namespace {

// A movie that releases its frames.
struct MovieOwner {
    // Starts empty, so the destructor has a defined value to release even when the read never
    // happened.
    Movie m{};
    ~MovieOwner() { imageRUX_freeMovie(&m); }
};

std::string speedText(int speed) {
    // Whole milliseconds, rounded down: 7 gives exactly 100 ms and 5 gives 71 ms.
    return std::to_string(speed) + "/70 s (" + std::to_string(speed * 1000 / 70) + " ms)";
}

// Reads a movie as true colour: an FLI/FLC file, or the numbered still files from `path` on.
int readRgbMovie(MovieOwner &movie, const std::string &path) {
    // The null palette and the count of 0 ask for true colour, and -1 leaves the type to the
    // library. movieMake makes the same call with a palette to get mapped frames.
    const int status = imageRUX_readMovie(&movie.m, path.c_str(), -1, nullptr, nullptr, nullptr, 0, 1.0, 0, 0, 0);
    if (status != 0) return fail(path, describe(status, imageRUX_typeFromExtension(path.c_str()), false));
    // An empty movie is refused here, so callers may use firstFrame without a test; movieJoin
    // does.
    if (movie.m.frameCount == 0) return fail(path, "no frames");
    return 0;
}

// Saves as FLI/FLC, or as numbered still files in true colour where the type offers it, else in
// its default mode.
int saveMovieAs(MovieOwner &movie, const std::string &output) {
    int type = imageRUX_typeFromExtension(output.c_str());
    if (type == IMAGEFILE_TIFF_COMPRESSED) type = IMAGEFILE_TIFF;
    if (type < 0) return fail(output, "unknown output type");
    // The 256-colour mode is what FLI and FLC are saved with. For stills the support call
    // overwrites it with the type's default, and true colour then takes precedence if offered.
    int mode = COLORMODE_256COLOR, offersRgb = 0;
    if (type != IMAGEFILE_FLI && type != IMAGEFILE_FLC) {
        if (imageRUX_getExportSupport(&mode, &offersRgb, nullptr, nullptr, nullptr, nullptr, type) != 0)
            return fail(output, "cannot write " + formatName(type) + " files");
        if (offersRgb) mode = COLORMODE_RGB;
    }
    const int status = imageRUX_extendedSaveMovie(output.c_str(), type, mode, &movie.m, 90, 0, 0);
    // For stills a bad argument is explained as a name without a number, as each frame needs a
    // file name of its own. FLI and FLC hold all frames in one file, so the general wording is
    // used there.
    if (status == IMAGE_ERR_BAD_ARG && type != IMAGEFILE_FLI && type != IMAGEFILE_FLC)
        return fail(output, "the name needs a number for the frames (such as out000.gif)");
    if (status != 0) return fail(output, describe(status, type, true));
    return 0;
}

bool isMovieType(int type) { return type == IMAGEFILE_FLI || type == IMAGEFILE_FLC; }

}  // namespace

int movieInfo(const std::string &file) {
    MovieOwner movie;
    if (int failed = readRgbMovie(movie, file)) return failed;
    const Movie &m = movie.m;
    // The type is found again for the printed line, since the read above does not return the one
    // it used. As in info, the extension goes before the content.
    int type = imageRUX_typeFromExtension(file.c_str());
    if (type < 0) type = vekImage_typeFromFile(file.c_str());
    std::printf("%s: %s, %d x %d, %d frame%s, %s between frames\n", file.c_str(),
                isMovieType(type) ? formatName(type).c_str() : ("numbered " + formatName(type) + " files").c_str(),
                m.size.x, m.size.y, m.frameCount, m.frameCount == 1 ? "" : "s", speedText(m.speed).c_str());
    int index = 0;
    for (const MovieFrame *f = m.firstFrame; f; f = f->next, ++index) {
        // No image means that the frame leaves the picture before it as it was.
        if (f->image)
            std::printf("  frame %d: changes %d,%d to %d,%d\n", index, f->x0, f->y0, f->x1, f->y1);
        else
            std::printf("  frame %d: no change\n", index);
    }
    return 0;
}

int movieMake(const MovieMakeOptions &o) {
    const int type = imageRUX_typeFromExtension(o.output.c_str());
    // An unknown extension gives a negative type and is refused here too, before any still is
    // read.
    if (!isMovieType(type)) return fail(o.output, "the output must be an .fli or .flc file");
    MovieOwner movie;
    if (int failed = readRgbMovie(movie, o.first)) return failed;
    // With colors at 0 the true-colour frames go straight to the writer, which then has to choose
    // the colours.
    if (o.colors > 0) {
        // One palette of the asked size over every picture, then the frames mapped to it.
        const ImageSize size = movie.m.size;
        const size_t bytes = size_t(size.x) * size_t(size.y) * 3;
        std::vector<unsigned char> all(bytes * size_t(movie.m.frameCount));
        for (int i = 0; i < movie.m.frameCount; ++i) {
            // Each picture starts as a copy of the one before, and the frame's changes are laid
            // over it. Frame 0 has none before it and starts from the vector's zeros.
            if (i > 0) std::memcpy(all.data() + bytes * size_t(i), all.data() + bytes * size_t(i - 1), bytes);
            imageRUX_getMovieFrame(all.data() + bytes * size_t(i), nullptr, &movie.m, i);
        }
        unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
        int count = 0;
        // The pictures follow each other in memory, so twelve of 100x50 can be passed as a single
        // image of 100x600. The palette is then chosen over all of them at once.
        const ImageSize stacked{size.x, size.y * movie.m.frameCount};
        imageRUX_getOptimizedPalette(red, green, blue, &count, o.colors, all.data(), &stacked, 0);
        // The first set of frames must go before the struct is filled again, or nothing would
        // point to them any more.
        imageRUX_freeMovie(&movie.m);
        const int status =
            imageRUX_readMovie(&movie.m, o.first.c_str(), -1, red, green, blue, count, 1.0, 0, 0, 0);
        if (status != 0) return fail(o.first, describe(status, imageRUX_typeFromExtension(o.first.c_str()), false));
    }
    // Has to follow the reads, since they fill in the movie's own speed.
    movie.m.speed = o.speed;
    return saveMovieAs(movie, o.output);
}

// Reading and saving are all there is to it: saveMovieAs writes one file per frame when the output
// name has a still type.
int movieSplit(const std::string &input, const std::string &output) {
    MovieOwner movie;
    if (int failed = readRgbMovie(movie, input)) return failed;
    return saveMovieAs(movie, output);
}

int movieJoin(const MovieJoinOptions &o) {
    static const char *const kKinds[] = {"none", "wipe-left", "wipe-top", "crossfade"};
    // The names are not checked elsewhere in this function, so -1 marks one that is not in the
    // table. Otherwise the index is the library's number for the transition.
    int kind = -1;
    for (int k = 0; k < 4; ++k)
        if (o.transition == kKinds[k]) kind = k;
    if (kind < 0) return fail(o.output, "unknown transition \"" + o.transition + "\"");
    MovieOwner a, b;
    if (int failed = readRgbMovie(a, o.first)) return failed;
    if (int failed = readRgbMovie(b, o.second)) return failed;
    if (a.m.size.x != b.m.size.x || a.m.size.y != b.m.size.y)
        return fail(o.second, "its pictures are not the size of the first movie's");
    // Finds the frame after which the second movie is inserted; the first movie has at least one,
    // as readRgbMovie has made sure.
    MovieFrame *last = a.m.firstFrame;
    while (last->next) last = last->next;
    // The last but one argument is 1 to add frames for the transition and 0 to blend over existing
    // ones, the reverse of overlap. The result is built in a, while b is only the source.
    const int status = imageRUX_insertMovie(&a.m, last, &b.m, kind, o.steps, o.overlap ? 0 : 1, 0);
    // No file is involved yet, so there is no type to name and -1 is passed.
    if (status != 0) return fail(o.output, describe(status, -1, true));
    return saveMovieAs(a, o.output);
}

}  // namespace vektool
