#include "tools/batch.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "tools/messages.h"
#include "tools/progress.h"

namespace vektool {
namespace {

// Text is kept per worker until it ends, so messages of parallel workers do not mix.
struct Worker {
    size_t item;
    int output;        // read end of the pipe that takes the worker's standard output and error
    std::string text;  // what it said
};

// The files of a batch by outcome; those neither converted nor failed are left.
struct Tally {
    size_t total = 0, converted = 0, failed = 0;

    std::string line(bool interrupted) const {
        const std::string done = std::to_string(converted) + " of " + std::to_string(total) + " files converted";
        if (interrupted)
            return "interrupted: " + done + ", " + std::to_string(failed) + " failed, " +
                   std::to_string(total - converted - failed) + " left\n";
        return done + (failed ? ", " + std::to_string(failed) + " failed" : "") + "\n";
    }
};

// Starts a worker for the item; its pid, or -1 with errno set.
pid_t startWorker(const BatchItem &item, const std::function<int(const BatchItem &)> &work, int &output) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::fflush(nullptr);  // nothing buffered twice
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        disableProgressBar();
        setExitNote("");  // the batch's summary is the parent's to print
        const int status = work(item);
        std::fflush(nullptr);
        _exit(status);
    }
    close(fds[1]);
    output = fds[0];
    return pid;
}

// The worker's exit status, 128 + the signal that ended it.
int finish(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : kExitFailed;
}

class Batch {
public:
    Batch(const std::vector<BatchItem> &items, int jobs, const std::function<int(const BatchItem &)> &work)
        : items_(items), jobs_(size_t(jobs)), work_(work) {
        tally_.total = items.size();
    }

    int run() {
        // Items refused before the start (an output another input already has) fail first.
        for (const BatchItem &item : items_)
            if (!item.refusal.empty()) {
                fail(item.input, item.refusal);
                ++tally_.failed;
            }
        noteProgress();
        while (start() || !running_.empty())
            if (!running_.empty()) collect();
        setExitNote("");
        const int stopped = interruption();
        std::fputs(tally_.line(stopped != 0).c_str(), stdout);
        if (stopped) return stopped;
        return tally_.failed ? kExitFailed : 0;
    }

private:
    // Starts workers up to the limit; whether items are still waiting to start.
    bool start() {
        while (next_ < items_.size() && !items_[next_].refusal.empty()) ++next_;
        while (!interruption() && running_.size() < jobs_ && next_ < items_.size()) {
            int output = -1;
            const pid_t pid = startWorker(items_[next_], work_, output);
            if (pid < 0) {
                if (!running_.empty()) break;  // wait for one to end
                fail(items_[next_].input, "cannot start a worker process: " + osReason(errno));
                ++tally_.failed;
                noteProgress();
            } else {
                running_[pid] = {next_, output, ""};
            }
            ++next_;
            while (next_ < items_.size() && !items_[next_].refusal.empty()) ++next_;
        }
        return !interruption() && next_ < items_.size();
    }

    // Reads what the running workers say; reports those that ended.
    void collect() {
        std::vector<pollfd> fds;
        std::vector<pid_t> pids;
        for (const auto &[pid, worker] : running_) {
            fds.push_back({worker.output, POLLIN, 0});
            pids.push_back(pid);
        }
        if (poll(fds.data(), fds.size(), -1) < 0) return;  // a signal: look again
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Worker &worker = running_[pids[i]];
            char buffer[4096];
            const ssize_t n = read(worker.output, buffer, sizeof buffer);
            if (n > 0) worker.text.append(buffer, size_t(n));
            if (n > 0 || (n < 0 && errno == EINTR)) continue;
            // The worker closed its end: it has ended.
            close(worker.output);
            report(worker, finish(pids[i]));
            running_.erase(pids[i]);
        }
    }

    void report(Worker &worker, int status) {
        const BatchItem &item = items_[worker.item];
        if (status == 0) {
            ++tally_.converted;
            std::printf("%s -> %s\n", item.input.c_str(), item.output.c_str());
            std::fflush(stdout);
            noteProgress();
            return;
        }
        // A worker stopped by the interruption leaves its file to a later run.
        if (!(interruption() && status > 128)) ++tally_.failed;
        if (!worker.text.empty() && worker.text.back() != '\n') worker.text += '\n';
        if (worker.text.empty())
            worker.text = item.input + ": " +
                          (status > 128 ? "the worker ended on signal " + std::to_string(status - 128) : "failed") +
                          "\n";
        std::fputs(worker.text.c_str(), stderr);
        noteProgress();
    }

    // What a second Ctrl-C, which ends the tool at once, still prints.
    void noteProgress() { setExitNote(tally_.line(true)); }

    const std::vector<BatchItem> &items_;
    const size_t jobs_;
    const std::function<int(const BatchItem &)> &work_;
    std::map<pid_t, Worker> running_;
    size_t next_ = 0;
    Tally tally_;
};

}  // namespace

int runBatch(const std::vector<BatchItem> &items, int jobs, const std::function<int(const BatchItem &)> &work) {
    return Batch(items, jobs, work).run();
}

}  // namespace vektool
