// example_server FOLDER [HTTP_PORT [MESSAGE_PORT]]: the servers of the
// network example, on loopback only. HTTP: GET of a plain file name in
// FOLDER (no separators, no leading dot) answers 200 with the file, anything
// else 404. Messages: each zero-terminated text a client sends is answered
// with "echo: " and the text, zero-terminated. Runs until interrupted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int DEFAULT_HTTP_PORT = 8765;
constexpr int DEFAULT_MESSAGE_PORT = 4771;

// Returns a listening loopback socket or ends the process, so main never has to check the
// descriptor.
int Listen(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a restarted server bind its port again while connections of the previous run are still
    // in TIME_WAIT. A failed socket() is caught only in the combined test below; until then the
    // calls merely fail on -1.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(fd, 8) != 0) {
        std::fprintf(stderr, "example_server: cannot listen on 127.0.0.1:%d\n", port);
        std::exit(1);
    }
    return fd;
}

// The leading-dot test also covers "." and "..", and both slash kinds are refused, so an accepted
// name is a single path component.
bool PlainName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
}

void SendAll(int fd, const std::string& bytes) {
    // send may take only part of the bytes, so the loop resumes at the first unsent one. On an
    // error the rest is dropped without a report; MSG_NOSIGNAL turns a vanished peer into such an
    // error instead of SIGPIPE.
    for (size_t at = 0; at < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += size_t(n);
    }
}

// One request a connection, answered and closed.
void ServeHttp(int client, const std::string& folder) {
    std::string request;
    char buffer[4096];
    // The blank line ending the headers can be split between two reads, so the whole text is
    // searched each time. The size limit bounds a request that never ends.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0) return;
        request.append(buffer, size_t(n));
    }
    std::istringstream line(request);
    std::string method, target;
    line >> method >> target;
    // Drops the leading slash, then the query: "/a.txt?x=1" gives "a.txt?x=1", then "a.txt".
    // Without a '?', find returns npos and substr keeps the whole name.
    std::string name = target.substr(target.empty() ? 0 : 1);
    name = name.substr(0, name.find('?'));
    std::ifstream file(folder + "/" + name, std::ios::binary);
    if (method != "GET" || !PlainName(name) || !file) {
        SendAll(client, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    std::string body((std::istreambuf_iterator<char>(file)), {});
    SendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\nConnection: close\r\n\r\n" + body);
    std::printf("example_server: sent %s\n", name.c_str());
    std::fflush(stdout);
}

// Reads what arrived; false when the client has gone.
bool EchoMessages(int client, std::string& pending) {
    char buffer[1024];
    ssize_t n = read(client, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, size_t(n));
    // One read can hold several messages or part of one. With "a\0b\0c" pending, "a" and "b" are
    // answered and "c" stays for the next read.
    for (size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1)) {
        std::string message = pending.substr(0, end);
        std::printf("example_server: message \"%s\"\n", message.c_str());
        std::fflush(stdout);
        SendAll(client, "echo: " + message + std::string(1, '\0'));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: example_server FOLDER [HTTP_PORT [MESSAGE_PORT]]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::string folder = argv[1];
    int httpPort = argc > 2 ? std::atoi(argv[2]) : DEFAULT_HTTP_PORT;
    int messagePort = argc > 3 ? std::atoi(argv[3]) : DEFAULT_MESSAGE_PORT;
    int http = Listen(httpPort), messages = Listen(messagePort);
    std::printf("example_server: http://127.0.0.1:%d/ and messages on 127.0.0.1:%d\n", httpPort, messagePort);
    std::fflush(stdout);
    std::map<int, std::string> clients;  // message clients and their unfinished text
    for (;;) {
        // Rebuilt every round because clients come and go. The listeners keep places 0 and 1;
        // message clients start at 2.
        std::vector<pollfd> fds = {{http, POLLIN, 0}, {messages, POLLIN, 0}};
        for (const auto& [fd, pending] : clients) fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) {
            int client = accept4(http, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ServeHttp(client, folder);
                close(client);
            }
        }
        if (fds[1].revents) {
            int client = accept4(messages, nullptr, nullptr, SOCK_CLOEXEC);
            // This client is not in fds yet, so it is first polled in the next round.
            if (client >= 0) clients[client] = {};
        }
        for (size_t i = 2; i < fds.size(); i++) {
            // Hang-ups and errors also set revents; the read in EchoMessages then fails or returns
            // 0, which ends the client. Erasing is harmless here, since the loop walks fds and not
            // the map.
            if (!fds[i].revents || EchoMessages(fds[i].fd, clients[fds[i].fd])) continue;
            close(fds[i].fd);
            // The entry must go with the descriptor: the system reuses numbers, and a stale one
            // would be polled again.
            clients.erase(fds[i].fd);
        }
    }
}
