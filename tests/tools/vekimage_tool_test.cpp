#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

using namespace vek::test;

namespace {
std::string tool() { return VEK_TOOL_PATH; }
}  // namespace

TEST(Tool, FormatsListsBothMenusWithModes) {
    std::string out;
    ASSERT_EQ(run(shellQuote(tool()) + " formats", &out), 0);
    EXPECT_NE(out.find("All Files [*.*]"), std::string::npos);
    EXPECT_NE(out.find("Windows BMP"), std::string::npos);
    EXPECT_EQ(out.find('~'), std::string::npos);
    // BMP: every mode but mono, 256 colours the default.
    EXPECT_NE(out.find("rgb 256* 16 grey"), std::string::npos) << out;
}

TEST(Tool, VersionAndHelp) {
    std::string out;
    EXPECT_EQ(run(shellQuote(tool()) + " --version", &out), 0);
    EXPECT_NE(out.find("vekimage"), std::string::npos);
    out.clear();
    EXPECT_EQ(run(shellQuote(tool()) + " --help", &out), 0);
    EXPECT_NE(out.find("formats"), std::string::npos);
    EXPECT_NE(run(shellQuote(tool()) + " no-such-command 2>/dev/null"), 0);
}
