// The tool's subcommands: each file cmd_NAME.cpp adds its part of the command line and says what
// runs once the line is parsed.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>

namespace vektool {

struct Command {
    CLI::App *app;
    std::function<int()> run;  // the exit status
};

Command addFormatsCommand(CLI::App &parent);
Command addInfoCommand(CLI::App &parent);
Command addConvertCommand(CLI::App &parent);
Command addThumbnailCommand(CLI::App &parent);
Command addMovieCommand(CLI::App &parent);
Command addDrawCommand(CLI::App &parent);
Command addRasterCommand(CLI::App &parent);
Command addTestCardCommand(CLI::App &parent);

// Checks of option values shared by the commands, so that a bad value is a usage error that
// names the option.
CLI::Validator sizeCheck();   // the forms of --size
CLI::Validator wxhCheck();    // WxH only
CLI::Validator typeCheck();   // a type code or name
CLI::Validator modeCheck();   // rgb, 256, 16, grey, mono
CLI::Validator gammaCheck();  // a finite number above 0

}  // namespace vektool
