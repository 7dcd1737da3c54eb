// Tests of the message-box sink: the default line on standard error, an installed
// sink that sees every box and answers it, and putting the default back.
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owned copy of what one sink call received. The sink is handed string views, so the text is
// copied to be compared after show_message_box has returned.
struct Box {
    std::u16string caption;
    std::u16string text;
    unsigned type;
};

TEST(MessageBoxTest, DefaultWritesTheBoxToStandardErrorAndAnswersOk) {
    struct Case {
        const char* name;
        std::u16string caption;
        std::u16string text;
        std::string line;
    };
    // The line is caption, colon, blank, text and newline. An empty caption drops the separator as
    // well, while an empty text keeps it, giving "Halvet: " and a newline. UTF-16 text is written
    // as UTF-8: U+2264 becomes the bytes e2 89 a4.
    const std::vector<Case> cases = {
        {"caption and text", u"Runtime", u"Windows sockets initialization failed.",
         "Runtime: Windows sockets initialization failed.\n"},
        {"no caption", u"", u"Incomplete application files!", "Incomplete application files!\n"},
        {"text beyond ASCII", u"Halvet", u"Temp\u00e9rature \u2264 5",
         "Halvet: Temp\xc3\xa9rature \xe2\x89\xa4 5\n"},
        {"empty text", u"Halvet", u"", "Halvet: \n"},
    };
    for (const Case& c : cases) {
        // Google Test allows one capture of standard error at a time, so each round ends its
        // capture with GetCapturedStderr before the next begins.
        testing::internal::CaptureStderr();
        const int result = platform::show_message_box(c.caption, c.text, 0x10);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << c.name;
        EXPECT_EQ(result, platform::message_box_ok) << c.name;
    }
}

TEST(MessageBoxTest, InstalledSinkSeesTheBoxAndGivesTheResult) {
    std::vector<Box> boxes;
    // Setting a sink returns the one it replaces, and an empty result stands for the default. The
    // lambda holds a reference to the local vector, so it has to be uninstalled before this test
    // ends.
    const platform::MessageBoxSink before = platform::set_message_box_sink(
        [&boxes](std::u16string_view caption, std::u16string_view text, unsigned type) {
            boxes.push_back(Box{std::u16string(caption), std::u16string(text), type});
            return 6;
        });
    EXPECT_FALSE(before) << "the default was in force";

    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::show_message_box(u"Halvet", u"Save changes?", 0x24), 6);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the default is not called";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Halvet");
    EXPECT_EQ(boxes[0].text, u"Save changes?");
    EXPECT_EQ(boxes[0].type, 0x24u);

    // A null sink restores the default and hands back the lambda installed above.
    EXPECT_TRUE(platform::set_message_box_sink(nullptr)) << "the test's sink is returned";
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::show_message_box(u"Halvet", u"again", 0), platform::message_box_ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Halvet: again\n");
    // Still one box: the second went to standard error and did not reach the removed sink.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST(MessageBoxTest, SinkMayReplaceItselfWhileShowingABox) {
    int shown = 0;
    // The sink uninstalls itself in the middle of its own call. The running callable must stay
    // alive until it returns, and its answer 2 must still reach the caller. The next box then goes
    // to the default, so the counter stops at 1.
    platform::set_message_box_sink([&shown](std::u16string_view, std::u16string_view, unsigned) {
        ++shown;
        platform::set_message_box_sink(nullptr);
        return 2;
    });
    EXPECT_EQ(platform::show_message_box(u"", u"first", 0), 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::show_message_box(u"", u"second", 0), platform::message_box_ok);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "second\n");
    EXPECT_EQ(shown, 1);
}

} // namespace
