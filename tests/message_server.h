// A message server on loopback for the socket tests: it accepts one
// connection, sends its replies with a short pause before each, keeps what
// it receives, and closes after its replies when asked to (else when the
// client closes, or after two seconds).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qvz::testing {

// A listening socket on 127.0.0.1 at a port the system picks (in `port`).
inline int ListenOnLoopback(int& port) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    listen(listener, 4);
    socklen_t length = sizeof at;
    getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    port = ntohs(at.sin_port);
    return listener;
}

class MessageServer {
public:
    MessageServer(std::vector<std::string> replies, bool closeAfter) {
        listener_ = ListenOnLoopback(port);
        thread_ = std::thread([this, replies, closeAfter] {
            pollfd ready{listener_, POLLIN, 0};
            if (poll(&ready, 1, 5000) <= 0) return;
            int peer = accept(listener_, nullptr, nullptr);
            for (const std::string& reply : replies) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(closeAfter ? 100 : 2000);
            char buffer[256];
            while (std::chrono::steady_clock::now() < until) {
                pollfd in{peer, POLLIN, 0};
                if (poll(&in, 1, 10) <= 0) continue;
                ssize_t n = read(peer, buffer, sizeof buffer);
                if (n <= 0) break;
                received.append(buffer, size_t(n));
            }
            close(peer);
        });
    }
    ~MessageServer() {
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    std::string Received() {
        if (thread_.joinable()) thread_.join();
        return received;
    }

    int port = 0;

private:
    int listener_ = -1;
    std::thread thread_;
    std::string received;
};

// A port with nothing listening on it.
inline int ClosedPort() {
    int port = 0;
    close(ListenOnLoopback(port));
    return port;
}

}  // namespace qvz::testing
