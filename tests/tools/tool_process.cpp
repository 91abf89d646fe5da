/*
 * Forks the tool with its standard error, and its standard output unless a file is named, joined
 * in one pipe, and gathers what arrives there in text_. When nothing could be started, pid_ and
 * fd_ stay at -1 and the other methods test for that. waitFor and finish both read through
 * readSome, so text one of them took in is still there for the other. finish alone reaps the
 * child, and the destructor goes through it after killing a child still unreaped.
 */
#include "tests/tools/tool_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vek::test {

ToolProcess::ToolProcess(const ToolLaunch &launch) {
    int fds[2];
    if (pipe(fds) != 0) return;
    group_ = launch.ownGroup;
    pid_ = fork();
    if (pid_ < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid_ == 0) {
        close(fds[0]);
        // Opened before any privilege is dropped, so both files are reached with the rights of the
        // test itself.
        const int in = open(launch.input.empty() ? "/dev/null" : launch.input.c_str(), O_RDONLY);
        const int out = launch.output.empty() ? fds[1] : open(launch.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        if (launch.ownGroup) setpgid(0, 0);
        if (launch.obeyPermissions && geteuid() == 0) {
            // Dropped from the bounding set, the capabilities are not granted to the program run.
            if (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
                prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0)
                _exit(kCannotDropCapabilities);
        }
        // Groups and group id go before the user id: once setuid has left root, the process may no
        // longer change them.
        if (launch.unprivileged && geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(kCannotDropCapabilities);
        if (launch.fileSizeLimit >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(launch.fileSizeLimit), rlim_t(launch.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char *> argv;
        static std::string program = VEK_TOOL_PATH;
        argv.push_back(program.data());
        std::vector<std::string> args = launch.args;
        for (auto &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    if (group_) setpgid(pid_, pid_);  // as the child does: whichever runs first
    // Without this the parent would hold a write end itself, and readSome would never see the end
    // of the stream.
    close(fds[1]);
    fd_ = fds[0];
}

ToolProcess::~ToolProcess() {
    if (pid_ > 0) {
        kill(group_ ? -pid_ : pid_, SIGKILL);
        finish();
    }
    if (fd_ >= 0) close(fd_);
}

bool ToolProcess::readSome(int timeoutMs) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;  // nothing yet
    char buffer[4096];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n <= 0) {
        close(fd_);
        fd_ = -1;
        return false;
    }
    text_.append(buffer, size_t(n));
    return true;
}

bool ToolProcess::waitFor(const std::string &needle, int timeoutMs) {
    // One deadline for the whole search, so output arriving in pieces does not extend it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (text_.find(needle) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(int(left.count()))) return text_.find(needle) != std::string::npos;
    }
    return true;
}

void ToolProcess::sendSignal(int number) {
    if (pid_ > 0) kill(group_ ? -pid_ : pid_, number);
}

int ToolProcess::finish() {
    // Drained before the wait: a child blocked on a full pipe would never exit.
    while (readSome(-1)) {
    }
    if (pid_ <= 0) return -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Forgotten once reaped, so the destructor cannot signal a number the system has since given
    // to another process.
    pid_ = -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // SIGKILL, number 9, gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

int runTool(const ToolLaunch &launch, std::string *text) {
    ToolProcess tool(launch);
    const int status = tool.finish();
    if (text) *text = tool.text();
    return status;
}

}  // namespace vek::test
