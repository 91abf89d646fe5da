#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/test_support.h"

using namespace vek::test;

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

    for (const char *expected :
         {"initialize", "vekImage_memorySize", "vekImage_freeImage", "imageUtil_stopped", "imageRUX_getImportFormat",
          "imageRUX_getExportFormat", "imageRUX_getExtension", "imageRUX_getOSFileType", "imageRUX_typeFromExtension",
          "vekImage_typeFromFile", "imageRUX_getExportSupport", "imageRUX_fileNameType", "vekHost_registerFunction",
          "vekHost_unregisterFunction", "vekHost_setAllocationLimit", "vekHost_outstandingAllocations",
          "ruxSystem_vekMalloc", "ruxSystem_vekCalloc", "ruxSystem_vekFree", "imageRUX_getBalancedPalette",
          "imageRUX_RGBToScreenMap", "vekImage_extRGBToScreenMap", "vekImage_computeScreenMap",
          "vekImage_remapToScreenPalette", "imageRUX_captureScreen", "imageRUX_captureScreenMap",
          "imageRUX_getScreenPalette", "imageRUX_displayViewBackground", "imageRUX_draw",
          "vekWindow_transparentRasterDataDraw", "imageRUX_display", "imageRUX_createRasterFromRGB",
          "vekHost_resetDisplay", "vekHost_setScreenCount", "vekHost_setScreenPixels", "vekHost_setScreenPalette",
          "vekHost_setScreenGamma", "vekHost_createView", "vekHost_destroyView", "vekHost_getViewPixels",
          "vekHost_createWindow", "vekHost_destroyWindow", "vekHost_getWindowPixels", "vekHost_dialogCallCount",
          "vekHost_getDialogCall", "vekHost_getDisplayDialog", "vekHost_setColorTable",
          "vekHost_getAttachedColorTable", "vekHost_setActiveSettings", "vekHost_getElementBytes",
          "vekHost_elementListValidated", "vekHost_freeElementList"})
        EXPECT_TRUE(names.count(expected)) << "missing export " << expected;
    for (const auto &n : names) {
        EXPECT_NE(n.rfind("_Z", 0), 0u) << "C++ symbol exported: " << n;
        // Internal per-format helpers (gif_, tiff_, bmp_ …) stay hidden.
        EXPECT_TRUE(n.rfind("imageRUX_", 0) == 0 || n.rfind("vekImage_", 0) == 0 || n.rfind("vekHost_", 0) == 0 ||
                    n.rfind("ruxSystem_", 0) == 0 || n.rfind("imageUtil_", 0) == 0 || n == "initialize" ||
                    n.rfind("vekMovie_", 0) == 0 || n.rfind("vekWindow_", 0) == 0 || n[0] == '_')
            << "unexpected export " << n;
    }
}
