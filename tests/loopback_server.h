// A small HTTP/1.1 server on a loopback address for the network tests:
// each connection is answered on a thread of its own by a handler that
// picks the reply (status, extra headers, body, a drip pace, a close in the
// middle of the body), and every request is recorded as it arrived.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qvz::testing {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query
    std::vector<std::string> headers;  // "Name: value", as sent
    std::string body;

    // The value of the first header named `name` (ASCII case ignored), or "".
    std::string Header(const std::string& name) const {
        for (const std::string& line : headers)
            if (line.size() > name.size() && line[name.size()] == ':' &&
                strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
                size_t start = line.find_first_not_of(' ', name.size() + 1);
                return start == std::string::npos ? "" : line.substr(start);
            }
        return {};
    }
};

struct HttpReply {
    int status = 200;
    std::vector<std::string> headers;
    std::string body;
    // Sent in pieces of `dripBytes` with `dripMs` between them (0: at once).
    size_t dripBytes = 0;
    int dripMs = 0;
    // The connection closes after this many body bytes, although the whole
    // length was announced.
    size_t closeAfter = std::string::npos;
    // Headers then silence for this long before the body.
    int stallMs = 0;
};

class LoopbackServer {
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit LoopbackServer(Handler handler, const char* address = "127.0.0.1") : handler_(std::move(handler)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        inet_pton(AF_INET, address, &at.sin_addr);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(listener_, 16) != 0) return;
        socklen_t length = sizeof at;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
        port_ = ntohs(at.sin_port);
        host_ = address;
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~LoopbackServer() {
        stopping_.store(true);
        if (acceptor_.joinable()) acceptor_.join();
        close(listener_);
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> guard(lock_);
            threads.swap(connections_);
        }
        for (std::thread& t : threads) t.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return port_; }
    // "http://HOST:PORT" followed by `path`.
    std::string Url(const std::string& path) const {
        return "http://" + host_ + ":" + std::to_string(port_) + path;
    }
    std::vector<HttpRequest> Requests() {
        std::lock_guard<std::mutex> guard(lock_);
        return requests_;
    }
    // Waits until `count` requests have arrived.
    bool WaitForRequests(size_t count, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> guard(lock_);
        return arrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                 [&] { return requests_.size() >= count; });
    }
    // How many connections have ended (the peer closed or the reply is sent).
    size_t Finished() const { return finished_.load(); }

private:
    void AcceptLoop() {
        while (!stopping_.load()) {
            pollfd ready{listener_, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::lock_guard<std::mutex> guard(lock_);
            connections_.emplace_back([this, connection] {
                Serve(connection);
                close(connection);
                finished_++;
            });
        }
    }

    // Reads one request: the head up to the blank line, then Content-Length bytes.
    bool Receive(int fd, HttpRequest& request) {
        std::string data;
        char buffer[4096];
        size_t headEnd;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!ReadSome(fd, buffer, sizeof buffer, data)) return false;
        }
        std::string head = data.substr(0, headEnd);
        std::string rest = data.substr(headEnd + 4);
        size_t lineEnd = head.find("\r\n");
        std::string first = head.substr(0, lineEnd);
        size_t space = first.find(' ');
        request.method = first.substr(0, space);
        request.target = first.substr(space + 1, first.rfind(' ') - space - 1);
        for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
            size_t next = head.find("\r\n", at + 2);
            request.headers.push_back(head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2));
            at = next;
        }
        size_t length = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
        while (rest.size() < length)
            if (!ReadSome(fd, buffer, sizeof buffer, rest)) return false;
        request.body = rest.substr(0, length);
        return true;
    }
    bool ReadSome(int fd, char* buffer, size_t size, std::string& into) {
        while (!stopping_.load()) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            ssize_t n = read(fd, buffer, size);
            if (n <= 0) return false;
            into.append(buffer, size_t(n));
            return true;
        }
        return false;
    }
    bool SendAll(int fd, const char* bytes, size_t length) {
        while (length > 0) {
            ssize_t n = send(fd, bytes, length, MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes += n;
            length -= size_t(n);
        }
        return true;
    }
    // Sleeps in short steps so that stopping the server is not held up.
    bool Pause(int ms) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (stopping_.load()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    void Serve(int fd) {
        HttpRequest request;
        if (!Receive(fd, request)) return;
        HttpReply reply = handler_(request);
        {
            std::lock_guard<std::mutex> guard(lock_);
            requests_.push_back(request);
        }
        arrived_.notify_all();
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\nContent-Length: " +
                           std::to_string(reply.body.size()) + "\r\nConnection: close\r\n";
        for (const std::string& header : reply.headers) head += header + "\r\n";
        head += "\r\n";
        if (!SendAll(fd, head.data(), head.size())) return;
        if (reply.stallMs && !Pause(reply.stallMs)) return;
        size_t end = std::min(reply.closeAfter, reply.body.size());
        size_t step = reply.dripBytes ? reply.dripBytes : end;
        for (size_t at = 0; at < end; at += step) {
            if (at && reply.dripMs && !Pause(reply.dripMs)) return;
            if (!SendAll(fd, reply.body.data() + at, std::min(step, end - at))) return;
        }
    }

    Handler handler_;
    int listener_ = -1;
    int port_ = 0;
    std::string host_;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> finished_{0};
    std::thread acceptor_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<std::thread> connections_;
    std::vector<HttpRequest> requests_;
};

}  // namespace qvz::testing
