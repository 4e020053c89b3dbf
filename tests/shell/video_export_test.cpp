// Video export: pictures on the virtual clock at the output rate, each
// container written from a short example and read back by ffprobe and
// ffmpeg (pictures against the run's PNGs, sound against its WAV), the
// error lines, a full disk and Ctrl+C ending an export with a whole file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "shell/headless_player.h"
#include "shell/rgb_png.h"
#include "shell/video_export.h"
#include "temp_folder.h"
#include "headless_run.h"
#include "run_program.h"

namespace qvz {
namespace {

// The demo: 12 frames a second (83 ms), 320x240, moving shapes and text.
constexpr const char* DEMO = "examples/demo.qvz";
// A soundtrack from frame 0: 15 frames a second (66 ms), 320x240.
constexpr const char* SOUND_MOVIE = "examples/sound/sound_example.qvz";
constexpr int SOUND_MOVIE_INTERVAL_MS = 66;
constexpr int SOUND_RATE = 44100;
// The longest audio frame of the codecs in use (AAC: 1024 samples).
constexpr int AUDIO_FRAME = 1024;

TEST(VideoFrameSchedule, PicturesFollowTheVirtualClock) {
    const struct {
        const char* name;
        int32_t intervalMs;
        FrameRate rate;
        std::vector<int64_t> through;  // PicturesThrough(0), (1), ...
    } cases[] = {
        {"the images' own rate: one picture each", 83, {0, 0}, {1, 2, 3, 4}},
        {"twice the rate repeats every image", 50, {40, 1}, {2, 4, 6}},
        {"half the rate drops every other image", 50, {10, 1}, {1, 1, 2, 2}},
        // Pictures at 0, 33.3, 66.7, 100, 133.3 ms against images 83 ms apart.
        {"30 fps over 12 fps images", 83, {30, 1}, {3, 5, 8, 10}},
        {"a picture exactly on an image's start shows that image", 100, {20, 1}, {2, 4}},
        {"NTSC rate", 40, {30000, 1001}, {2, 3, 4, 5, 6, 8}},
    };
    for (const auto& c : cases) {
        VideoFrameSchedule schedule(c.intervalMs, c.rate);
        for (size_t k = 0; k < c.through.size(); k++)
            EXPECT_EQ(schedule.PicturesThrough(int64_t(k)), c.through[k]) << c.name << ", image " << k;
    }
    EXPECT_EQ(VideoFrameSchedule(83, {0, 0}).Rate().numerator, 1000);
    EXPECT_EQ(VideoFrameSchedule(83, {0, 0}).Rate().denominator, 83);
}

// A folder of its own for each test, and the command-line tools that read
// the files back.
class VideoExportTest : public ::testing::Test {
protected:
    // One stream's entries as "key=value|key=value".
    static std::string Probe(const std::string& video, const char* stream, const char* entries) {
        std::string text = test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
                                             "-show_entries", std::string("stream=") + entries, "-of",
                                             "compact=p=0", video})
                               .output;
        while (!text.empty() && (text.back() == '\n' || text.back() == '|')) text.pop_back();
        return text;
    }
    // The file's sound decoded to 16-bit stereo 44100 Hz.
    std::vector<int16_t> DecodedSound(const std::string& video) {
        std::string raw = folder + "/sound.raw";
        test::RunProgram({"ffmpeg", "-v", "error", "-y", "-i", video, "-vn", "-f", "s16le", "-ar", "44100", "-ac", "2", raw});
        return ReadSamples(raw, 0);
    }
    static std::vector<int16_t> ReadSamples(const std::string& path, size_t skipBytes) {
        std::ifstream in(path, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> samples;
        for (size_t i = skipBytes; i + 1 < bytes.size(); i += 2)
            samples.push_back(int16_t(uint16_t(uint8_t(bytes[i])) | uint16_t(uint8_t(bytes[i + 1])) << 8));
        return samples;
    }
    PlayerOptions Options(const char* movie, int frames, const std::string& video) {
        PlayerOptions options;
        options.headless = true;
        options.movie = movie;
        options.frames = frames;
        options.videoPath = folder + "/" + video;
        return options;
    }
    // Runs the player; its last line on stderr comes back in `lastLine`
    // (the export's own "writing" line comes first).
    int Run(const PlayerOptions& options, std::string& lastLine) {
        std::vector<std::string> lines;
        int status = test::RunHeadlessCapturing(options, lines);
        lastLine = lines.empty() ? std::string() : lines.back();
        return status;
    }
    bool Exists(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
    }

    test::TempFolder temp{"video-test"};
    const std::string folder = temp.Path();
};

struct ContainerCase {
    const char* extension;
    std::vector<std::string> videoCodecs;  // any of these, as the libraries offer
    std::vector<std::string> audioCodecs;
};

const ContainerCase CONTAINERS[] = {
    {"mp4", {"h264", "mpeg4"}, {"aac"}},
    {"webm", {"vp9", "vp8"}, {"opus", "vorbis"}},
    {"mkv", {"h264", "vp9", "mpeg4"}, {"aac", "opus", "vorbis"}},
};

std::string Entry(const std::string& probe, const std::string& key) {
    size_t at = ("|" + probe).find("|" + key + "=");
    if (at == std::string::npos) return "";
    size_t start = at + key.size() + 1;
    return probe.substr(start, probe.find('|', start) - start);
}

bool OneOf(const std::string& value, const std::vector<std::string>& allowed) {
    for (const std::string& a : allowed)
        if (value == a) return true;
    return false;
}

// Pictures: the codecs and the 4:2:0 conversion are lossy, so each decoded
// picture is held to the PNG of the same image within a mean difference of
// 3 levels (of 255) per channel and a PSNR of at least 33 dB (the codecs in
// use give about 2 and 36 dB); the neighbouring image of the moving demo
// scores about 17 dB.
TEST_F(VideoExportTest, EachContainerHoldsThePngImages) {
    constexpr int FRAMES = 10;
    for (const ContainerCase& c : CONTAINERS) {
        SCOPED_TRACE(c.extension);
        PlayerOptions options = Options(DEMO, FRAMES, std::string("demo.") + c.extension);
        options.pngPattern = folder + "/png-%02d.png";
        std::string line;
        ASSERT_EQ(Run(options, line), 0) << line;
        std::string video = Probe(options.videoPath, "v", "codec_name,width,height,r_frame_rate,nb_read_frames");
        EXPECT_TRUE(OneOf(Entry(video, "codec_name"), c.videoCodecs)) << video;
        EXPECT_EQ(Entry(video, "width"), "320");
        EXPECT_EQ(Entry(video, "height"), "240");
        EXPECT_EQ(Entry(video, "r_frame_rate"), "1000/83") << "one picture per 83 ms image";
        EXPECT_EQ(Entry(video, "nb_read_frames"), std::to_string(FRAMES));
        EXPECT_TRUE(OneOf(Entry(Probe(options.videoPath, "a", "codec_name"), "codec_name"), c.audioCodecs));

        test::RunProgram({"ffmpeg", "-v", "error", "-y", "-i", options.videoPath, "-f", "image2", folder + "/dec-%02d.png"});
        for (int k = 0; k < FRAMES; k++) {
            char png[64], decoded[64];
            std::snprintf(png, sizeof png, "/png-%02d.png", k);
            std::snprintf(decoded, sizeof decoded, "/dec-%02d.png", k + 1);  // image2 counts from 1
            std::vector<uint8_t> want, have;
            uint32_t w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            ASSERT_TRUE(ReadRgb(folder + png, want, w1, h1));
            ASSERT_TRUE(ReadRgb(folder + decoded, have, w2, h2)) << "picture " << k;
            ASSERT_EQ(want.size(), have.size());
            double absolute = 0, squared = 0;
            for (size_t i = 0; i < want.size(); i++) {
                double d = double(want[i]) - double(have[i]);
                absolute += std::fabs(d);
                squared += d * d;
            }
            double mean = absolute / double(want.size());
            double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / double(want.size()), 1e-9));
            EXPECT_LE(mean, 3.0) << "picture " << k;
            EXPECT_GE(psnr, 33.0) << "picture " << k;
        }
    }
}

// Sound: the decoded track against the WAV of the same run, cross-correlated
// over lags of up to 1.5 audio frames on a stretch of 16384 sample frames:
// the best lag is within one audio frame of 0, the level within 1 dB, the
// length within two audio frames (encoder padding at both ends).
TEST_F(VideoExportTest, EachContainerHoldsTheWavSound) {
    constexpr int FRAMES = 20;  // 1320 ms
    for (const ContainerCase& c : CONTAINERS) {
        SCOPED_TRACE(c.extension);
        PlayerOptions options = Options(SOUND_MOVIE, FRAMES, std::string("sound.") + c.extension);
        options.wavPath = folder + "/sound.wav";
        std::string line;
        ASSERT_EQ(Run(options, line), 0) << line;
        std::vector<int16_t> wav = ReadSamples(options.wavPath, 44);
        std::vector<int16_t> decoded = DecodedSound(options.videoPath);
        ASSERT_EQ(wav.size(), size_t(FRAMES) * SOUND_MOVIE_INTERVAL_MS * SOUND_RATE / 1000 * 2);
        EXPECT_NEAR(double(decoded.size()) / 2, double(wav.size()) / 2, 2.0 * AUDIO_FRAME);

        const int64_t frames = int64_t(std::min(wav.size(), decoded.size()) / 2);
        constexpr int64_t STRETCH = 16384, MAX_LAG = AUDIO_FRAME * 3 / 2, START = 2 * AUDIO_FRAME;
        ASSERT_GE(frames, START + STRETCH + MAX_LAG);
        int64_t bestLag = 0;
        double best = -1e300;
        for (int64_t lag = -MAX_LAG; lag <= MAX_LAG; lag++) {
            double sum = 0;
            for (int64_t i = START; i < START + STRETCH; i++)
                for (int64_t ch = 0; ch < 2; ch++)
                    sum += double(wav[size_t(2 * i + ch)]) * decoded[size_t(2 * (i + lag) + ch)];
            if (sum > best) best = sum, bestLag = lag;
        }
        EXPECT_LE(std::llabs(bestLag), AUDIO_FRAME) << "best lag " << bestLag << " samples";
        double wavEnergy = 0, decodedEnergy = 0;
        for (int64_t i = 0; i < 2 * frames; i++) {
            wavEnergy += double(wav[size_t(i)]) * wav[size_t(i)];
            decodedEnergy += double(decoded[size_t(i)]) * decoded[size_t(i)];
        }
        ASSERT_GT(wavEnergy, 0) << "the soundtrack plays from frame 0";
        EXPECT_NEAR(10 * std::log10(decodedEnergy / wavEnergy), 0.0, 1.0) << "level in dB";
    }
}

TEST_F(VideoExportTest, OutputRateRepeatsImages) {
    PlayerOptions options = Options(SOUND_MOVIE, 10, "rate.mkv");
    options.videoRate = {30, 1};
    options.width = 33;  // odd sizes grow by one pixel for 4:2:0
    options.height = 25;
    std::string line;
    ASSERT_EQ(Run(options, line), 0) << line;
    std::string video = Probe(options.videoPath, "v", "width,height,r_frame_rate,nb_read_frames");
    // 10 images of 66 ms are 660 ms: pictures at 0, 33.3, ... 633.3 ms.
    EXPECT_EQ(video, "width=34|height=26|r_frame_rate=30/1|nb_read_frames=20");
}

TEST_F(VideoExportTest, FailuresLeaveNoFile) {
    std::string line;
    PlayerOptions missingFolder = Options(DEMO, 2, "no-such-folder/out.mp4");
    EXPECT_EQ(Run(missingFolder, line), 1);
    EXPECT_EQ(line, "qvzplay: cannot write " + missingFolder.videoPath + ": No such file or directory\n");

    // A relative name that looks like a stream address is a file all the same.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    PlayerOptions addressLike = Options(DEMO, 2, "");
    addressLike.movie = std::string(here) + "/" + DEMO;
    addressLike.videoPath = "pipe:9.mp4";
    int addressStatus = Run(addressLike, line);
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(addressStatus, 0) << line;
    EXPECT_TRUE(Exists(folder + "/pipe:9.mp4"));

    // A disk that fills up part-way: the file size limit makes writes fail
    // with EFBIG (SIGXFSZ ignored), in a child so the limit stays there.
    PlayerOptions full = Options(DEMO, 24, "full.mp4");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        FILE* errors = fopen("/dev/null", "w");
        _exit(RunHeadless(full, errors));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(Exists(full.videoPath)) << "the partial file is removed";
}

// Ctrl+C during a long export: the run stops after the image it is on, and
// the file is whole: every picture decodes and the sound is as long.
TEST_F(VideoExportTest, InterruptFinishesTheFile) {
    PlayerOptions options = Options(SOUND_MOVIE, 100000, "stopped.mp4");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FILE* errors = fopen("/dev/null", "w");
        _exit(RunHeadless(options, errors));
    }
    // The handler is in place once the file has its header.
    for (int i = 0; i < 2000 && !Exists(options.videoPath); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    int pictures = std::atoi(Entry(Probe(options.videoPath, "v", "nb_read_frames"), "nb_read_frames").c_str());
    EXPECT_GT(pictures, 0);
    EXPECT_LT(pictures, 100000);
    std::vector<int16_t> sound = DecodedSound(options.videoPath);
    EXPECT_NEAR(double(sound.size()) / 2, double(pictures) * SOUND_MOVIE_INTERVAL_MS * SOUND_RATE / 1000, AUDIO_FRAME);
}

}  // namespace
}  // namespace qvz
