// The player's command line: accepted forms, usage errors, frame patterns.
#include <gtest/gtest.h>

#include "shell/headless_options.h"

namespace qvz {
namespace {

TEST(PlayerOptions, AcceptedCommandLines) {
    PlayerOptions o;
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions({"--headless", "--frames", "10", "--png", "out/f-%04d.png",
                                    "--wav", "a.wav", "--size", "640x480", "--quality", "low",
                                    "--events", "ev.txt", "--host-log", "-", "--script-limit", "5000",
                                    "movie.qvz"},
                                   o, error))
        << error;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.frames, 10);
    EXPECT_EQ(o.pngPattern, "out/f-%04d.png");
    EXPECT_EQ(o.wavPath, "a.wav");
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.quality, 0);
    EXPECT_EQ(o.eventsPath, "ev.txt");
    EXPECT_EQ(o.hostLogPath, "-");
    EXPECT_EQ(o.movie, "movie.qvz");
    EXPECT_EQ(o.scriptLimit, 5000u);

    ASSERT_TRUE(ParsePlayerOptions({}, o, error));
    EXPECT_FALSE(o.headless);
    EXPECT_TRUE(o.movie.empty());
    ASSERT_TRUE(ParsePlayerOptions({"demo.qvz"}, o, error));
    EXPECT_EQ(o.movie, "demo.qvz");
    EXPECT_EQ(o.quality, 2);
    EXPECT_EQ(o.frames, -1);
}

TEST(PlayerOptions, UsageErrors) {
    const std::vector<std::vector<std::string>> bad = {
        {"--headless"},
        {"--headless", "--frames", "0", "m"},
        {"--headless", "--frames", "-3", "m"},
        {"--headless", "--frames", "ten", "m"},
        {"--headless", "--frames"},
        {"--headless", "--size", "640", "m"},
        {"--headless", "--size", "0x480", "m"},
        {"--headless", "--size", "99999x480", "m"},
        {"--headless", "--quality", "best", "m"},
        {"--headless", "--png", "frame.png", "m"},
        {"--headless", "--png", "%s.png", "m"},
        {"--headless", "--png", "%d-%d.png", "m"},
        {"--headless", "--bogus", "m"},
        {"--frames", "3", "m"},
        {"--headless", "--script-limit", "0", "m"},
        {"--headless", "--script-limit", "1e6", "m"},
        {"--script-limit", "100", "m"},
        {"--headless", "a", "b"},
    };
    for (const auto& args : bad) {
        PlayerOptions o;
        std::string error;
        EXPECT_FALSE(ParsePlayerOptions(args, o, error)) << args.size();
        EXPECT_FALSE(error.empty());
    }
}

TEST(PlayerOptions, FramePatterns) {
    EXPECT_TRUE(ValidFramePattern("out/frame-%04d.png"));
    EXPECT_TRUE(ValidFramePattern("100%%-%d.png"));
    EXPECT_FALSE(ValidFramePattern("%n.png"));
    EXPECT_FALSE(ValidFramePattern("%123d.png"));
    EXPECT_FALSE(ValidFramePattern("trailing%"));
    EXPECT_EQ(FormatFramePath("out/frame-%04d.png", 7), "out/frame-0007.png");
    EXPECT_EQ(FormatFramePath("100%%-%u.png", 12), "100%-12.png");
    EXPECT_EQ(FormatFramePath("%i", 0), "0");
}

}  // namespace
}  // namespace qvz
