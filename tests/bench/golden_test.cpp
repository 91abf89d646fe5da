// The outputs of every benchmarked operation on small generated pictures, fixed by their hashes:
// making an operation faster must not change one byte of what it gives. The benchmark pictures
// themselves are checked the same way by the comparison program (bench/compare).
#include <cinttypes>
#include <cstdio>

#include "bench/golden/golden.h"
#include "tests/support/test_support.h"

namespace vek::golden {
namespace {

struct Golden {
    const char *operation;
    int width, height;
    uint64_t hash;
};

// Sizes: an ordinary picture, odd sizes that leave partial blocks, bytes and sub-blocks
// everywhere, and a single pixel.
const Golden goldens[] = {
#include "golden_hashes.inc"
};

TEST(GoldenOutputs, EveryOperationHasItsHashes) {
    for (const Operation &op : operations()) {
        int found = 0;
        for (const Golden &g : goldens) found += std::string(g.operation) == op.name;
        EXPECT_GE(found, 1) << op.name << " has no golden hash";
    }
}

TEST(GoldenOutputs, OperationsGiveTheRecordedBytes) {
    test::TempDir dir;
    for (const Golden &g : goldens) {
        SCOPED_TRACE(g.operation);
        const Operation *op = findOperation(g.operation);
        ASSERT_NE(op, nullptr);
        const uint64_t got = op->run(g.width, g.height, dir.dir());
        EXPECT_EQ(got, g.hash) << "now: {\"" << g.operation << "\", " << g.width << ", " << g.height << ", 0x"
                               << std::hex << got << "ull},";
    }
}

}  // namespace
}  // namespace vek::golden
