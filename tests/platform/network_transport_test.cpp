// The libcurl transport against servers on loopback: what arrives for 200,
// 404 and a body cut short, what the server receives (GET, a form POST,
// the referrer), redirects put to the request's check, schemes outside
// http, https and ftp, a stalled server, and cancellation mid-transfer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "loopback_server.h"
#include "platform/network_transport.h"

namespace qvz {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::LoopbackServer;

// Collects what the transfer's thread hands over.
class Collector : public TransferReceiver {
public:
    void Expect(int64_t total) override {
        std::lock_guard<std::mutex> guard(lock_);
        expected = total;
    }
    // Copies the bytes under the lock, since the test's thread may be waiting on `body` or reading
    // it meanwhile.
    bool Piece(const uint8_t* bytes, size_t length) override {
        std::lock_guard<std::mutex> guard(lock_);
        EXPECT_FALSE(ended) << "a piece after the end";
        body.append(reinterpret_cast<const char*>(bytes), length);
        pieces++;
        changed_.notify_all();
        return true;
    }
    // `ended` and `success` change under one lock, so a waiter that sees the end also sees its
    // result.
    void End(bool ok) override {
        std::lock_guard<std::mutex> guard(lock_);
        EXPECT_FALSE(ended) << "a second end";
        ended = true;
        success = ok;
        changed_.notify_all();
    }
    // The condition is tested before sleeping, so an end that came before the call is not missed.
    // The result is false only if no end has come by the timeout.
    bool WaitForEnd(int timeoutMs = 10000) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return ended; });
    }
    // Counts bytes rather than pieces, because the transport may split a body anywhere. A transfer
    // that ends short does not satisfy the wait, which then runs to its timeout.
    bool WaitForBytes(size_t count, int timeoutMs = 10000) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return body.size() >= count; });
    }
    std::string Body() {
        std::lock_guard<std::mutex> guard(lock_);
        return body;
    }

    // Starts at a value that no length can take, so a missing Expect call shows up in a
    // comparison.
    int64_t expected = -2;
    std::string body;
    int pieces = 0;
    bool ended = false;
    bool success = false;

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

HttpReply Reply(int status, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

// Runs one transfer to its end.
std::shared_ptr<Collector> Fetch(CurlTransport& transport, TransferRequest request) {
    auto collector = std::make_shared<Collector>();
    std::unique_ptr<Transfer> transfer = transport.Start(std::move(request), collector);
    // A handle is expected even for an address that cannot work: such a failure arrives through
    // End(false), not as a null transfer.
    EXPECT_NE(transfer, nullptr);
    EXPECT_TRUE(collector->WaitForEnd());
    return collector;
}

TEST(CurlTransport, OnlyStatus200DeliversTheBody) {
    LoopbackServer server([](const HttpRequest& request) {
        return request.target == "/movie.qvz" ? Reply(200, std::string(200000, 'm')) : Reply(404, "not here");
    });
    CurlTransport transport;
    auto found = Fetch(transport, {server.Url("/movie.qvz")});
    EXPECT_TRUE(found->success);
    EXPECT_EQ(found->expected, 200000);
    EXPECT_EQ(found->body, std::string(200000, 'm'));

    auto missing = Fetch(transport, {server.Url("/nothing.qvz")});
    EXPECT_FALSE(missing->success);
    EXPECT_EQ(missing->body, "");
    // The 404 reply does carry a body, "not here", so this shows that it was withheld and that not
    // even an empty piece was handed over.
    EXPECT_EQ(missing->pieces, 0);
}

TEST(CurlTransport, ServerReceivesGetOrFormPostAndTheReferrer) {
    LoopbackServer server([](const HttpRequest&) { return Reply(200, "ok"); });
    CurlTransport transport;
    TransferRequest get{server.Url("/vars.txt?a=1&b=two")};
    get.referrer = "http://127.0.0.1/dir/main.qvz";
    EXPECT_TRUE(Fetch(transport, get)->success);
    TransferRequest post{server.Url("/form")};
    post.post = true;
    post.body = "name=x%20y&n=3";
    EXPECT_TRUE(Fetch(transport, post)->success);

    // The server records a request before it sends the reply, so both are listed, in order, once
    // the two fetches have ended.
    std::vector<HttpRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/vars.txt?a=1&b=two");
    EXPECT_EQ(seen[0].Header("Referer"), "http://127.0.0.1/dir/main.qvz");
    EXPECT_EQ(seen[0].body, "");
    EXPECT_EQ(seen[1].method, "POST");
    EXPECT_EQ(seen[1].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[1].body, "name=x%20y&n=3");
    // Header gives "" for an absent header. The same transport sent the GET, so its referrer must
    // not carry over to this request.
    EXPECT_EQ(seen[1].Header("Referer"), "");
}

TEST(CurlTransport, RedirectsAreFollowedOnlyWhenTheCheckAllows) {
    LoopbackServer other([](const HttpRequest&) { return Reply(200, "elsewhere"); }, "127.0.0.2");
    // The server's constructor returns early when it cannot bind, leaving the port at 0.
    ASSERT_NE(other.Port(), 0) << "no second loopback address";
    std::string target = other.Url("/data.txt");
    LoopbackServer server([&](const HttpRequest&) {
        HttpReply reply = Reply(302, "moved");
        reply.headers.push_back("Location: " + target);
        return reply;
    });
    CurlTransport transport;
    struct Case {
        const char* name;
        bool allow;
        bool success;
        const char* body;
        size_t otherRequests;
    };
    // `other` lives through both cases and its request count adds up, so the refusing case has to
    // come first: 0, then 1.
    const Case cases[] = {
        {"the check refuses the other host", false, false, "", 0},
        {"the check allows it", true, true, "elsewhere", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        TransferRequest request{server.Url("/start")};
        request.redirectAllowed = [&](const std::string& next) {
            asked.push_back(next);
            return c.allow;
        };
        auto result = Fetch(transport, request);
        EXPECT_EQ(result->success, c.success);
        EXPECT_EQ(result->body, c.body);
        // The check is asked exactly once, with the full target address, whether or not it then
        // allows the redirect.
        EXPECT_EQ(asked, std::vector<std::string>{target});
        EXPECT_EQ(other.Requests().size(), c.otherRequests);
    }
    // Without a check no redirect is followed.
    EXPECT_FALSE(Fetch(transport, {server.Url("/start")})->success);
}

TEST(CurlTransport, ABodyCutShortIsAFailureAfterItsBytes) {
    LoopbackServer server([](const HttpRequest&) {
        HttpReply reply = Reply(200, std::string(100000, 'c'));
        // The head still announces 100000 bytes, so the close after 30000 is what tells the client
        // that the body is incomplete. A receiver can't treat its bytes as whole until End(true).
        reply.closeAfter = 30000;
        return reply;
    });
    CurlTransport transport;
    auto result = Fetch(transport, {server.Url("/cut")});
    EXPECT_FALSE(result->success);
    EXPECT_EQ(result->body, std::string(30000, 'c'));
}

TEST(CurlTransport, OtherSchemesAndMalformedAddressesFail) {
    CurlTransport transport;
    // Reading the file address would normally give a non-empty body, which the body check would
    // catch. The last address has a permitted scheme but no host.
    for (const char* address : {"file:///etc/hostname", "gopher://127.0.0.1/", "dict://127.0.0.1/x", "http://"}) {
        SCOPED_TRACE(address);
        auto result = Fetch(transport, {address});
        EXPECT_FALSE(result->success);
        EXPECT_EQ(result->body, "");
    }
}

TEST(CurlTransport, AStalledServerTimesOut) {
    LoopbackServer server([](const HttpRequest&) {
        HttpReply reply = Reply(200, "late");
        reply.stallMs = 4000;
        return reply;
    });
    TransportTimeouts timeouts;
    timeouts.stallSeconds = 1;
    CurlTransport transport(timeouts);
    auto started = std::chrono::steady_clock::now();
    auto result = Fetch(transport, {server.Url("/stall")});
    EXPECT_FALSE(result->success);
    // The limit lies below the server's 4000 ms silence, so passing means the transport gave up by
    // itself. It leaves 2.5 seconds of slack over the one-second stall setting.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(3500));
}

TEST(CurlTransport, CancelStopsDeliveryAndTheExitDoesNotWaitForTheServer) {
    LoopbackServer server([](const HttpRequest&) {
        HttpReply reply = Reply(200, std::string(100000, 'd'));
        // 100 pieces with 99 pauses of 20 ms take at least 1980 ms, so the 1500 ms bound below
        // fails if anything waits for a whole body.
        reply.dripBytes = 1000;
        reply.dripMs = 20;
        return reply;
    });
    auto started = std::chrono::steady_clock::now();
    auto cancelled = std::make_shared<Collector>();
    auto abandoned = std::make_shared<Collector>();
    {
        CurlTransport transport;
        std::unique_ptr<Transfer> first = transport.Start({server.Url("/drip")}, cancelled);
        std::unique_ptr<Transfer> second = transport.Start({server.Url("/drip")}, abandoned);
        ASSERT_TRUE(cancelled->WaitForBytes(3000));
        first->Cancel();
        // The size is taken once Cancel has returned and must not grow from then on. The 100 ms
        // sleep gives the server time for about five more pieces, which would show up as late
        // delivery.
        size_t atCancel = cancelled->Body().size();
        ASSERT_TRUE(abandoned->WaitForBytes(3000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(cancelled->Body().size(), atCancel);
        // `second` is dropped, then the transport goes with a transfer running.
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
    // Neither a cancelled nor a dropped transfer reports an end, so code that waits for End after
    // cancelling would wait in vain. The collectors are declared outside the block so that they
    // can be examined once the transport is gone.
    EXPECT_FALSE(cancelled->ended);
    EXPECT_FALSE(abandoned->ended);
    EXPECT_LT(abandoned->Body().size(), 100000u);
}

}  // namespace
}  // namespace qvz
