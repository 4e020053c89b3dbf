// Requests started from a playing movie's scripts, end to end through the
// player: movies loaded into a level (with variables in the address's
// query) and into a clip's place from files beside the movie, variables loaded from a file into a clip and a level,
// the permission check on the resolved address, and browser hand-offs.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "actions_line.h"
#include "authoring/action_assembler.h"
#include "authoring/source_compiler.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/script_prompt.h"
#include "script/interpreter.h"
#include "script/targets.h"
#include "script/value.h"
#include "shell/player_requests.h"
#include "temp_folder.h"

namespace qvz {
namespace {

const char* const HEADER = "movie version 6 rect 0 2000 0 2000 rate 10 frames 3\nbackground #000000\n";

// The window's part: the base address, and the transfers it was asked for.
class WindowSide : public RequestHost {
public:
    explicit WindowSide(Player& player) : player_(player) {}
    std::string BaseUrl() override { return baseUrl; }
    void SetBaseUrl(const std::string& address) override { baseUrl = address; }
    void CloseMovie() override { player_.CloseMovie(); }
    bool StartDownload(const std::string& address, const ParsedAddress&, const std::string&,
                       const RequestTarget&, int) override {
        downloads.push_back(address);
        return false;
    }
    std::string baseUrl;
    std::vector<std::string> downloads;

private:
    Player& player_;
};

class PlayerRequestsTest : public ::testing::Test {
protected:
    VirtualClock clock;
    PlayerHost host;
    Player player{clock, host};
    PlayerClipHost scripts{player};
    HeadlessScriptPrompt prompt;
    WindowSide window{player};
    RecordingLauncher launcher;
    PlayerRequests requests{player, scripts, window, launcher};
    test::TempFolder temp{"player-requests"};
    const std::string folder = temp.Path();

    void SetUp() override {
        ASSERT_TRUE(scripts.ready);
        scripts.engine.prompt = &prompt;
        player.display.quality = QUALITY_LOW;
    }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    void WriteMovie(const std::string& name, const std::string& source) {
        std::vector<uint8_t> bytes;
        SourceError error;
        ASSERT_TRUE(CompileMovieSource(source, CompileOptions(), bytes, error))
            << error.line << ": " << error.message;
        Write(name, std::string(bytes.begin(), bytes.end()));
    }
    // Opens the movie as the window does; its first frame's actions run.
    void Open(const std::string& name) {
        OpenMovie(requests, folder + "/" + name);
        ASSERT_TRUE(player.scriptsEnabled);
    }
    void Tick() {
        clock.Advance(player.frameInterval);
        player.Tick(true);
    }
    std::string Var(TimelineThread* clip, const char* name) {
        if (!clip) return "(no clip)";
        ScriptValue v;
        GetVariable(scripts.engine, clip, name, v);
        if (v.tag == VALUE_UNDEFINED) return "(undefined)";
        char* text = ToString(scripts.engine.Rules(), v);
        std::string s = text ? text : "(null)";
        FreeText(text);
        DestroyValue(v);
        return s;
    }
    TimelineThread* Clip(const char* path) { return ResolveTarget(scripts.engine, &player, path); }
    // One request as a script queues it, handed to the request handling.
    void Request(const char* url, const char* windowText, uint16_t flags) {
        RequestDescription r;
        r.url = url;
        r.window = windowText;
        r.flags = flags;
        QueueURLRequest(scripts.engine, r);
        URLRequest* queued = ProcessQueuedRequests(scripts.engine);
        ASSERT_NE(queued, nullptr);
        requests.StartRequest(queued);
    }
};

// A two-frame movie that says which movie it is in `who`.
std::string Child(const char* who) {
    return std::string(HEADER) + Actions(std::string("values_load \"who\" \"") + who + "\"\nvar_write") +
           "frame\nframe\nend\n";
}

TEST_F(PlayerRequestsTest, MoviesLoadIntoALevelAndIntoAClip) {
    WriteMovie("levelchild.qvz", Child("level"));
    WriteMovie("clipchild.qvz", Child("clip"));
    WriteMovie("main.qvz", std::string(HEADER) + "clip 10 {\n  frame\n}\n" +
                               "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"holder\"\n" +
                               Actions("values_load \"levelchild.qvz?from=main+movie\" \"_layer2\"\nurl_open_dynamic 0\n"
                                       "values_load \"clipchild.qvz\" \"holder\"\nurl_open_dynamic 64") +
                               "frame\nframe\nframe\nend\n");
    Open("main.qvz");
    Tick();
    MovieRoot* level = player.levels.Find(2);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->frameCount, 3);
    EXPECT_EQ(level->url.Get(), PathToAddress(folder + "/levelchild.qvz") + "?from=main+movie");
    EXPECT_EQ(Var(level, "who"), "level");
    EXPECT_EQ(Var(level, "from"), "main movie");
    TimelineThread* holder = Clip("holder");
    ASSERT_NE(holder, nullptr);
    EXPECT_NE(holder->root, &player);
    EXPECT_EQ(Var(holder, "who"), "clip");
    // Unloading by an empty address into the level removes it.
    Request("", "_layer2", 0);
    EXPECT_EQ(player.levels.Find(2), nullptr);
}

// The running movie's own script replaces it in level 0, which then plays;
// the base address stays the one the window opened.
TEST_F(PlayerRequestsTest, AMovieReplacesItselfInLevelZero) {
    WriteMovie("next.qvz", Child("next"));
    WriteMovie("main.qvz", std::string(HEADER) + Actions("url_open_fixed \"next.qvz\" \"_layer0\"") +
                               "frame\nframe\nframe\nend\n");
    Open("main.qvz");
    Tick();
    EXPECT_EQ(player.currentFrame, 1);
    EXPECT_EQ(player.url.Get(), PathToAddress(folder + "/next.qvz"));
    EXPECT_EQ(window.baseUrl, PathToAddress(folder + "/main.qvz"));
    EXPECT_EQ(Var(&player, "who"), "next");
}

// A movie whose first frame loads itself again into level 0 reloads once a
// tick: the request its fresh start queues waits for the next tick instead
// of starting inside the load that queued it, without end.
TEST_F(PlayerRequestsTest, AMovieLoadingItselfReloadsOnceATick) {
    WriteMovie("self.qvz", std::string(HEADER) + Actions("url_open_fixed \"self.qvz\" \"_layer0\"") +
                               "frame\nframe\nframe\nend\n");
    Open("self.qvz");
    EXPECT_EQ(player.currentFrame, 0);
    for (int tick = 0; tick < 3; tick++) {
        Tick();
        EXPECT_EQ(player.currentFrame, 0) << tick;
        EXPECT_TRUE(player.scriptsEnabled) << tick;
    }
}

// The deepest nesting of any instance, and of a loaded movie's instance.
void DeepestNesting(const DisplayObject& top, int& any, int& loadedMovie) {
    any = loadedMovie = 0;
    for (const DisplayObject* d = top.firstChild; d;) {
        any = std::max(any, d->nesting);
        if (d->ShowsKind(KIND_LOADED_MOVIE)) loadedMovie = std::max(loadedMovie, d->nesting);
        if (d->firstChild) {
            d = d->firstChild;
            continue;
        }
        while (d != &top && !d->nextSibling) d = d->parent;
        d = d == &top ? nullptr : d->nextSibling;
    }
}

// Runs `work` on a thread with a 256 KB stack, as small as some threads get.
void OnSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto call = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, call, const_cast<std::function<void()>*>(&work)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// A movie that loads itself into its own child clip goes one level deeper
// every tick until the nesting cap, where the load fails; the walks over
// the stage (bounds, drawing, tear-down) stay within a small stack.
TEST_F(PlayerRequestsTest, AMovieLoadingItselfIntoItsChildStopsAtTheNestingCap) {
    WriteMovie("self.qvz", std::string(HEADER) + "clip 10 {\n  frame\n}\n" +
                               "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"c\"\n" +
                               Actions("timeline_halt\nvalues_load \"self.qvz\" \"c\"\nurl_open_dynamic 64") +
                               "frame\nframe\nframe\nend\n");
    int any = 0, loadedMovie = 0, afterClose = -1;
    OnSmallStack([&] {
        Open("self.qvz");
        // Unbounded, this many levels would overflow the stack.
        for (int tick = 0; tick < 3000; tick++) Tick();
        DeepestNesting(player.stage.root, any, loadedMovie);
        player.CloseMovie();
        int ignored = 0;
        DeepestNesting(player.stage.root, afterClose, ignored);
    });
    EXPECT_EQ(loadedMovie, MAX_PLACE_NESTING);
    EXPECT_LE(any, MAX_INSTANCE_NESTING);
    EXPECT_LE(afterClose, 1);  // at most level 0's own root
}

TEST_F(PlayerRequestsTest, VariablesLoadFromAFileIntoAClipAndALevel) {
    Write("vars.txt", "greeting=hello+there&count=3&odd=100%&");
    WriteMovie("main.qvz", std::string(HEADER) + "clip 10 {\n  frame\n}\n" +
                               "place2 depth 1 id 10 matrix 1 0 0 1 0 0 name \"holder\"\n" +
                               Actions("values_load \"vars.txt\" \"holder\"\nurl_open_dynamic 192\n"
                                       "values_load \"vars.txt\" \"_layer0\"\nurl_open_dynamic 128\n"
                                       "values_load \"missing.txt\" \"_layer0\"\nurl_open_dynamic 128") +
                               "frame\nframe\nframe\nend\n");
    Open("main.qvz");
    EXPECT_EQ(Var(Clip("holder"), "greeting"), "hello there");
    EXPECT_EQ(Var(Clip("holder"), "odd"), "100");
    EXPECT_EQ(Var(&player, "count"), "3");
    EXPECT_TRUE(window.downloads.empty());
}

// A network movie may load variables from its own site only; the address
// checked is the one resolved against the movie's base, as fetched. There is
// no network transport yet: a permitted remote load reaches the window's
// StartDownload and fails there.
TEST_F(PlayerRequestsTest, TextLoadsAreCheckedOnTheResolvedAddress) {
    WriteMovie("main.qvz", std::string(HEADER) + "frame\nframe\nend\n");
    Open("main.qvz");
    const std::string base = "http://www.example.com/movies/main.qvz";
    window.baseUrl = base;
    player.url.Assign(base.c_str());
    Request("vars.txt", "_layer0", 128);
    Request("/top.txt", "_layer0", 128);
    Request("//other.net/vars.txt", "_layer0", 128);
    Request("http://other.net/vars.txt", "_layer0", 128);
    Request("http://www.example.com@other.net/vars.txt", "_layer0", 128);
    Request("file:///etc/passwd", "_layer0", 128);
    Request("http://other.net/movie.qvz", "_layer3", 0);  // a movie load is not checked
    EXPECT_EQ(window.downloads, (std::vector<std::string>{"http://www.example.com/movies/vars.txt",
                                                         "http://www.example.com/top.txt",
                                                         "http://www.example.com//other.net/vars.txt",
                                                         "http://other.net/movie.qvz"}));
}

TEST_F(PlayerRequestsTest, BrowserGetsWebAddressesAndLocalPagesOnly) {
    WriteMovie("main.qvz", std::string(HEADER) + "frame\nframe\nend\n");
    Open("main.qvz");
    Request("http://www.example.com/page", "_blank", 0);
    Request("mailto:someone@example.com", "", 0);  // no window: dropped
    Request("mailto:someone@example.com", "_blank", 0);
    Request("help.html", "_blank", 0);
    Request("run.sh", "_blank", 0);
    Request("javascript:alert(1)", "_blank", 0);
    EXPECT_EQ(launcher.opened, (std::vector<std::string>{"http://www.example.com/page",
                                                        "mailto:someone@example.com",
                                                        PathToAddress(folder + "/help.html")}));
    EXPECT_TRUE(BrowserAddressAllowed("HTTPS://x.org/", "http://y.org/m.qvz"));
    EXPECT_FALSE(BrowserAddressAllowed("file:///tmp/page.html", "http://y.org/m.qvz"));
}

// A mail address reaches the mail client with its recipients, subject and
// body only: an attachment field could make it read a local file.
TEST_F(PlayerRequestsTest, MailAddressesKeepOnlyTheirMessageFields) {
    WriteMovie("main.qvz", std::string(HEADER) + "frame\nframe\nend\n");
    Open("main.qvz");
    struct Case {
        const char* name;
        const char* address;
        const char* handedOver;
    } cases[] = {
        {"no fields", "mailto:a@example.com", "mailto:a@example.com"},
        {"kept fields", "mailto:a@example.com?cc=b@x.org&bcc=c@x.org&subject=Hi&body=x%20y&to=d@x.org",
         "mailto:a@example.com?cc=b@x.org&bcc=c@x.org&subject=Hi&body=x%20y&to=d@x.org"},
        {"attach dropped", "mailto:a@example.com?subject=s&attach=/etc/passwd&body=b",
         "mailto:a@example.com?subject=s&body=b"},
        {"attach first", "mailto:a@example.com?attach=/etc/passwd&body=b", "mailto:a@example.com?body=b"},
        {"only attach", "mailto:a@example.com?attach=/etc/passwd", "mailto:a@example.com"},
        {"escaped and upper-case names", "MAILTO:a@example.com?%61ttach=x&ATTACHMENT=y&Subject=s",
         "MAILTO:a@example.com?Subject=s"},
        {"fields without values", "mailto:a@example.com?&&body&attach", "mailto:a@example.com?body"},
    };
    for (const Case& c : cases) {
        launcher.opened.clear();
        Request(c.address, "_blank", 0);
        EXPECT_EQ(launcher.opened, std::vector<std::string>{c.handedOver}) << c.name;
    }
}

}  // namespace
}  // namespace qvz
