// The bash completion of the command line, made from the command line itself so that it names
// every command and option there is (make install writes it with `vekimage --bash-completion`).
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace vektool {

// A bash script that completes the commands, their subcommands and options, and file names.
std::string bashCompletion(const CLI::App &app);

}  // namespace vektool
