// The socket connection against a server on loopback, driven by the
// headless loop: the state sequence for a numeric and a named host, text
// queued before the connection goes out on connect, several messages in
// one packet and a message split across packets, the peer closing, a
// refused connection reported once, low ports, and a handler that closes
// or destroys its own connection. The send ring's wrap and growth.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/byte_ring.h"
#include "platform/main_loop.h"
#include "platform/socket_connection.h"
#include "message_server.h"

namespace qvz {
namespace {

using testing::ClosedPort;
using testing::MessageServer;

// Records events as words: "connected", "failed", "message:TEXT", "closed".
class Recorder : public SocketEvents {
public:
    void Connected(bool success) override { Log(success ? "connected" : "failed"); }
    void Message(const char* text, size_t length) override {
        Log(text ? "message:" + std::string(text, length) : "message:(none)");
    }
    void Closed() override { Log("closed"); }

    std::vector<std::string> log;
    std::function<void(const std::string&)> then;

private:
    void Log(const std::string& event) {
        log.push_back(event);
        if (then) then(event);
    }
};

void RunUntil(TaskQueueLoop& loop, const std::function<bool()>& done, int timeoutMs = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < until)
        if (!loop.RunOnce(20)) loop.WaitForTasks(20);
}

TEST(SocketConnection, MessagesInOnePacketAndAcrossPacketsThenThePeerCloses) {
    struct Case {
        const char* name;
        const char* host;
        SocketState first;
    };
    for (const Case& c : {Case{"numeric host", "127.0.0.1", SocketState::CONNECTING},
                          Case{"named host", "localhost", SocketState::RESOLVING}}) {
        SCOPED_TRACE(c.name);
        MessageServer server({std::string("a\0b\0c", 5), std::string("d\0\0", 3)}, true);
        TaskQueueLoop loop;
        Recorder events;
        SocketConnection connection(loop, events);
        ASSERT_TRUE(connection.Connect(c.host, server.port));
        EXPECT_EQ(connection.State(), c.first);
        const uint8_t hello[] = {'x', 'y', 0};
        connection.Queue(hello, sizeof hello);
        RunUntil(loop, [&] { return connection.State() == SocketState::CONNECTED; });
        RunUntil(loop, [&] { return !events.log.empty() && events.log.back() == "closed"; });
        EXPECT_EQ(events.log, (std::vector<std::string>{"connected", "message:a", "message:b", "message:cd",
                                                        "message:", "closed"}));
        EXPECT_EQ(connection.State(), SocketState::IDLE);
        EXPECT_EQ(server.Received(), std::string("xy\0", 3));
    }
}

TEST(SocketConnection, RefusedAndUnreachableConnectionsFailOnceAndGoIdle) {
    TaskQueueLoop loop;
    Recorder events;
    SocketConnection connection(loop, events);
    ASSERT_TRUE(connection.Connect("127.0.0.1", ClosedPort()));
    RunUntil(loop, [&] { return !events.log.empty(); });
    RunUntil(loop, [] { return false; }, 100);
    EXPECT_EQ(events.log, std::vector<std::string>{"failed"});
    EXPECT_EQ(connection.State(), SocketState::IDLE);
    // Nothing is queued on an idle connection.
    const uint8_t byte = 'q';
    connection.Queue(&byte, 1);
    events.log.clear();
    ASSERT_TRUE(connection.Connect("no-such-host.invalid", 4000));
    RunUntil(loop, [&] { return !events.log.empty(); }, 10000);
    EXPECT_EQ(events.log, std::vector<std::string>{"failed"});
    for (int port : {0, 80, 1023, 65536}) EXPECT_FALSE(connection.Connect("127.0.0.1", port)) << port;
}

TEST(SocketConnection, AHandlerMayCloseOrDestroyItsOwnConnection) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        MessageServer server({std::string("one\0two\0three\0", 14)}, false);
        TaskQueueLoop loop;
        Recorder events;
        auto connection = std::make_unique<SocketConnection>(loop, events);
        events.then = [&](const std::string& event) {
            if (event != "message:one") return;
            if (destroy)
                connection.reset();
            else
                connection->Close();
        };
        ASSERT_TRUE(connection->Connect("127.0.0.1", server.port));
        RunUntil(loop, [&] { return events.log.size() >= 2; });
        RunUntil(loop, [] { return false; }, 150);
        EXPECT_EQ(events.log, (std::vector<std::string>{"connected", "message:one"}));
    }
}

TEST(ByteRing, WrapsAndGrowsKeepingTheOrder) {
    ByteRing ring;
    ASSERT_EQ(ring.Capacity(), ByteRing::INITIAL_CAPACITY);
    // Move the indices near the end so the next bytes wrap.
    for (size_t i = 0; i < ByteRing::INITIAL_CAPACITY - 3; i++) ASSERT_TRUE(ring.Put(0));
    ASSERT_TRUE(ring.Consume(ByteRing::INITIAL_CAPACITY - 3));
    for (uint8_t b = 1; b <= 5; b++) ASSERT_TRUE(ring.Put(b));
    ByteRing::Pieces wrapped = ring.Held();
    EXPECT_EQ(wrapped.firstLength, 3u);
    EXPECT_EQ(wrapped.secondLength, 2u);
    EXPECT_EQ(wrapped.first[0], 1);
    EXPECT_EQ(wrapped.second[1], 5);
    EXPECT_FALSE(ring.Consume(6));
    // Full at capacity - 1 bytes; the next byte doubles the ring.
    size_t held = ring.Used();
    for (size_t i = held; i < ByteRing::INITIAL_CAPACITY - 1; i++) ASSERT_TRUE(ring.Put(uint8_t(i)));
    EXPECT_EQ(ring.Capacity(), ByteRing::INITIAL_CAPACITY);
    ASSERT_TRUE(ring.Put(0xEE));
    EXPECT_EQ(ring.Capacity(), 2 * ByteRing::INITIAL_CAPACITY);
    ByteRing::Pieces grown = ring.Held();
    ASSERT_EQ(grown.firstLength, ByteRing::INITIAL_CAPACITY);
    EXPECT_EQ(grown.secondLength, 0u);
    for (uint8_t b = 1; b <= 5; b++) EXPECT_EQ(grown.first[b - 1], b);
    EXPECT_EQ(grown.first[ByteRing::INITIAL_CAPACITY - 1], 0xEE);
}

}  // namespace
}  // namespace qvz
