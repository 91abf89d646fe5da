// Side-by-side timing of the library's hot operations against the peer libraries and programs
// that do the same job, on the same generated pictures, in one run: each round runs ours and the
// peer's once, in alternating order, and the ratio ours / peer is taken per round. The median
// ratio and the spread of the rounds are printed. Run it through run.sh, which runs it twice:
// pinned to one CPU with every peer single-threaded (CPU time), then with --wall, unpinned, every
// side at its default number of threads (wall time).
//
// Before timing, the outputs of our operations on the benchmark pictures are checked against the
// hashes in golden_large.inc; a mismatch fails the run (exit 1).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <spng.h>

#include "bench/golden/golden.h"
#include "color/rows.h"
#include "vekimage/vekimage.h"

#if VEK_HAVE_GIFLIB
#include <gif_lib.h>
#endif
#if VEK_HAVE_STB
#include <stb_image.h>
#endif
#if VEK_HAVE_VIPS
#include <vips/vips.h>
#endif

namespace {

using vek::golden::Bytes;

double clockSeconds(clockid_t clock) {
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
// Times are CPU time, user and system, of this process (every thread of it, the peers' workers
// included) or of the child process that did the work: on a shared machine the time spent
// waiting for the CPU is the other users', not the operation's. Page faults and file system work
// are system time and count.
// With --wall (each side at its default number of threads) the clock is the wall clock instead,
// for the child processes too: threads exist to shorten it.
bool wall = false;
double cpuNow() { return clockSeconds(wall ? CLOCK_MONOTONIC : CLOCK_PROCESS_CPUTIME_ID); }
double lastChildSeconds = 0;  // CPU time of the last process that runProcess waited for

std::string selfPath;
std::string workDir;

std::string work(const std::string &name) { return workDir + "/" + name; }

// A program by name, preferring the system's own over wrappers earlier in the path; empty when
// missing.
std::string program(const std::string &name) {
    for (const char *dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        const std::string p = dir + name;
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return "";
}

// Runs a program to completion with standard output to `out` (or /dev/null); true on exit 0.
bool runProcess(const std::vector<std::string> &args, const std::string &out = "/dev/null") {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 2);
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    lastChildSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ---- The pictures

constexpr int W = 4000, H = 3000;       // the photograph
constexpr int SmallW = 1000, SmallH = 750;
constexpr int Side = 4096;              // the byte map turned

struct Inputs {
    Bytes photo, small, drawing, interleaved, smallInterleaved;
    Bytes map;  // the photograph reduced to 256 colours and dithered, as our GIF reader gives it
    unsigned char red[256] = {}, green[256] = {}, blue[256] = {};
    int count = 0;
};

Bytes interleave(const Bytes &planar, int w, int h) {
    Bytes out(planar.size());
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c) {
            const uint8_t *in = planar.data() + size_t(y) * 3 * size_t(w) + size_t(c) * size_t(w);
            uint8_t *o = out.data() + size_t(y) * 3 * size_t(w) + size_t(c);
            for (int x = 0; x < w; ++x) o[size_t(x) * 3] = in[x];
        }
    return out;
}

bool writePpm(const std::string &path, const Bytes &interleaved, int w, int h) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    const bool ok = std::fwrite(interleaved.data(), 1, interleaved.size(), f) == interleaved.size();
    return std::fclose(f) == 0 && ok;
}

// ---- Rounds and ratios

struct Pair {
    std::string what;    // our operation and its picture
    std::string peer;    // the peer's operation
    double target;       // the ratio ours / peer aimed at, one thread each (0: none)
    std::function<bool()> ours, theirs;
    bool processes = false;  // both sides run as child processes
    double wallTarget = 0;   // the ratio aimed at by the wall clock, default threads (0: none)
};

// The load average over the last minute, to be read beside wall times.
double loadAverage() {
    double load = 0;
    if (std::FILE *f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = 0;
        std::fclose(f);
    }
    return load;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

int rounds = 7;

void measure(const Pair &p) {
    std::vector<double> ours, theirs, ratios;
    // One untimed run each warms the page cache and the allocator, and shows a failing side.
    if (!p.ours()) {
        std::printf("%-34s skipped: our operation failed\n", p.what.c_str());
        return;
    }
    if (!p.theirs()) {
        std::printf("%-34s skipped: %s failed\n", p.what.c_str(), p.peer.c_str());
        return;
    }
    for (int r = 0; r < rounds; ++r) {
        double a = 0, b = 0;
        for (int k = 0; k < 2; ++k) {
            const bool oursNow = (k == 0) == (r % 2 == 0);
            const double t0 = cpuNow();
            (oursNow ? p.ours : p.theirs)();
            const double t = p.processes && !wall ? lastChildSeconds : cpuNow() - t0;
            (oursNow ? a : b) = t;
        }
        ours.push_back(a);
        theirs.push_back(b);
        ratios.push_back(a / b);
    }
    const double ratio = median(ratios);
    const auto [lo, hi] = std::minmax_element(ratios.begin(), ratios.end());
    const double target = wall ? p.wallTarget : p.target;
    char verdict[48] = "";
    if (target > 0)
        std::snprintf(verdict, sizeof verdict, "target <= %.2f %s", target, ratio <= target ? "met" : "MISSED");
    std::printf("%-34s %8.1f ms | %-26s %8.1f ms | ratio %5.2f (%.2f..%.2f) load %4.1f %s\n", p.what.c_str(),
                median(ours) * 1e3, p.peer.c_str(), median(theirs) * 1e3, ratio, *lo, *hi, loadAverage(), verdict);
    std::fflush(stdout);
}

// ImageMagick's command line: one thread unless every side runs at its default.
std::vector<std::string> magick(const std::string &convert, std::vector<std::string> args) {
    if (!wall) args.insert(args.begin(), {"-limit", "thread", "1"});
    args.insert(args.begin(), convert);
    return args;
}

// ---- Our side, in a process of its own (vek_compare_job) where the peer is a program

std::string jobPath;

bool ourRead(const std::string &path, int type) {
    unsigned char *image = nullptr;
    ImageSize size{};
    const int status = imageRUX_readFileToRGB(&image, &size, path.c_str(), type, nullptr, 0);
    if (image) ruxSystem_vekFree(image);
    return status == 0;
}

// ---- PNG

// The 256-colour map as a picture with exactly its palette.
VekPicture *palettePictureOf(const Inputs &in) {
    VekPicture *p = nullptr;
    if (vekPicture_create(&p, W, H, VEK_LAYOUT_INDEXED) != 0) return nullptr;
    std::memcpy(p->pixels, in.map.data(), in.map.size());
    p->paletteCount = in.count;
    for (int i = 0; i < in.count; ++i) p->palette[i] = VekColor{in.red[i], in.green[i], in.blue[i], 255};
    return p;
}

bool ourPngWrite(const VekPicture *p, const std::string &path, int level) {
    VekWriteOptions options;
    vekPicture_initWriteOptions(&options);
    options.type = IMAGEFILE_PNG;
    options.level = level;
    return p && vekPicture_write(p, path.c_str(), &options) == 0;
}

bool ourPngRead(const std::string &path) {
    VekPicture *p = nullptr;
    const int status = vekPicture_read(&p, path.c_str(), nullptr);
    vekPicture_free(p);
    return status == 0;
}

// libspng on its own: the whole file decoded to 8-bit RGB in one call.
bool spngRead(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    spng_ctx *ctx = spng_ctx_new(0);
    size_t size = 0;
    bool ok = spng_set_png_file(ctx, f) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size) == 0;
    void *out = ok ? std::malloc(size) : nullptr;
    ok = out && spng_decode_image(ctx, out, size, SPNG_FMT_RGB8, 0) == 0;
    std::free(out);
    spng_ctx_free(ctx);
    std::fclose(f);
    return ok;
}

long fileSize(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n;
}

// Our file's size against the peer's for the same picture.
void compareSizes(const char *what, const std::string &ours, const std::string &theirs, const char *peer, double target) {
    const long a = fileSize(ours), b = fileSize(theirs);
    if (a <= 0 || b <= 0) {
        std::printf("%-34s skipped: a file is missing\n", what);
        return;
    }
    const double ratio = double(a) / double(b);
    char verdict[40] = "";
    if (target > 0) std::snprintf(verdict, sizeof verdict, "target <= %.2f %s", target, ratio <= target ? "met" : "MISSED");
    std::printf("%-34s %10ld bytes | %-26s %10ld bytes | ratio %5.3f %s\n", what, a, peer, b, ratio, verdict);
}

// ---- The large golden outputs

struct Golden {
    const char *operation;
    int width, height;
    uint64_t hash;
};
const Golden largeGoldens[] = {
#include "golden_large.inc"
};
const std::pair<const char *, std::pair<int, int>> largeOperations[] = {
    {"palette256", {W, H}},     {"dither256", {W, H}},      {"gifWriteRgb256", {W, H}}, {"gifRead256", {W, H}},
    {"gifWriteMap256", {W, H}}, {"gifReadMap256", {W, H}},  {"bmpRgb", {W, H}},         {"resizeDown4", {W, H}},
    {"resizeUp4", {SmallW, SmallH}}, {"resizeDownOdd", {W, H}}, {"rotate90Byte", {Side, Side}},
    {"rotate90PackByte", {Side, Side}}, {"rotate90Rle", {Side, Side}}, {"tiffLzwRgb", {W, H}},
    {"pcxMap256", {W, H}},      {"sunMap256", {W, H}},      {"sunRunLength", {W, H}},   {"targaRgb", {W, H}},
};

// Prints the table (record) or compares with it; false on a mismatch.
bool checkGoldens(bool record) {
    bool ok = true;
    for (const auto &[name, size] : largeOperations) {
        const vek::golden::Operation *op = vek::golden::findOperation(name);
        const uint64_t got = op ? op->run(size.first, size.second, workDir) : 0;
        if (record) {
            std::printf("    {\"%s\", %d, %d, 0x%016" PRIx64 "ull},\n", name, size.first, size.second, got);
            continue;
        }
        const Golden *g = nullptr;
        for (const Golden &candidate : largeGoldens)
            if (!std::strcmp(candidate.operation, name) && candidate.width == size.first &&
                candidate.height == size.second)
                g = &candidate;
        if (!g || g->hash != got) {
            std::printf("golden output CHANGED: %s %dx%d gives 0x%016" PRIx64 "\n", name, size.first, size.second, got);
            ok = false;
        }
    }
    if (!record) std::printf("golden outputs of the benchmark pictures: %s\n\n", ok ? "unchanged" : "CHANGED");
    return ok;
}

// The pack-byte quarter turn must cost the same per pixel at every size (linear in the pixels).
void packByteScaling() {
    std::printf("pack-byte quarter turn, time per pixel (flat when linear in the pixels):");
    for (int side : {1024, 2048, 4096}) {
        const Bytes map = vek::golden::drawing(side, side);
        ImageSize size{side, side};
        unsigned char **rows = nullptr;
        if (vek::mapToPackByte(&rows, map.data(), size) != 0) return;
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            void *out = nullptr;
            ImageSize turned{};
            const double t0 = cpuNow();
            const int status = vekImage_rotate(&out, &turned, rows, &size, IMAGEFORMAT_PACKBYTE, 90, 0);
            times.push_back(cpuNow() - t0);
            if (status == 0) vekImage_freeImage(out, &turned, IMAGEFORMAT_PACKBYTE);
        }
        vekImage_freeImage(rows, &size, IMAGEFORMAT_PACKBYTE);
        std::printf("  %dx%d %.2f ns", side, side, median(times) * 1e9 / (double(side) * side));
    }
    std::printf("\n");
}

// Lanczos 3 resizes of the picture on 1, 2, 4 and 8 threads: median wall time, the speed-up over
// one thread and its share of linear (target: at least 0.7 at 8), and the CPU time of every thread
// together against one thread's (what the bands cost beyond the work itself).
void threadScaling(const VekPicture *picture) {
    if (!picture) return;
    std::printf("resize scaling with threads (wall time; CPU of all threads / one thread's):\n");
    for (double scale : {0.5, 2.0}) {
        std::printf("  lanczos3 %3.0f%%:", scale * 100);
        double one = 0, oneCpu = 0;
        for (int threads : {1, 2, 4, 8}) {
            VekConvertOptions options;
            vekPicture_initConvertOptions(&options);
            options.filter = VEK_FILTER_LANCZOS3;
            options.threads = threads;
            std::vector<double> times, cpu;
            for (int r = 0; r < rounds; ++r) {
                VekPicture *out = nullptr;
                const double t0 = clockSeconds(CLOCK_MONOTONIC), c0 = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
                vekPicture_resize(&out, picture, int32_t(picture->width * scale + 0.5),
                                  int32_t(picture->height * scale + 0.5), &options);
                times.push_back(clockSeconds(CLOCK_MONOTONIC) - t0);
                cpu.push_back(clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - c0);
                vekPicture_free(out);
            }
            const double t = median(times), c = median(cpu);
            if (threads == 1) one = t, oneCpu = c;
            std::printf("  %d: %.1f ms (%.2f x, %.2f of linear, CPU %.2f)", threads, t * 1e3, one / t,
                        one / t / threads, c / oneCpu);
        }
        std::printf("  load %.1f; target >= 0.70 of linear at 8\n", loadAverage());
    }
}

}  // namespace

int main(int argc, char **argv) {
    selfPath = argv[0];
    // The job program sits beside this one; it links the library alone, so that our processes
    // do not pay for loading the peers' libraries.
    jobPath = selfPath.substr(0, selfPath.find_last_of('/') + 1) + "vek_compare_job";
    bool record = false, check = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--record-golden") record = true;
        else if (a == "--no-check") check = false;
        else if (a == "--wall") wall = true, check = false;
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc) only = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--only TEXT] [--no-check] [--record-golden] [--wall]\n", argv[0]);
            return 2;
        }
    }
    char dirTemplate[] = "/tmp/vek_compare_XXXXXX";
    const char *made = mkdtemp(dirTemplate);
    if (!made) return 2;
    workDir = made;
    int exitCode = 0;
    if (!wall && (record || check)) {
        if (!checkGoldens(record)) exitCode = 1;
        if (record) {
            runProcess({"/bin/rm", "-rf", workDir});
            return 0;
        }
    }
#if VEK_HAVE_VIPS
    if (VIPS_INIT(argv[0])) return 2;
    if (!wall) vips_concurrency_set(1);
    vips_cache_set_max(0);
#endif

    Inputs in;
    in.photo = vek::golden::photo(W, H);
    in.small = vek::golden::photo(SmallW, SmallH);
    in.drawing = vek::golden::drawing(Side, Side);
    in.interleaved = interleave(in.photo, W, H);
    in.smallInterleaved = interleave(in.small, SmallW, SmallH);
    const ImageSize photoSize{W, H}, smallSize{SmallW, SmallH}, sideSize{Side, Side};
    const std::string gif = work("photo.gif"), bmp = work("photo.bmp"), planar = work("photo.rgb"),
                      rgbFile = work("photo_interleaved.rgb"), ppm = work("photo.ppm");
    imageRUX_createFileFromRGB(gif.c_str(), IMAGEFILE_GIF, COLORMODE_256COLOR, &photoSize, in.photo.data(), 0);
    imageRUX_createFileFromRGB(bmp.c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &photoSize, in.photo.data(), 0);
    vek::golden::writeWholeFile(planar, in.photo);
    vek::golden::writeWholeFile(rgbFile, in.interleaved);
    writePpm(ppm, in.interleaved, W, H);
    {
        unsigned char *map = nullptr;
        ImageSize size{};
        imageRUX_readFileToMap(&map, &size, in.red, in.green, in.blue, &in.count, gif.c_str(), IMAGEFILE_GIF, 0);
        if (map) in.map.assign(map, map + size_t(W) * H), ruxSystem_vekFree(map);
    }

    std::vector<Pair> pairs;
    // Every pair runs in both runs: one thread each by CPU time, and each side at its default by
    // the wall clock.
    auto add = [&](Pair p) {
        if (only.empty() || p.what.find(only) != std::string::npos || p.peer.find(only) != std::string::npos)
            pairs.push_back(std::move(p));
    };
    auto skip = [&](const std::string &what, const std::string &why) {
        if (only.empty() || what.find(only) != std::string::npos)
            std::printf("%-34s skipped: %s\n", what.c_str(), why.c_str());
    };

    // GIF
    auto ourGifRead = [&] {
        unsigned char *map = nullptr, r[256], g[256], b[256];
        ImageSize size{};
        int count = 0;
        const int status = imageRUX_readFileToMap(&map, &size, r, g, b, &count, gif.c_str(), IMAGEFILE_GIF, 0);
        if (map) ruxSystem_vekFree(map);
        return status == 0;
    };
    const std::string gifOut = work("out.gif");
    auto ourGifWrite = [&] {
        return imageRUX_createFileFromMap(gifOut.c_str(), IMAGEFILE_GIF, COLORMODE_256COLOR, &photoSize, in.map.data(),
                                          in.red, in.green, in.blue, in.count, 0) == 0;
    };
#if VEK_HAVE_GIFLIB
    add({"GIF decode 4000x3000", "giflib DGifSlurp", 0.25, ourGifRead, [&] {
             int error = 0;
             GifFileType *g = DGifOpenFileName(gif.c_str(), &error);
             if (!g) return false;
             const bool ok = DGifSlurp(g) == GIF_OK;
             DGifCloseFile(g, &error);
             return ok;
         }});
    const std::string peerGifOut = work("peer.gif");
    add({"GIF encode 4000x3000", "giflib EGifPutLine", 0.40, ourGifWrite, [&] {
             int error = 0;
             GifFileType *g = EGifOpenFileName(peerGifOut.c_str(), false, &error);
             if (!g) return false;
             GifColorType colours[256];
             for (int i = 0; i < 256; ++i) colours[i] = {in.red[i], in.green[i], in.blue[i]};
             ColorMapObject *table = GifMakeMapObject(256, colours);
             bool ok = table && EGifPutScreenDesc(g, W, H, 8, 0, table) == GIF_OK &&
                       EGifPutImageDesc(g, 0, 0, W, H, false, nullptr) == GIF_OK;
             for (int y = 0; ok && y < H; ++y) ok = EGifPutLine(g, in.map.data() + size_t(y) * W, W) == GIF_OK;
             ok = EGifCloseFile(g, &error) == GIF_OK && ok;
             GifFreeMapObject(table);
             return ok;
         }});
#else
    skip("GIF decode and encode", "giflib (libgif-dev) was not found at build time");
#endif

    // BMP and Targa through stb_image
#if VEK_HAVE_STB
    auto stbRead = [](const std::string &path) {
        return [path] {
            int w = 0, h = 0, n = 0;
            unsigned char *p = stbi_load(path.c_str(), &w, &h, &n, 3);
            if (p) stbi_image_free(p);
            return p != nullptr;
        };
    };
    add({"BMP decode 24-bit 4000x3000", "stb_image stbi_load", 0.3, [&] { return ourRead(bmp, IMAGEFILE_BMP); },
         stbRead(bmp)});
#else
    skip("BMP decode", "stb_image (libstb-dev) was not found at build time");
#endif

    // PCX, Sun Raster and Targa against netpbm's readers, whole processes both; the files are
    // made by netpbm's writers.
    struct NetpbmCase {
        const char *what, *writer;
        std::vector<std::string> options;
        const char *file, *reader;
        int type;
    };
    // PCX and Sun Raster hold palette images: the 256-colour photograph (our GIF reader's map).
    const std::string ppm256 = work("photo256.ppm");
    {
        Bytes rgb256(size_t(W) * H * 3);
        for (size_t i = 0; i < in.map.size(); ++i) {
            rgb256[3 * i] = in.red[in.map[i]];
            rgb256[3 * i + 1] = in.green[in.map[i]];
            rgb256[3 * i + 2] = in.blue[in.map[i]];
        }
        writePpm(ppm256, rgb256, W, H);
    }
    const NetpbmCase netpbm[] = {
        {"PCX decode 256 colours 4000x3000", "ppmtopcx", {"-8bit"}, "photo.pcx", "pcxtoppm", IMAGEFILE_PCX},
        {"Sun Raster decode 256 colours", "pnmtorast", {"-standard"}, "photo.ras", "rasttopnm", IMAGEFILE_SUNRASTER},
        {"Sun Raster decode 256 colours RLE", "pnmtorast", {"-rle"}, "photo_rle.ras", "rasttopnm", IMAGEFILE_SUNRASTER},
        {"Targa decode 24-bit 4000x3000", "pamtotga", {"-rgb", "-norle"}, "photo.tga", "tgatoppm", IMAGEFILE_TARGA},
        {"Targa decode 24-bit RLE", "pamtotga", {"-rgb"}, "photo_rle.tga", "tgatoppm", IMAGEFILE_TARGA},
    };
    for (const NetpbmCase &c : netpbm) {
        if (!only.empty() && std::string(c.what).find(only) == std::string::npos) continue;
        const std::string writer = program(c.writer), reader = program(c.reader), file = work(c.file);
        if (writer.empty() || reader.empty()) {
            skip(c.what, std::string("netpbm's ") + c.writer + " or " + c.reader + " is missing");
            continue;
        }
        std::vector<std::string> args{writer};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.type == IMAGEFILE_TARGA ? ppm : ppm256);
        if (!runProcess(args, file)) {
            skip(c.what, std::string(c.writer) + " failed");
            continue;
        }
        if (!ourRead(file, c.type)) {
            skip(c.what, "our reader refused the file (is the codec on this branch?)");
            continue;
        }
        const std::string type = std::to_string(c.type);
        add({c.what, std::string("netpbm ") + c.reader, 1.0,
             [=] { return runProcess({jobPath, "read", type, file}); },
             [=] { return runProcess({reader, file}); }, true});
#if VEK_HAVE_STB
        if (c.type == IMAGEFILE_TARGA)
            add({std::string(c.what) + " (in process)", "stb_image stbi_load", 0, [=] { return ourRead(file, c.type); },
                 stbRead(file)});
#endif
    }

    // Median cut + dither + GIF, whole processes: our job against ImageMagick's -colors 256.
    if (const std::string convert = program("convert"); !convert.empty()) {
        const std::string size = std::to_string(W) + "x" + std::to_string(H);
        add({"median cut + dither + GIF", "ImageMagick -colors 256", 0.15,
             [=] {
                 return runProcess({jobPath, "quantise", planar, std::to_string(W), std::to_string(H),
                                    work("quantised.gif")});
             },
             [=] {
                 return runProcess(magick(convert, {"-size", size, "-depth", "8", "rgb:" + rgbFile, "-colors", "256",
                                                    work("magick.gif")}));
             },
             true});
    } else {
        skip("median cut + dither + GIF", "ImageMagick's convert is missing");
    }

    // Resize, rotate and LZW TIFF writing against libvips in this process.
    auto ourResize = [](const Bytes &source, ImageSize from, ImageSize to) {
        return [&source, from, to] {
            unsigned char *out = nullptr;
            const int status = imageRUX_resize(&out, &to, source.data(), &from, 0);
            if (out) ruxSystem_vekFree(out);
            return status == 0;
        };
    };
    const ImageSize quarter{W / 4, H / 4};
    auto ourRotate = [&] {
        void *out = nullptr;
        ImageSize size{};
        const int status = vekImage_rotate(&out, &size, in.drawing.data(), &sideSize, IMAGEFORMAT_BYTEMAP, 90, 0);
        if (out) vekImage_freeImage(out, &size, IMAGEFORMAT_BYTEMAP);
        return status == 0;
    };
    // The photograph as a picture of the picture API, and its Lanczos 3 resize by a factor.
    std::unique_ptr<VekPicture, void (*)(VekPicture *)> photoPicture(nullptr, vekPicture_free);
    {
        VekPicture *made = nullptr;
        if (vekPicture_create(&made, W, H, VEK_LAYOUT_RGB) == 0) std::memcpy(made->pixels, in.interleaved.data(), in.interleaved.size());
        photoPicture.reset(made);
    }
    auto ourLanczos = [](const VekPicture *picture, double scale, int threads) {
        return [picture, scale, threads] {
            VekConvertOptions options;
            vekPicture_initConvertOptions(&options);
            options.filter = VEK_FILTER_LANCZOS3;
            options.threads = threads;
            VekPicture *out = nullptr;
            const int status = picture ? vekPicture_resize(&out, picture, int32_t(picture->width * scale + 0.5),
                                                           int32_t(picture->height * scale + 0.5), &options)
                                       : IMAGE_ERR_BAD_ARG;
            vekPicture_free(out);
            return status == 0;
        };
    };
    const std::string tiff = work("out.tif");
    auto ourTiff = [&] {
        return imageRUX_createFileFromRGB(tiff.c_str(), IMAGEFILE_TIFF_COMPRESSED, COLORMODE_RGB, &photoSize,
                                          in.photo.data(), 0) == 0;
    };
#if VEK_HAVE_VIPS
    // The peer's result is made in memory, so the lazy pipeline really runs.
    auto vipsRun = [](const Bytes &pixels, int w, int h, int bands, auto &&operation) {
        return [&pixels, w, h, bands, operation] {
            VipsImage *source = vips_image_new_from_memory(pixels.data(), pixels.size(), w, h, bands, VIPS_FORMAT_UCHAR);
            if (!source) return false;
            VipsImage *out = nullptr;
            bool ok = operation(source, &out) == 0;
            if (ok) {
                size_t n = 0;
                void *memory = vips_image_write_to_memory(out, &n);
                ok = memory != nullptr;
                g_free(memory);
            }
            if (out) g_object_unref(out);
            g_object_unref(source);
            return ok;
        };
    };
    add({"resize 4000x3000 -> 1000x750", "libvips vips_shrink", 0.5, ourResize(in.photo, photoSize, quarter),
         vipsRun(in.interleaved, W, H, 3, [](VipsImage *s, VipsImage **o) { return vips_shrink(s, o, 4.0, 4.0, nullptr); })});
    add({"resize 4000x3000 -> 1000x750", "libvips vips_resize linear", 0, ourResize(in.photo, photoSize, quarter),
         vipsRun(in.interleaved, W, H, 3, [](VipsImage *s, VipsImage **o) {
             return vips_resize(s, o, 0.25, "kernel", VIPS_KERNEL_LINEAR, nullptr);
         })});
    add({"resize 1000x750 -> 4000x3000", "libvips vips_resize linear", 0.5, ourResize(in.small, smallSize, photoSize),
         vipsRun(in.smallInterleaved, SmallW, SmallH, 3, [](VipsImage *s, VipsImage **o) {
             return vips_resize(s, o, 4.0, "kernel", VIPS_KERNEL_LINEAR, nullptr);
         })});
    add({"rotate 90 byte map 4096x4096", "libvips vips_rot", 1.0, ourRotate,
         vipsRun(in.drawing, Side, Side, 1, [](VipsImage *s, VipsImage **o) { return vips_rot(s, o, VIPS_ANGLE_D90, nullptr); })});
    // Lanczos 3 through the picture API against libvips' Lanczos 3: one thread each, then each at
    // its default number of threads.
    for (const auto &[name, scale] : {std::pair{"resize 4000x3000 50% lanczos3", 0.5}, std::pair{"resize 4000x3000 200% lanczos3", 2.0}})
        add({name, "libvips vips_resize lanczos3", 0.7, ourLanczos(photoPicture.get(), scale, wall ? 0 : 1),
             vipsRun(in.interleaved, W, H, 3, [scale](VipsImage *s, VipsImage **o) {
                 return vips_resize(s, o, scale, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
             }), false, 0.5});
    const std::string peerTiff = work("peer.tif");
    add({"LZW TIFF write RGB 4000x3000", "libvips vips_tiffsave LZW, no predictor", 0, ourTiff, [&] {
             VipsImage *source = vips_image_new_from_memory(in.interleaved.data(), in.interleaved.size(), W, H, 3,
                                                            VIPS_FORMAT_UCHAR);
             if (!source) return false;
             // No predictor: ours writes none, and a predictor changes what LZW has to code.
             const bool ok = vips_tiffsave(source, peerTiff.c_str(), "compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW,
                                           "predictor", VIPS_FOREIGN_TIFF_PREDICTOR_NONE, nullptr) == 0;
             g_object_unref(source);
             return ok;
         }});
    // The picture API's LZW TIFF, with its default horizontal predictor, against libvips' with the
    // same predictor.
    const std::string predictedTiff = work("predicted.tif"), peerPredicted = work("peer-predicted.tif");
    add({"LZW + predictor TIFF write 4000x3000", "libvips vips_tiffsave LZW, predictor", 1.0,
         [&] {
             VekWriteOptions options;
             vekPicture_initWriteOptions(&options);
             options.compression = VEK_COMPRESSION_LZW;
             return photoPicture && vekPicture_write(photoPicture.get(), predictedTiff.c_str(), &options) == 0;
         },
         [&] {
             VipsImage *source = vips_image_new_from_memory(in.interleaved.data(), in.interleaved.size(), W, H, 3,
                                                            VIPS_FORMAT_UCHAR);
             if (!source) return false;
             const bool ok = vips_tiffsave(source, peerPredicted.c_str(), "compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW,
                                           "predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL, nullptr) == 0;
             g_object_unref(source);
             return ok;
         }});
#else
    skip("resize, rotate and TIFF writing", "libvips (libvips-dev) was not found at build time");
#endif
    // The floor of any byte turn: copying the same bytes into fresh memory.
    add({"rotate 90 byte map 4096x4096", "memcpy of the same bytes", 10.0, ourRotate, [&] {
             auto *copy = static_cast<unsigned char *>(std::malloc(in.drawing.size()));
             if (!copy) return false;
             std::memcpy(copy, in.drawing.data(), in.drawing.size());
             volatile unsigned char sink = copy[in.drawing.size() / 2];
             (void)sink;
             std::free(copy);
             return true;
         }});

    // PNG: sizes beside ImageMagick's default PNG, decoding against libspng itself and
    // ImageMagick, encoding against libvips' pngsave.
    std::unique_ptr<VekPicture, void (*)(VekPicture *)> palettePicture(palettePictureOf(in), vekPicture_free);
    const std::string png = work("photo.png"), palettePng = work("palette.png");
    ourPngWrite(photoPicture.get(), png, -1);
    ourPngWrite(palettePicture.get(), palettePng, -1);
    const bool pngSizes = only.empty() || only == "PNG";
    if (const std::string convert = program("convert"); !convert.empty()) {
        const std::string magickPng = work("magick.png"), magickPalette = work("magick_palette.png");
        runProcess(magick(convert, {ppm, magickPng}));
        runProcess(magick(convert, {ppm256, magickPalette}));
        if (pngSizes) {
            compareSizes("PNG size, photo", png, magickPng, "ImageMagick default PNG", 1.10);
            compareSizes("PNG size, 256-colour palette", palettePng, magickPalette, "ImageMagick default PNG", 1.0);
            // ImageMagick drops unused entries and orders its palette anew: its picture, in its
            // palette's order, written by us.
            VekPicture *magickPicture = nullptr;
            const std::string reordered = work("palette_magick_order.png");
            if (vekPicture_read(&magickPicture, magickPalette.c_str(), nullptr) == 0 &&
                ourPngWrite(magickPicture, reordered, -1))
                compareSizes("PNG size, palette in IM's order", reordered, magickPalette, "ImageMagick default PNG", 1.0);
            vekPicture_free(magickPicture);
        }
        add({"PNG decode RGB 4000x3000 (processes)", "ImageMagick convert to rgb:", 0.5,
             [=] { return runProcess({jobPath, "read", std::to_string(IMAGEFILE_PNG), png}); },
             [=] { return runProcess(magick(convert, {png, "rgb:/dev/null"})); }, true});
    }
    add({"PNG decode RGB 4000x3000", "libspng spng_decode_image", 1.05, [&] { return ourPngRead(png); },
         [&] { return spngRead(png); }});
#if VEK_HAVE_VIPS
    // libvips at its default (level 6, rows unfiltered), at our default level and filter, and at
    // level 6 with its own filtering.
    struct VipsPng {
        const char *what, *peer;
        int ourLevel, vipsLevel;
        VipsForeignPngFilter filter;
        double target;
    };
    const VipsPng vipsPngs[] = {
        {"PNG encode RGB, our default", "libvips pngsave default", -1, 6, VIPS_FOREIGN_PNG_FILTER_NONE, 1.0},
        {"PNG encode RGB, level 3 Paeth", "libvips pngsave level 3 Paeth", 3, 3, VIPS_FOREIGN_PNG_FILTER_PAETH, 1.0},
        {"PNG encode RGB, level 6", "libvips pngsave level 6", 6, 6, VIPS_FOREIGN_PNG_FILTER_NONE, 0},
    };
    for (const VipsPng &v : vipsPngs) {
        const std::string ours = work(std::string("ours_") + std::to_string(v.vipsLevel) + ".png"),
                          theirs = work(std::string("vips_") + std::to_string(v.vipsLevel) + ".png");
        auto save = [&, v, theirs] {
            VipsImage *source = vips_image_new_from_memory(in.interleaved.data(), in.interleaved.size(), W, H, 3,
                                                           VIPS_FORMAT_UCHAR);
            if (!source) return false;
            const bool ok = vips_pngsave(source, theirs.c_str(), "compression", v.vipsLevel, "filter", v.filter, nullptr) == 0;
            g_object_unref(source);
            return ok;
        };
        auto write = [&, v, ours] { return ourPngWrite(photoPicture.get(), ours, v.ourLevel); };
        add({v.what, v.peer, v.target, write, save});
        if (pngSizes && save() && write())
            compareSizes((std::string(v.what) + ", size").c_str(), ours, theirs, v.peer, v.target ? 1.05 : 0);
    }
#endif

    // A 400 x 300 thumbnail of the photograph as a JPEG file, whole processes each writing a JPEG:
    // ours reads at libjpeg's reduced scale that still holds the size and fits it by Lanczos 3.
    const std::string jpeg = work("photo.jpg");
    {
        VekWriteOptions options;
        vekPicture_initWriteOptions(&options);
        options.quality = 90;
        if (!photoPicture || vekPicture_write(photoPicture.get(), jpeg.c_str(), &options) != 0)
            skip("JPEG thumbnail", "our JPEG writer failed");
    }
    const std::string threadsArg = wall ? "0" : "1";
    auto ourThumbnail = [=] {
        return runProcess({jobPath, "thumbnail", jpeg, work("ours_thumbnail.jpg"), "400", "300", threadsArg});
    };
    if (const std::string vipsthumbnail = program("vipsthumbnail"); !vipsthumbnail.empty())
        add({"JPEG thumbnail 4000x3000 -> 400x300", "vipsthumbnail -s 400x300", 0.5, ourThumbnail,
             [=] { return runProcess({vipsthumbnail, jpeg, "-s", "400x300", "-o", work("vips_thumbnail.jpg")}); }, true,
             0.5});
    else
        skip("JPEG thumbnail", "vipsthumbnail is missing");
    if (const std::string convert = program("convert"); !convert.empty())
        add({"JPEG thumbnail 4000x3000 -> 400x300", "ImageMagick -thumbnail 400x300", 0.15, ourThumbnail,
             [=] { return runProcess(magick(convert, {jpeg, "-thumbnail", "400x300", work("magick_thumbnail.jpg")})); },
             true, 0.15});

    std::printf("%d rounds, %s, ratio = ours / peer: median (lowest..highest)\n", rounds,
                wall ? "wall time" : "CPU time (user + system)");
    for (const Pair &p : pairs) measure(p);
    if (!wall && (only.empty() || only == "pack-byte")) packByteScaling();
    if (wall && (only.empty() || only == "scaling")) threadScaling(photoPicture.get());
    runProcess({"/bin/rm", "-rf", workDir});
    return exitCode;
}
