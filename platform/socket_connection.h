// A client stream connection that exchanges zero-terminated messages: a
// POSIX non-blocking TCP socket watched by the main loop, a host name
// looked up on a thread of its own, sends queued in a ByteRing and written
// as the socket takes them. States go IDLE -> RESOLVING (a name) ->
// CONNECTING -> CONNECTED -> IDLE. A failed lookup or connect is reported
// once and leaves the connection closed and idle; the peer closing, a read
// error or a message larger than the memory budget closes it with one
// Closed. Ports below 1024 are refused. Every event is delivered on the
// main thread, and a handler may destroy the connection from inside one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/byte_ring.h"
#include "platform/main_loop.h"

namespace qvz {

enum class SocketState { IDLE = 0, CONNECTING = 1, RESOLVING = 2, CONNECTED = 5 };

constexpr int LOWEST_SOCKET_PORT = 1024;

class SocketEvents {
public:
    virtual ~SocketEvents() = default;
    virtual void Connected(bool success) { (void)success; }
    // A complete message (its zero byte not included); null when nothing
    // was ever received before this empty message.
    virtual void Message(const char* text, size_t length) { (void)text, (void)length; }
    virtual void Closed() {}
};

class SocketConnection {
public:
    SocketConnection(MainLoop& loop, SocketEvents& events);
    ~SocketConnection();
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Starts connecting (closing what was open); false when it cannot start.
    bool Connect(const std::string& host, int port);
    // Queues the bytes (refused while idle, or dropped when the ring cannot
    // grow); they go out once connected.
    void Queue(const uint8_t* bytes, size_t length);
    void Flush();
    // Closes without an event.
    void Close();
    SocketState State() const { return state_; }

    struct Lookup;

private:
    bool ConnectTo(uint32_t address);
    void LookedUp(bool found, uint32_t address);
    void Ready(short events);
    void ConnectFinished();
    void ReadAvailable();
    bool Append(uint8_t byte);
    void UpdateWatch();
    void Fail(bool duringConnect);

    MainLoop& loop_;
    SocketEvents& events_;
    SocketState state_ = SocketState::IDLE;
    ByteRing ring_;
    int fd_ = -1;
    int port_ = -1;
    uint64_t watch_ = 0;
    short watchedEvents_ = 0;
    // The pending lookup's hand-off, cleared when it no longer counts.
    std::shared_ptr<Lookup> lookup_;
    // Cleared by the destructor: a handler that destroyed the connection
    // is noticed by the code that called it.
    std::shared_ptr<bool> alive_;
    // The message being received, in budgeted memory.
    char* message_ = nullptr;
    size_t messageLength_ = 0;
    size_t messageCapacity_ = 0;
};

}  // namespace qvz
