// Shared helpers for the tests: temporary folders, stop functions, allocation failures, peer tools
// and corrupted-input loops.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vekimage/vekimage.h"

namespace vek::test {

using Bytes = std::vector<unsigned char>;

// A fresh folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

private:
    std::string dir_;
};

void writeFile(const std::string &path, const Bytes &bytes);
Bytes readFile(const std::string &path);

// A stop function registered with the standalone host. It answers `answer` from the call with
// index `stopAt` on (counting calls from 0), and records every call's arguments.
class StopFunction {
public:
    explicit StopFunction(int stopAt = -1, int answer = 1);
    ~StopFunction();
    StopFunction(const StopFunction &) = delete;
    StopFunction &operator=(const StopFunction &) = delete;
    int id() const { return id_; }
    int calls() const { return int(args_.size()); }
    const std::vector<std::vector<int>> &args() const { return args_; }

private:
    static int call(void *context, const int *args, int count);
    int id_ = 0;
    int stopAt_;
    int answer_;
    std::vector<std::vector<int>> args_;
};

// Lets the next n host allocations succeed and fails every later one, for the guard's lifetime.
class AllocationLimit {
public:
    explicit AllocationLimit(long n) { vekHost_setAllocationLimit(n); }
    ~AllocationLimit() { vekHost_setAllocationLimit(-1); }
};

// Fails the test when the host's outstanding block count changed over the guard's lifetime.
class LeakCheck {
public:
    LeakCheck() : before_(vekHost_outstandingAllocations()) {}
    ~LeakCheck() { EXPECT_EQ(vekHost_outstandingAllocations(), before_) << "host blocks leaked"; }

private:
    long before_;
};

// Runs body with allocation limits 0, 1, 2, ... until it succeeds without failure injection
// (at most maxSteps); at each failing limit the body must return IMAGE_ERR_NO_MEMORY (or the
// other statuses in `alsoAllowed`) and leak nothing. Returns the number of allocations of a
// successful run.
int exhaustAllocations(const std::function<int()> &body, int maxSteps = 200,
                       std::vector<int> alsoAllowed = {});

// Peer tools: the full path of a program, or empty. When a peer is missing the test skips on a
// developer's machine and fails when CI is set.
std::string findProgram(const std::string &name);
#define VEK_REQUIRE_PEER(program)                                                                  \
    do {                                                                                           \
        if (::vek::test::findProgram(program).empty()) {                                           \
            if (std::getenv("CI")) FAIL() << "peer tool missing: " << (program);                   \
            GTEST_SKIP() << "peer tool missing: " << (program);                                    \
        }                                                                                          \
    } while (0)

// Runs a shell command; returns its exit status, with standard output in *out when given.
int run(const std::string &command, std::string *out = nullptr);
// Quotes a string for the shell.
std::string shellQuote(const std::string &s);

// Deterministic corruption loops for reader robustness tests: body gets each damaged copy.
void forEachTruncation(const Bytes &valid, const std::function<void(const Bytes &)> &body);
void forEachByteFlip(const Bytes &valid, int count, uint32_t seed, const std::function<void(const Bytes &)> &body);

}  // namespace vek::test

namespace vek::test {

// A picture decoded by a peer: width, height and pixel-interleaved 8-bit RGB.
struct PeerImage {
    int width = 0, height = 0;
    Bytes rgb;
};
// Decodes any file ImageMagick reads (first frame) to 8-bit RGB; false when the peer fails.
bool magickDecode(const std::string &path, PeerImage &out);
// Row-planar RGB (the library's true-colour form) to pixel-interleaved, and back.
Bytes planarToInterleaved(const Bytes &planar, int width, int height);
Bytes interleavedToPlanar(const Bytes &interleaved, int width, int height);

}  // namespace vek::test

#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "core/host.h"
#include "host/standalone_host.h"

namespace vek::test {

// Test services: each installs itself for its lifetime in place of the standalone host's service
// of its kind, passes every call on to it, and lets a test override only what it watches or fails.
class ForwardingMemory : public MemoryServices {
public:
    ForwardingMemory() : saved_(setHost(Host{.memory = this})) {}
    ~ForwardingMemory() override { restoreHost(saved_); }
    ForwardingMemory(const ForwardingMemory &) = delete;
    ForwardingMemory &operator=(const ForwardingMemory &) = delete;

    void *malloc(size_t n) override { return base().malloc(n); }
    void *calloc(size_t c, size_t n) override { return base().calloc(c, n); }
    void free(void *b) override { base().free(b); }
    void *taggedMalloc(size_t n, uint32_t t) override { return base().taggedMalloc(n, t); }
    void *taggedCalloc(size_t c, size_t n, uint32_t t) override { return base().taggedCalloc(c, n, t); }
    void taggedFree(void *b) override { base().taggedFree(b); }
    size_t largestBlock() override { return base().largestBlock(); }

protected:
    static MemoryServices &base() { return *standaloneHost().memory; }

private:
    Host saved_;
};

// Notes the largest block asked of the host while it is installed: the check that a small file
// claiming a huge picture costs no more memory than the file could fill.
class LargestRequest : public ForwardingMemory {
public:
    size_t largest = 0;
    void *malloc(size_t n) override { return note(n), base().malloc(n); }
    void *calloc(size_t c, size_t n) override { return note(c * n), base().calloc(c, n); }
    void *taggedMalloc(size_t n, uint32_t t) override { return note(n), base().taggedMalloc(n, t); }
    void *taggedCalloc(size_t c, size_t n, uint32_t t) override { return note(c * n), base().taggedCalloc(c, n, t); }

private:
    void note(size_t n) { largest = std::max(largest, n); }
};

class ForwardingFileNames : public FileNameServices {
public:
    ForwardingFileNames() : saved_(setHost(Host{.fileNames = this})) {}
    ~ForwardingFileNames() override { restoreHost(saved_); }
    ForwardingFileNames(const ForwardingFileNames &) = delete;
    ForwardingFileNames &operator=(const ForwardingFileNames &) = delete;

    NameParts parseName(const char *name) override { return base().parseName(name); }
    std::string buildName(const char *d, const char *dir, const char *b, const char *e) override {
        return base().buildName(d, dir, b, e);
    }
    std::optional<std::string> findFile(const char *n, const char *v, const char *e) override {
        return base().findFile(n, v, e);
    }
    void setFileType(const char *p, int z, uint32_t t, uint32_t c) override { base().setFileType(p, z, t, c); }
    std::optional<std::string> incrementNumber(const char *n, int k) override { return base().incrementNumber(n, k); }

protected:
    static FileNameServices &base() { return *standaloneHost().fileNames; }

private:
    Host saved_;
};

class ForwardingConversions : public ConversionServices {
public:
    ForwardingConversions() : saved_(setHost(Host{.conversions = this})) {}
    ~ForwardingConversions() override { restoreHost(saved_); }
    ForwardingConversions(const ForwardingConversions &) = delete;
    ForwardingConversions &operator=(const ForwardingConversions &) = delete;

    long roundDoubleToLong(double v) override { return base().roundDoubleToLong(v); }
    void sortDoubles(double *v, int n) override { base().sortDoubles(v, n); }
    void transformPoint(double o[3], const double m[12], const double i[3]) override { base().transformPoint(o, m, i); }

protected:
    static ConversionServices &base() { return *standaloneHost().conversions; }

private:
    Host saved_;
};

// Keeps the messages meant for the host's message area instead of printing them.
class MessageRecorder : public MessageServices {
public:
    std::vector<std::string> messages;
    MessageRecorder() : saved_(setHost(Host{.messages = this})) {}
    ~MessageRecorder() override { restoreHost(saved_); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;
    void messagePrint(const char *text) override { messages.emplace_back(text ? text : ""); }

private:
    Host saved_;
};

// Watches that the host's allocator and message area are used on the thread that installed it
// alone (threads inside an operation may call no host service); passes every call on.
class HostOnThisThread : public ForwardingMemory, public MessageServices {
public:
    HostOnThisThread() : saved_(setHost(Host{.messages = this})) {}
    ~HostOnThisThread() override { restoreHost(saved_); }
    // Calls made from another thread, and the messages printed.
    int elsewhere() const { return elsewhere_.load(); }
    int messages() const { return messages_.load(); }

    void *malloc(size_t n) override { return note(), base().malloc(n); }
    void *calloc(size_t c, size_t n) override { return note(), base().calloc(c, n); }
    void free(void *b) override { note(), base().free(b); }
    void *taggedMalloc(size_t n, uint32_t t) override { return note(), base().taggedMalloc(n, t); }
    void *taggedCalloc(size_t c, size_t n, uint32_t t) override { return note(), base().taggedCalloc(c, n, t); }
    void taggedFree(void *b) override { note(), base().taggedFree(b); }
    size_t largestBlock() override { return note(), base().largestBlock(); }
    void messagePrint(const char *) override { note(), ++messages_; }

private:
    void note() {
        if (std::this_thread::get_id() != owner_) ++elsewhere_;
    }
    std::thread::id owner_ = std::this_thread::get_id();
    std::atomic<int> elsewhere_{0}, messages_{0};
    Host saved_;
};

// Limits the size of files this process may write (writes beyond it fail, SIGXFSZ ignored), for
// testing write failures; restores both when it goes out of scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace vek::test
