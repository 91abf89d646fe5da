#include <cstdarg>
#include <cstdio>
#include <string>

#include "codecs/postscript/postscript.h"
#include "core/file.h"
#include "core/memory.h"
#include "core/stop.h"

namespace vek::postscript {
namespace {

constexpr OnStop kOnStop = OnStop::Answer;

// One line of the prolog or epilogue, ended by CR LF unless `end` is false.
[[gnu::format(printf, 3, 4)]] bool line(File &out, bool end, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(out.get(), format, args);
    va_end(args);
    return n >= 0 && (!end || std::fputs("\r\n", out.get()) >= 0);
}

// The title comment carries the path as given, except that a control character in it (a line
// break above all) would end the comment and let the rest of the name be read as PostScript.
std::string titleText(const char *path) {
    std::string title = path ? path : "";
    for (char &c : title)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return title;
}

// The grey of a pixel, summed in this writer's own order (blue term first), which rounds a few
// pixels differently from the library's usual grey value.
inline unsigned char grey(int r, int g, int b) { return static_cast<unsigned char>(0.11 * b + 0.59 * g + 0.30 * r + 0.5); }

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

int writeRgb(const WriteRequest &request) {
    const char *name = request.name;
    const unsigned char *image = request.rgb();
    const ImageSize *size = request.size;
    const int mode = request.mode;
    if (mode != COLORMODE_RGB && mode != COLORMODE_GREYSCALE) return IMAGE_ERR_BAD_ARG;
    if (size->x <= 0 || size->y <= 0) return IMAGE_ERR_BAD_ARG;
    const bool colour = mode == COLORMODE_RGB;
    const int w = size->x, h = size->y;
    const size_t samples = size_t(w) * (colour ? 3 : 1);
    // A row line: two hexadecimal digits a sample, then CR LF.
    auto lineBytes = checkedProduct(int64_t(samples), 2);
    if (!lineBytes) return IMAGE_ERR_BAD_ARG;
    Scratch text = Scratch::tagged(tag("EPSl"), *lineBytes + 2);
    if (!text) return IMAGE_ERR_NO_MEMORY;
    // The page in points: the integer part of 1.25 points a pixel.
    const long long a = (5LL * w) / 4, b = (5LL * h) / 4;

    File out = File::open(name, "wb");
    if (!out) return IMAGE_ERR_CANNOT_OPEN;
    bool ok = line(out, true, "%%!PS-Adobe-2.0 EPSF-1.2") && line(out, true, "%%%%Creator: Tessaravonix 4.0") &&
              line(out, true, "%%%%Title: %s", titleText(name).c_str()) &&
              line(out, true, "%%%%BoundingBox: 0 0 %lld %lld", a, b);
    if (colour) {
        ok = ok && line(out, true, "/rstr %d string def", w) && line(out, true, "/gstr %d string def", w) &&
             line(out, true, "/bstr %d string def", w) && line(out, true, "%lld %lld scale", a, b) &&
             line(out, true, "%d %d 8 [%d 0 0 %d 0 %d]", w, h, w, -h, h) &&
             line(out, true, " {currentfile rstr readhexstring pop}") &&
             line(out, true, " {currentfile gstr readhexstring pop}") &&
             line(out, true, " {currentfile bstr readhexstring pop}") && line(out, true, " true 3 colorimage");
    } else {
        ok = ok && line(out, true, "/picstr %d string def", w) && line(out, true, "%lld %lld scale", a, b) &&
             line(out, false, "%d %d 8 [%d 0 0 %d 0 %d]", w, h, w, -h, h) &&
             line(out, true, " {currentfile picstr readhexstring pop} image");
    }
    if (!ok) return IMAGE_ERROR;

    const StopPoll &poll = request.stop;
    int answer = 0;
    unsigned char *t = text.data();
    for (int j = 0; j < h; ++j) {
        if ((answer = poll.plain()) != 0) break;
        // A row-planar row is its red, green and blue samples in the order the line wants them.
        const unsigned char *row = image + size_t(j) * 3 * size_t(w);
        size_t n = 0;
        for (size_t i = 0; i < samples; ++i) {
            const unsigned char v = colour ? row[i] : grey(row[i], row[i + size_t(w)], row[i + 2 * size_t(w)]);
            t[n++] = kHex[v >> 4];
            t[n++] = kHex[v & 15];
        }
        t[n++] = '\r';
        t[n++] = '\n';
        if (!out.write(t, n)) return IMAGE_ERROR;
    }
    if (!line(out, true, "showpage") || !line(out, true, "%%%%Trailer") || !out.close()) return IMAGE_ERROR;
    return answer ? stopStatus(kOnStop, answer) : 0;
}

const Codec codec = {
    .name = "postscript",
    .writeRgb = writeRgb,
};

namespace {

using namespace routes;

constexpr Format kFormats[] = {
    {.type = IMAGEFILE_POSTSCRIPT,
     .extension = "eps",
     .osType = tag("EPSF"),
     .title = "PostScript",
     .names = "eps postscript",
     .extensions = "eps ps",
     .defaultMode = COLORMODE_GREYSCALE,
     .exportModes = modeBit(COLORMODE_RGB) | modeBit(COLORMODE_GREYSCALE),
     .route = {.fromRgb = FromRgb::Codec},
     .codec = &codec},
};

}  // namespace

const FormatList formats = kFormats;

}  // namespace vek::postscript
