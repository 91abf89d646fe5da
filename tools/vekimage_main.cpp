// vekimage: the command-line face of the library.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/command.h"
#include "tools/completion.h"
#include "tools/files.h"
#include "tools/messages.h"
#include "tools/progress.h"
#include "tools/sizes.h"
#include "tools/types.h"
#include "vekimage/vekimage.h"

namespace vektool {

// CLI11 takes an empty string from a validator as success and other text as the error message. The
// parsed request is dropped, as this only checks the text.
CLI::Validator sizeCheck() {
    return CLI::Validator(
        [](std::string &text) {
            SizeRequest request;
            return parseSizeRequest(text, request) ? std::string()
                                             : "bad size \"" + text + "\" (want " + kSizeForms + ", sides 1..1048576)";
        },
        "SIZE");
}

CLI::Validator wxhCheck() {
    return CLI::Validator(
        [](std::string &text) {
            ImageSize size;
            return parseWxH(text, size) ? std::string() : "bad size \"" + text + "\" (want WxH)";
        },
        "WxH");
}

// Accepts whatever typeFromName does: main names, other names, extensions with or without a dot,
// and known codes.
CLI::Validator typeCheck() {
    return CLI::Validator(
        [](std::string &text) {
            return typeFromName(text) >= 0
                       ? std::string()
                       : "unknown type \"" + text + "\" (vekimage formats lists the names and codes)";
        },
        "TYPE");
}

CLI::Validator gammaCheck() {
    return CLI::Validator(
        [](std::string &text) {
            char *end = nullptr;
            const double gamma = std::strtod(text.c_str(), &end);
            // Empty text needs its own test, because strtod then stops at the terminator just as
            // it does after a complete number. The test of *end refuses trailing characters as in
            // "2.2x", and isfinite refuses "inf" and "nan", which strtod accepts.
            return !text.empty() && !*end && std::isfinite(gamma) && gamma > 0
                       ? std::string()
                       : "gamma \"" + text + "\" is not a positive number (1 for none)";
        },
        "G");
}

CLI::Validator modeCheck() {
    return CLI::Validator(
        [](std::string &text) {
            // modeFromWord returns 0 for an unknown word, so its result can serve directly as the
            // condition.
            return modeFromWord(text) ? std::string()
                                      : "unknown colour mode \"" + text + "\" (want rgb, 256, 16, grey or mono)";
        },
        "MODE");
}

}  // namespace vektool

namespace {

// Dependency messages (libtiff's) are shown with --verbose only.
void verboseMessage(void *, const char *text) { std::fprintf(stderr, "vekimage: %s\n", text); }
void quietMessage(void *, const char *) {}

// The first word that is not an option must name a command: say so plainly rather than that
// one is missing.
int checkCommandName(int argc, char **argv, const std::vector<vektool::Command> &commands) {
    for (int i = 1; i < argc; ++i) {
        // Skipping options this way works because the global ones are flags without values. A
        // global option that took a separate value would have that value mistaken for the command
        // here.
        if (argv[i][0] == '-') continue;
        for (const auto &c : commands)
            if (c.app->get_name() == argv[i]) return 0;
        std::string names;
        for (const auto &c : commands) names += (names.empty() ? "" : ", ") + c.app->get_name();
        return vektool::usageError(std::string("unknown command \"") + argv[i] + "\" (the commands: " + names + ")");
    }
    // With no command word at all, parsing goes ahead, so that --help and --version work and CLI11
    // reports a missing command.
    return 0;
}

// --compress alone asks for compressed TIFF; followed by a compression's name it names the
// compression, as --compression NAME does. CLI11 would take any word after it as its value.
// The arguments in the reverse order CLI11 parses them in.
std::vector<std::string> spelledOut(int argc, char **argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Stopping one short of the end means --compress as the last argument is left alone.
    // "--compress lzw" becomes "--compression lzw", while "--compress out.tif" stays as it is
    // because "out.tif" names no compression.
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--compress" && vektool::compressionFromName(args[i + 1]) >= 0) args[i] = "--compression";
    return {args.rbegin(), args.rend()};
}

}  // namespace

// Declares the global flags and commands, parses the arguments, applies the flags and then runs
// the chosen command, whose result becomes the exit status. The flags are bound by reference and
// get their values during parsing, so nothing may act on them earlier.
int main(int argc, char **argv) {
    CLI::App app{"vekimage: read, write and convert raster image files"};
    app.set_version_flag("--version", std::string("vekimage ") + VEK_VERSION);
    app.require_subcommand(1);
    // Subcommands inherit this setting when they are created, so it has to come before the
    // commands are added.
    app.fallthrough();  // the options below may follow the command
    bool verbose = false, quiet = false, progress = false;
    app.add_flag("-v,--verbose", verbose, "Show the messages of the coding libraries (libtiff)");
    app.add_flag("-q,--quiet", quiet, "No progress bar");
    app.add_flag("--progress", progress, "A progress bar even when standard error is not a terminal");
    bool force = false;
    app.add_flag("--force", force, "Replace output files that are not writable (read-only) all the same");
    app.footer("Exit status: 0 done, 1 a file failed, 2 bad usage, 130 interrupted (Ctrl-C).\n"
               "Run vekimage COMMAND --help for the options of a command.");

    const std::vector<vektool::Command> commands = {
        vektool::addFormatsCommand(app), vektool::addInfoCommand(app),   vektool::addConvertCommand(app),
        vektool::addThumbnailCommand(app), vektool::addMovieCommand(app), vektool::addDrawCommand(app),
        vektool::addRasterCommand(app),   vektool::addTestCardCommand(app)};

    // Handled before the command check and the parser, but after the commands are added, since the
    // script is generated from the filled app.
    if (argc == 2 && std::strcmp(argv[1], "--bash-completion") == 0)  // for make install
        return std::fputs(vektool::bashCompletion(app).c_str(), stdout) < 0 ? vektool::kExitFailed : 0;
    if (int bad = checkCommandName(argc, argv, commands)) return bad;
    // CLI11 reports help and version requests as exceptions derived from ParseError. Their
    // handlers must come before the general one, or asking for help would end as a usage error.
    try {
        std::vector<std::string> args = spelledOut(argc, argv);
        app.parse(args);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        // Commands reached before the error are added to the prefix, so a bad option after convert
        // is reported as "vekimage convert: ..." and points to that command's own help. Returning
        // kExitUsage replaces CLI11's own error codes.
        std::string command = "vekimage";
        for (const auto &c : commands)
            if (c.app->parsed()) command += " " + c.app->get_name();
        std::fprintf(stderr, "%s: %s\nRun %s --help for the options.\n", command.c_str(), e.what(), command.c_str());
        return vektool::kExitUsage;
    }

    // These settings are put in place before the command runs, so that its messages, file
    // replacement and progress bar follow the flags from the start.
    vekHost_setMessageHandler(verbose ? verboseMessage : quietMessage, nullptr);
    vektool::setVerbose(verbose);
    vektool::replaceReadOnlyFiles(force);
    // --quiet wins when --progress is given as well.
    vektool::startSession(quiet      ? vektool::ProgressBar::Never
                          : progress ? vektool::ProgressBar::Always
                                     : vektool::ProgressBar::Auto);
    // require_subcommand(1) lets exactly one command through, so the first parsed one is the only
    // one to run.
    for (const auto &c : commands)
        if (c.app->parsed()) return c.run();
    return 0;
}
