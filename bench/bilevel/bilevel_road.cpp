// The bilevel road beside libvips: an A0 sheet at 400 dpi (14000 x 20000 pixels, a plotted
// drawing) that libvips wrote as a Group 4 TIFF, converted to Group 4 TIFF again and to Intergraph
// CIT by our job process (vek_bilevel_job, the picture API), and to Group 4 TIFF by `vips
// tiffsave` (at its default concurrency and with one thread). Each round runs every side once, in
// turn, and notes its wall time, CPU time and peak resident memory (the process's own, from
// wait4) and the size of what it wrote; the table gives the medians and the ratios ours / libvips.
//   vek_bench_bilevel [--rounds N] [--width W --height H] [--keep DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/drawing.h"

namespace {

struct Run {
    double wall = 0, cpu = 0, peakMiB = 0, bytes = 0;
};

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double fileBytes(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

// Runs a program to completion (standard output and error to /dev/null, `env` added to its
// environment); false unless it exits 0.
bool runProcess(const std::vector<std::string> &args, const std::vector<std::string> &env, Run &run) {
    const double start = now();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1), dup2(null, 2);
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    run.wall = now() - start;
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Side {
    std::string name;
    std::vector<std::string> args, env;
    std::string output;
    std::vector<Run> runs;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class Field>
double medianOf(const Side &s, Field field) {
    std::vector<double> v;
    for (const Run &r : s.runs) v.push_back(field(r));
    return median(v);
}

// The directory of this program, where the job program is built beside it.
std::string selfDirectory() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    path[n] = 0;
    std::string p(path);
    return p.substr(0, p.rfind('/'));
}

void report(const std::vector<Side> &sides) {
    std::printf("%-34s %10s %10s %10s %12s\n", "", "wall ms", "CPU ms", "peak MiB", "bytes");
    for (const Side &s : sides)
        std::printf("%-34s %10.0f %10.0f %10.1f %12.0f\n", s.name.c_str(), 1e3 * medianOf(s, [](const Run &r) { return r.wall; }),
                    1e3 * medianOf(s, [](const Run &r) { return r.cpu; }), medianOf(s, [](const Run &r) { return r.peakMiB; }),
                    medianOf(s, [](const Run &r) { return r.bytes; }));
    // Ratios against each libvips run: per round, then the median (the lowest and highest after it).
    for (size_t ours = 0; ours < 2; ++ours)
        for (size_t peer = 2; peer < sides.size(); ++peer) {
            std::vector<double> time, memory;
            for (size_t r = 0; r < sides[ours].runs.size(); ++r) {
                time.push_back(sides[ours].runs[r].wall / sides[peer].runs[r].wall);
                memory.push_back(sides[ours].runs[r].peakMiB / sides[peer].runs[r].peakMiB);
            }
            const auto [tl, th] = std::minmax_element(time.begin(), time.end());
            const auto [ml, mh] = std::minmax_element(memory.begin(), memory.end());
            std::printf("%s / %s: wall %.2f (%.2f..%.2f), peak memory %.2f (%.2f..%.2f), size %.3f\n",
                        sides[ours].name.c_str(), sides[peer].name.c_str(), median(time), *tl, *th, median(memory), *ml,
                        *mh, medianOf(sides[ours], [](const Run &r) { return r.bytes; }) /
                                 medianOf(sides[peer], [](const Run &r) { return r.bytes; }));
        }
}

}  // namespace

int main(int argc, char **argv) {
    int rounds = 5, width = 14000, height = 20000;
    std::string keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--width")) width = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--height")) height = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--keep")) keep = argv[i + 1];
    }
    char pattern[] = "/tmp/vek-bilevel-XXXXXX";
    const std::string dir = keep.empty() ? (mkdtemp(pattern) ? pattern : "") : keep;
    if (dir.empty() || (!keep.empty() && mkdir(keep.c_str(), 0755) != 0 && errno != EEXIST)) return 2;
    const std::string pbm = dir + "/page.pbm", page = dir + "/page.tif";
    Run made;
    if (!vek::drawing::writePbm(pbm, vek::drawing::drawPage(width, height, 2027)) ||
        !runProcess({"vips", "tiffsave", pbm, page, "--compression", "ccittfax4", "--bitdepth", "1"}, {}, made)) {
        std::printf("bilevel road skipped: libvips (vips) could not make the page\n");
        return 0;
    }
    std::remove(pbm.c_str());
    std::printf("bilevel road: %d x %d page, Group 4 TIFF by libvips of %.0f bytes; %d rounds\n", width, height,
                fileBytes(page), rounds);
    const std::string job = selfDirectory() + "/vek_bilevel_job";
    const std::vector<std::string> vips = {"vips", "tiffsave", page, dir + "/vips.tif", "--compression", "ccittfax4",
                                           "--bitdepth", "1"};
    std::vector<Side> sides = {
        {"ours, TIFF -> TIFF (Group 4)", {job, page, dir + "/ours.tif"}, {}, dir + "/ours.tif", {}},
        {"ours, TIFF -> CIT (Group 4)", {job, page, dir + "/ours.cit"}, {}, dir + "/ours.cit", {}},
        {"libvips tiffsave, default threads", vips, {}, dir + "/vips.tif", {}},
        {"libvips tiffsave, VIPS_CONCURRENCY=1", vips, {"VIPS_CONCURRENCY=1"}, dir + "/vips.tif", {}},
    };
    for (int r = 0; r < rounds; ++r)
        for (size_t k = 0; k < sides.size(); ++k) {
            // Each round starts with another side, so that all see the same load.
            Side &s = sides[(k + size_t(r)) % sides.size()];
            Run run;
            if (!runProcess(s.args, s.env, run)) {
                std::printf("%s failed\n", s.name.c_str());
                return 1;
            }
            run.bytes = fileBytes(s.output);
            s.runs.push_back(run);
        }
    report(sides);
    if (keep.empty()) {
        for (const char *name : {"/page.tif", "/ours.tif", "/ours.cit", "/vips.tif"}) std::remove((dir + name).c_str());
        rmdir(dir.c_str());
    }
    return 0;
}
