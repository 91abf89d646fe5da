// Rows at known places read band by band on several threads: every row once with its own bytes,
// from files and memory, a missing row a read error, a stop before the first band.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "codecs/common/stored_rows.h"
#include "tests/support/test_support.h"

using namespace vek;
using namespace vek::test;

TEST(StoredRowsThreads, EveryRowOnceWithItsBytes) {
    TempDir dir;
    // 7 header bytes, then 900 rows of 37 bytes (the last without its 5 bytes of padding).
    const codec::StoredRows rows{7, 37, 32, 900};
    Bytes file(7 + 899 * 37 + 32);
    for (size_t i = 0; i < file.size(); ++i) file[i] = uint8_t(i * 7 + i / 251);
    const std::string path = dir.path("rows");
    writeFile(path, file);
    for (const Source &source : {Source::file(path.c_str()), Source::memory(file.data(), file.size())})
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(threads);
            std::vector<std::atomic<int>> seen(900);
            std::atomic<bool> wrong{false};
            EXPECT_EQ(codec::readStoredRows(source, rows, threads, {},
                                            [&](int32_t k, const unsigned char *bytes) {
                                                ++seen[size_t(k)];
                                                for (size_t i = 0; i < 32; ++i)
                                                    if (bytes[i] != file[7 + size_t(k) * 37 + i]) wrong = true;
                                            }),
                      0);
            EXPECT_FALSE(wrong);
            for (auto &n : seen) EXPECT_EQ(n, 1);
        }
    for (int threads : {1, 8}) {
        const Source cut = Source::memory(file.data(), file.size() - 1);
        EXPECT_EQ(codec::readStoredRows(cut, rows, threads, {}, [](int32_t, const unsigned char *) {}), IMAGE_ERR_READ);
        EXPECT_EQ(codec::readStoredRows(Source::file(dir.path("missing").c_str()), rows, threads, {},
                                        [](int32_t, const unsigned char *) {}),
                  IMAGE_ERR_CANNOT_OPEN);
        std::atomic<int> ran{0};
        EXPECT_EQ(codec::readStoredRows(Source::file(path.c_str()), rows, threads,
                                        StopPoll([](void *, int, int) { return 1; }, nullptr),
                                        [&](int32_t, const unsigned char *) { ++ran; }),
                  IMAGE_ERR_ABORTED);
        EXPECT_EQ(ran, 0);
    }
}
