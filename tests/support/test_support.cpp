/*
 * Implements the helpers that put a reader or writer under stress and the ones that fetch a peer's
 * answer for comparison. Temporary folders, stop functions and file size limits take effect in
 * their constructors and are undone in their destructors, so a test gets its old state back by
 * leaving the scope. The damage loops hand altered copies to a callback and leave the valid bytes
 * untouched. Peer decoding goes through the shell, with paths quoted first.
 */
#include "tests/support/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace vek::test {

TempDir::TempDir() {
    std::string base = (std::filesystem::temp_directory_path() / "vekimage-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = buf.data();
}

TempDir::~TempDir() {
    // The error code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

void writeFile(const std::string &path, const Bytes &bytes) {
    // Rewriting a file in place makes some file systems flush it on close; a new file is fast.
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that can't be opened gives an empty result, just like an empty file.
Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

StopFunction::StopFunction(int stopAt, int answer) : stopAt_(stopAt), answer_(answer) {
    // The host keeps this object's address as the context, so the object must stay in place until
    // it is unregistered.
    id_ = vekHost_registerFunction(&StopFunction::call, this);
}

StopFunction::~StopFunction() { vekHost_unregisterFunction(id_); }

int StopFunction::call(void *context, const int *args, int count) {
    auto *self = static_cast<StopFunction *>(context);
    self->args_.emplace_back(args, args + count);
    // The call is recorded first, so the first one has index 0. With stopAt 2 and answer 3 the
    // calls return 0, 0, 3, 3; a negative stopAt never stops.
    int index = int(self->args_.size()) - 1;
    return (self->stopAt_ >= 0 && index >= self->stopAt_) ? self->answer_ : 0;
}

// A body that needs three allocations and reports each failure fails at limits 0, 1 and 2,
// succeeds at 3, and 3 is returned. An unexpected status or running out of steps gives -1 and a
// test failure.
int exhaustAllocations(const std::function<int()> &body, int maxSteps, std::vector<int> alsoAllowed) {
    for (int limit = 0; limit < maxSteps; ++limit) {
        long before = vekHost_outstandingAllocations();
        int status;
        {
            // The inner scope lifts the limit before the checks below run.
            AllocationLimit guard(limit);
            status = body();
        }
        EXPECT_EQ(vekHost_outstandingAllocations(), before) << "leak with allocation limit " << limit;
        if (status == 0) return limit;
        bool allowed = status == IMAGE_ERR_NO_MEMORY;
        for (int s : alsoAllowed) allowed = allowed || status == s;
        EXPECT_TRUE(allowed) << "status " << status << " with allocation limit " << limit;
        if (!allowed) return -1;
    }
    ADD_FAILURE() << "no success within " << maxSteps << " allocations";
    return -1;
}

std::string findProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        // The last entry has no colon, so its end is the list's length and the next start lies
        // beyond it, which ends the loop.
        if (end == std::string::npos) end = list.size();
        std::string candidate = list.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

int run(const std::string &command, std::string *out) {
    FILE *p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    // Output is drained even when nobody wants it, so the command can't block on a full pipe. Text
    // is appended to what out already holds.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        if (out) out->append(buf, n);
    int status = pclose(p);
    // A command ended by a signal has no exit status and gives -1, as does a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string shellQuote(const std::string &s) {
    std::string q = "'";
    // A quote can't be escaped inside single quotes, so the string is closed, an escaped quote
    // added and the string reopened: it's becomes 'it'\''s'.
    for (char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

void forEachTruncation(const Bytes &valid, const std::function<void(const Bytes &)> &body) {
    // Lengths run from 0 to one byte short; the complete file is not passed.
    for (size_t n = 0; n < valid.size(); ++n) body(Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(n)));
}

void forEachByteFlip(const Bytes &valid, int count, uint32_t seed, const std::function<void(const Bytes &)> &body) {
    if (valid.empty()) return;
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        Bytes damaged = valid;
        int flips = 1 + int(rng() % 4);
        // The XOR value is 1 to 255, never 0, so each flip changes the byte it hits.
        for (int f = 0; f < flips; ++f) damaged[rng() % damaged.size()] ^= uint8_t(1 + rng() % 255);
        body(damaged);
    }
}

}  // namespace vek::test

namespace vek::test {

bool magickDecode(const std::string &path, PeerImage &out) {
    std::string dims;
    if (run("identify -format '%w %h\\n' " + shellQuote(path + "[0]") + " 2>/dev/null", &dims) != 0) return false;
    if (std::sscanf(dims.c_str(), "%d %d", &out.width, &out.height) != 2) return false;
    std::string raw;
    // Raw RGB output carries no header, so the dimensions come from identify and the byte count is
    // checked against them.
    if (run("convert " + shellQuote(path + "[0]") + " -depth 8 rgb:- 2>/dev/null", &raw) != 0) return false;
    out.rgb.assign(raw.begin(), raw.end());
    return out.rgb.size() == size_t(out.width) * size_t(out.height) * 3;
}

// For width 4, the second component of pixel x = 2, y = 1 moves from index 12 + 4 + 2 = 18 to (4 +
// 2) * 3 + 1 = 19.
Bytes planarToInterleaved(const Bytes &planar, int width, int height) {
    Bytes out(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                out[(size_t(y) * width + x) * 3 + c] = planar[size_t(y) * width * 3 + size_t(c) * width + x];
    return out;
}

Bytes interleavedToPlanar(const Bytes &interleaved, int width, int height) {
    Bytes out(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                out[size_t(y) * width * 3 + size_t(c) * width + x] = interleaved[(size_t(y) * width + x) * 3 + c];
    return out;
}

}  // namespace vek::test

#include <csignal>

namespace vek::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Ignored before the limit drops, because the signal's default action would end the process
    // instead of letting the write fail.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered, so the destructor can raise it again without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    // The limit goes back before the handler, so the signal stays ignored for as long as the low
    // limit holds.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
}

}  // namespace vek::test
