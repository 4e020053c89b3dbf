// The socket connection. Writes use MSG_NOSIGNAL (and the process ignores
// SIGPIPE once a connection exists), so a peer that went away never kills
// the player. A lookup thread owns only its Lookup record; it posts its
// answer through the record, which the connection detaches when it closes,
// so a late answer reaches nobody.
#include "platform/socket_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include "geom/pool.h"

namespace qvz {

namespace {

constexpr size_t RECEIVE_BYTES = 1024;
constexpr size_t FIRST_MESSAGE_CAPACITY = 256;

void IgnoreBrokenPipes() {
    // The signal setting belongs to the whole process, so one call serves every connection.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

}  // namespace

// Owned jointly by the connection and its lookup thread, so the last one to let go frees it. The
// lock guards loop, which Close may clear while the thread is about to post.
struct SocketConnection::Lookup {
    std::mutex lock;
    MainLoop* loop = nullptr;  // null once the connection no longer waits
    std::weak_ptr<bool> alive;
    SocketConnection* connection = nullptr;
};

SocketConnection::SocketConnection(MainLoop& loop, SocketEvents& events)
    : loop_(loop), events_(events), alive_(std::make_shared<bool>(true)) {
    IgnoreBrokenPipes();
}

// Clears the shared flag first, so callbacks that still hold it see the object is gone; Close
// itself raises no event.
SocketConnection::~SocketConnection() {
    *alive_ = false;
    Close();
    FreeBlock(message_);
}

void SocketConnection::Close() {
    if (lookup_) {
        // Waits out a lookup thread that is inside Post; a later one finds loop null and posts
        // nothing.
        std::lock_guard<std::mutex> guard(lookup_->lock);
        lookup_->loop = nullptr;
    }
    lookup_.reset();
    // The watch goes before the descriptor is closed, since the system may reuse its number at
    // once.
    if (watch_) loop_.Unwatch(watch_);
    watch_ = 0;
    watchedEvents_ = 0;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    state_ = SocketState::IDLE;
}

bool SocketConnection::Connect(const std::string& host, int port) {
    Close();
    // Bytes left from an earlier connection must not reach the new peer.
    ring_.Clear();
    if (port < LOWEST_SOCKET_PORT || port > 65535 || host.empty()) return false;
    port_ = port;
    in_addr numeric{};
    // A numeric address needs no lookup, so a failure here comes back as false and not as a
    // Connected event. s_addr is already in network byte order, as ConnectTo expects.
    if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) return ConnectTo(numeric.s_addr);
    auto lookup = std::make_shared<Lookup>();
    lookup->loop = &loop_;
    lookup->alive = alive_;
    lookup->connection = this;
    try {
        std::thread([lookup, host] {
            addrinfo hints{};
            hints.ai_family = AF_INET;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found;
            uint32_t address = ok ? reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr : 0;
            if (found) freeaddrinfo(found);
            std::lock_guard<std::mutex> guard(lookup->lock);
            if (!lookup->loop) return;
            lookup->loop->Post([lookup, ok, address] {
                std::shared_ptr<bool> alive = lookup->alive.lock();
                if (!alive || !*alive) return;
                SocketConnection* connection = lookup->connection;
                if (connection->lookup_ != lookup) return;  // closed or connecting again since
                connection->LookedUp(ok, address);
            });
        }).detach();
    } catch (const std::system_error&) {
        // No thread started and lookup_ is not set yet, so the connection stays idle.
        return false;
    }
    // The answer runs as a main-thread task, so when Connect is called there it cannot arrive
    // before this is set.
    lookup_ = lookup;
    state_ = SocketState::RESOLVING;
    return true;
}

// Connect has already returned true by now, so a failure has to be reported through
// Connected(false).
void SocketConnection::LookedUp(bool found, uint32_t address) {
    lookup_.reset();
    if (found && ConnectTo(address)) return;
    Fail(true);
}

bool SocketConnection::ConnectTo(uint32_t address) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port_));
    to.sin_addr.s_addr = address;
    int result = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // EINPROGRESS is the usual result on a non-blocking socket. Both it and immediate success wait
    // for writability, which leads to ConnectFinished.
    if (result != 0 && errno != EINPROGRESS) {
        Close();
        return false;
    }
    state_ = SocketState::CONNECTING;
    UpdateWatch();
    return true;
}

// Connecting waits for writability; connected reads always and writes
// while the ring holds bytes.
void SocketConnection::UpdateWatch() {
    short wanted = 0;
    if (state_ == SocketState::CONNECTING) wanted = POLLOUT;
    // POLLOUT is left out while the ring is empty, because an idle socket is usually writable and
    // would keep waking the loop.
    if (state_ == SocketState::CONNECTED) wanted = short(POLLIN | (ring_.Used() ? POLLOUT : 0));
    if (fd_ < 0 || wanted == watchedEvents_) return;
    if (watch_) loop_.Unwatch(watch_);
    watch_ = 0;
    watchedEvents_ = wanted;
    if (!wanted) return;
    std::weak_ptr<bool> alive = alive_;
    watch_ = loop_.WatchFd(fd_, wanted, [this, alive](int, short ready) {
        std::shared_ptr<bool> still = alive.lock();
        if (still && *still) Ready(ready);
    });
}

void SocketConnection::Fail(bool duringConnect) {
    // Closing first lets the handler find an idle connection, which it may reconnect or destroy;
    // no member is touched after the event.
    Close();
    if (duringConnect)
        events_.Connected(false);
    else
        events_.Closed();
}

void SocketConnection::Ready(short events) {
    std::shared_ptr<bool> alive = alive_;
    if (state_ == SocketState::CONNECTING) {
        ConnectFinished();
        return;
    }
    if (state_ != SocketState::CONNECTED) return;
    // Hang-ups and errors also go to recv, which reports them. Reading may destroy this object, so
    // the next line tests the flag before any member.
    if (events & (POLLIN | POLLHUP | POLLERR)) ReadAvailable();
    if (*alive && state_ == SocketState::CONNECTED && (events & POLLOUT)) Flush();
}

void SocketConnection::ConnectFinished() {
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says that the attempt ended; SO_ERROR says how.
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        Fail(true);
        return;
    }
    state_ = SocketState::CONNECTED;
    std::shared_ptr<bool> alive = alive_;
    // Sends what was queued while resolving or connecting, before the Connected handler can add
    // more.
    Flush();
    if (!*alive || state_ != SocketState::CONNECTED) return;
    UpdateWatch();
    events_.Connected(true);
}

void SocketConnection::ReadAvailable() {
    std::shared_ptr<bool> alive = alive_;
    uint8_t buffer[RECEIVE_BYTES];
    for (;;) {
        ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        // Zero means the peer closed its side, which ends the connection just as an error does.
        if (n <= 0) {
            Fail(false);
            return;
        }
        // One read may hold several messages or part of one: a, b, 0, c delivers "ab" with length
        // 2 and keeps c for the next read.
        for (ssize_t i = 0; i < n; i++) {
            if (buffer[i] != 0) {
                if (!Append(buffer[i])) {
                    Fail(false);
                    return;
                }
                continue;
            }
            // A message ends; its handler may close or destroy the connection.
            const char* text = message_;
            if (message_) message_[messageLength_] = 0;
            size_t length = messageLength_;
            // Reset before the call, since the object may be gone afterwards. The text is null if
            // no byte was ever stored.
            messageLength_ = 0;
            events_.Message(text, length);
            if (!*alive || state_ != SocketState::CONNECTED) return;
        }
    }
}

// Keeps room for the terminating zero; false when the budget is spent.
bool SocketConnection::Append(uint8_t byte) {
    // A capacity of 256 holds 255 bytes and the zero; the 256th byte finds 255 + 1 >= 256 and
    // moves the text to a block of 512.
    if (messageLength_ + 1 >= messageCapacity_) {
        size_t capacity = messageCapacity_ ? messageCapacity_ * 2 : FIRST_MESSAGE_CAPACITY;
        auto* grown = static_cast<char*>(AllocBlock(capacity));
        if (!grown) return false;
        if (messageLength_) std::memcpy(grown, message_, messageLength_);
        FreeBlock(message_);
        message_ = grown;
        messageCapacity_ = capacity;
    }
    message_[messageLength_++] = char(byte);
    return true;
}

// Only stores the bytes; sending is left to Flush. Bytes are also accepted while resolving or
// connecting.
void SocketConnection::Queue(const uint8_t* bytes, size_t length) {
    if (state_ == SocketState::IDLE) return;
    for (size_t i = 0; i < length; i++) ring_.Put(bytes[i]);
}

void SocketConnection::Flush() {
    if (state_ != SocketState::CONNECTED) return;
    // A second pass sends what remains after the first contiguous run. A short send stops the
    // loop, and UpdateWatch then asks for POLLOUT to continue later.
    for (int piece = 0; piece < 2 && ring_.Used(); piece++) {
        ByteRing::Pieces held = ring_.Held();
        ssize_t sent = send(fd_, held.first, held.firstLength, MSG_NOSIGNAL);
        if (sent > 0) ring_.Consume(size_t(sent));
        if (sent < 0 || size_t(sent) < held.firstLength) break;
    }
    UpdateWatch();
}

}  // namespace qvz
