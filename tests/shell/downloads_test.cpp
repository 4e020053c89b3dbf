// Downloads through the main loop: movies and text from loopback servers
// feed their own targets in order while interleaved, what the server
// receives for GET and POST loads and the referrer without userinfo,
// failures reaching text targets, redirects checked again, cancellation by
// replacement and by shutdown mid-transfer, and the level-0 progress.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <memory>
#include <string>

#include "authoring/movie_writer.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "geom/pool.h"
#include "loopback_server.h"
#include "platform/main_loop.h"
#include "platform/network_transport.h"
#include "shell/downloads.h"
#include "shell/requests.h"

namespace qvz {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::LoopbackServer;

// One answer as DeliverText received it. A null pointer and an empty text both leave `text` empty,
// so `hasText` records which of the two came.
struct Delivered {
    bool success = false;
    std::string text;
    bool hasText = false;
};

// The player's side: levels for movies, text loads answered into a table.
class DownloadHost : public RequestHost, public LoaderHooks {
public:
    explicit DownloadHost(Downloads& downloads) : downloads_(downloads) {}

    std::string baseUrl;
    bool fitOnLoad = false;
    int fits = 0;
    // Owns the movies. Replacing or erasing an entry destroys its MovieRoot at once, so a pointer
    // handed out by ReceiverFor can outlive its movie; ReceiverCurrent is how that is found out.
    std::map<int, std::unique_ptr<MovieRoot>> levels;
    // Keyed by level, with a list for each, so that a load answered twice shows as a size of 2 and
    // not as an overwritten entry.
    std::map<int, std::vector<Delivered>> texts;

    std::string BaseUrl() override { return baseUrl; }
    void SetFitOnLoad(bool fit) override { fitOnLoad = fit; }
    bool FitOnLoad() override { return fitOnLoad; }
    void FitWindowToMovie() override { fits++; }
    void RemoveLevel(int level) override { levels.erase(level); }
    // A text load gets a receiver of its own that only carries the level as its destination and is
    // not entered in `levels`, so the movie playing there stays. A movie load puts a fresh
    // MovieRoot into the level, which destroys the one that was there.
    MovieRoot* ReceiverFor(const RequestTarget& target, int flags) override {
        if (flags & REQUEST_TEXT) {
            LoadTarget load;
            load.kind = LoadTarget::Kind::LEVEL;
            load.level = target.level;
            return MovieRoot::CreateTextDownload(this, load);
        }
        auto& movie = levels[target.level];
        movie = std::make_unique<MovieRoot>();
        return movie.get();
    }
    // Compares addresses and never looks inside `movie`, which may already be destroyed when this
    // is asked. A missing level and a level holding another movie both answer false.
    bool ReceiverCurrent(const RequestTarget& target, int, const MovieRoot* movie) override {
        auto found = levels.find(target.level);
        return found != levels.end() && found->second.get() == movie;
    }
    void CancelDownloadsInto(const RequestTarget& target) override { downloads_.CancelInto(target); }
    // The way from the request functions into Downloads: this host passes itself along, so the
    // same object that asked for the load also provides its receiver and takes its text. The
    // parsed form of the address is not needed here.
    bool StartDownload(const std::string& address, const ParsedAddress&, const std::string& data,
                       const RequestTarget& target, int flags) override {
        return downloads_.Start(*this, address, data, target, flags);
    }
    // Takes over `text` and must release it with FreeText, so the copy is made first. The copy
    // goes by `length`, not by a terminating zero, and is skipped for a null pointer.
    void DeliverText(const LoadTarget& target, char* text, size_t length, bool success) override {
        Delivered d{success, text ? std::string(text, length) : std::string(), text != nullptr};
        texts[int(target.level)].push_back(d);
        FreeText(text);
    }

private:
    // Borrowed, so the Downloads has to be built before its host, as the fixture and the tests
    // below do.
    Downloads& downloads_;
};

RequestTarget Level(int level) {
    RequestTarget target;
    target.level = level;
    return target;
}

// A movie of `frames` frames padded to about `bytes` bytes.
std::string PaddedMovie(int frames, size_t bytes) {
    MovieWriter writer;
    // The padding is a single record ahead of the first frame end, so most of the bytes pass
    // before any frame is finished. The file comes out somewhat longer than `bytes`, which is why
    // the tests compare against the size of the result.
    writer.Record(TAG_FRAME_ACTIONS, std::vector<uint8_t>(bytes, 0), true);
    for (int i = 0; i < frames; i++) writer.FrameEnd();
    std::vector<uint8_t> movie = writer.Finish();
    return std::string(movie.begin(), movie.end());
}

// Asks for a body sent in pieces of `piece` bytes, `ms` milliseconds apart, to keep a transfer
// under way long enough for a test to act on it.
HttpReply Drip(std::string body, size_t piece, int ms) {
    HttpReply reply;
    reply.body = std::move(body);
    reply.dripBytes = piece;
    reply.dripMs = ms;
    return reply;
}

// Runs the loop until no download is left or the time is up, and answers false on a timeout so
// that a stuck transfer fails the test instead of hanging it. The deadline is looked at between
// waits, so it can be overrun by about one wait of 50 ms.
bool RunUntilIdle(TaskQueueLoop& loop, Downloads& downloads, int timeoutMs = 10000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (downloads.Count() > 0 && std::chrono::steady_clock::now() < until) loop.WaitForTasks(50);
    // Tasks may still be queued when the count reaches zero; they run here, before the caller
    // looks at the results.
    loop.RunPending();
    return downloads.Count() == 0;
}

// The member order matters. Downloads takes the transport and the loop, and the host takes
// Downloads, so each is built after what it uses and destroyed before it.
class DownloadsTest : public ::testing::Test {
protected:
    TaskQueueLoop loop;
    CurlTransport transport;
    Downloads downloads{transport, &loop};
    DownloadHost host{downloads};
};

TEST_F(DownloadsTest, InterleavedMoviesFeedTheirOwnLevels) {
    // At 1500 bytes a piece these take at least 27 and 21 pieces, 2 ms apart, so the two transfers
    // overlap. The differing sizes and frame counts would show up bytes fed to the wrong level.
    const std::string first = PaddedMovie(3, 40000), second = PaddedMovie(5, 30000);
    LoopbackServer server([&](const HttpRequest& request) {
        return Drip(request.target == "/first.qvz" ? first : second, 1500, 2);
    });
    host.baseUrl = server.Url("/main.qvz");
    // A plain name is resolved against the folder of `baseUrl`, and one with a leading slash
    // against the server's root. The addresses expected below depend on both.
    LoadIntoTarget(host, "first.qvz", Level(1), "", 0);
    LoadIntoTarget(host, "/other/second.qvz", Level(2), "", 0);
    EXPECT_EQ(downloads.Count(), 2u);
    ASSERT_TRUE(RunUntilIdle(loop, downloads));
    struct Expected {
        int level;
        const std::string& bytes;
        int frames;
        std::string address;
    };
    for (const Expected& e : {Expected{1, first, 3, server.Url("/first.qvz")},
                              Expected{2, second, 5, server.Url("/other/second.qvz")}}) {
        SCOPED_TRACE(e.level);
        // Checked first because indexing the map with a missing level would insert a null movie,
        // which the next line would then dereference.
        ASSERT_TRUE(host.levels.count(e.level));
        MovieRoot& movie = *host.levels[e.level];
        EXPECT_TRUE(movie.IsComplete());
        EXPECT_EQ(movie.declaredLength, int32_t(e.bytes.size()));
        EXPECT_EQ(movie.frameCount, e.frames);
        EXPECT_EQ(movie.lastFrameLoaded, ALL_FRAMES_LOADED);
        ASSERT_NE(movie.url.Get(), nullptr);
        EXPECT_EQ(std::string(movie.url.Get()), e.address);
    }
}

TEST_F(DownloadsTest, ServerReceivesQueryOrFormAndTheReferrerWithoutUserinfo) {
    LoopbackServer server([](const HttpRequest& request) {
        HttpReply reply;
        reply.body = "got=" + request.method;
        return reply;
    });
    std::string base = server.Url("/dir/main.qvz");
    // Dropping the 7 characters of the scheme and its slashes makes room to put the userinfo
    // before the host. The fragment is added too, and the referrer must come out equal to `base`,
    // without either.
    host.baseUrl = "http://user:secret@" + base.substr(7) + "#part";
    // The flag value 1 makes a GET and 2 a POST. The query is already part of the address and must
    // arrive with its %20 still encoded, while the POST carries its data as the body.
    LoadIntoTarget(host, server.Url("/vars.txt?a=1&b=x%20y"), Level(3), "", REQUEST_TEXT | 1);
    LoadIntoTarget(host, server.Url("/form"), Level(4), "c=3&d=z", REQUEST_TEXT | 2);
    ASSERT_TRUE(RunUntilIdle(loop, downloads));
    std::vector<HttpRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    // Both loads are in flight together, so the server may see them in either order; the GET is
    // put first for the checks below.
    if (seen[0].method != "GET") std::swap(seen[0], seen[1]);
    EXPECT_EQ(seen[0].target, "/vars.txt?a=1&b=x%20y");
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].body, "c=3&d=z");
    EXPECT_EQ(seen[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    for (const HttpRequest& request : seen) EXPECT_EQ(request.Header("Referer"), base);
    ASSERT_EQ(host.texts[3].size(), 1u);
    EXPECT_TRUE(host.texts[3][0].success);
    EXPECT_EQ(host.texts[3][0].text, "got=GET");
    ASSERT_EQ(host.texts[4].size(), 1u);
    EXPECT_EQ(host.texts[4][0].text, "got=POST");
}

TEST_F(DownloadsTest, FailedTextLoadsEndAtTheirTargetAsFailures) {
    LoopbackServer server([](const HttpRequest& request) {
        HttpReply reply;
        reply.status = request.target == "/empty.txt" ? 200 : 404;
        reply.body = request.target == "/empty.txt" ? "" : "error page";
        if (request.target == "/cut.txt") {
            reply.status = 200;
            reply.body = std::string(5000, 'v');
            // The status is 200 and 100 of the 5000 bytes do arrive, so the failure can only come
            // from noticing that the body is short.
            reply.closeAfter = 100;
        }
        return reply;
    });
    host.baseUrl = server.Url("/main.qvz");
    struct Case {
        const char* name;
        const char* address;
        int level;
        bool success;
    };
    const Case cases[] = {
        {"a 404 is a failure, not its error page", "missing.txt", 1, false},
        {"a body cut short is a failure", "cut.txt", 2, false},
        {"an empty answer is an empty text", "empty.txt", 3, true},
    };
    // All three loads run at once; a level for each lets the answers be matched whatever order
    // they finish in.
    for (const Case& c : cases) LoadIntoTarget(host, c.address, Level(c.level), "", REQUEST_TEXT);
    ASSERT_TRUE(RunUntilIdle(loop, downloads));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(host.texts[c.level].size(), 1u);
        EXPECT_EQ(host.texts[c.level][0].success, c.success);
        // A failure delivers a null pointer, and the empty answer a text of length 0 that is not
        // null.
        EXPECT_EQ(host.texts[c.level][0].hasText, c.success);
    }
}

TEST_F(DownloadsTest, RedirectsToAnotherHostServeMoviesButNotCheckedText) {
    LoopbackServer other([](const HttpRequest& request) {
        HttpReply reply;
        // If the text request did get through the redirect, it would find a good answer here and
        // be delivered as a success.
        reply.body = request.target == "/m.qvz" ? PaddedMovie(2, 10) : "secret=1";
        return reply;
    }, "127.0.0.2");
    ASSERT_NE(other.Port(), 0) << "no second loopback address";
    LoopbackServer server([&](const HttpRequest& request) {
        HttpReply reply;
        reply.status = 302;
        // The redirect keeps the path, so the requests the second server records still tell which
        // load they belong to.
        reply.headers.push_back("Location: " + other.Url(request.target));
        return reply;
    });
    host.baseUrl = server.Url("/main.qvz");
    LoadIntoTarget(host, "m.qvz", Level(1), "", 0);
    LoadIntoTarget(host, "v.txt", Level(2), "", REQUEST_TEXT);
    ASSERT_TRUE(RunUntilIdle(loop, downloads));
    ASSERT_TRUE(host.levels.count(1));
    EXPECT_TRUE(host.levels[1]->IsComplete());
    ASSERT_EQ(host.texts[2].size(), 1u);
    EXPECT_FALSE(host.texts[2][0].success);
    std::vector<HttpRequest> reached = other.Requests();
    // The text load has to be refused at the redirect itself: the second server is not even asked
    // for it, rather than asked and its answer thrown away.
    ASSERT_EQ(reached.size(), 1u);
    EXPECT_EQ(reached[0].target, "/m.qvz");
}

TEST_F(DownloadsTest, ReplacingOrDroppingAMovieStopsItsDownload) {
    // 200000 bytes in pieces of 2000, 5 ms apart, take about 100 pieces and half a second, so each
    // step below acts on a transfer that is still running.
    const std::string slow = PaddedMovie(2, 200000);
    LoopbackServer server([&](const HttpRequest&) { return Drip(slow, 2000, 5); });
    host.baseUrl = server.Url("/main.qvz");
    // Waits up to about 4 seconds for a parsed header, which proves that bytes have reached the
    // movie. The level is looked up with count() first, so that waiting does not insert a null
    // entry.
    auto waitForBytes = [&](int level) {
        for (int i = 0; i < 400 && !(host.levels.count(level) && host.levels[level]->headerParsed); i++)
            loop.WaitForTasks(10);
        return host.levels.count(level) && host.levels[level]->headerParsed;
    };
    // An empty address into the level removes it and what was arriving there.
    LoadIntoTarget(host, "a.qvz", Level(1), "", 0);
    ASSERT_TRUE(waitForBytes(1));
    LoadIntoTarget(host, "", Level(1), "", 0);
    EXPECT_EQ(host.levels.count(1), 0u);
    // The loop has not run since the call above, so the cancelling must be done by the time that
    // call returns.
    EXPECT_EQ(downloads.Count(), 0u);
    // A level the player dropped by itself gets no more bytes.
    LoadIntoTarget(host, "b.qvz", Level(2), "", 0);
    ASSERT_TRUE(waitForBytes(2));
    // Erased directly, without CancelDownloadsInto, so Downloads is not told. It has to learn
    // through ReceiverCurrent that its movie is gone, and still end the download by itself.
    host.levels.erase(2);
    ASSERT_TRUE(RunUntilIdle(loop, downloads));
    EXPECT_EQ(host.levels.count(2), 0u);
    // Shutting down with pieces still queued: they are dropped unread.
    LoadIntoTarget(host, "c.qvz", Level(3), "", 0);
    ASSERT_TRUE(waitForBytes(3));
    int32_t loaded = host.levels[3]->limit;
    // The loop does not run during this sleep, so arriving pieces pile up in its queue. Level 3
    // stays in place, so ReceiverCurrent would still accept them; only the shutdown keeps `limit`
    // from moving when the queue is run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    downloads.SetLoop(nullptr);
    EXPECT_EQ(downloads.Count(), 0u);
    loop.RunPending();
    EXPECT_EQ(host.levels[3]->limit, loaded);
    EXPECT_FALSE(host.levels[3]->IsComplete());
}

TEST(DownloadsProgress, LevelZeroReportsBytesAndTheFailedAddress) {
    TaskQueueLoop loop;
    MemoryTransport transport;
    transport.SetPieceBytes(1000);
    const std::string movie = PaddedMovie(1, 2500);
    transport.Serve("http://a/m.qvz", movie);
    Downloads downloads(transport, &loop);
    DownloadHost host(downloads);
    std::vector<std::pair<int64_t, int64_t>> seen;
    // Copies the figures at each report made while loading. The closing report, with `loading`
    // false, is left out and its state is checked afterwards.
    downloads.OnLevelZeroProgress([&] {
        const LoadProgress& p = downloads.LevelZeroProgress();
        if (p.loading) seen.emplace_back(p.loaded, p.total);
    });
    host.fitOnLoad = true;
    ASSERT_TRUE(Fetch(host, "http://a/m.qvz", "", Level(0), 0));
    loop.RunPending();
    int64_t total = int64_t(movie.size());
    // The total is -1 until the answer announces it, which happens before any byte is counted. The
    // file is between 2500 and 3000 bytes long, so pieces of 1000 give 1000, 2000 and then a short
    // last one that reaches the total.
    std::vector<std::pair<int64_t, int64_t>> expected = {{0, -1}, {0, total}, {1000, total}, {2000, total},
                                                          {total, total}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(downloads.LevelZeroProgress().loading);
    EXPECT_FALSE(downloads.LevelZeroProgress().failed);
    // Fitted once the header is in and once at the end, which clears the flag.
    EXPECT_EQ(host.fits, 2);
    EXPECT_FALSE(host.fitOnLoad);

    // Nothing is served at this address, yet Fetch answers true: it only reports that the load was
    // started. The failure appears once the loop runs.
    ASSERT_TRUE(Fetch(host, "http://a/gone.qvz", "", Level(0), 0));
    loop.RunPending();
    EXPECT_TRUE(downloads.LevelZeroProgress().failed);
    EXPECT_EQ(downloads.LevelZeroProgress().failedAddress, "http://a/gone.qvz");
    EXPECT_EQ(transport.Requests().size(), 2u);
}

TEST(DownloadsBudget, ATextLargerThanTheMemoryBudgetFailsCleanly) {
    TaskQueueLoop loop;
    MemoryTransport transport;
    transport.Serve("http://a/big.txt", std::string(4 << 20, 't'));
    transport.Serve("http://a/small.txt", "n=1");
    Downloads downloads(transport, &loop);
    DownloadHost host(downloads);
    size_t budget = MemoryBudget();
    // The budget covers everything in use, so it is set relative to the present use, after the
    // objects above are built. That leaves 1 MiB of room: too little for the 4 MiB text, ample for
    // the 3-byte one.
    SetMemoryBudget(PlatformBytesInUse() + (1 << 20));
    ASSERT_TRUE(Fetch(host, "http://a/big.txt", "", Level(1), REQUEST_TEXT));
    loop.RunPending();
    ASSERT_EQ(host.texts[1].size(), 1u);
    EXPECT_FALSE(host.texts[1][0].success);
    EXPECT_FALSE(host.texts[1][0].hasText);
    // What the failed load held is given back: the next load fits.
    ASSERT_TRUE(Fetch(host, "http://a/small.txt", "", Level(2), REQUEST_TEXT));
    loop.RunPending();
    SetMemoryBudget(budget);
    ASSERT_EQ(host.texts[2].size(), 1u);
    EXPECT_EQ(host.texts[2][0].text, "n=1");
}

// The player's side of an Open: level 0 plays a movie until the Open
// closes it for the new one.
class OpeningHost : public DownloadHost {
public:
    explicit OpeningHost(Downloads& downloads) : DownloadHost(downloads), downloads_(downloads) {
        levels[0] = std::make_unique<MovieRoot>();
        std::string movie = PaddedMovie(1, 10);
        levels[0]->PushBytes(reinterpret_cast<const uint8_t*>(movie.data()), movie.size());
        playing = levels[0].get();
    }
    // Serves only to compare addresses. CloseMovie destroys the movie it points to, so it must not
    // be dereferenced after that.
    MovieRoot* playing;
    int closes = 0;
    void SetBaseUrl(const std::string& address) override { baseUrl = address; }
    // Downloads are cancelled before level 0 is erased, so none is left feeding the movie being
    // destroyed. The tests expect the new movie to be complete after one close, so the Open that
    // causes this call has to survive the CancelAll.
    void CloseMovie() override {
        closes++;
        downloads_.CancelAll();
        levels.erase(0);
    }

private:
    // A second reference, because the one in DownloadHost is private to it.
    Downloads& downloads_;
};

// A movie opened from the network replaces the playing one only once its
// first bytes read as a movie's prefix that fits the memory budget; until
// then, and whenever it fails, the playing movie stays and the failure
// says why.
TEST(DownloadsOpen, TheOpenedMovieReplacesThePlayingOneOnlyOnceItArrives) {
    const std::string movie = PaddedMovie(2, 3000);
    std::string huge = movie.substr(0, 40);
    // The rest is a real movie's start, so only the length is at fault. Its four bytes, lowest
    // first, read 0x7FFFFFF0, or 2147483632, which is still positive as an int32_t.
    huge[4] = '\xF0', huge[5] = huge[6] = '\xFF', huge[7] = '\x7F';  // declares nearly 2 GiB
    struct Case {
        const char* name;
        std::optional<std::string> served;  // nullopt: the transfer fails
        // Small pieces split the prefix. At 3 bytes a piece, the length at offsets 4 to 7 comes in
        // the second and third pieces and has to be put together before the movie can be judged.
        size_t pieceBytes;
        std::string failure;  // "" when the movie replaces the playing one
    } cases[] = {
        {"a movie in three-byte pieces", movie, 3, ""},
        {"a movie in one piece", movie, 65536, ""},
        {"text", std::string("hello, this is no movie"), 5, "http://a/m.qvz is not a movie"},
        {"shorter than a prefix", std::string("QVZ"), 1, "http://a/m.qvz is not a movie"},
        {"larger than the budget", huge, 16, "http://a/m.qvz is larger than the memory budget allows"},
        {"the transfer fails", std::nullopt, 1, "cannot read http://a/m.qvz: the transfer failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TaskQueueLoop loop;
        MemoryTransport transport;
        transport.SetPieceBytes(c.pieceBytes);
        if (c.served) transport.Serve("http://a/m.qvz", *c.served);
        Downloads downloads(transport, &loop);
        OpeningHost host(downloads);
        host.baseUrl = "file:///movies/old.qvz";
        ASSERT_TRUE(OpenMovie(host, "http://a/m.qvz"));
        EXPECT_EQ(host.levels[0].get(), host.playing) << "nothing is replaced before bytes arrive";
        loop.RunPending();
        const LoadProgress& progress = downloads.LevelZeroProgress();
        EXPECT_FALSE(progress.loading);
        EXPECT_EQ(LoadFailureMessage(progress).empty(), c.failure.empty());
        if (!c.failure.empty()) {
            EXPECT_EQ(LoadFailureMessage(progress), c.failure);
            EXPECT_EQ(host.closes, 0);
            EXPECT_EQ(host.levels[0].get(), host.playing);
            // The base address must stay as well, or relative addresses in the movie still playing
            // would be resolved against the one that failed.
            EXPECT_EQ(host.baseUrl, "file:///movies/old.qvz");
            continue;
        }
        EXPECT_EQ(host.closes, 1);
        ASSERT_TRUE(host.levels.count(0));
        EXPECT_STREQ(host.levels[0]->url.Get(), "http://a/m.qvz");
        EXPECT_TRUE(host.levels[0]->IsComplete());
        EXPECT_EQ(host.levels[0]->declaredLength, int32_t(movie.size()));
        EXPECT_EQ(host.baseUrl, "http://a/m.qvz");
        // The address was typed, not followed from the playing movie.
        ASSERT_EQ(transport.Requests().size(), 1u);
        EXPECT_EQ(transport.Requests()[0].referrer, "");
    }
}

TEST(DownloadsOpen, ALaterOpenReplacesOneStillOnItsWay) {
    TaskQueueLoop loop;
    MemoryTransport transport;
    const std::string movie = PaddedMovie(1, 100);
    transport.Serve("http://a/first.qvz", movie);
    transport.Serve("http://a/second.qvz", movie);
    Downloads downloads(transport, &loop);
    OpeningHost host(downloads);
    ASSERT_TRUE(OpenMovie(host, "http://a/first.qvz"));
    ASSERT_TRUE(OpenMovie(host, "http://a/second.qvz"));
    // The second Open drops the first before the loop has run, so the first never gets to close
    // the playing movie and only one close is counted below. Both addresses serve the same bytes,
    // so only the movie's url tells which one won.
    EXPECT_EQ(downloads.Count(), 1u);
    loop.RunPending();
    EXPECT_EQ(host.closes, 1);
    ASSERT_TRUE(host.levels.count(0));
    EXPECT_STREQ(host.levels[0]->url.Get(), "http://a/second.qvz");
    EXPECT_TRUE(host.levels[0]->IsComplete());
}

TEST(DownloadsProgress, TheWindowTitleAndTheFailureMessage) {
    struct Case {
        const char* name;
        LoadProgress progress;
        const char* title;
    };
    // Percentages are cut down and kilobytes rounded up: 1025 of 2759 is 37.15%, shown as 37%, and
    // 1025 bytes show as 2 KB. Larger sizes are in units of 1048576 bytes, so 1258291 shows as 1.2
    // MB. 300 of 200 would be 150% and is held at 100%. Counts without `loading` give an empty
    // title.
    const Case cases[] = {
        {"nothing loading", LoadProgress{false, 10, 20, false, {}}, ""},
        {"a total announced", LoadProgress{true, 1258291, 3565158, false, {}}, "Loading 35% (1.2 MB of 3.4 MB)"},
        {"small sizes in whole kilobytes", LoadProgress{true, 1025, 2759, false, {}}, "Loading 37% (2 KB of 3 KB)"},
        {"more than announced stays at 100%", LoadProgress{true, 300, 200, false, {}}, "Loading 100% (1 KB of 1 KB)"},
        {"no total", LoadProgress{true, 5 << 20, -1, false, {}}, "Loading (5.0 MB)"},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadingTitle(c.progress), c.title) << c.name;
    EXPECT_EQ(LoadFailureMessage(LoadProgress{}), "");
    // With a failed address but no reason recorded, the message falls back to a general sentence,
    // unlike the specific ones a failed Open gives.
    EXPECT_EQ(LoadFailureMessage(LoadProgress{false, 0, -1, true, "http://a/m.qvz"}),
              "The movie at http://a/m.qvz could not be loaded.");
}

}  // namespace
}  // namespace qvz
