// The headless events file: every kind parsed with its arguments, and each
// kind of bad line refused with its line number.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/event_script.h"

namespace qvz {
namespace {

TEST(EventScript, ParsesEveryKind) {
    std::vector<InputEvent> events;
    std::string error;
    ASSERT_TRUE(ParseEventScript("# hover, click, keys\n\n1 move 10 -20\n2 down\n2 up\r\n3 keydown 9\n"
                                 "3 keyup 9\n4 text h\xc3\xa9 there\n",
                                 events, error))
        << error;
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
        std::vector<InputEvent> events;
        std::string error;
        EXPECT_FALSE(ParseEventScript(script, events, error)) << script;
        EXPECT_EQ(error, expected) << script;
    }
}

// Everything the reader of a file gives, up to its end or its first bad
// line (whose error goes to `error`).
std::vector<InputEvent> ReadThroughFile(const std::string& script, std::string& error) {
    std::FILE* file = fmemopen(const_cast<char*>(script.data()), script.size(), "rb");
    std::vector<InputEvent> events;
    EventReader reader(file);
    InputEvent event;
    while (reader.Next(event, error)) events.push_back(event);
    std::fclose(file);
    return events;
}

// The file reader holds one line at a time and reads what the parser reads,
// with the same line numbers in its errors.
TEST(EventScript, FileReaderAgreesWithTheParser) {
    const std::vector<std::string> scripts = {
        "# hover, click, keys\n\n1 move 10 -20\n2 down\n2 up\r\n3 keydown 9\n3 keyup 9\n4 text h\xc3\xa9 there\n",
        "1 move 1 2\n2 up",  // no newline at the end
        "",
        "1 down\n1 mvoe 2 3\n5 up\n",
        "2 down\n\n# later\n1 up\n",
    };
    for (const std::string& script : scripts) {
        std::vector<InputEvent> parsed;
        std::string parseError, readError;
        ParseEventScript(script, parsed, parseError);
        std::vector<InputEvent> read = ReadThroughFile(script, readError);
        EXPECT_EQ(readError, parseError) << script;
        if (!parseError.empty()) continue;
        ASSERT_EQ(read.size(), parsed.size()) << script;
        for (size_t i = 0; i < read.size(); i++) {
            EXPECT_EQ(read[i].tick, parsed[i].tick) << script << " " << i;
            EXPECT_EQ(read[i].kind, parsed[i].kind) << script << " " << i;
            EXPECT_EQ(read[i].x, parsed[i].x) << script << " " << i;
            EXPECT_EQ(read[i].y, parsed[i].y) << script << " " << i;
            EXPECT_EQ(read[i].code, parsed[i].code) << script << " " << i;
            EXPECT_EQ(read[i].text, parsed[i].text) << script << " " << i;
        }
    }
    std::string error;
    ReadThroughFile("1 down\n2 text " + std::string(MAX_EVENT_LINE, 'x') + "\n", error);
    EXPECT_EQ(error, "2: the line is longer than " + std::to_string(MAX_EVENT_LINE) + " bytes");
}

}  // namespace
}  // namespace qvz
