// The headless player's exit statuses and images: a missing file, a file
// that is not a movie and a truncated movie fail with one line; a movie
// writes one PNG per image.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/movie_writer.h"
#include "shell/headless_player.h"

namespace qvz {
namespace {

class HeadlessPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvz-headless-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::system(("rm -rf " + folder).c_str()); }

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
        FILE* errors = tmpfile();
        int status = RunHeadless(options, errors);
        rewind(errors);
        char line[512] = {};
        if (!fgets(line, sizeof line, errors)) line[0] = 0;
        fclose(errors);
        errorText = line;
        return status;
    }
    bool Exists(const std::string& name) {
        struct stat info {};
        return stat((folder + "/" + name).c_str(), &info) == 0 && info.st_size > 0;
    }

    std::string folder;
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
    std::vector<uint8_t> truncated = ThreeFrames();
    truncated.resize(truncated.size() - 2);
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
        EXPECT_EQ(errorText.find('\n'), errorText.size() - 1) << errorText;
    }
    EXPECT_FALSE(Exists("f-00.png"));
}

TEST_F(HeadlessPlayerTest, WritesOneImagePerFrame) {
    std::string movie = Write("three.qvz", ThreeFrames());
    std::string errorText;
    EXPECT_EQ(Run(movie, -1, errorText), 0) << errorText;
    EXPECT_TRUE(Exists("f-00.png"));
    EXPECT_TRUE(Exists("f-02.png"));
    EXPECT_FALSE(Exists("f-03.png"));
    EXPECT_EQ(Run(movie, 5, errorText), 0);
    EXPECT_TRUE(Exists("f-04.png"));
}

}  // namespace
}  // namespace qvz
