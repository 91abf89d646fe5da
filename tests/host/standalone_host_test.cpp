/*
 * Exercises the host's own services: allocation with its limits and counters, registered
 * functions, file names, number conversions and messages. Allocation limits, the environment, the
 * message handler and the installed host are shared by the whole process, so the tests that change
 * them also put them back, by a scoped object or by an explicit call at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/host.h"
#include "core/memory.h"
#include "tests/support/test_support.h"

using namespace vek::test;

TEST(AllocationLimit, TheNextNSucceedThenAllFail) {
    LeakCheck leaks;
    void *blocks[3] = {};
    {
        // Both allocator families draw on the same count: the malloc and the calloc use it up, so
        // the third plain request and the tagged one both fail. The limit ends with this block.
        AllocationLimit limit(2);
        blocks[0] = ruxSystem_vekMalloc(8);
        blocks[1] = ruxSystem_vekCalloc(2, 8);
        blocks[2] = ruxSystem_vekMalloc(8);
        EXPECT_EQ(vek::host().memory->taggedMalloc(8, vek::tag("TEST")), nullptr);
    }
    EXPECT_NE(blocks[0], nullptr);
    EXPECT_NE(blocks[1], nullptr);
    EXPECT_EQ(blocks[2], nullptr);
    for (void *b : blocks) ruxSystem_vekFree(b);
}

TEST(AllocationLimit, OutstandingCountsEveryAllocator) {
    long before = vekHost_outstandingAllocations();
    void *a = ruxSystem_vekMalloc(1);
    void *b = vek::host().memory->taggedCalloc(4, 4, vek::tag("TEST"));
    EXPECT_EQ(vekHost_outstandingAllocations(), before + 2);
    EXPECT_EQ(static_cast<unsigned char *>(b)[15], 0);
    ruxSystem_vekFree(a);
    vek::host().memory->taggedFree(b);
    // Freeing null must not lower the count, or the final comparison would be off by one.
    ruxSystem_vekFree(nullptr);
    EXPECT_EQ(vekHost_outstandingAllocations(), before);
}

TEST(AllocationLimit, ExhaustHelperSeesEveryFailurePoint) {
    // Two allocations in a row give two failure points: a is empty when nothing may be allocated,
    // b when only one block may be. The run that succeeds is not counted.
    int steps = exhaustAllocations([] {
        vek::Scratch a = vek::Scratch::tagged(vek::tag("TEST"), 16);
        if (!a) return IMAGE_ERR_NO_MEMORY;
        vek::HostBlock b = vek::HostBlock::alloc(16);
        if (!b) return IMAGE_ERR_NO_MEMORY;
        return 0;
    });
    EXPECT_EQ(steps, 2);
}

TEST(HostFunctions, RegisteredFunctionsAreCalledWithTheirArguments) {
    struct Seen {
        int count = 0;
        int last = 0;
    } seen;
    // The lambda captures nothing and reaches seen only through the context pointer, so seen has
    // to outlive the registration. Once the id is unregistered, calling it yields 0 instead of 9.
    int id = vekHost_registerFunction(
        [](void *ctx, const int *args, int n) {
            auto *s = static_cast<Seen *>(ctx);
            s->count = n;
            s->last = args[n - 1];
            return 9;
        },
        &seen);
    ASSERT_NE(id, 0);
    const int args[3] = {1, 2, 3};
    EXPECT_EQ(vek::host().language->callFunction(id, args, 3), 9);
    EXPECT_EQ(seen.count, 3);
    EXPECT_EQ(seen.last, 3);
    vekHost_unregisterFunction(id);
    EXPECT_EQ(vek::host().language->callFunction(id, args, 3), 0);
}

TEST(FileNames, ParseAndBuild) {
    // The dot in dir.x does not start an extension, because only the last path component is
    // searched for one. The directory keeps its closing slash, and the extension comes without its
    // dot.
    auto p = vek::host().fileNames->parseName("/tmp/dir.x/frame000.bmp");
    EXPECT_EQ(p.device, "");
    EXPECT_EQ(p.directory, "/tmp/dir.x/");
    EXPECT_EQ(p.base, "frame000");
    EXPECT_EQ(p.extension, "bmp");
    auto q = vek::host().fileNames->parseName("noext");
    EXPECT_EQ(q.base, "noext");
    EXPECT_EQ(q.extension, "");
    EXPECT_EQ(vek::host().fileNames->buildName("", "/tmp/", "a", "gif"), "/tmp/a.gif");
    EXPECT_EQ(vek::host().fileNames->buildName(nullptr, "rel", "a", nullptr), "rel/a");
}

TEST(FileNames, IncrementNumberKeepsTheWidth) {
    struct Case {
        const char *in;
        int n;
        const char *out;
    };
    // Only the last run of digits in the base name changes, so in /d1/f7x09.gif the 09 becomes 10
    // while d1 and f7 stay. Leading zeros keep the width, as in 000 + 12 = 012, but a longer
    // result may grow, as in 99 + 1 = 100.
    const Case cases[] = {
        {"frame000.bmp", 12, "frame012.bmp"},
        {"/d1/f7x09.gif", 1, "/d1/f7x10.gif"},
        {"f99", 1, "f100"},
        {"f5.tga", -5, "f0.tga"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(vek::host().fileNames->incrementNumber(c.in, c.n), std::optional<std::string>(c.out));
    }
    EXPECT_FALSE(vek::host().fileNames->incrementNumber("nodigits.bmp", 1));
}

TEST(FileNames, FindSearchesTheConfiguredDirectories) {
    TempDir a, b;
    writeFile(b.path("pic.gif"), {1});
    // The variable lists directories separated by colons. The first one is empty, so the search
    // has to go on to the second, and "pic" is found only with the default extension added.
    setenv("VEK_TEST_PATH", (a.dir() + ":" + b.dir()).c_str(), 1);
    EXPECT_EQ(vek::host().fileNames->findFile("pic", "VEK_TEST_PATH", "gif"), std::optional<std::string>(b.path("pic.gif")));
    EXPECT_EQ(vek::host().fileNames->findFile(b.path("pic.gif").c_str(), nullptr, nullptr),
              std::optional<std::string>(b.path("pic.gif")));
    EXPECT_FALSE(vek::host().fileNames->findFile("other.gif", "VEK_TEST_PATH", nullptr));
    unsetenv("VEK_TEST_PATH");
}

TEST(Conversions, RoundingSortingAndTransforming) {
    auto &h = *vek::host().conversions;
    // Halves round away from zero, so 2.5 gives 3 and not the even neighbour 2.
    EXPECT_EQ(h.roundDoubleToLong(2.5), 3);
    EXPECT_EQ(h.roundDoubleToLong(-2.5), -3);
    EXPECT_EQ(h.roundDoubleToLong(2.49), 2);
    double v[] = {3, -1, 2};
    h.sortDoubles(v, 3);
    EXPECT_EQ(v[0], -1);
    EXPECT_EQ(v[2], 3);
    // Stored row by row with the shift in the fourth column: for (1, 1, 1), x' = 1 + 2 + 3 + 4 =
    // 10, y' = 1 - 1 = 0 and z' = 2.
    const double m[12] = {1, 2, 3, 4, 0, 1, 0, -1, 0, 0, 2, 0};
    const double in[3] = {1, 1, 1};
    double out[3];
    h.transformPoint(out, m, in);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 2);
}

TEST(ImageMemoryLimit, BlocksBeyondTheLimitAreRefusedAndTheDefaultIsBounded) {
    const size_t standard = vekHost_imageMemoryLimit();
    EXPECT_GT(standard, size_t(64) << 20);
    EXPECT_LE(standard, size_t(16) << 30);
    LeakCheck leaks;
    vekHost_setImageMemoryLimit(1000);
    EXPECT_EQ(vek::host().memory->largestBlock(), 1000u);
    EXPECT_EQ(ruxSystem_vekMalloc(1001), nullptr);
    EXPECT_EQ(ruxSystem_vekCalloc(11, 100), nullptr);
    EXPECT_EQ(ruxSystem_vekCalloc(SIZE_MAX / 2, 4), nullptr);  // the product is not taken modulo 2^64
    EXPECT_EQ(vek::host().memory->taggedMalloc(5000, vek::tag("test")), nullptr);
    // The limit is inclusive: exactly 1000 bytes are still granted.
    void *fits = ruxSystem_vekMalloc(1000);
    EXPECT_NE(fits, nullptr);
    ruxSystem_vekFree(fits);

    // A picture beyond the limit is refused before anything is taken.
    TempDir dir;
    const ImageSize size{40, 40};
    const Bytes rgb(3 * 40 * 40, 90);
    // Zero brings back the default limit, so the file can be written before reading it is
    // restricted.
    vekHost_setImageMemoryLimit(0);
    ASSERT_EQ(imageRUX_createFileFromRGB(dir.path("a.bmp").c_str(), IMAGEFILE_BMP, COLORMODE_RGB, &size, rgb.data(), 0),
              0);
    // The picture needs 3 * 40 * 40 = 4800 bytes, and the limit is one byte less.
    vekHost_setImageMemoryLimit(3 * 40 * 40 - 1);
    unsigned char *image = nullptr;
    EXPECT_EQ(imageRUX_readFileToRGB(&image, nullptr, dir.path("a.bmp").c_str(), -1, nullptr, 0), IMAGE_ERR_NO_MEMORY);
    EXPECT_EQ(image, nullptr);
    vekHost_setImageMemoryLimit(0);
    EXPECT_EQ(vekHost_imageMemoryLimit(), standard);
}

TEST(ScopedHost, ATestServiceReplacesOnlyItsOwnKind) {
    struct Quiet final : vek::MessageServices {
        int calls = 0;
        void messagePrint(const char *) override { ++calls; }
    } quiet;
    const vek::Host before = vek::host();
    {
        // Only messages is filled in; the services left null keep their current ones. quiet is
        // declared outside the block, so it outlives its use as a service.
        vek::ScopedHost scoped(vek::Host{.messages = &quiet});
        vek::host().messages->messagePrint("x");
        EXPECT_EQ(quiet.calls, 1);
        EXPECT_EQ(vek::host().memory, before.memory);
        EXPECT_EQ(vek::host().fileNames, before.fileNames);
    }
    EXPECT_EQ(vek::host().messages, before.messages);
}

TEST(MessageHandler, TakesTheCodingLibrariesMessagesUntilReset) {
    TempDir dir;
    // A TIFF header whose first directory lies past the end of the file: libtiff says why it fails.
    const std::string bad = dir.path("bad.tif");
    // Bytes 4 to 7 give the directory offset 8, where a count of 5 entries is the last thing in
    // the file, so the entries themselves cannot be read.
    writeFile(bad, {'I', 'I', 42, 0, 8, 0, 0, 0, 5, 0});
    std::vector<std::string> seen;
    vekHost_setMessageHandler(
        [](void *context, const char *text) { static_cast<std::vector<std::string> *>(context)->emplace_back(text); },
        &seen);
    ImageSize size{};
    EXPECT_NE(imageRUX_readFileInfo(&size, nullptr, nullptr, bad.c_str(), IMAGEFILE_TIFF), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen[0].find("TIFF directory"), std::string::npos) << seen[0];
    EXPECT_EQ(seen[0].find('\n'), std::string::npos);

    // Reset: the lines go to standard error again.
    vekHost_setMessageHandler(nullptr, &seen);
    const size_t before = seen.size();
    // Text still buffered must go to the real standard error before descriptor 2 is redirected,
    // and the message must be flushed into the file before descriptor 2 is switched back. No
    // ASSERT stands between the two dup2 calls, since leaving there would keep the redirection.
    fflush(stderr);
    const int saved = dup(2);
    const std::string errors = dir.path("stderr.txt");
    FILE *capture = fopen(errors.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), 2);
    vek::host().messages->messagePrint("plain text");
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    fclose(capture);
    EXPECT_EQ(seen.size(), before);
    const Bytes text = readFile(errors);
    EXPECT_EQ(std::string(text.begin(), text.end()), "vekimage: plain text\n");
}
