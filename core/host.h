// The services the library takes from its host, split by concern. Every call the library makes
// into the host goes through vek::host(); the standalone host (host/) installs itself when the
// library is loaded, and a host or a test may put its own implementation of any one service in
// place with setHost().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "vekimage/types.h"

namespace vek {

// Host allocator (blocks handed to callers) and tagged allocator (scratch memory). A tag is four
// characters, the first in the most significant byte.
class MemoryServices {
public:
    virtual ~MemoryServices() = default;
    virtual void *malloc(size_t size) = 0;
    virtual void *calloc(size_t count, size_t size) = 0;
    virtual void free(void *block) = 0;
    virtual void *taggedMalloc(size_t size, uint32_t tag) = 0;
    virtual void *taggedCalloc(size_t count, size_t size, uint32_t tag) = 0;
    virtual void taggedFree(void *block) = 0;
    // The largest single block the library may take (a picture, or the working memory a
    // dependency is allowed). Readers refuse a picture beyond it before they allocate anything.
    virtual size_t largestBlock() { return SIZE_MAX; }
};

// Calls of host-language functions (stop and progress functions); identifier 0 is never passed.
class LanguageServices {
public:
    virtual ~LanguageServices() = default;
    virtual int callFunction(int identifier, const int *args, int argCount) = 0;
};

struct NameParts {
    std::string device;     // empty on POSIX
    std::string directory;  // with its trailing separator, or empty
    std::string base;
    std::string extension;  // without the dot
};

class FileNameServices {
public:
    virtual ~FileNameServices() = default;
    virtual NameParts parseName(const char *name) = 0;
    virtual std::string buildName(const char *device, const char *directory, const char *base,
                                  const char *extension) = 0;
    // The full name of an existing file: as given, or searched in the ':'-separated directories of
    // the configuration variable, with the default extension appended when the name has none.
    virtual std::optional<std::string> findFile(const char *name, const char *configVariable,
                                                const char *defaultExtension) = 0;
    virtual void setFileType(const char *path, int zero, uint32_t fileType, uint32_t creator) = 0;
    // The last run of digits of the base name increased by n, keeping its width.
    virtual std::optional<std::string> incrementNumber(const char *name, int n) = 0;
};

class ConversionServices {
public:
    virtual ~ConversionServices() = default;
    virtual long roundDoubleToLong(double value) = 0;
    virtual void sortDoubles(double *values, int count) = 0;
    // 3x4 row-major matrix: out[r] = m[4r]*x + m[4r+1]*y + m[4r+2]*z + m[4r+3].
    virtual void transformPoint(double out[3], const double matrix[12], const double in[3]) = 0;
};

// The message area (libtiff's warnings and errors).
class MessageServices {
public:
    virtual ~MessageServices() = default;
    virtual void messagePrint(const char *text) = 0;
};

// ---- Display services: screens, views and windows, dialogs, colours, design-file elements.

// The host's colour settings record of a screen: its current palette as red-green-blue triplets.
struct ColorSettings {
    int paletteCount = 0;
    unsigned char palette[256 * 3] = {};
};

// The graphics configuration and the screens' pixels and palettes.
class ScreenServices {
public:
    virtual ~ScreenServices() = default;
    virtual int screenCount() = 0;
    // The highest screen number a capture may name.
    virtual int highestScreen() = 0;
    virtual double screenGamma(int screen) = 0;
    // Copies the rectangle (corners in either order) into buffer, rows top to bottom: mode 1 one
    // palette index per pixel, mode 2 red, green and blue bytes per pixel. The result means
    // nothing; a host that captures nothing leaves the buffer as it was.
    virtual int saveImage(int screen, const ImageRect &rect, unsigned char *buffer, int mode) = 0;
    // 0 when it delivered the screen's palette: up to 256 triplets and their count.
    virtual int getPalette(unsigned char triplets[256 * 3], int *count, int screen) = 0;
    // The screen's colour settings, null when the host has none for that screen.
    virtual const ColorSettings *colorSettings(int screen) = 0;
};

struct PixelPoint {
    int32_t x = 0, y = 0;
};

// Views (numbered, y up) and windows (host handles, y down).
class ViewServices {
public:
    virtual ~ViewServices() = default;
    // 0 with the low and high corners of the view's content rectangle; units 1 asks for pixels.
    // Nonzero for a view the host does not have.
    virtual int contentCorners(PixelPoint *low, PixelPoint *high, int view, int units) = 0;
    // One row of true colour, pixel i at column x0 + i for the columns x0..x1, drawn at view row y
    // (dithered where the view needs it), clipped to the view.
    virtual void drawClipRow(int view, int x0, int x1, int y, const unsigned char *red, const unsigned char *green,
                             const unsigned char *blue) = 0;
    // The (x1 - x0 + 1) * (y1 - y0 + 1) bytes of data, row by row, into the window's rectangle;
    // the four values come unchanged from the library's caller.
    virtual void rasterDataDraw(void *window, const ImageRect &rect, const unsigned char *data, int zero,
                                intptr_t a, intptr_t b, intptr_t c, intptr_t d) = 0;
};

// The host's dialog state record: what its image display dialog shows when it opens.
struct DialogState {
    std::string fileName;
    int fileType = 0;
    int displayValue = 0;
};

// Dialogs, message boxes and message texts.
class DialogServices {
public:
    virtual ~DialogServices() = default;
    // The open dialog of that id, or null.
    virtual void *findDialog(int id, int zero) = 0;
    // Nonzero when the dialog opened.
    virtual int openDialog(int zero, int id) = 0;
    // Hands a new file to an open dialog.
    virtual void sendUserMessage(void *dialog, int zero, const char *fileName) = 0;
    virtual int openMessageBox(int id, const char *text, int style) = 0;
    // A message text of the host's resources (it may be a format with placeholders).
    virtual std::optional<std::string> fetchString(int number) = 0;
    virtual DialogState &dialogState() = 0;
};

// A colour in the host's HSV scale.
struct Hsv {
    int32_t hue = 0, saturation = 0, value = 0;
};

class ColorServices {
public:
    virtual ~ColorServices() = default;
    virtual void rgbToHsv(Hsv *out, const unsigned char rgb[3]) = 0;
    // count colours: packed 0, red-green-blue triplets; otherwise count reds, count greens, count
    // blues.
    virtual void hsvTable(Hsv *out, int count, const unsigned char *palette, int packed) = 0;
};

// The active settings of the design file (its type control block).
struct ActiveSettings {
    uint16_t graphicGroup = 0;
    uint16_t properties = 0;
    uint32_t symbology = 0;
};

// The design file: its active colour table and settings, and element descriptors, lists of
// elements that the caller adds to the drawing. An element's word at offset 2 counts the 16-bit
// words that follow the first two.
class DesignFileServices {
public:
    virtual ~DesignFileServices() = default;
    // 0 when it delivered the 256 triplets of the active colour table.
    virtual int getColorTable(unsigned char table[256 * 3]) = 0;
    // 0 when the table was attached to the design file under the name.
    virtual int attachColorTable(const char *name, const unsigned char table[256 * 3]) = 0;
    virtual ActiveSettings activeSettings() = 0;
    // The 32 bits a range value is stored as, written in machine order.
    virtual uint32_t toScanFormat(int32_t value) = 0;
    // 0 with a new descriptor holding a copy of the header element.
    virtual int newDescriptor(void **descriptor, void *zero, const unsigned char *header) = 0;
    // 0 when a copy of the element was appended.
    virtual int appendElement(void *descriptor, const unsigned char *element) = 0;
    virtual int validate(void *descriptor, int zero) = 0;
    virtual void freeDescriptor(void *descriptor) = 0;
};

// The services in use. host() never hands out a null member: a service nobody installed answers
// as a host without it would (no memory, function answers 0, names unparsed, messages dropped, no
// screens, views or dialogs, black colours, no design file).
struct Host {
    MemoryServices *memory = nullptr;
    LanguageServices *language = nullptr;
    FileNameServices *fileNames = nullptr;
    ConversionServices *conversions = nullptr;
    MessageServices *messages = nullptr;
    ScreenServices *screens = nullptr;
    ViewServices *views = nullptr;
    DialogServices *dialogs = nullptr;
    ColorServices *colors = nullptr;
    DesignFileServices *designFile = nullptr;
};

const Host &host();
// Puts the non-null services of `replacement` in place of the current ones and returns the set
// that was in use before, for the caller to restore.
Host setHost(const Host &replacement);
// Restores a set returned by setHost exactly (null members included become the unavailable
// service).
void restoreHost(const Host &saved);

// Puts services in place for its lifetime.
class ScopedHost {
public:
    explicit ScopedHost(const Host &replacement) : saved_(setHost(replacement)) {}
    ~ScopedHost() { restoreHost(saved_); }
    ScopedHost(const ScopedHost &) = delete;
    ScopedHost &operator=(const ScopedHost &) = delete;

private:
    Host saved_;
};

}  // namespace vek
