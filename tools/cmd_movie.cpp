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

#include "tools/animation.h"
#include "tools/command.h"
#include "tools/messages.h"
#include "tools/movie_files.h"
#include "tools/picture.h"
#include "tools/progress.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {
namespace {

// Prints the two fields side by side; they can differ slightly, because movieMake rounds each of
// them on its own from the delay it was given.
std::string speedText(const MovieOwner &movie) {
    return std::to_string(movie.m.speed) + "/70 s (" + std::to_string(movie.milliseconds) + " ms)";
}

// Zero and negative counts part ways here: 0 repeats without end, while a negative count is told
// as a single play, just like 1.
std::string loopText(int32_t loopCount) {
    if (loopCount == 0) return "loops for ever";
    if (loopCount < 0 || loopCount == 1) return "plays once";
    return "plays " + std::to_string(loopCount) + " times";
}

// An animated GIF: its screen, frames with their delays, and how often it plays (from the
// frames' records, no pixel decoded).
int gifInfo(const Input &input, int count) {
    VekReadOptions o;
    vekPicture_initReadOptions(&o);
    o.type = input.found.type;
    o.flags = VEK_READ_HEADER_ONLY;
    // The option's own index is the loop counter, so each round asks the reader for the next frame
    // without touching the other options.
    for (o.index = 0; o.index < count; ++o.index) {
        VekPicture *frame = nullptr;
        // A frame that cannot be read ends the command with its failure status; the lines of the
        // frames before it have been printed by then.
        if (int status = vekPicture_read(&frame, input.file.path().c_str(), &o))
            return fail(input.file.shown(), readFailure(status, input.found.type));
        // The screen size and the loop count are taken from frame 0, so the heading can be printed
        // without a read of its own.
        if (o.index == 0)
            std::printf("%s: animated GIF, %d x %d, %d frames, %s\n", input.file.shown().c_str(), frame->width,
                        frame->height, count, loopText(frame->loopCount).c_str());
        // The delay is held in milliseconds and rounded to the nearest hundredth of a second: 44
        // ms gives 4 cs, 45 ms gives 5 cs.
        std::printf("  frame %d: %d cs (%d ms)\n", o.index, (frame->delay + 5) / 10, frame->delay);
        // Each read hands over a new picture, so it is released before the next round; nothing of
        // it is kept.
        vekPicture_free(frame);
    }
    return 0;
}

// Tells of an animated GIF through gifInfo, and of anything else by loading it as a movie and
// walking its linked list of frames.
int movieInfo(const std::string &file) {
    MovieOwner movie;
    Input input;
    if (int failed = openInput(file, input)) return failed;
    // A GIF of a single frame is no animation here: it falls through to readMovie and is treated
    // as a numbered still file.
    if (input.found.type == IMAGEFILE_GIF)
        if (const int count = frameCountOf(input); count > 1) return gifInfo(input, count);
    if (int failed = readMovie(movie, input)) return failed;
    const Movie &m = movie.m;
    const int type = input.found.type;
    // A still type means that the movie was put together from numbered files, so the heading names
    // it that way instead of as one movie file.
    std::printf("%s: %s, %d x %d, %d frame%s, %s between frames\n", input.file.shown().c_str(),
                isMovieType(type) ? formatName(type).c_str() : ("numbered " + formatName(type) + " files").c_str(),
                m.size.x, m.size.y, m.frameCount, m.frameCount == 1 ? "" : "s", speedText(movie).c_str());
    int index = 0;
    for (const MovieFrame *f = m.firstFrame; f; f = f->next, ++index) {
        // A frame without an image stands for a repeat of the picture before it, so it has no
        // rectangle to print but still counts in the index.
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
    int delay = -1;  // the same in 1/100 s, when given
    int loop = 0;    // animated GIF: 0 for ever, n plays
    int colors = 0;  // palette size; 0: 256 colours chosen by the movie writer
};

// Opens the numbered stills as one movie, reads them again with a shared palette if a size was
// asked for, then sets the timing and saves. The timing comes after the palette part because that
// part loads the movie anew.
int movieMake(const MakeOptions &o) {
    const bool named = !o.output.empty();
    // With -o the list holds just the first still; without it, the output comes before the still.
    // The command line accepts a list of one or more names, so the exact count is checked here.
    if (o.files.size() != (named ? 1u : 2u))
        return usageError("movie make takes the output and the first still file (OUT FIRST, or FIRST -o OUT)");
    const std::string output = named ? o.output : o.files[0], first = named ? o.files[0] : o.files[1];
    // The type is judged by the output's name before any input is opened, so a wrong ending is
    // reported without reading the pictures.
    const int type = outputTypeOf("", output);
    if (!isAnimationType(type)) return usageError(output, "the output must be an .fli, .flc or .gif file");
    MovieOwner movie;
    Input input;
    if (int failed = openMovie(movie, first, input)) return failed;
    if (o.colors > 0) {
        // One palette of the asked size over every picture, then the frames mapped to it.
        const ImageSize size = movie.m.size;
        // Three bytes a pixel, red, green and blue: a 320 x 200 picture takes 192000 bytes. The
        // casts come before the products so that they are formed in size_t.
        const size_t bytes = size_t(size.x) * size_t(size.y) * 3;
        HostBuffer all = HostBuffer::alloc(bytes * size_t(movie.m.frameCount));
        if (!all) return fail(input.file.shown(), "not enough memory for the pictures");
        for (int i = 0; i < movie.m.frameCount; ++i) {
            // A frame may hold just a changed rectangle, or no change at all, so each buffer
            // starts as a copy of the picture before it and the frame is laid over that.
            if (i > 0) std::memcpy(all.get() + bytes * size_t(i), all.get() + bytes * size_t(i - 1), bytes);
            imageRUX_getMovieFrame(all.get() + bytes * size_t(i), nullptr, &movie.m, i);
        }
        unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
        int count = 0;
        // The pictures lie one after another in memory, so they pass as a single tall one: 10
        // frames of 320 x 200 become 320 x 2000, and one palette is chosen from them all.
        const ImageSize stacked{size.x, size.y * movie.m.frameCount};
        imageRUX_getOptimizedPalette(red, green, blue, &count, o.colors, all.get(), &stacked, stopFunction());
        // The palette search can be stopped midway; leaving here keeps a half-made palette from
        // being used for the second read.
        if (int stopped = checkInterrupted(input.file.shown(), "")) return stopped;
        // The first reading is released before the same owner is filled again, this time with the
        // frames mapped to the new palette.
        imageRUX_freeMovie(&movie.m);
        if (int failed = readMovie(movie, input, red, green, blue, count)) return failed;
    }
    // A delay of 0 or more wins over the speed; -1 means that none was given. It is rounded to the
    // nearest 1/70 s: 10 cs gives (700 + 50) / 100 = 7, and 4 cs gives 330 / 100 = 3.
    movie.m.speed = o.delay >= 0 ? (o.delay * 70 + 50) / 100 : o.speed;
    // Milliseconds come from the value as the user gave it, not from the rounded speed: 4 cs stays
    // 40 ms although 3/70 s is nearly 43. The default speed of 5 gives 5000 / 70 = 71 ms.
    movie.milliseconds = o.delay >= 0 ? o.delay * 10 : o.speed * 1000 / 70;
    return saveAnyMovie(movie, "", output, true, o.loop);
}

struct SplitOptions {
    std::vector<std::string> files;  // INPUT OUTPUT, or INPUT with -o
    std::string output, type;
};

// Opens the movie, or the animation, and writes its frames as stills; an explicit type is passed
// along with the name of the first output.
int movieSplit(const SplitOptions &o) {
    const bool named = !o.output.empty();
    if (o.files.size() != (named ? 1u : 2u))
        return usageError("movie split takes the movie and the first output file (IN OUT, or IN -o OUT)");
    MovieOwner movie;
    Input input;
    if (int failed = openAnyMovie(movie, o.files[0], input)) return failed;
    return saveMovie(movie, o.type, named ? o.output : o.files[1]);
}

struct JoinOptions {
    std::vector<std::string> files;  // FIRST SECOND OUTPUT, or FIRST SECOND with -o
    std::string output;
    std::string transition = "none";  // none, wipe-left, wipe-top, crossfade
    int steps = 8;
    bool overlap = false;  // blend over the frames on both sides instead of adding frames
};

// Inserts the second movie behind the last frame of the first and saves the first, which then
// holds the result.
int movieJoin(const JoinOptions &o) {
    const bool named = !o.output.empty();
    if (o.files.size() != (named ? 2u : 3u))
        return usageError("movie join takes two movies and the output (FIRST SECOND OUT, or FIRST SECOND -o OUT)");
    // The position in this list is the code handed to the library, so the order matters. The same
    // names are listed in the check of --transition, and a name added to one belongs in the other.
    static const char *const kKinds[] = {"none", "wipe-left", "wipe-top", "crossfade"};
    int kind = 0;
    for (int k = 0; k < 4; ++k)
        if (o.transition == kKinds[k]) kind = k;
    MovieOwner a, b;
    Input first, second;
    if (int failed = openAnyMovie(a, o.files[0], first)) return failed;
    if (int failed = openAnyMovie(b, o.files[1], second)) return failed;
    // Both sides must match exactly, since the pictures are joined without any scaling.
    if (a.m.size.x != b.m.size.x || a.m.size.y != b.m.size.y)
        return fail(second.file.shown(), "its pictures are not the size of the first movie's");
    MovieFrame *last = a.m.firstFrame;
    while (last->next) last = last->next;
    const std::string output = named ? o.output : o.files[2];
    // The last but one argument is 1 when the transition adds frames of its own and 0 when it
    // blends over existing ones, the reverse of the overlap flag.
    const int status = imageRUX_insertMovie(&a.m, last, &b.m, kind, o.steps, o.overlap ? 0 : 1, stopFunction());
    // Asked before the status is looked at, so that a stop by the user is reported as such and not
    // as a failure to write.
    if (int stopped = checkInterrupted(shownOutput(output), "nothing written")) return stopped;
    if (status != 0) return fail(shownOutput(output), writeFailure(status, -1, 0));
    // A GIF output is an animation, numbered ones are still files.
    return saveAnyMovie(a, "", output, !hasNumber(output));
}

}  // namespace

// The parser writes into the option structs during parsing, after this function has returned. They
// are therefore held by shared pointers, which the returned function captures by value and keeps
// alive until the command has run.
Command addMovieCommand(CLI::App &parent) {
    CLI::App *movie = parent.add_subcommand("movie", "Read, make, split and join FLI/FLC and animated GIF movies");
    // Exactly one subcommand must be given, which is why the function returned below can take join
    // for granted once the other three are ruled out.
    movie->require_subcommand(1);

    auto infoFile = std::make_shared<std::string>();
    CLI::App *info = movie->add_subcommand("info", "Show the size, frames and speed of a movie");
    info->add_option("file", *infoFile, "FLI/FLC or animated GIF file, or the first of numbered still files")->required();

    auto make = std::make_shared<MakeOptions>();
    CLI::App *makeApp = movie->add_subcommand("make", "Make an FLI/FLC or animated GIF file of numbered still files");
    makeApp->add_option("files", make->files, "OUT FIRST: the .fli, .flc or .gif file and the first still file, such "
                                              "as frame000.bmp (FIRST alone with -o)")
        ->required();
    makeApp->add_option("-o,--output", make->output, "Output .fli, .flc or .gif file");
    // The upper limit keeps the later product with 1000 inside a 32-bit int: 1048576 * 1000 is
    // 1048576000.
    makeApp->add_option("--speed", make->speed, "Delay between frames in 1/70 s (default 5)")->check(CLI::Range(0, 1 << 20));
    // The range starts at 0, so the -1 that marks a missing delay cannot be typed.
    makeApp->add_option("--delay", make->delay, "Delay between frames in 1/100 s (instead of --speed)")
        ->check(CLI::Range(0, 65535));
    makeApp->add_option("--loop", make->loop, "Animated GIF: plays this many times, 0 for ever (default 0)")
        ->check(CLI::Range(0, 65536));
    // Starts at 1, because 0 is the default that leaves the palette to the movie writer.
    makeApp->add_option("--colors", make->colors, "Palette size 1..256 (default 256)")->check(CLI::Range(1, 256));

    auto split = std::make_shared<SplitOptions>();
    CLI::App *splitApp = movie->add_subcommand("split", "Write every frame of a movie as a numbered still file");
    splitApp->add_option("files", split->files, "IN OUT: the movie and the first output file, such as out000.gif")
        ->required();
    splitApp->add_option("-o,--output", split->output, "The first output file");
    splitApp->add_option("-t,--type", split->type, "Output type (default: from the output's name)")->check(typeCheck());

    auto join = std::make_shared<JoinOptions>();
    CLI::App *joinApp = movie->add_subcommand("join", "Join two movies with a transition");
    joinApp->add_option("files", join->files,
                        "FIRST SECOND OUT: the movies and the output FLI/FLC or GIF file, or the first still file (a "
                        "name with a number)")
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
