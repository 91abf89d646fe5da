#include "tools/completion.h"

#include <vector>

namespace vektool {
namespace {

std::vector<const CLI::App *> commandsOf(const CLI::App &app) {
    return app.get_subcommands([](const CLI::App *) { return true; });
}

// The names of the command's subcommands, and of its options.
std::string commandWords(const CLI::App &app) {
    std::string words;
    for (const CLI::App *sub : commandsOf(app)) words += (words.empty() ? "" : " ") + sub->get_name();
    return words;
}

std::string optionWords(const CLI::App &app) {
    std::string words;
    for (const CLI::Option *option : app.get_options()) {
        for (const std::string &name : option->get_lnames()) words += (words.empty() ? "--" : " --") + name;
        for (const std::string &name : option->get_snames()) words += (words.empty() ? "-" : " -") + name;
    }
    return words;
}

// A case for each command, named by its words ("convert", "movie make"), the subcommands first
// so that the longest name wins.
void addCases(const CLI::App &app, const std::string &path, std::string &cases) {
    for (const CLI::App *sub : commandsOf(app))
        addCases(*sub, path.empty() ? sub->get_name() : path + " " + sub->get_name(), cases);
    cases += "        \"" + path + "\"*) commands=\"" + commandWords(app) + "\" options=\"" + optionWords(app) + "\" ;;\n";
}

}  // namespace

std::string bashCompletion(const CLI::App &app) {
    std::string cases;
    addCases(app, "", cases);
    // The words typed before the cursor that are no option pick the case; then an option, a
    // subcommand or a file name.
    return "# bash completion for vekimage\n"
           "_vekimage() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} command=\"\" commands options i\n"
           "    for ((i = 1; i < COMP_CWORD; ++i)); do\n"
           "        [[ ${COMP_WORDS[i]} != -* ]] && command=\"${command:+$command }${COMP_WORDS[i]}\"\n"
           "    done\n"
           "    case \"$command\" in\n" +
           cases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
           "        [[ ${#COMPREPLY[@]} -eq 0 ]] && COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _vekimage vekimage\n";
}

}  // namespace vektool
