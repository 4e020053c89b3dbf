// The player's command line: accepted forms, usage errors, frame patterns.
#include <gtest/gtest.h>

#include "shell/headless_options.h"

namespace qvz {
namespace {

// Checks how argument lists become PlayerOptions and which ones are refused with an error text.
// Parsing into an object used before puts the options it checks back to their defaults when they
// are not given, so one object serves several parses in a row. The helpers for frame rates and
// frame patterns are also called directly, with edge cases the command lines do not cover.
TEST(PlayerOptions, AcceptedCommandLines) {
    PlayerOptions o;
    std::string error;
    // The -86400 after --now and the - after --host-log are taken as values although they begin
    // with a dash.
    ASSERT_TRUE(ParsePlayerOptions({"--headless", "--frames", "10", "--png", "out/f-%04d.png",
                                    "--wav", "a.wav", "--size", "640x480", "--quality", "low",
                                    "--events", "ev.txt", "--host-log", "-", "--now", "-86400",
                                    "--script-limit", "5000", "movie.qvz"},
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
    EXPECT_TRUE(o.nowGiven);
    EXPECT_EQ(o.nowSeconds, -86400);
    EXPECT_EQ(o.movie, "movie.qvz");
    EXPECT_EQ(o.scriptLimit, 5000u);

    // o still holds the values above, so this also shows that an empty command line clears
    // headless and movie.
    ASSERT_TRUE(ParsePlayerOptions({}, o, error));
    EXPECT_FALSE(o.headless);
    EXPECT_TRUE(o.movie.empty());
    ASSERT_TRUE(ParsePlayerOptions({"demo.qvz"}, o, error));
    EXPECT_EQ(o.movie, "demo.qvz");
    EXPECT_EQ(o.quality, 2);
    EXPECT_EQ(o.frames, -1);
    EXPECT_FALSE(o.nowGiven);
}

TEST(PlayerOptions, UsageErrors) {
    // The m stands for the movie. Options for headless runs, such as --now or --video, are refused
    // without --headless, and --fps-out and --progress need --video. --now and --script-limit take
    // whole numbers, which rules out 1.5 and 1e6. The extension must be in the file's own name, so
    // dir.mp4/out fails, and dir/.pdf fails with nothing before the dot.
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
        {"--headless", "--now", "1.5", "m"},
        {"--headless", "--now", "99999999999999", "m"},
        {"--headless", "--now", "-", "m"},
        {"--now", "0", "m"},
        {"--frames", "3", "m"},
        {"--headless", "--script-limit", "0", "m"},
        {"--headless", "--script-limit", "1e6", "m"},
        {"--script-limit", "100", "m"},
        {"--headless", "a", "b"},
        {"--headless", "--video", "out.avi", "m"},
        {"--headless", "--video", "out", "m"},
        {"--headless", "--video", "dir.mp4/out", "m"},
        {"--headless", "--fps-out", "30", "m"},
        {"--headless", "--progress", "m"},
        {"--headless", "--video", "out.mp4", "--fps-out", "0", "m"},
        {"--video", "out.mp4", "m"},
        {"--headless", "--print-to", "out.ps", "m"},
        {"--headless", "--print-to", "dir/.pdf", "m"},
        {"--print-to", "out.pdf", "m"},
    };
    for (const auto& args : bad) {
        // Made afresh for each case, so an error text left by the case before cannot satisfy the
        // check below.
        PlayerOptions o;
        std::string error;
        EXPECT_FALSE(ParsePlayerOptions(args, o, error)) << args.size();
        EXPECT_FALSE(error.empty());
    }
}

TEST(PlayerOptions, PrintToAPdfFile) {
    PlayerOptions o;
    std::string error;
    // The extension is matched without regard to case, and the path is kept as typed.
    ASSERT_TRUE(ParsePlayerOptions({"--headless", "--print-to", "out/Pages.PDF", "m"}, o, error)) << error;
    EXPECT_EQ(o.printPath, "out/Pages.PDF");
}

TEST(PlayerOptions, VideoFileAndOutputRate) {
    PlayerOptions o;
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions({"--headless", "--video", "out/Movie.MKV", "--fps-out", "29.97", "--progress", "m"},
                                   o, error))
        << error;
    EXPECT_TRUE(o.progressLines);
    EXPECT_EQ(o.videoPath, "out/Movie.MKV");
    // A decimal rate is counted in thousandths and not reduced, so 29.97 becomes 29970/1000.
    EXPECT_EQ(o.videoRate.numerator, 29970);
    EXPECT_EQ(o.videoRate.denominator, 1000);
    // Without --fps-out the rate from the parse before must not linger.
    ASSERT_TRUE(ParsePlayerOptions({"--headless", "--video", "a.webm", "m"}, o, error));
    EXPECT_EQ(o.videoRate.numerator, 0) << "the movie's own rate";
}

TEST(PlayerOptions, FrameRates) {
    // Whole numbers get the denominator 1, fractions keep their terms, and decimals count
    // thousandths. The limits hold for the terms as well as the value: 1000001/1000000 is refused
    // though it is barely more than one frame per second.
    const struct {
        const char* text;
        int32_t numerator;  // 0: refused
        int32_t denominator;
    } cases[] = {
        {"30", 30, 1},
        {"30000/1001", 30000, 1001},
        {"12.5", 12500, 1000},
        {".5", 500, 1000},
        {"1000", 1000, 1},         // the fastest
        {"1/1000", 1, 1000},       // the slowest
        {"1001", 0, 0},            // faster than 1000 per second
        {"1/1001", 0, 0},          // slower than one per 1000 s
        {"1000001/1000000", 0, 0}, // a term past 10^6
        {"0", 0, 0},
        {"2.", 0, 0},
        {"2.0001", 0, 0},  // more than three places
        {"30/", 0, 0},
        {"-30", 0, 0},
        {"30fps", 0, 0},
    };
    for (const auto& c : cases) {
        FrameRate rate;
        bool accepted = ParseFrameRate(c.text, rate);
        EXPECT_EQ(accepted, c.numerator != 0) << c.text;
        if (!accepted) continue;
        EXPECT_EQ(rate.numerator, c.numerator) << c.text;
        EXPECT_EQ(rate.denominator, c.denominator) << c.text;
    }
}

// The image number is the one value a pattern receives, so it must hold a single integer
// conversion; %% is plain text and does not count. Refused are %n, which in printf writes through
// a pointer, a lone % at the end, and the width 123.
TEST(PlayerOptions, FramePatterns) {
    EXPECT_TRUE(ValidFramePattern("out/frame-%04d.png"));
    EXPECT_TRUE(ValidFramePattern("100%%-%d.png"));
    EXPECT_FALSE(ValidFramePattern("%n.png"));
    EXPECT_FALSE(ValidFramePattern("%123d.png"));
    EXPECT_FALSE(ValidFramePattern("trailing%"));
    EXPECT_EQ(FormatFramePath("out/frame-%04d.png", 7), "out/frame-0007.png");
    // %u and %i work as %d does, and %% comes out as a single percent sign.
    EXPECT_EQ(FormatFramePath("100%%-%u.png", 12), "100%-12.png");
    EXPECT_EQ(FormatFramePath("%i", 0), "0");
}

}  // namespace
}  // namespace qvz
