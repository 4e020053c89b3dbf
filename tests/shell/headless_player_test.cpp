// The headless player's exit statuses and images: a missing file, a file
// that is not a movie and a truncated movie fail with one line; a movie
// writes one PNG per image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions_line.h"
#include "peak_memory.h"
#include "authoring/action_assembler.h"
#include "authoring/movie_writer.h"
#include "authoring/source_compiler.h"
#include "format/record_codes.h"
#include "shell/headless_player.h"
#include "script/names.h"
#include "shell/projector.h"
#include "zone_guard.h"
#include "temp_folder.h"
#include "headless_run.h"

namespace qvz {
namespace {

class HeadlessPlayerTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    int Run(const std::string& movie, int frames, std::string& errorText) {
        PlayerOptions options;
        options.headless = true;
        options.movie = movie;
        options.frames = frames;
        options.pngPattern = folder + "/f-%02d.png";
        return test::RunHeadlessFirstLine(options, errorText);
    }
    bool Exists(const std::string& name) {
        struct stat info {};
        return stat((folder + "/" + name).c_str(), &info) == 0 && info.st_size > 0;
    }

    test::TempFolder temp{"headless-test"};
    const std::string folder = temp.Path();
};

std::vector<uint8_t> ThreeFrames() {
    MovieHeader header;
    header.frameRect = {0, 400, 0, 300};
    MovieWriter writer(header);
    writer.FrameEnd();
    writer.FrameEnd();
    writer.FrameEnd();
    return writer.Finish();
}

TEST_F(HeadlessPlayerTest, FailuresGiveStatusOneAndOneLine) {
    std::vector<uint8_t> whole = ThreeFrames();
    // Losing the last two bytes leaves the start of the movie intact, so the file is still
    // recognised as a movie and has to fail as truncated instead.
    std::vector<uint8_t> truncated(whole.begin(), whole.end() - 2);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {folder + "/missing.qvz", "cannot read"},
        {Write("text.qvz", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), "not a movie"},
        {Write("short.qvz", {'Q', 'V'}), "not a movie"},
        {Write("truncated.qvz", truncated), "truncated"},
        {folder, "not a regular file"},
    };
    for (const auto& [path, expected] : cases) {
        std::string errorText;
        EXPECT_EQ(Run(path, 2, errorText), 1) << path;
        EXPECT_NE(errorText.find(expected), std::string::npos) << errorText;
        // The first newline must be the last character read, so the message is a whole line that
        // fits the buffer in Run.
        EXPECT_EQ(errorText.find('\n'), errorText.size() - 1) << errorText;
    }
    // The cases share the folder and the pattern, so one check after the loop covers them: even
    // the truncated movie may not leave a first image.
    EXPECT_FALSE(Exists("f-00.png"));
}

TEST_F(HeadlessPlayerTest, WritesOneImagePerFrame) {
    std::string movie = Write("three.qvz", ThreeFrames());
    std::string errorText;
    // -1 is the value of frames when none is given. The run then takes its length from the movie:
    // three frames, numbered f-00 to f-02.
    EXPECT_EQ(Run(movie, -1, errorText), 0) << errorText;
    EXPECT_TRUE(Exists("f-00.png"));
    EXPECT_TRUE(Exists("f-02.png"));
    EXPECT_FALSE(Exists("f-03.png"));
    // A given count may exceed the movie's length; with 5 the images go on to f-04 although the
    // movie has three frames.
    EXPECT_EQ(Run(movie, 5, errorText), 0);
    EXPECT_TRUE(Exists("f-04.png"));
}

// Images are written on a thread of their own; a failure still ends the
// run with status 1 and names the first file that could not be written.
TEST_F(HeadlessPlayerTest, UnwritablePngIsAFailureNamingTheFile) {
    std::string movie = Write("three.qvz", ThreeFrames());
    PlayerOptions options;
    options.headless = true;
    options.movie = movie;
    options.pngPattern = folder + "/no/such/folder/f-%02d.png";
    std::string errorText;
    EXPECT_EQ(test::RunHeadlessFirstLine(options, errorText), 1);
    EXPECT_EQ(errorText, "qvzplay: cannot write " + folder + "/no/such/folder/f-00.png\n");
}

// A raw 16-bit stereo sound of constant samples, started on frame 1 of a
// four-frame movie at 12 frames per second.
std::vector<uint8_t> MovieWithSound(int16_t level, uint32_t frames) {
    MovieHeader header;
    header.frameRect = {0, 400, 0, 300};
    MovieWriter writer(header);
    BitWriter sound;
    // This number identifies the sound, and the play record below has to carry the same one.
    sound.WriteU16(1);
    sound.WriteU8(0x3F);  // raw little-endian, 44.1 kHz, 16-bit, stereo
    // The count is in stereo pairs, while the loop below writes single values, hence frames * 2 of
    // them.
    sound.WriteU32(frames);
    for (uint32_t i = 0; i < frames * 2; i++) sound.WriteU16(uint16_t(level));
    writer.Record(TAG_SOUND_DATA, sound);
    writer.FrameEnd();
    BitWriter start;
    start.WriteU16(1);
    start.WriteU8(0);
    writer.Record(TAG_PLAY_SOUND, start);
    writer.FrameEnd();
    writer.FrameEnd();
    writer.FrameEnd();
    return writer.Finish();
}

// Skips the 44 bytes of a plain WAV header and joins the rest into little-endian 16-bit values,
// left and right alternating. The loop condition leaves out an odd last byte instead of reading
// past the end.
std::vector<int16_t> ReadWavSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<int16_t> samples;
    for (size_t at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(int16_t(bytes[at] | bytes[at + 1] << 8));
    return samples;
}

TEST_F(HeadlessPlayerTest, WavHoldsTheMixedSoundOnMovieTime) {
    // 2205 pairs at 44.1 kHz last 50 ms, less than one 83 ms frame interval, so the sound can end
    // well before the four-frame movie does.
    std::string movie = Write("sound.qvz", MovieWithSound(1000, 2205));
    PlayerOptions options;
    options.headless = true;
    options.movie = movie;
    options.wavPath = folder + "/out.wav";
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    // Halving the number of values gives pairs: 4 * 83 * 44.1 is about 14641, and the test allows
    // a difference of two for rounding.
    std::vector<int16_t> samples = ReadWavSamples(options.wavPath);
    // Four images span four frame intervals of 83 ms.
    EXPECT_NEAR(double(samples.size() / 2), 4 * 83 * 44.1, 2.0);
    // Leading zeros are the silence before the sound starts. If there is nothing else, first ends
    // at samples.size() and the assertion stops the test before samples[first] is read.
    size_t first = 0;
    while (first < samples.size() && samples[first] == 0) first++;
    ASSERT_LT(first, samples.size()) << "the sound was not heard";
    EXPECT_GE(first / 2, size_t(83 * 44.1));  // not before the frame that starts it
    // Both channels must start together and at the written level, which shows that mixing a single
    // sound does not scale it.
    EXPECT_EQ(samples[first], 1000);
    EXPECT_EQ(samples[first + 1], 1000);
    size_t heard = 0;
    for (int16_t sample : samples) heard += sample == 1000;
    EXPECT_EQ(heard, 2u * 2205u);  // every frame of the sound, once
}

TEST_F(HeadlessPlayerTest, UnwritableWavIsAFailure) {
    std::string movie = Write("sound.qvz", MovieWithSound(1000, 100));
    PlayerOptions options;
    options.headless = true;
    options.movie = movie;
    // The parent folders do not exist, so the file cannot be created, and the run must report that
    // in its status.
    options.wavPath = folder + "/no/such/folder/out.wav";
    EXPECT_EQ(RunHeadless(options, tmpfile()), 1);
}

// Host commands sent from the first two frames of a three-frame movie.
std::vector<uint8_t> MovieWithHostCommands() {
    MovieHeader header;
    header.frameRect = {0, 400, 0, 300};
    MovieWriter writer(header);
    AssemblyResult first = AssembleActions("url_open_fixed \"host:start\" \"a b\"\nend\n");
    AssemblyResult second = AssembleActions("url_open_fixed \"host:whatever\" \"2\"\n"
                                            "url_open_fixed \"host:keepvalues\" \"saved\"\nend\n");
    // An ASSERT macro returns without a value and would not compile in a function that returns
    // one, so this has to be an EXPECT.
    EXPECT_TRUE(first.ok() && second.ok()) << first.error << second.error;
    writer.Record(TAG_FRAME_ACTIONS, first.bytes);
    writer.FrameEnd();
    writer.Record(TAG_FRAME_ACTIONS, second.bytes);
    writer.FrameEnd();
    writer.FrameEnd();
    return writer.Finish();
}

TEST_F(HeadlessPlayerTest, HostLogGetsOneLinePerCommandInFileOrOnStandardOutput) {
    PlayerOptions options;
    options.headless = true;
    options.movie = Write("host.qvz", MovieWithHostCommands());
    options.frames = 3;
    // A log line is the command without its host: prefix, a tab, the argument and a newline. The
    // last two commands come from one frame and keep their script order.
    const std::string expected = "start\ta b\nwhatever\t2\nkeepvalues\tsaved\n";

    options.hostLogPath = folder + "/host.log";
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    std::ifstream in(options.hostLogPath, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), expected);
    // Logged only: a headless run writes no file for a host command.
    EXPECT_FALSE(std::filesystem::exists(folder + "/hostfiles"));

    options.hostLogPath = "-";
    testing::internal::CaptureStdout();
    // The status is checked after the capture has ended, because a failed expectation prints to
    // standard output and would be mixed into the captured log.
    int status = RunHeadless(options, stderr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    EXPECT_EQ(status, 0);

    options.hostLogPath = folder + "/no/such/folder/host.log";
    FILE* errors = tmpfile();
    EXPECT_EQ(RunHeadless(options, errors), 1);
    fclose(errors);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// An events file is held one line at a time: millions of events (all due
// after the last tick, so none is delivered) cost no memory to speak of,
// and a bad line far down is still a usage error before any image.
TEST_F(HeadlessPlayerTest, EventsFileIsReadAtFlatMemory) {
    std::string events = folder + "/many.events";
    {
        std::ofstream out(events, std::ios::binary);
        out << "1 move 10 10\n";
        for (int i = 0; i < 2000000; i++) out << "9 up\n";
    }
    PlayerOptions options;
    options.headless = true;
    options.movie = Write("three.qvz", ThreeFrames());
    options.frames = 3;
    options.eventsPath = events;
    ResetPeakResident();
    long before = PeakResidentKilobytes();
    EXPECT_EQ(RunHeadless(options, stderr), 0);
    EXPECT_LT(PeakResidentKilobytes() - before, 8 * 1024);

    std::ofstream(events, std::ios::app) << "9 jump\n";
    FILE* errors = tmpfile();
    options.pngPattern = folder + "/bad-%d.png";
    EXPECT_EQ(RunHeadless(options, errors), 2);
    fclose(errors);
    EXPECT_FALSE(Exists("bad-0.png"));
}

// A view that cannot be made is blamed on what holds the budget.
TEST(ViewMemory, MessageNamesTheBudget) {
    EXPECT_EQ(ViewMemoryMessage(200, 200, (size_t(1) << 30) - 1000, size_t(1) << 30),
              "a 200x200 view needs 0.2 MiB, but the memory budget of 1024.0 MiB has 0.0 MiB left "
              "(the movie holds the rest)");
    EXPECT_EQ(ViewMemoryMessage(16384, 16384, size_t(300) << 20, size_t(1) << 30),
              "a 16384x16384 view needs 1024.0 MiB, but the memory budget of 1024.0 MiB has 724.0 MiB left "
              "(the movie holds the rest)");
}

// Frame 0 runs `actions`; frame 1 places a square, so image 2 shows
// whether the timeline went on after the scripts were stopped.
std::vector<uint8_t> SquareAfterActions(const std::string& actions) {
    std::vector<uint8_t> movie;
    SourceError error;
    EXPECT_TRUE(CompileMovieSource("movie version 6 rect 0 400 0 300 rate 10 frames 3\n"
                                   "background #3366cc\n"
                                   "shape 1 form 1 bounds 800 4000 800 4000 {\n  fillstyle solid #ffcc00\n"
                                   "  move 800 800 fill0 1\n  line 3200 0\n  line 0 3200\n  line -3200 0\n"
                                   "  line 0 -3200\n}\n" +
                                       (actions.empty() ? "" : Actions(actions)) +
                                       "frame\nplace 1 depth 1 matrix 1 0 0 1 0 0\nframe\nframe\nend\n",
                                   CompileOptions(), movie, error))
        << error.line << ": " << error.message;
    return movie;
}

// A script that never ends is stopped by its action count (the virtual
// clock stands still during it): one warning, exit 0, and the frames after
// it render as they would without the script.
TEST_F(HeadlessPlayerTest, EndlessScriptsStopAtTheActionLimit) {
    struct Case {
        const char* name;
        const char* actions;
    } cases[] = {
        {"branch to itself", "top:\nbranch_always top"},
        {"library method over a huge list",
         "values_load \"host:never\" 0 1000000000 1 \"List\"\nconstruct_by_name\n"
         "values_load \"joined\"\nmethod_invoke\nurl_open_dynamic 0"},
    };
    PlayerOptions options;
    options.headless = true;
    options.frames = 3;
    options.movie = Write("plain.qvz", SquareAfterActions(""));
    options.pngPattern = folder + "/plain-%d.png";
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    for (const Case& c : cases) {
        options.movie = Write("looping.qvz", SquareAfterActions(c.actions));
        options.pngPattern = folder + "/looping-%d.png";
        options.hostLogPath = folder + "/host.log";
        options.scriptLimit = 2000000;
        FILE* errors = tmpfile();
        EXPECT_EQ(RunHeadless(options, errors), 0) << c.name;
        rewind(errors);
        std::string text;
        for (int ch; (ch = fgetc(errors)) != EOF;) text += char(ch);
        fclose(errors);
        EXPECT_NE(text.find("warning"), std::string::npos) << c.name << ": " << text;
        EXPECT_EQ(text.find('\n'), text.size() - 1) << c.name << ": " << text;
        EXPECT_EQ(ReadAll(options.hostLogPath), "") << c.name;
        for (int image = 0; image < 3; image++) {
            std::string suffix = "-" + std::to_string(image) + ".png";
            EXPECT_EQ(ReadAll(folder + "/looping" + suffix), ReadAll(folder + "/plain" + suffix)) << c.name;
        }
    }
}

// A movie at one frame a second whose two frames each send the text of
// a new moment to the host log.
std::vector<uint8_t> MovieTellingTheTime() {
    MovieHeader header;
    header.frameRect = {0, 400, 0, 300};
    header.rateWord = 1 << 8;
    MovieWriter writer(header);
    std::string tell = std::string("values_load \"host:now\" 0 0 \"") + DATE_CLASS + "\"\nconstruct_by_name\n" +
                       "values_load \"" + TO_TEXT_METHOD + "\"\nmethod_invoke\nurl_open_dynamic 0\nend\n";
    AssemblyResult actions = AssembleActions(tell);
    EXPECT_TRUE(actions.ok()) << actions.error;
    for (int frame = 0; frame < 2; frame++) {
        writer.Record(TAG_FRAME_ACTIONS, actions.bytes);
        writer.FrameEnd();
    }
    return writer.Finish();
}

TEST_F(HeadlessPlayerTest, NowStartsTheTimeOfDayThatMovesWithTheFrames) {
    ZoneForThisTest zone("UTC");
    std::vector<std::string> arguments = {"--headless", "--now", "86400", "--host-log", folder + "/now.log",
                                          Write("now.qvz", MovieTellingTheTime())};
    PlayerOptions options;
    std::string error;
    ASSERT_TRUE(ParsePlayerOptions(arguments, options, error)) << error;
    ASSERT_EQ(RunHeadless(options, stderr), 0);
    EXPECT_EQ(ReadAll(folder + "/now.log"),
              "now\tFri Jan 2 00:00:00 UTC+0000 1970\nnow\tFri Jan 2 00:00:01 UTC+0000 1970\n");
}

// A projector started with --headless and no movie renders its payload as
// the plain movie renders; without a payload the run fails.
TEST_F(HeadlessPlayerTest, ProjectorPlaysItsPayloadWithoutAMovieArgument) {
    std::vector<uint8_t> movie;
    SourceError error;
    // The outline closes on its starting point: 6400 - 3200 - 3200 is 0 across, and 4400 - 4400 is
    // 0 down.
    ASSERT_TRUE(CompileMovieSource("movie version 6 rect 0 400 0 300 rate 10 frames 1\n"
                                   "background #3366cc\n"
                                   "shape 1 form 1 bounds 800 7200 800 5200 {\n  fillstyle solid #ffcc00\n"
                                   "  move 800 800 fill0 1\n  line 6400 0\n  line -3200 4400\n  line -3200 -4400\n}\n"
                                   "place 1 depth 1 matrix 1 0 0 1 0 0\nframe\nend\n",
                                   CompileOptions(), movie, error))
        << error.line << ": " << error.message;
    // Filler bytes are enough for the program, since it is copied and not executed. It carries no
    // payload, which the last check below relies on.
    std::string program = Write("program", std::vector<uint8_t>(3000, 0x7F));
    std::string projector = folder + "/projector";
    std::string why;
    ASSERT_TRUE(WriteProjectorFile(program, movie.data(), movie.size(), projector, why)) << why;

    PlayerOptions options;
    options.headless = true;
    options.frames = 1;
    options.movie = Write("m.qvz", movie);
    options.pngPattern = folder + "/plain-%d.png";
    ASSERT_EQ(RunHeadless(options, stderr), 0);

    std::string usage;
    PlayerOptions parsed;
    // This has to be set before parsing: it is what lets --headless pass without a movie, and the
    // parser must leave it in place for RunHeadless.
    parsed.projectorPath = projector;
    ASSERT_TRUE(ParsePlayerOptions({"--headless", "--frames", "1", "--png", folder + "/payload-%d.png"},
                                   parsed, usage))
        << usage;
    ASSERT_EQ(RunHeadless(parsed, stderr), 0);
    // ReadAll gives an empty string for a missing file, so without this check two missing images
    // would compare as equal.
    EXPECT_FALSE(ReadAll(folder + "/payload-0.png").empty());
    EXPECT_EQ(ReadAll(folder + "/payload-0.png"), ReadAll(folder + "/plain-0.png"));

    parsed.projectorPath = program;
    FILE* errors = tmpfile();
    EXPECT_EQ(RunHeadless(parsed, errors), 1);
    fclose(errors);
}

}  // namespace
}  // namespace qvz
