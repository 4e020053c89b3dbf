// The headless events file: every kind parsed with its arguments, and each
// kind of bad line refused with its line number.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/event_script.h"

namespace qvz {
namespace {

// Everything the reader gives for `script` read as a file, up to its end
// or its first bad line (whose error goes to `error`).
std::vector<InputEvent> ReadScript(const std::string& script, std::string& error) {
    error.clear();
    std::FILE* file = fmemopen(const_cast<char*>(script.data()), script.size(), "rb");
    std::vector<InputEvent> events;
    EventReader reader(file);
    InputEvent event;
    while (reader.Next(event, error)) events.push_back(event);
    std::fclose(file);
    return events;
}

TEST(EventScript, ParsesEveryKind) {
    std::string error;
    std::vector<InputEvent> events = ReadScript("# hover, click, keys\n\n1 move 10 -20\n2 down\n2 up\r\n3 keydown 9\n"
                                                "3 keyup 9\n4 text h\xc3\xa9 there\n",
                                                error);
    ASSERT_EQ(error, "");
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
        std::string error;
        ReadScript(script, error);
        EXPECT_EQ(error, expected) << script;
    }
}

// The last line needs no line end; a line longer than MAX_EVENT_LINE is
// refused with its number rather than held.
TEST(EventScript, LineEndsAndLongLines) {
    std::string error;
    std::vector<InputEvent> events = ReadScript("1 move 1 2\n2 up", error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, InputKind::UP);
    EXPECT_EQ(events[1].tick, 2);
    events = ReadScript("1 down\n2 text " + std::string(MAX_EVENT_LINE, 'x') + "\n", error);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(error, "2: the line is longer than " + std::to_string(MAX_EVENT_LINE) + " bytes");
}

}  // namespace
}  // namespace qvz
