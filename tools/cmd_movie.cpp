// vekimage movie: what a movie holds, FLI/FLC files made of numbered still files, numbered still
// files of a movie, two movies joined with a transition.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/command.h"
#include "tools/messages.h"
#include "tools/picture.h"
#include "tools/progress.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// A movie that releases its frames.
struct MovieOwner {
    Movie m{};
    int milliseconds = 0;  // the delay between frames as the file gives it
    MovieOwner() = default;
    MovieOwner(const MovieOwner &) = delete;
    MovieOwner &operator=(const MovieOwner &) = delete;
    ~MovieOwner() { imageRUX_freeMovie(&m); }
};

bool isMovieType(int type) { return type == IMAGEFILE_FLI || type == IMAGEFILE_FLC; }

std::string speedText(const MovieOwner &movie) {
    return std::to_string(movie.m.speed) + "/70 s (" + std::to_string(movie.milliseconds) + " ms)";
}

// Reads a movie as true colour (or mapped to the palette when count > 0): an FLI/FLC file, or
// the numbered still files from `input` on.
int readMovie(MovieOwner &movie, const Input &input, const unsigned char *red = nullptr,
              const unsigned char *green = nullptr, const unsigned char *blue = nullptr, int count = 0) {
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

bool hasNumber(const std::string &path) { return numberIn(path).first != std::string::npos; }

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

// Saves as FLI/FLC, or as numbered still files in true colour where the type offers it, else in
// its default mode; every file through the temporary files of the output.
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

int movieInfo(const std::string &file) {
    MovieOwner movie;
    Input input;
    if (int failed = openMovie(movie, file, input)) return failed;
    const Movie &m = movie.m;
    const int type = input.found.type;
    std::printf("%s: %s, %d x %d, %d frame%s, %s between frames\n", input.file.shown().c_str(),
                isMovieType(type) ? formatName(type).c_str() : ("numbered " + formatName(type) + " files").c_str(),
                m.size.x, m.size.y, m.frameCount, m.frameCount == 1 ? "" : "s", speedText(movie).c_str());
    int index = 0;
    for (const MovieFrame *f = m.firstFrame; f; f = f->next, ++index) {
        if (f->image)
            std::printf("  frame %d: changes %d,%d to %d,%d\n", index, f->x0, f->y0, f->x1, f->y1);
        else
            std::printf("  frame %d: no change\n", index);
    }
    return 0;
}

struct MakeOptions {
    std::vector<std::string> files;  // OUTPUT FIRST, or FIRST with -o
    std::string output;
    int speed = 5;   // delay between frames in 1/70 s
    int colors = 0;  // palette size; 0: 256 colours chosen by the movie writer
};

int movieMake(const MakeOptions &o) {
    const bool named = !o.output.empty();
    if (o.files.size() != (named ? 1u : 2u))
        return usageError("movie make takes the output and the first still file (OUT FIRST, or FIRST -o OUT)");
    const std::string output = named ? o.output : o.files[0], first = named ? o.files[0] : o.files[1];
    if (!isMovieType(outputTypeOf("", output))) return usageError(output, "the output must be an .fli or .flc file");
    MovieOwner movie;
    Input input;
    if (int failed = openMovie(movie, first, input)) return failed;
    if (o.colors > 0) {
        // One palette of the asked size over every picture, then the frames mapped to it.
        const ImageSize size = movie.m.size;
        const size_t bytes = size_t(size.x) * size_t(size.y) * 3;
        HostBuffer all = HostBuffer::alloc(bytes * size_t(movie.m.frameCount));
        if (!all) return fail(input.file.shown(), "not enough memory for the pictures");
        for (int i = 0; i < movie.m.frameCount; ++i) {
            if (i > 0) std::memcpy(all.get() + bytes * size_t(i), all.get() + bytes * size_t(i - 1), bytes);
            imageRUX_getMovieFrame(all.get() + bytes * size_t(i), nullptr, &movie.m, i);
        }
        unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
        int count = 0;
        const ImageSize stacked{size.x, size.y * movie.m.frameCount};
        imageRUX_getOptimizedPalette(red, green, blue, &count, o.colors, all.get(), &stacked, stopFunction());
        if (int stopped = checkInterrupted(input.file.shown(), "")) return stopped;
        imageRUX_freeMovie(&movie.m);
        if (int failed = readMovie(movie, input, red, green, blue, count)) return failed;
    }
    movie.m.speed = o.speed;
    return saveMovie(movie, "", output);
}

struct SplitOptions {
    std::vector<std::string> files;  // INPUT OUTPUT, or INPUT with -o
    std::string output, type;
};

int movieSplit(const SplitOptions &o) {
    const bool named = !o.output.empty();
    if (o.files.size() != (named ? 1u : 2u))
        return usageError("movie split takes the movie and the first output file (IN OUT, or IN -o OUT)");
    MovieOwner movie;
    Input input;
    if (int failed = openMovie(movie, o.files[0], input)) return failed;
    return saveMovie(movie, o.type, named ? o.output : o.files[1]);
}

struct JoinOptions {
    std::vector<std::string> files;  // FIRST SECOND OUTPUT, or FIRST SECOND with -o
    std::string output;
    std::string transition = "none";  // none, wipe-left, wipe-top, crossfade
    int steps = 8;
    bool overlap = false;  // blend over the frames on both sides instead of adding frames
};

int movieJoin(const JoinOptions &o) {
    const bool named = !o.output.empty();
    if (o.files.size() != (named ? 2u : 3u))
        return usageError("movie join takes two movies and the output (FIRST SECOND OUT, or FIRST SECOND -o OUT)");
    static const char *const kKinds[] = {"none", "wipe-left", "wipe-top", "crossfade"};
    int kind = 0;
    for (int k = 0; k < 4; ++k)
        if (o.transition == kKinds[k]) kind = k;
    MovieOwner a, b;
    Input first, second;
    if (int failed = openMovie(a, o.files[0], first)) return failed;
    if (int failed = openMovie(b, o.files[1], second)) return failed;
    if (a.m.size.x != b.m.size.x || a.m.size.y != b.m.size.y)
        return fail(second.file.shown(), "its pictures are not the size of the first movie's");
    MovieFrame *last = a.m.firstFrame;
    while (last->next) last = last->next;
    const std::string output = named ? o.output : o.files[2];
    const int status = imageRUX_insertMovie(&a.m, last, &b.m, kind, o.steps, o.overlap ? 0 : 1, stopFunction());
    if (int stopped = checkInterrupted(shownOutput(output), "nothing written")) return stopped;
    if (status != 0) return fail(shownOutput(output), writeFailure(status, -1, 0));
    return saveMovie(a, "", output);
}

}  // namespace

Command addMovieCommand(CLI::App &parent) {
    CLI::App *movie = parent.add_subcommand("movie", "Read, make, split and join FLI/FLC animations");
    movie->require_subcommand(1);

    auto infoFile = std::make_shared<std::string>();
    CLI::App *info = movie->add_subcommand("info", "Show the size, frames and speed of a movie");
    info->add_option("file", *infoFile, "FLI/FLC file, or the first of numbered still files")->required();

    auto make = std::make_shared<MakeOptions>();
    CLI::App *makeApp = movie->add_subcommand("make", "Make an FLI/FLC file of numbered still files");
    makeApp->add_option("files", make->files, "OUT FIRST: the .fli or .flc file and the first still file, such as "
                                              "frame000.bmp (FIRST alone with -o)")
        ->required();
    makeApp->add_option("-o,--output", make->output, "Output .fli or .flc file");
    makeApp->add_option("--speed", make->speed, "Delay between frames in 1/70 s (default 5)")->check(CLI::Range(0, 1 << 20));
    makeApp->add_option("--colors", make->colors, "Palette size 1..256 (default 256)")->check(CLI::Range(1, 256));

    auto split = std::make_shared<SplitOptions>();
    CLI::App *splitApp = movie->add_subcommand("split", "Write every frame of a movie as a numbered still file");
    splitApp->add_option("files", split->files, "IN OUT: the movie and the first output file, such as out000.gif")
        ->required();
    splitApp->add_option("-o,--output", split->output, "The first output file");
    splitApp->add_option("-t,--type", split->type, "Output type (default: from the output's name)")->check(typeCheck());

    auto join = std::make_shared<JoinOptions>();
    CLI::App *joinApp = movie->add_subcommand("join", "Join two movies with a transition");
    joinApp->add_option("files", join->files, "FIRST SECOND OUT: the movies and the output FLI/FLC file or first still file")
        ->required();
    joinApp->add_option("-o,--output", join->output, "Output file");
    joinApp->add_option("--transition", join->transition, "none, wipe-left, wipe-top or crossfade (default none)")
        ->check(CLI::IsMember({"none", "wipe-left", "wipe-top", "crossfade"}));
    joinApp->add_option("--steps", join->steps, "Transition frames (default 8)")->check(CLI::Range(0, 1000));
    joinApp->add_flag("--overlap", join->overlap, "Blend over the frames on both sides instead of adding frames");

    return {movie, [=] {
                if (info->parsed()) return movieInfo(*infoFile);
                if (makeApp->parsed()) return movieMake(*make);
                if (splitApp->parsed()) return movieSplit(*split);
                return movieJoin(*join);
            }};
}

}  // namespace vektool
