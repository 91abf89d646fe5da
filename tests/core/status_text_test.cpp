// Statuses in words: a sentence for every documented status, stop answers, and values that are
// no status.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

TEST(StatusText, EveryStatusHasItsOwnSentence) {
    struct Case {
        int status;
        const char *text;
    };
    const Case cases[] = {
        {0, "success"},
        {IMAGE_ERR_WRITE, "write failed"},
        {IMAGE_ERR_CANNOT_OPEN, "cannot open file"},
        {IMAGE_ERR_NO_FRAME, "the movie has no such frame"},
        {IMAGE_ERR_NO_MEMORY, "not enough memory for the picture"},
        {IMAGE_ERR_BAD_FORMAT, "unsupported file type, or not a file of that type"},
        {IMAGE_ERR_READ, "file is truncated"},
        {IMAGE_ERR_BAD_ARG, "an argument is out of range (type, colour mode, format, index or size)"},
        {IMAGE_ERR_CAPTURE, "the screen capture gave no picture"},
        {IMAGE_ERR_ABORTED, "stopped"},
        {IMAGE_ERR_BAD_SCREEN, "no such screen"},
        {IMAGE_ERR_CORRUPT, "corrupt or truncated image data"},
        {IMAGE_ERROR, "failed: damaged data, a failed write or an error of a coding library"},
        {ROWFILE_CANNOT_OPEN, "cannot open file"},
        {ROWFILE_SHORT_HEADER, "file is shorter than its header"},
        {ROWFILE_WRONG_FORMAT, "not a file of that type"},
        {ROWFILE_END, "the file ends before its last row"},
        {ROWFILE_UNSUPPORTED, "unsupported kind of file"},
        // A stop function's own answer comes back unchanged.
        {6, "stopped"},
        {IMAGE_ERROR - 1, "stopped"},
    };
    std::set<std::string> negatives;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        const char *text = vekImage_statusText(c.status);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        if (c.status < 0) negatives.insert(text);
    }
    EXPECT_EQ(negatives.size(), 11u);  // no two error codes read alike
}

TEST(StatusText, AValueThatIsNoStatusIsNamedWithItsNumber) {
    for (int value : {-1, -3, -112, -155, INT32_MIN}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(std::string(vekImage_statusText(value)), "unknown status " + std::to_string(value));
    }
    // Each thread has its own text: one thread's call does not change what another holds.
    const char *mine = vekImage_statusText(-3);
    std::thread([] { EXPECT_STREQ(vekImage_statusText(-4), "unknown status -4"); }).join();
    EXPECT_STREQ(mine, "unknown status -3");
}
