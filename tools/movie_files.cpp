#include "tools/movie_files.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "tools/messages.h"
#include "tools/progress.h"
#include "tools/types.h"

namespace vektool {
namespace {

// Where the number that numbered still files count up lies in a name: the last digits of the
// file's name before its extension (as the library finds it); npos when there are none.
std::pair<size_t, size_t> numberIn(const std::string &path) {
    const size_t slash = path.rfind('/'), dot = path.rfind('.');
    const size_t begin = slash == std::string::npos ? 0 : slash + 1;
    const size_t end = dot != std::string::npos && dot > begin ? dot : path.size();
    size_t last = end;
    while (last > begin && !std::isdigit(static_cast<unsigned char>(path[last - 1]))) --last;
    if (last == begin) return {std::string::npos, std::string::npos};
    size_t first = last;
    while (first > begin && std::isdigit(static_cast<unsigned char>(path[first - 1]))) --first;
    return {first, last};
}


// The name of still i: the number in the name increased by i, at least as wide as it was; the
// name itself when it holds no number.
std::string numberedName(const std::string &path, int i) {
    const auto [first, last] = numberIn(path);
    if (first == std::string::npos) return path;
    std::string digits = path.substr(first, last - first);
    long carry = i;
    for (size_t k = digits.size(); k-- > 0 && carry;) {
        const long sum = digits[k] - '0' + carry;
        digits[k] = char('0' + sum % 10);
        carry = sum / 10;
    }
    if (carry) digits = std::to_string(carry) + digits;
    return path.substr(0, first) + digits + path.substr(last);
}

// Paints one frame over the picture: imageRUX_getMovieFrame paints the first frame of a list,
// so a record that begins at the frame paints it alone, and the pictures compose frame by frame.
void paintOver(unsigned char *picture, const Movie &m, MovieFrame *frame) {
    Movie from = m;  // shares the frames and is never released
    from.firstFrame = frame;
    imageRUX_getMovieFrame(picture, nullptr, &from, 0);
}

// Every frame as a still file numbered from the output's name, in the mode, with exactly its
// colours where the mode holds them (as convert writes it); all through the output's temporary
// files, put in place together.
int saveStills(const Movie &m, int type, int mode, OutputFile &out, const std::string &output) {
    const bool rgb = m.colorCount == 0;
    const size_t bytes = size_t(m.size.x) * size_t(m.size.y) * (rgb ? 3 : 1);
    HostBuffer composed = HostBuffer::alloc(bytes);
    if (!composed) return fail(shownOutput(output), "not enough memory for the pictures");
    std::memset(composed.get(), 0, bytes);
    int index = 0;
    for (MovieFrame *f = m.firstFrame; f; f = f->next, ++index) {
        paintOver(composed.get(), m, f);
        Picture still;
        still.size = m.size;
        still.pixels = HostBuffer::alloc(bytes);
        if (!still.pixels) return fail(shownOutput(output), "not enough memory for the pictures");
        std::memcpy(still.pixels.get(), composed.get(), bytes);
        if (!rgb) {
            still.count = m.colorCount;
            std::memcpy(still.red, m.red, 256), std::memcpy(still.green, m.green, 256), std::memcpy(still.blue, m.blue, 256);
        }
        toExactColours(still, exactCapacity(mode));
        const std::string name = numberedName(output, index);
        const std::string cause = writePicture(numberedName(out.path(), index), name, type, mode, still, 90);
        if (int stopped = checkInterrupted(name, out.targetExisted() ? "the old files are kept" : "nothing written"))
            return stopped;
        if (!cause.empty()) return fail(name, cause);
    }
    if (std::string cause = out.commit(); !cause.empty()) return fail(shownOutput(output), cause);
    return 0;
}

// An RGB movie of at most 256 colours in all becomes a map movie of exactly those colours, so
// that the movie writer keeps them rather than choose a palette of its own; unchanged otherwise.
void toExactMovie(Movie &m) {
    if (m.colorCount != 0) return;
    auto table = std::make_unique<ColourTable>();
    std::vector<HostBuffer> maps;
    for (const MovieFrame *f = m.firstFrame; f; f = f->next) {
        const size_t w = f->image ? size_t(f->x1 - f->x0 + 1) : 0, h = f->image ? size_t(f->y1 - f->y0 + 1) : 0;
        maps.push_back(HostBuffer::alloc(w * h));
        if (!maps.back()) return;
        for (size_t row = 0; row < h; ++row)
            for (size_t column = 0; column < w; ++column) {
                const int index = table->indexOf(planarColour(f->image + row * 3 * w, w, column), 256);
                if (index < 0) return;
                maps.back().get()[row * w + column] = uint8_t(index);
            }
    }
    size_t i = 0;
    for (MovieFrame *f = m.firstFrame; f; f = f->next, ++i) {
        if (!f->image) continue;
        ruxSystem_vekFree(f->image);
        f->image = static_cast<unsigned char *>(maps[i].release());
    }
    m.colorCount = table->count();
    table->copyPalette(m.red, m.green, m.blue);
}

}  // namespace

bool isMovieType(int type) { return type == IMAGEFILE_FLI || type == IMAGEFILE_FLC; }

int readMovie(MovieOwner &movie, const Input &input, const unsigned char *red, const unsigned char *green,
              const unsigned char *blue, int count) {
    int status;
    {
        Phase phase("reading", input.file.shown());
        status = imageRUX_readMovie(&movie.m, input.file.path().c_str(), input.found.type, red, green, blue, count, 1.0,
                                    0, stopFunction(), progressFunction());
    }
    if (int stopped = checkInterrupted(input.file.shown(), "")) return stopped;
    if (status != 0) return fail(input.file.shown(), readFailure(status, input.found.type));
    if (movie.m.frameCount == 0) return fail(input.file.shown(), "no frames");
    // The speed that saves an FLC's delay again as it was; imageRUX_readMovie's is cut shorter.
    movie.milliseconds = movie.m.speed * 1000 / 70;
    if (isMovieType(input.found.type))
        vekMovie_readFileSpeed(input.file.path().c_str(), &movie.m.speed, &movie.milliseconds);
    return 0;
}

int openMovie(MovieOwner &movie, const std::string &path, Input &input) {
    if (int failed = openInput(path, input)) return failed;
    return readMovie(movie, input);
}

bool hasNumber(const std::string &path) { return numberIn(path).first != std::string::npos; }

int saveMovie(MovieOwner &movie, const std::string &typeOption, const std::string &output) {
    const std::string shown = shownOutput(output);
    int status = 0;
    const int type = outputTypeOrFail(typeOption, output, status);
    if (status) return status;
    int mode = COLORMODE_256COLOR;
    if (!isMovieType(type)) {
        const ExportModes modes = exportModes(type);
        if (!modes.offered) return usageError(shown, "cannot write " + formatName(type) + " files");
        mode = modes.offers(COLORMODE_RGB) ? COLORMODE_RGB : modes.defaultMode;
        if (!hasNumber(output)) return usageError(shown, "the name needs a number for the frames (such as out000.gif)");
    }
    OutputFile out;
    if (std::string cause = out.prepare(output, type, !isMovieType(type)); !cause.empty()) return fail(shown, cause);
    if (!isMovieType(type)) return saveStills(movie.m, type, mode, out, output);
    toExactMovie(movie.m);
    {
        Phase phase("writing", shown);
        status = imageRUX_extendedSaveMovie(out.path().c_str(), type, mode, &movie.m, 90, stopFunction(),
                                            progressFunction());
    }
    if (int stopped = checkInterrupted(shown, out.targetExisted() ? "the old file is kept" : "nothing written")) return stopped;
    if (status != 0) return fail(shown, writeFailure(status, type, 0));
    if (std::string cause = out.commit(); !cause.empty()) return fail(shown, cause);
    return 0;
}

}  // namespace vektool
