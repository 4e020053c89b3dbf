// The headless events file: every kind parsed with its arguments, and each
// kind of bad line refused with its line number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/event_script.h"

namespace qvz {
namespace {

// Parses small scripts held in strings and checks either the resulting events or the exact error
// text. Events come out in script order, one for each line that is neither blank nor a comment, so
// the eight lines here give six. The text kind takes the rest of its line, inner spaces and UTF-8
// bytes included, and the carriage return after "2 up" does not count as an argument.
TEST(EventScript, ParsesEveryKind) {
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(ParseEventScript("# hover, click, keys\n\n1 move 10 -20\n2 down\n2 up\r\n3 keydown 9\n"
                                 "3 keyup 9\n4 text h\xc3\xa9 there\n",
                                 events, error))
        << error;
    // The checks below index up to events[5], so a wrong count has to stop the test here.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, InputKind::MOVE);
    EXPECT_EQ(events[0].x, 10);
    EXPECT_EQ(events[0].y, -20);
    EXPECT_EQ(events[1].kind, InputKind::DOWN);
    EXPECT_EQ(events[2].kind, InputKind::UP);
    EXPECT_EQ(events[3].kind, InputKind::KEY_DOWN);
    EXPECT_EQ(events[3].code, 9);
    EXPECT_EQ(events[4].kind, InputKind::KEY_UP);
    EXPECT_EQ(events[5].kind, InputKind::TEXT);
    EXPECT_EQ(events[5].text, "h\xc3\xa9 there");
    EXPECT_EQ(events[5].tick, 4);
}

// The argument count is checked before the values, so "1 move 10" reports the count. Equal ticks
// are allowed, and only a smaller one is refused, with the number of the later line. A position
// too large for a 32-bit int is refused, not wrapped.
TEST(EventScript, RefusesBadLinesWithTheirNumber) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0 down", "1: the tick must be a number from 1"},
        {"x down", "1: the tick must be a number from 1"},
        {"1 move 10", "1: move takes 2 arguments"},
        {"1 move 10 y", "1: move needs two pixel positions"},
        {"1 down now", "1: down takes 0 arguments"},
        {"1 keydown 300", "1: keydown needs a key code from 1 to 255"},
        {"1 keyup", "1: keyup takes 1 argument"},
        {"1 text", "1: text needs the text"},
        {"1 click", "1: unknown event kind \"click\""},
        {"1", "1: an event kind is missing"},
        {"2 down\n1 up", "2: ticks must not decrease"},
        {"1 move 99999999999 0", "1: move needs two pixel positions"},
    };
    for (const auto& [script, expected] : cases) {
        std::vector<InputEvent> events;
        std::string error;
        EXPECT_FALSE(ParseEventScript(script, events, error)) << script;
        EXPECT_EQ(error, expected) << script;
    }
}

}  // namespace
}  // namespace qvz
