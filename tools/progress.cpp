#include "tools/progress.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "vekimage/vekimage.h"

namespace vektool {
namespace {

volatile sig_atomic_t caughtSignal = 0;

// Paths the signal handler may unlink: written before their slot is marked used.
constexpr int kCleanupSlots = 8;
char cleanupPaths[kCleanupSlots][PATH_MAX];
volatile sig_atomic_t cleanupUsed[kCleanupSlots];

// What the tool prints when a second signal ends it (a batch's summary so far): two buffers, so
// that the handler always finds a whole text while the next one is written.
constexpr size_t kNoteBytes = 256;
char notes[2][kNoteBytes];
volatile sig_atomic_t noteLengths[2];
volatile sig_atomic_t currentNote = 0;

void onSignal(int signal) {
    if (caughtSignal != 0) {
        // The second one: the library has not come back to ask; end now, leaving nothing behind.
        for (int i = 0; i < kCleanupSlots; ++i)
            if (cleanupUsed[i]) unlink(cleanupPaths[i]);
        const int note = currentNote;
        if (noteLengths[note] > 0 && write(STDOUT_FILENO, notes[note], size_t(noteLengths[note])) < 0) {
        }
        _exit(128 + caughtSignal);
    }
    caughtSignal = signal;
}

struct Bar {
    bool enabled = false;
    bool terminal = false;
    std::string label;
    bool drawn = false;
    int percent = -1;  // on screen; -1 for the busy bar
    long lastDraw = 0;
    long ticks = 0;
};
Bar bar;
int stopId = 0, progressId = 0;

long milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return long(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

constexpr int kWidth = 30;

void show(const char *cells, int percent) {
    if (percent >= 0)
        std::fprintf(stderr, "\r%s [%s] %3d%%", bar.label.c_str(), cells, percent);
    else
        std::fprintf(stderr, "\r%s [%s]     ", bar.label.c_str(), cells);
    bar.drawn = true;
    bar.percent = percent;
    bar.lastDraw = milliseconds();
}

// Progress polling gives the share done.
void drawShare(long index, long total) {
    if (!bar.enabled || bar.label.empty() || total <= 0) return;
    const int percent = int(index * 100 / total);
    if (bar.drawn && percent == bar.percent) return;
    char cells[kWidth + 1];
    const int full = percent * kWidth / 100;
    std::memset(cells, '#', size_t(full));
    std::memset(cells + full, '.', size_t(kWidth - full));
    cells[kWidth] = 0;
    show(cells, percent);
}

// Plain polling says only that work goes on: a block moving to and fro, ten steps a second.
void drawBusy() {
    if (!bar.enabled || bar.label.empty()) return;
    if (bar.drawn && milliseconds() - bar.lastDraw < 100) return;
    constexpr int kBlock = 5, kRoom = kWidth - kBlock;
    const int step = int(bar.ticks++ % (2 * kRoom));
    const int at = step < kRoom ? step : 2 * kRoom - step;
    char cells[kWidth + 1];
    std::memset(cells, ' ', kWidth);
    std::memset(cells + at, '=', kBlock);
    cells[kWidth] = 0;
    show(cells, -1);
}

void erase() {
    if (!bar.drawn) return;
    std::fputs(bar.terminal ? "\r\033[K" : "\n", stderr);
    bar.drawn = false;
}

// The stop function (total, index) and the movie progress function (index, total, 0) in one.
int poll(void *, const int *args, int count) {
    if (caughtSignal) return 1;
    if (count == 2 && args[0] > 0) drawShare(args[1], args[0]);
    else if (count == 3) drawShare(args[0], args[1]);
    else drawBusy();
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
int pictureStop(void *context, int total, int index) {
    const int args[2] = {total, index};
    return poll(context, args, 2);
}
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

void setExitNote(const std::string &text) {
    const int next = 1 - currentNote;
    const size_t n = std::min(text.size(), kNoteBytes);
    std::memcpy(notes[next], text.data(), n);
    noteLengths[next] = sig_atomic_t(n);
    currentNote = next;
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
