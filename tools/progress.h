// Progress and interruption. The library polls a stop function once per row (or frame) with the
// loop's total and index; the tool registers one that draws a progress bar on standard error and
// answers "stop" once Ctrl-C was pressed, so that the library ends the operation as its contract
// says and the tool can clean up. A second Ctrl-C removes the temporary files and exits at once.
#pragma once

#include <string>

namespace vektool {

enum class ProgressBar { Auto, Always, Never };  // Auto: when standard error is a terminal

// Installs the signal handlers and registers the stop function; call once at start.
void startSession(ProgressBar bar);
// The stop function's identifier to hand to the library; never 0 after startSession.
int stopFunction();
// The same function as a movie progress function (frame index, total, 0).
int progressFunction();
// The same as the picture API's stop callback (context unused).
int pictureStop(void *context, int total, int index);
// Nonzero once SIGINT, SIGTERM or SIGHUP arrived: the exit status to end with (128 + signal).
int interruption();
// No progress bar in this process from now on (worker processes of a batch).
void disableProgressBar();

// The label the progress bar shows while an operation runs ("reading in.tif"); the bar is
// erased when the phase ends.
class Phase {
public:
    Phase(const char *verb, const std::string &file);
    ~Phase();
    Phase(const Phase &) = delete;
    Phase &operator=(const Phase &) = delete;
};

// The text printed on standard output when a second Ctrl-C ends the tool (empty: none); its first
// 256 bytes.
void setExitNote(const std::string &text);

// Files removed on a second Ctrl-C (the temporary outputs and inputs), at most a few at a time.
void addCleanupPath(const std::string &path);
void removeCleanupPath(const std::string &path);

}  // namespace vektool
