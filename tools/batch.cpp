/*
 * Runs a list of jobs in forked processes, a limited number at a time, and reports each when it
 * ends, so lines appear in order of completion. Each worker writes into its own pipe; runBatch
 * polls the pipes, gathers the text, and takes the end of a pipe as the sign to collect the exit
 * status. An interruption stops new starts, but the loop runs on until no worker is left.
 */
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
        const int status = work(item);
        std::fflush(nullptr);
        // _exit skips the exit handlers inherited from the parent, and stdio's flush with them,
        // hence the flush just before.
        _exit(status);
    }
    // While the parent held the write end, read would not report the end of the pipe. Closing it
    // now also keeps it from workers forked later.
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

}  // namespace

// jobs must be at least 1, which the --jobs option ensures; with 0 nothing would start and the
// loop would not end.
int runBatch(const std::vector<BatchItem> &items, int jobs, const std::function<int(const BatchItem &)> &work) {
    std::map<pid_t, Worker> running;
    size_t next = 0, converted = 0, failed = 0;
    while (next < items.size() || !running.empty()) {
        while (!interruption() && running.size() < size_t(jobs) && next < items.size()) {
            int output = -1;
            const pid_t pid = startWorker(items[next], work, output);
            if (pid < 0) {
                // With others running, the same item is tried again after one ends. With none,
                // there is nothing to wait for, so the item counts as failed and is passed over.
                if (running.empty()) {
                    fail(items[next].input, "cannot start a worker process: " + osReason(errno));
                    ++failed;
                    ++next;
                }
                break;  // wait for one to end
            }
            running[pid] = {next++, output, ""};
        }
        if (running.empty()) {
            if (interruption()) break;
            continue;
        }
        std::vector<pollfd> fds;
        std::vector<pid_t> pids;
        // fds and pids share their index and are rebuilt each round, as workers come and go.
        for (const auto &[pid, worker] : running) {
            fds.push_back({worker.output, POLLIN, 0});
            pids.push_back(pid);
        }
        if (poll(fds.data(), fds.size(), -1) < 0) continue;  // a signal: look again
        for (size_t i = 0; i < fds.size(); ++i) {
            // A hang-up is reported here though only POLLIN was asked for.
            if (!fds[i].revents) continue;
            Worker &worker = running[pids[i]];
            char buffer[4096];
            // One read per round; longer output follows in later rounds, so one talkative worker
            // does not hold up the others.
            const ssize_t n = read(worker.output, buffer, sizeof buffer);
            if (n > 0) {
                worker.text.append(buffer, size_t(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The worker closed its end: it has ended.
            close(worker.output);
            const int status = finish(pids[i]);
            const BatchItem &item = items[worker.item];
            if (status == 0) {
                ++converted;
                std::printf("%s -> %s\n", item.input.c_str(), item.output.c_str());
                std::fflush(stdout);
            } else {
                ++failed;
                if (!worker.text.empty() && worker.text.back() != '\n') worker.text += '\n';
                // A silent failure still gets a line: status 139 gives signal 11.
                if (worker.text.empty())
                    worker.text = item.input + ": " +
                                  (status > 128 ? "the worker ended on signal " + std::to_string(status - 128)
                                                : "failed") + "\n";
                std::fputs(worker.text.c_str(), stderr);
            }
            running.erase(pids[i]);
        }
    }
    if (int stopped = interruption()) {
        std::printf("interrupted: %zu of %zu files converted\n", converted, items.size());
        return stopped;
    }
    std::printf("%zu of %zu files converted%s\n", converted, items.size(),
                failed ? (", " + std::to_string(failed) + " failed").c_str() : "");
    return failed ? kExitFailed : 0;
}

}  // namespace vektool
