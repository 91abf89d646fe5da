#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

// The names of the functions the public headers declare with VEK_EXPORT.
std::set<std::string> declaredFunctions(const std::string &folder) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::regex declaration(R"(VEK_EXPORT[^;{(]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\()");
        for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
            if ((*it)[1].str().rfind("__", 0) != 0) names.insert((*it)[1]);  // not the macro itself
    }
    return names;
}

}  // namespace

// The shared library exports C names only: the documented interface and the standalone host's
// services, nothing internal and nothing C++.
TEST(SharedLibrary, ExportsOnlyTheCInterface) {
    VEK_REQUIRE_PEER("nm");
    const char *lib = VEK_SHARED_LIB_PATH;
    std::string out;
    ASSERT_EQ(run("nm -D --defined-only " + shellQuote(lib), &out), 0);
    std::set<std::string> names;
    std::istringstream lines(out);
    std::string address, kind, name;
    while (lines >> address >> kind >> name) names.insert(name);

    // Every function the public headers declare is exported: the names come from the headers
    // themselves, so a new entry point is checked as soon as it is declared.
    const std::set<std::string> declared = declaredFunctions(VEK_PUBLIC_HEADERS_PATH);
    EXPECT_GT(declared.size(), 100u);
    for (const auto &expected : declared) EXPECT_TRUE(names.count(expected)) << "missing export " << expected;
    for (const auto &n : names) {
        EXPECT_NE(n.rfind("_Z", 0), 0u) << "C++ symbol exported: " << n;
        // Internal per-format helpers (gif_, tiff_, bmp_ …) stay hidden.
        EXPECT_TRUE(n.rfind("imageRUX_", 0) == 0 || n.rfind("vekImage_", 0) == 0 || n.rfind("vekHost_", 0) == 0 ||
                    n.rfind("ruxSystem_", 0) == 0 || n.rfind("imageUtil_", 0) == 0 || n == "initialize" ||
                    n.rfind("vekMovie_", 0) == 0 || n.rfind("vekWindow_", 0) == 0 || n.rfind("vekPicture_", 0) == 0 || n[0] == '_')
            << "unexpected export " << n;
    }
}
