#include "tools/progress.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "vekimage/vekimage.h"

namespace vektool {
namespace {

volatile sig_atomic_t caughtSignal = 0;

// Paths the signal handler may unlink: written before their slot is marked used.
constexpr int kCleanupSlots = 8;
char cleanupPaths[kCleanupSlots][PATH_MAX];
volatile sig_atomic_t cleanupUsed[kCleanupSlots];

void onSignal(int signal) {
    if (caughtSignal != 0) {
        // The second one: the library has not come back to ask; end now, leaving nothing behind.
        for (int i = 0; i < kCleanupSlots; ++i)
            if (cleanupUsed[i]) unlink(cleanupPaths[i]);
        _exit(128 + caughtSignal);
    }
    caughtSignal = signal;
}

struct Bar {
    bool enabled = false;
    bool terminal = false;
    std::string label;
    int shown = -1;  // the percentage on screen, -1 for none
};
Bar bar;
int stopId = 0, progressId = 0;

void draw(long index, long total) {
    if (!bar.enabled || bar.label.empty() || total <= 0) return;
    const int percent = int(index * 100 / total);
    if (percent == bar.shown) return;
    bar.shown = percent;
    constexpr int kWidth = 30;
    char cells[kWidth + 1];
    const int full = percent * kWidth / 100;
    std::memset(cells, '#', size_t(full));
    std::memset(cells + full, '.', size_t(kWidth - full));
    cells[kWidth] = 0;
    std::fprintf(stderr, "\r%s [%s] %3d%%", bar.label.c_str(), cells, percent);
}

void erase() {
    if (bar.shown < 0) return;
    std::fputs(bar.terminal ? "\r\033[K" : "\n", stderr);
    bar.shown = -1;
}

// The stop function (total, index) and the movie progress function (index, total, 0) in one.
int poll(void *, const int *args, int count) {
    if (caughtSignal) return 1;
    if (count == 2) draw(args[1], args[0]);
    if (count == 3) draw(args[0], args[1]);
    return 0;
}

// A file name short enough for one line of the bar: its tail.
std::string shortName(const std::string &file) {
    constexpr size_t kMost = 36;
    return file.size() <= kMost ? file : "..." + file.substr(file.size() - (kMost - 3));
}

}  // namespace

void startSession(ProgressBar mode) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // a blocked read of standard input returns, so the copy sees the stop
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);  // a closed standard output is a write error, not death
    bar.terminal = isatty(STDERR_FILENO);
    bar.enabled = mode == ProgressBar::Always || (mode == ProgressBar::Auto && bar.terminal);
    stopId = vekHost_registerFunction(poll, nullptr);
    progressId = vekHost_registerFunction(poll, nullptr);
}

int stopFunction() { return stopId; }
int progressFunction() { return progressId; }
int interruption() { return caughtSignal ? 128 + caughtSignal : 0; }

void disableProgressBar() {
    erase();
    bar.enabled = false;
}

Phase::Phase(const char *verb, const std::string &file) {
    erase();
    bar.label = std::string(verb) + " " + shortName(file);
}

Phase::~Phase() {
    erase();
    bar.label.clear();
}

void addCleanupPath(const std::string &path) {
    for (int i = 0; i < kCleanupSlots; ++i)
        if (!cleanupUsed[i] && path.size() < PATH_MAX) {
            std::memcpy(cleanupPaths[i], path.c_str(), path.size() + 1);
            cleanupUsed[i] = 1;
            return;
        }
}

void removeCleanupPath(const std::string &path) {
    for (int i = 0; i < kCleanupSlots; ++i)
        if (cleanupUsed[i] && path == cleanupPaths[i]) {
            cleanupUsed[i] = 0;
            return;
        }
}

}  // namespace vektool
