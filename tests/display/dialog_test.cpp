/*
 * Checks which dialog and message-box calls imageRUX_display makes for a given file. The
 * standalone host logs these calls, and dialogCalls copies the log into comparable values, so a
 * test can compare the list as a whole and an extra or reordered call fails it too. The log grows
 * until vekHost_resetDisplay, which the fixture calls before and after each test. TX_IMAGEOUT
 * points at the fixture's temporary directory, where files named without a path are found.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/display/display_services.h"
#include "tests/support/test_support.h"

using namespace vek::test;

namespace {

struct Call {
    int kind, number, style;
    std::string text;
    bool operator==(const Call &) const = default;
};

// Lets gtest print the fields of a mismatched Call instead of its raw bytes.
std::ostream &operator<<(std::ostream &os, const Call &c) {
    return os << "{" << c.kind << ", " << c.number << ", " << c.style << ", \"" << c.text << "\"}";
}

std::vector<Call> dialogCalls() {
    std::vector<Call> calls;
    for (int i = 0; i < vekHost_dialogCallCount(); ++i) {
        VekHostDialogCall c{};
        // EXPECT, because the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(vekHost_getDialogCall(i, &c), 0);
        calls.push_back({c.kind, c.number, c.style, c.text});
    }
    return calls;
}

class DisplayDialog : public ::testing::Test {
protected:
    void SetUp() override {
        vekHost_resetDisplay();
        setenv("TX_IMAGEOUT", dir_.dir().c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TX_IMAGEOUT");
        vekHost_resetDisplay();
    }
    std::string file(const std::string &name) {
        // One zero byte is enough: the file must exist, but its type comes from the name or the
        // argument, not from the content.
        writeFile(dir_.path(name), {0});
        return dir_.path(name);
    }
    TempDir dir_;
};

}  // namespace

TEST_F(DisplayDialog, AMissingFileShowsMessage2121) {
    EXPECT_EQ(imageRUX_display("nowhere.gif", -1, 0), IMAGE_ERROR);
    const std::vector<Call> want = {
        {VEKHOST_CALL_FETCH_STRING, 2121, 0, "Cannot find image file %s"},
        {VEKHOST_CALL_MESSAGE_BOX, -97, 3, "Cannot find image file nowhere.gif"},
    };
    EXPECT_EQ(dialogCalls(), want);
    EXPECT_EQ(vekHost_getDisplayDialog(nullptr, 0, nullptr, nullptr), 0);
}

TEST_F(DisplayDialog, TypesThatCannotBeReadShowMessage2405) {
    const std::string eps = file("drawing.eps");
    const std::string tif = file("plain.tif");
    struct Case {
        std::string name;
        int type;
    };
    // PostScript is written only; type 0 is the uncompressed TIFF of the export list.
    for (const Case &c : {Case{eps, -1}, Case{tif, IMAGEFILE_TIFF}, Case{tif, 99}}) {
        SCOPED_TRACE(c.type);
        // Empties the log, so that each case sees just its own two calls.
        vekHost_resetDisplay();
        EXPECT_EQ(imageRUX_display(c.name.c_str(), c.type, 0), IMAGE_ERROR);
        const std::vector<Call> want = {
            {VEKHOST_CALL_FETCH_STRING, 2405, 0, "File type cannot be displayed"},
            {VEKHOST_CALL_MESSAGE_BOX, -97, 3, "File type cannot be displayed"},
        };
        EXPECT_EQ(dialogCalls(), want);
    }
}

TEST_F(DisplayDialog, AnExtensionWithoutATypeFailsSilently) {
    // The file exists, so the failure comes from the extension and not from the search.
    const std::string odd = file("notes.xyz");
    EXPECT_EQ(imageRUX_display(odd.c_str(), -1, 0), IMAGE_ERROR);
    EXPECT_TRUE(dialogCalls().empty());
}

TEST_F(DisplayDialog, OpensTheDialogOrHandsTheOpenOneTheFile) {
    const std::string first = file("first.jpg");
    const std::string second = file("second.gif");
    // Found in TX_IMAGEOUT with the default extension.
    ASSERT_EQ(imageRUX_display("first", -1, 7), 0);
    char name[256];
    int type = 0, value = 0;
    EXPECT_EQ(vekHost_getDisplayDialog(name, sizeof name, &type, &value), 1);
    EXPECT_EQ(std::string(name), first);
    EXPECT_EQ(type, IMAGEFILE_JPEG);
    EXPECT_EQ(value, 7);

    ASSERT_EQ(imageRUX_display("second.gif", -1, 2), 0);
    EXPECT_EQ(vekHost_getDisplayDialog(name, sizeof name, &type, &value), 1);
    EXPECT_EQ(std::string(name), second);
    EXPECT_EQ(type, IMAGEFILE_GIF);
    EXPECT_EQ(value, 2);
    // Both display calls are in the log. The first finds no dialog and opens one; the second finds
    // it and sends it the new name without opening another.
    const std::vector<Call> want = {
        {VEKHOST_CALL_FIND_DIALOG, -80, 0, ""},
        {VEKHOST_CALL_OPEN_DIALOG, -80, 0, ""},
        {VEKHOST_CALL_FIND_DIALOG, -80, 0, ""},
        {VEKHOST_CALL_SEND_USER_MESSAGE, 0, 0, second},
    };
    EXPECT_EQ(dialogCalls(), want);
}

namespace {

class StubbornDialogs : public ForwardingDialogs {
public:
    // Here 0 means that no dialog opened, unlike the 0 of calls that return a status.
    int openDialog(int, int) override { return 0; }
};

// Message texts with printf directives of their own.
class OddTexts : public ForwardingDialogs {
public:
    std::optional<std::string> fetchString(int) override { return "%d%n %s is 100%% gone (%s)"; }
};

// No texts at all.
class NoTexts : public ForwardingDialogs {
public:
    std::optional<std::string> fetchString(int) override { return std::nullopt; }
};

}  // namespace

TEST_F(DisplayDialog, ADialogThatDoesNotOpenFails) {
    const std::string pic = file("pic.gif");
    StubbornDialogs dialogs;
    EXPECT_EQ(imageRUX_display(pic.c_str(), -1, 0), IMAGE_ERROR);
}

TEST_F(DisplayDialog, MessageTextsAreFilledInWithoutPrintf) {
    {
        OddTexts texts;
        EXPECT_EQ(imageRUX_display("gone.gif", -1, 0), IMAGE_ERROR);
    }
    {
        NoTexts texts;
        EXPECT_EQ(imageRUX_display("lost.gif", -1, 0), IMAGE_ERROR);
    }
    const std::vector<Call> calls = dialogCalls();
    // One message box per display call: the overridden fetchString does not reach the host, so no
    // fetch is logged.
    ASSERT_EQ(calls.size(), 2u);
    // Only the first %s takes the name, and %% becomes %; %d, %n and the second %s stay as text,
    // since no arguments belong to them.
    EXPECT_EQ(calls[0].text, "%d%n gone.gif is 100% gone (%s)");
    EXPECT_EQ(calls[1].text, "lost.gif");
}
