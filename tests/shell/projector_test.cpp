// Projector trailers: writing, rewriting a projector, bogus trailers, payload
// pieces, complete movies only, and a full disk leaving nothing behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/movie_writer.h"
#include "core/movie_root.h"
#include "shell/projector.h"

namespace qvz {
namespace {

class ProjectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvz-projector-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        program = folder + "/player";
        std::vector<uint8_t> bytes(5000);
        // The values repeat after 256 bytes. The last four-byte groups do not form the trailer's
        // magic, so the bare program has no payload.
        for (size_t i = 0; i < bytes.size(); i++) bytes[i] = uint8_t(i * 7);
        WriteFile(program, bytes);
        chmod(program.c_str(), 0755);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A file that cannot be opened reads as empty, so callers notice it through the size or
    // content they expect.
    static std::vector<uint8_t> ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // The content is plain filler, which suffices because WriteProjectorFile does not require the
    // bytes to form a real movie.
    static std::vector<uint8_t> Movie(size_t length, uint8_t fill) {
        std::vector<uint8_t> movie(length, fill);
        return movie;
    }
    // Counts entries whatever their names, so a leftover temporary file shows up even if its name
    // is unknown to the test.
    size_t EntriesInFolder() {
        size_t count = 0;
        DIR* dir = opendir(folder.c_str());
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") count++;
        }
        closedir(dir);
        return count;
    }

    std::string folder, program;
};

TEST_F(ProjectorTest, HundredByteMovieGetsItsTrailer) {
    std::vector<uint8_t> movie = Movie(100, 0xAB);
    std::string target = folder + "/out";
    std::string error;
    ASSERT_TRUE(WriteProjectorFile(program, movie.data(), movie.size(), target, error)) << error;
    std::vector<uint8_t> bytes = ReadFile(target);
    ASSERT_EQ(bytes.size(), 5000u + 108u);
    // Both numbers are stored with the lowest byte first: the magic 0xFA123456, then the length
    // 100, which is 0x64.
    const std::vector<uint8_t> trailer = {0x56, 0x34, 0x12, 0xFA, 0x64, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), bytes.end() - 8));
    EXPECT_EQ(bytes[5000], 0xAB);
    struct stat info {};
    stat(target.c_str(), &info);
    // The mask drops the file type bits. The mode must match the one SetUp gave the program, or
    // the projector could not be started.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
}

TEST_F(ProjectorTest, ProjectorWrittenFromAProjectorReplacesTheMovie) {
    std::string first = folder + "/first", second = folder + "/second", error;
    std::vector<uint8_t> longMovie = Movie(3000, 1), shortMovie = Movie(200, 2);
    ASSERT_TRUE(WriteProjectorFile(program, longMovie.data(), longMovie.size(), first, error));
    // The source here is itself a projector of 5000 + 3000 + 8 bytes. Its old movie and trailer
    // must be left out, giving 5208 bytes; copying it whole would give 8216.
    ASSERT_TRUE(WriteProjectorFile(first, shortMovie.data(), shortMovie.size(), second, error));
    std::vector<uint8_t> bytes = ReadFile(second);
    EXPECT_EQ(bytes.size(), 5000u + 200u + 8u);
    int fd = open(second.c_str(), O_RDONLY);
    ProjectorPayload payload = FindProjectorPayload(fd);
    close(fd);
    EXPECT_TRUE(payload.found);
    EXPECT_EQ(payload.offset, 5000u);
    EXPECT_EQ(payload.length, 200u);
}

TEST_F(ProjectorTest, BogusTrailersAreNotPayloads) {
    struct Case {
        const char* name;
        uint32_t magic;
        uint32_t length;
    };
    // The file is 5008 bytes with its trailer, so a payload of 5001 would begin before the file
    // does. For 0xFFFFFFFF, adding the 8 trailer bytes in 32 bits wraps round to 7, so the range
    // check must not depend on such a sum.
    const Case cases[] = {
        {"wrong magic", 0xFA123457, 100},
        {"length below 8", PROJECTOR_MAGIC, 7},
        {"length zero", PROJECTOR_MAGIC, 0},
        {"length beyond the file", PROJECTOR_MAGIC, 5001},
        {"length of the whole file", PROJECTOR_MAGIC, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = ReadFile(program);
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(c.magic >> (8 * i)));
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(c.length >> (8 * i)));
        std::string path = folder + "/bogus";
        WriteFile(path, bytes);
        int fd = open(path.c_str(), O_RDONLY);
        EXPECT_FALSE(FindProjectorPayload(fd).found) << c.name;
        close(fd);
    }
    int fd = open(program.c_str(), O_RDONLY);
    EXPECT_FALSE(FindProjectorPayload(fd).found);
    close(fd);
}

TEST_F(ProjectorTest, PayloadIsReadInPiecesOf1024) {
    std::vector<uint8_t> movie = Movie(3000, 9);
    std::string target = folder + "/pieces", error;
    ASSERT_TRUE(WriteProjectorFile(program, movie.data(), movie.size(), target, error));
    int fd = open(target.c_str(), O_RDONLY);
    ProjectorPayload payload = FindProjectorPayload(fd);
    std::vector<size_t> pieces;
    EXPECT_TRUE(ForEachPayloadPiece(fd, payload, [&](const uint8_t*, size_t n) { pieces.push_back(n); }));
    close(fd);
    // 3000 is 1024 + 1024 + 952: the last piece is short, and the trailer's 8 bytes are not handed
    // out.
    EXPECT_EQ(pieces, (std::vector<size_t>{1024, 1024, 952}));
}

TEST_F(ProjectorTest, RealMovieLoadsFromItsProjector) {
    MovieWriter writer;
    writer.FrameEnd();
    writer.FrameEnd();
    std::vector<uint8_t> bytes = writer.Finish();
    MovieRoot loaded;
    // WriteProjector gets its movie from this object and not from the vector, so the loaded movie
    // must still be able to supply its bytes.
    loaded.PushBytes(bytes.data(), bytes.size());
    std::string target = folder + "/movie-projector", error;
    ASSERT_TRUE(WriteProjector(loaded, program, target, error)) << error;

    int fd = open(target.c_str(), O_RDONLY);
    MovieRoot replayed;
    EXPECT_TRUE(LoadProjectorPayload(fd, FindProjectorPayload(fd), replayed));
    close(fd);
    EXPECT_EQ(replayed.frameCount, 2);
    EXPECT_EQ(replayed.lastFrameLoaded, ALL_FRAMES_LOADED);
}

TEST_F(ProjectorTest, OnlyACompleteMovieIsWritten) {
    MovieWriter writer;
    writer.FrameEnd();
    std::vector<uint8_t> bytes = writer.Finish();
    MovieRoot partial;
    // One byte short is enough to make the movie incomplete, and WriteProjector must then refuse
    // without creating the target.
    partial.PushBytes(bytes.data(), bytes.size() - 1);
    std::string target = folder + "/partial", error;
    EXPECT_FALSE(WriteProjector(partial, program, target, error));
    EXPECT_FALSE(error.empty());
    EXPECT_NE(access(target.c_str(), F_OK), 0);
}

TEST_F(ProjectorTest, FullDiskLeavesNothingBehind) {
    std::vector<uint8_t> movie = Movie(4000, 3);
    std::string target = folder + "/full";
    // The file size limit applies to a whole process, so it is set in a child and the test runner
    // keeps its own limits.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which would kill the child. With the signal ignored
        // the write fails with an error that the code can handle.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{6000, 6000};  // the program copy fits, the movie does not
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        bool ok = WriteProjectorFile(program, movie.data(), movie.size(), target, error);
        // _exit skips exit handlers and the flushing of buffers inherited from the parent, which
        // would otherwise print twice. Status 3 means a reported failure, distinct from 0 and from
        // death by a signal.
        _exit(ok ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_NE(access(target.c_str(), F_OK), 0);
    EXPECT_EQ(EntriesInFolder(), 1u);  // only the program
}

}  // namespace
}  // namespace qvz
