// Statuses in words: a sentence for every documented status, stop answers, and values that are
// no status.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <thread>

#include "tests/support/test_support.h"

TEST(StatusText, EveryStatusHasItsOwnSentence) {
    const int errors[] = {IMAGE_ERR_WRITE,    IMAGE_ERR_CANNOT_OPEN, IMAGE_ERR_NO_FRAME,   IMAGE_ERR_NO_MEMORY,
                          IMAGE_ERR_BAD_FORMAT, IMAGE_ERR_READ,      IMAGE_ERR_BAD_ARG,    IMAGE_ERR_CAPTURE,
                          IMAGE_ERR_ABORTED,  IMAGE_ERR_BAD_SCREEN,  IMAGE_ERR_CORRUPT,    IMAGE_ERROR};
    std::set<std::string> sentences;
    for (int status : errors) {
        SCOPED_TRACE(status);
        const char *text = vekImage_statusText(status);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text).find("unknown"), std::string::npos) << text;
        sentences.insert(text);
    }
    EXPECT_EQ(sentences.size(), std::size(errors));  // no two error codes read alike
    for (int rowStatus = ROWFILE_CANNOT_OPEN; rowStatus <= ROWFILE_UNSUPPORTED; ++rowStatus)
        EXPECT_EQ(std::string(vekImage_statusText(rowStatus)).find("unknown"), std::string::npos) << rowStatus;
    // The sentences the tool prints for them.
    EXPECT_STREQ(vekImage_statusText(0), "success");
    EXPECT_STREQ(vekImage_statusText(IMAGE_ERR_READ), "file is truncated");
    EXPECT_STREQ(vekImage_statusText(IMAGE_ERR_CORRUPT), "corrupt or truncated image data");
    EXPECT_STREQ(vekImage_statusText(ROWFILE_END), "the file ends before its last row");
    // A stop function's own answer comes back unchanged, and is a stop.
    for (int answer : {IMAGE_ERR_ABORTED, 6, 77, IMAGE_ERROR - 1}) EXPECT_STREQ(vekImage_statusText(answer), "stopped");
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
