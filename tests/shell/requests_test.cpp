// Requests: local loading into levels, removal by an empty address, local
// files only when regular, host commands with their safe-form refusals, and
// the host-log lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "authoring/movie_writer.h"
#include "core/movie_root.h"
#include "shell/local_file.h"
#include "shell/requests.h"
#include "temp_folder.h"

namespace qvz {
namespace {

// Records what the requests asked of the player.
class FakeHost : public RequestHost {
public:
    std::string baseUrl;
    bool fitOnLoad = false;
    int fits = 0, closes = 0, windowCloses = 0;
    std::vector<int> removedLevels;
    // The commands the fake carries out append one line here in call order, so comparing the whole
    // log also catches an extra or repeated action.
    std::vector<std::string> log;
    std::map<int, std::unique_ptr<MovieRoot>> levels;
    // Handed to a save by RootVariables in this order, which fixes the order of the pairs in the
    // saved text.
    std::vector<std::pair<std::string, std::string>> variables;
    // Programs reported as started. The fake does not wait for them, so a test that starts one has
    // to reap it with waitpid.
    std::vector<pid_t> started;

    std::string BaseUrl() override { return baseUrl; }
    void SetBaseUrl(const std::string& address) override { baseUrl = address; }
    void CloseMovie() override { closes++; }
    void SetFitOnLoad(bool fit) override { fitOnLoad = fit; }
    bool FitOnLoad() override { return fitOnLoad; }
    void FitWindowToMovie() override { fits++; }
    void RemoveLevel(int level) override { removedLevels.push_back(level); }
    // A level target with flags 0 gets a new MovieRoot, replacing what that level held; other
    // targets get null. Entries in `levels` come from here and are not taken out by RemoveLevel,
    // so a test can read an entry as "a receiver was asked for".
    MovieRoot* ReceiverFor(const RequestTarget& target, int flags) override {
        if (flags != 0 || target.kind != RequestTarget::Kind::LEVEL) return nullptr;
        auto& movie = levels[target.level];
        movie = std::make_unique<MovieRoot>();
        return movie.get();
    }
    // Records the resolved address and reports success without fetching, so no bytes follow and
    // network cases need no server.
    bool StartDownload(const std::string& address, const ParsedAddress&, const std::string&,
                       const RequestTarget&, int) override {
        log.push_back("download " + address);
        return true;
    }
    void OpenInBrowser(const std::string& address, const std::string&) override {
        log.push_back("browser " + address);
    }
    void CloseMainWindow() override { log.push_back("close"); }
    void SetFullScreen(bool on) override { log.push_back(on ? "full on" : "full off"); }
    void SetScaleMode(int mode) override { log.push_back("scale " + std::to_string(mode)); }
    void SetMenuShown(bool shown) override { log.push_back(shown ? "menu on" : "menu off"); }
    void SetTrapKeys(bool trap) override { log.push_back(trap ? "trap on" : "trap off"); }
    std::vector<std::pair<std::string, std::string>> RootVariables() override { return variables; }
    void ProgramStarted(pid_t child) override { started.push_back(child); }
};

// Gives each test a temporary folder of its own plus helpers to put movies and other files in it.
// Tests pair it with a FakeHost whose base address decides whether the movie counts as local or
// from the network.
class RequestsTest : public ::testing::Test {
protected:
    static void WriteFile(const std::string& path, const std::string& bytes) {
        // The stream is a temporary, closed when this statement ends. The bytes are therefore in
        // the file before the next statement, and a script written here is no longer open for
        // writing when it is started.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, the same as an empty file, so a comparison proves
    // that the file exists only when the expected text is not empty.
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Writes a movie of `frames` empty frames and returns its path. The name may contain a
    // subfolder, as in "movies/main.qvz", but that subfolder must already exist.
    std::string WriteMovie(const std::string& name, int frames) {
        MovieWriter writer;
        for (int i = 0; i < frames; i++) writer.FrameEnd();
        std::vector<uint8_t> bytes = writer.Finish();
        std::string path = folder + "/" + name;
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Where saved variables are written and launched programs are looked up, beside the movie. The
    // fixture does not create it: tests that plant files there make it first, while
    // SavedVariablesReadBack leaves that to the save.
    std::string HostFolder() { return folder + "/" + HOST_FILES_FOLDER; }

    // Must be declared before `folder`, which is initialized from it; members are built in
    // declaration order.
    test::TempFolder temp{"requests-test"};
    const std::string folder = temp.Path();
};

TEST_F(RequestsTest, OpenMovieLoadsALocalFileIntoLevelZero) {
    FakeHost host;
    // The space in the name shows that the path is turned into an address: it has to come back as
    // %20 in the base address.
    std::string path = WriteMovie("my movie.qvz", 3);
    OpenMovie(host, path);
    EXPECT_EQ(host.baseUrl, PathToAddress(path));
    EXPECT_NE(host.baseUrl.find("my%20movie.qvz"), std::string::npos);
    EXPECT_EQ(host.closes, 1);
    // Checked with count because operator[] on the next line would insert a null entry for a
    // missing level and then dereference it.
    ASSERT_TRUE(host.levels.count(0));
    MovieRoot& movie = *host.levels[0];
    EXPECT_TRUE(movie.IsComplete());
    EXPECT_EQ(movie.lastFrameLoaded, ALL_FRAMES_LOADED);
    ASSERT_NE(movie.url.Get(), nullptr);
    EXPECT_EQ(std::string(movie.url.Get()), host.baseUrl);
    // The window is fitted once, when the bytes are in.
    EXPECT_EQ(host.fits, 1);
    EXPECT_FALSE(host.fitOnLoad);
}

TEST_F(RequestsTest, LoadIntoTargetRoutes) {
    FakeHost host;
    host.baseUrl = "http://host/dir/main.qvz";
    RequestTarget level2;
    level2.level = 2;
    // An empty address removes level 2 without asking for a receiver, so `levels` stays empty.
    LoadIntoTarget(host, "", level2, "", 0);
    EXPECT_EQ(host.removedLevels, std::vector<int>{2});
    EXPECT_TRUE(host.levels.empty());

    LoadIntoTarget(host, "other.qvz", level2, "", 0);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], "download http://host/dir/other.qvz");

    // A clip that is gone ends the request before anything is fetched.
    RequestTarget clip;
    clip.kind = RequestTarget::Kind::CLIP_PATH;
    clip.clipPath = "/gone";
    LoadIntoTarget(host, "x.qvz", clip, "", 0);
    // The one line is still the download of other.qvz; the clip request added none, as ReceiverFor
    // has no receiver for a clip path.
    EXPECT_EQ(host.log.size(), 1u);
}

TEST_F(RequestsTest, LocalFilesMustBeRegular) {
    // An ordinary blocking open of a FIFO for reading waits until a writer appears. None does
    // here, so an open that waited would hang the test instead of failing it.
    std::string fifo = folder + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    mkdir((folder + "/dir").c_str(), 0755);
    std::string movie = WriteMovie("m.qvz", 1);
    struct Case {
        const char* name;
        std::string path;
        bool opens;
    } cases[] = {
        {"regular file", movie, true},
        {"FIFO without a writer", fifo, false},
        {"device", "/dev/zero", false},
        {"folder", folder + "/dir", false},
        {"missing", folder + "/none", false},
    };
    for (const Case& c : cases) {
        int fd = OpenRegularFile(c.path);
        EXPECT_EQ(fd >= 0, c.opens) << c.name;
        if (fd >= 0) close(fd);
    }
    FakeHost host;
    OpenMovie(host, fifo);
    // No receiver was requested, so the file has to be opened and checked before the level is
    // touched; a failed open leaves the level's present movie in place.
    EXPECT_TRUE(host.levels.empty());
}

// A movie's loads read only regular files in its folder and below: every
// way out (a parent step, an absolute path, a link, /proc) fails as a
// failed load.
TEST_F(RequestsTest, LocalLoadsStayInTheMovieFolder) {
    const std::string movies = folder + "/movies";
    ASSERT_EQ(mkdir(movies.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((movies + "/sub").c_str(), 0755), 0);
    WriteMovie("movies/main.qvz", 1);
    WriteMovie("movies/sibling.qvz", 1);
    WriteMovie("movies/sub/inner.qvz", 1);
    std::string secret = WriteMovie("secret.qvz", 1);
    ASSERT_EQ(symlink("../secret.qvz", (movies + "/out.qvz").c_str()), 0);
    ASSERT_EQ(symlink(secret.c_str(), (movies + "/absolute.qvz").c_str()), 0);
    ASSERT_EQ(symlink("sibling.qvz", (movies + "/within.qvz").c_str()), 0);
    ASSERT_EQ(symlink("../sibling.qvz", (movies + "/sub/up.qvz").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/environ", (movies + "/environ").c_str()), 0);
    ASSERT_EQ(mkfifo((movies + "/pipe").c_str(), 0600), 0);
    // Two expectations per address: `loaded` for the whole request, and `loadedByWalk` for
    // OpenBeneathByWalk called directly. They differ for links that stay inside the folder and for
    // "sub/../sibling.qvz", which the request accepts and the walk refuses.
    struct Case {
        const char* name;
        std::string address;
        bool loaded;
        bool loadedByWalk;  // the walk follows no link at all
    } cases[] = {
        {"sibling file", "sibling.qvz", true, true},
        {"subfolder", "sub/inner.qvz", true, true},
        {"parent step inside", "sub/../sibling.qvz", true, false},
        {"parent folder", "../secret.qvz", false, false},
        {"parent inside the path", "sub/../../secret.qvz", false, false},
        {"absolute path", "/" + secret.substr(1), false, false},
        {"file address elsewhere", PathToAddress(secret), false, false},
        {"file address inside", PathToAddress(movies + "/sibling.qvz"), true, true},
        {"escaped parent", PathToAddress(movies) + "/%2E%2E/secret.qvz", false, false},
        {"symlink out", "out.qvz", false, false},
        {"absolute symlink out", "absolute.qvz", false, false},
        {"symlink within", "within.qvz", true, false},
        {"symlink within by parent", "sub/up.qvz", true, false},
        {"proc environ", "file:///proc/self/environ", false, false},
        {"link to proc", "environ", false, false},
        {"FIFO", "pipe", false, false},
        {"folder", "sub", false, false},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.baseUrl = PathToAddress(movies + "/main.qvz");
        RequestTarget level;
        level.level = 1;
        LoadIntoTarget(host, c.address, level, "", 0);
        // The entry for level 1 appears when ReceiverFor is called, which happens after the file
        // has opened, so its presence stands for a successful load.
        EXPECT_EQ(host.levels.count(1) == 1, c.loaded) << c.name;

        ParsedAddress parsed = ParseAddress(ResolveAddress(host.baseUrl, c.address));
        int base = open(movies.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(base, 0);
        // The walk takes a path relative to the open folder. The prefix is compared with its
        // slash, so a folder whose name merely begins with the same letters does not match. A path
        // outside, such as /proc/self/environ, is passed whole, and the walk must refuse it as
        // absolute.
        std::string relative = parsed.path.compare(0, movies.size() + 1, movies + "/") == 0
                                   ? parsed.path.substr(movies.size() + 1)
                                   : parsed.path;
        int fd = OpenBeneathByWalk(base, relative);
        EXPECT_EQ(fd >= 0, c.loadedByWalk) << c.name << " (walk)";
        if (fd >= 0) close(fd);
        close(base);
    }
    // A network movie reads no local file; the user's own choice may be anywhere.
    FakeHost remote;
    remote.baseUrl = "http://host/main.qvz";
    RequestTarget level;
    level.level = 1;
    LoadIntoTarget(remote, PathToAddress(movies + "/sibling.qvz"), level, "", 0);
    EXPECT_TRUE(remote.levels.empty());
    FakeHost user;
    // out.qvz is the link to ../secret.qvz that was refused above as a movie's own load; opened by
    // the user, it goes into level 0.
    OpenMovie(user, movies + "/out.qvz");
    EXPECT_EQ(user.levels.count(0), 1u);
}

TEST_F(RequestsTest, LocalFilesArriveIn65536BytePieces) {
    std::string path = folder + "/big";
    // Two full pieces and 100 bytes more, so the expected sizes cover whole pieces and a short
    // last one, with no empty piece at the end.
    WriteFile(path, std::string(2 * LOCAL_PIECE_BYTES + 100, 'x'));
    std::vector<size_t> pieces;
    EXPECT_EQ(FeedLocalFile(path, [&](const uint8_t*, size_t n) { pieces.push_back(n); }),
              FeedResult::DONE);
    EXPECT_EQ(pieces, (std::vector<size_t>{LOCAL_PIECE_BYTES, LOCAL_PIECE_BYTES, 100}));
    EXPECT_EQ(FeedLocalFile(folder + "/none", [](const uint8_t*, size_t) {}), FeedResult::NOT_OPENED);
}

TEST_F(RequestsTest, HostCommands) {
    // The rows cover names in any letter case, and switches given as words or numbers: "true",
    // "yes", "1" and "2.5" turn on, "0", "no" and "false" turn off. For stretch, on is scale mode
    // 0 and off is 3. An address without the host: prefix goes to the browser, resolved against
    // the base.
    struct Case {
        const char* address;
        const char* argument;
        const char* action;  // "" for none
    } cases[] = {
        {"host:closeplayer", "", "close"},
        {"HOST:FillScreen", "true", "full on"},
        {"host:fillscreen", "0", "full off"},
        {"host:fillscreen", "2.5", "full on"},
        {"host:fillscreen", "no", "full off"},
        {"host:stretch", "yes", "scale 0"},
        {"host:stretch", "false", "scale 3"},
        {"host:menubar", "1", "menu on"},
        {"host:allkeys", "0", "trap off"},
        {"host:nosuchcommand", "1", ""},
        {"host:", "1", ""},
        {"page.html", "", "browser http://host/dir/page.html"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.baseUrl = "http://host/dir/main.qvz";
        HostRequest(host, c.address, c.argument, "");
        std::vector<std::string> expected;
        // An empty action leaves `expected` empty, so an unknown or nameless command must leave no
        // trace, not even a browser request.
        if (*c.action) expected.push_back(c.action);
        EXPECT_EQ(host.log, expected) << c.address << " " << c.argument;
    }
}

TEST_F(RequestsTest, HostLogLines) {
    char* text = nullptr;
    size_t size = 0;
    // The stream allocates `text` itself. `text` and `size` are valid only after a flush or close,
    // hence the fclose before the comparison and the free at the end.
    std::FILE* out = open_memstream(&text, &size);
    HostLogWriter writer(out);
    // Adds a log writer to the fake. The pointer has no initial value, so it must be set before
    // the first request.
    struct LoggingHost : FakeHost {
        HostLogWriter* writer;
        HostLogWriter* HostLog() override { return writer; }
    } host;
    host.writer = &writer;
    HostRequest(host, "host:fillscreen", "true", "");
    HostRequest(host, "host:whatever", "a b", "");
    HostRequest(host, "page.html", "_blank", "");
    std::fclose(out);
    // An unknown command is logged although it does nothing, with a tab between name and argument.
    // The page.html request is no host command and leaves no line.
    EXPECT_EQ(std::string(text, size), "fillscreen\ttrue\nwhatever\ta b\n");
    std::free(text);
}

// Decodes text written by keepvalues the way variables text is read.
std::vector<std::pair<std::string, std::string>> ReadBack(const std::string& text) {
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); i++) {
            // Needs two characters after the '%'; with fewer, the '%' is kept as it stands.
            if (s[i] == '%' && i + 2 < s.size()) {
                out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i] == '+' ? ' ' : s[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    std::stringstream in(text);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        // The saved text begins with '&', which makes the first piece empty.
        if (pair.empty()) continue;
        // Splits at the first '='. One inside a name or value is written as %3D, so it cannot be
        // taken for the separator.
        size_t eq = pair.find('=');
        pairs.emplace_back(decode(pair.substr(0, eq)), decode(pair.substr(eq + 1)));
    }
    return pairs;
}

TEST_F(RequestsTest, SavedVariablesReadBack) {
    FakeHost host;
    host.baseUrl = PathToAddress(folder + "/main.qvz");
    // "$version" must be left out of the file. The value "a&b=c d%+" holds the characters that
    // would break the pairs or change on reading if left bare: a bare '+', for one, would come
    // back as a space.
    host.variables = {{"score", "10"}, {"$version", "hidden"}, {"name", "a&b=c d%+"}, {"empty", ""}};
    HostRequest(host, "host:keepvalues", "saved.txt", "");
    std::string text = ReadFile(HostFolder() + "/saved.txt");
    EXPECT_EQ(text, "&score=10&name=a%26b%3Dc%20d%25%2B&empty=");
    EXPECT_EQ(ReadBack(text), (std::vector<std::pair<std::string, std::string>>{
                                  {"score", "10"}, {"name", "a&b=c d%+"}, {"empty", ""}}));
    // Saving again replaces the file: a new one renamed over the old, so
    // a reader holding the old one still reads it whole.
    struct stat before, after;
    ASSERT_EQ(stat((HostFolder() + "/saved.txt").c_str(), &before), 0);
    // Opened before the second save and read after it. Had the save rewritten the file in place,
    // this reader would see the new text.
    std::ifstream reader(HostFolder() + "/saved.txt", std::ios::binary);
    host.variables = {{"a", "1"}};
    HostRequest(host, "host:keepvalues", "saved.txt", "");
    EXPECT_EQ(ReadFile(HostFolder() + "/saved.txt"), "&a=1");
    ASSERT_EQ(stat((HostFolder() + "/saved.txt").c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    std::stringstream old;
    old << reader.rdbuf();
    EXPECT_EQ(old.str(), text);
    // Just saved.txt is left, so the temporary file used for the replacement does not stay behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(HostFolder()), {}), 1);
}

TEST_F(RequestsTest, SaveRefusals) {
    ASSERT_EQ(mkdir(HostFolder().c_str(), 0755), 0);
    std::string outside = folder + "/outside";
    WriteFile(outside, "keep");
    ASSERT_EQ(symlink(outside.c_str(), (HostFolder() + "/link").c_str()), 0);
    ASSERT_EQ(mkfifo((HostFolder() + "/fifo").c_str(), 0600), 0);
    const std::string program = "#!/bin/sh\necho shipped\n";
    // The modes set an execute bit for everyone, for the group alone (0610) and for others alone
    // (0601), so a check of the owner's bit by itself would miss the last two. chmod is needed
    // because a file made by ofstream gets no execute bits.
    for (auto [file, mode] : {std::pair{"tool", 0755}, {"group-tool", 0610}, {"other-tool", 0601}}) {
        WriteFile(HostFolder() + "/" + file, program);
        chmod((HostFolder() + "/" + file).c_str(), mode_t(mode));
    }
    struct Case {
        const char* name;
        std::string baseUrl;
        const char* file;
    } cases[] = {
        {"network movie", "http://host/main.qvz", "saved"},
        {"path separator", PathToAddress(folder + "/main.qvz"), "../outside"},
        {"absolute path", PathToAddress(folder + "/main.qvz"), "/tmp/x"},
        {"leading dot", PathToAddress(folder + "/main.qvz"), ".profile"},
        {"leading dash", PathToAddress(folder + "/main.qvz"), "-x"},
        {"empty name", PathToAddress(folder + "/main.qvz"), ""},
        {"link", PathToAddress(folder + "/main.qvz"), "link"},
        {"FIFO", PathToAddress(folder + "/main.qvz"), "fifo"},
        {"executable", PathToAddress(folder + "/main.qvz"), "tool"},
        {"executable by its group", PathToAddress(folder + "/main.qvz"), "group-tool"},
        {"executable by others", PathToAddress(folder + "/main.qvz"), "other-tool"},
    };
    for (const Case& c : cases) {
        FakeHost host;
        host.baseUrl = c.baseUrl;
        host.variables = {{"a", "1"}};
        HostRequest(host, "host:keepvalues", c.file, "");
    }
    // Both "../outside" and "link" lead to this file, so its unchanged text covers the two cases.
    EXPECT_EQ(ReadFile(outside), "keep");
    struct stat info;
    for (const char* file : {"tool", "group-tool", "other-tool"}) {
        EXPECT_EQ(ReadFile(HostFolder() + "/" + file), program) << file;
        ASSERT_EQ(stat((HostFolder() + "/" + file).c_str(), &info), 0);
        // Unchanged text with an execute bit still set shows that the program was neither
        // rewritten nor replaced by a plain file.
        EXPECT_NE(info.st_mode & 0111, 0u) << file;
    }
    EXPECT_NE(stat((folder + "/saved").c_str(), &info), 0);
    EXPECT_NE(stat("/tmp/x", &info), 0);
}

TEST_F(RequestsTest, RunStartsOnlyPlainProgramsBesideLocalMovies) {
    ASSERT_EQ(mkdir(HostFolder().c_str(), 0755), 0);
    std::string marker = folder + "/ran";
    std::string program = HostFolder() + "/tool";
    // The script records its argument count and its own path, so the marker shows both what was
    // passed and which file ran.
    WriteFile(program, "#!/bin/sh\necho \"$#:$0\" > '" + marker + "'\n");
    chmod(program.c_str(), 0755);
    // Has no execute bit, so "plain" must be refused even though its text is a valid script.
    WriteFile(HostFolder() + "/plain", "#!/bin/sh\n");
    ASSERT_EQ(symlink("/bin/true", (HostFolder() + "/linked").c_str()), 0);

    FakeHost host;
    host.baseUrl = PathToAddress(folder + "/main.qvz");
    // The text after the first space is not passed on, and no shell sees it.
    HostRequest(host, "host:launch", "tool ; touch " + folder + "/injected", "");
    ASSERT_EQ(host.started.size(), 1u);
    int status = 0;
    // Waiting reaps the child and makes sure the marker is complete before it is read. It also
    // means that a stray touch by the script would already show in the check for "injected".
    ASSERT_EQ(waitpid(host.started[0], &status, 0), host.started[0]);
    EXPECT_EQ(ReadFile(marker), "0:" + program + "\n");

    const char* refused[] = {"../tool", "/bin/true", "linked", "plain", ".tool", "-tool", "none", ""};
    for (const char* name : refused) {
        // The host is reused, so the earlier program, or a wrongly started one, must not count
        // against the next name.
        host.started.clear();
        HostRequest(host, "host:launch", name, "");
        EXPECT_TRUE(host.started.empty()) << name;
    }
    FakeHost remote;
    remote.baseUrl = "http://host/main.qvz";
    HostRequest(remote, "host:launch", "tool", "");
    EXPECT_TRUE(remote.started.empty());
    struct stat info;
    EXPECT_NE(stat((folder + "/injected").c_str(), &info), 0);
}

}  // namespace
}  // namespace qvz
