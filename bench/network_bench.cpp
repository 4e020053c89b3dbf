// Network loads over loopback against the peer in the same iteration: a
// 50 MB movie and a 10 MB text fetched through the downloads (transfer
// thread, pieces posted to the main loop and pushed into their MovieRoot)
// against the curl program fetching the same address to /dev/null (ratio =
// ours / curl); and 10 MB received as 100-byte messages through a socket
// connection on the headless loop against a blocking recv loop reading the
// same stream (ratio = ours / recv).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "../tests/loopback_server.h"
#include "../tests/message_server.h"
#include "authoring/movie_writer.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "platform/main_loop.h"
#include "platform/network_transport.h"
#include "platform/socket_connection.h"
#include "shell/downloads.h"
#include "shell/requests.h"
#include "tests/run_program.h"

namespace qvz {
namespace {

constexpr size_t MOVIE_BYTES = 50u << 20;
constexpr size_t TEXT_BYTES = 10u << 20;
constexpr size_t MESSAGE_BYTES = 100;
// The division drops the remainder: 10,485,760 / 100 gives 104,857 messages, so the stream is
// 10,485,700 bytes long.
constexpr size_t MESSAGES = (10u << 20) / MESSAGE_BYTES;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The movie is one record with a 50 MB body followed by one frame end. It is built once, before
// any timing, and shared by all iterations.
const std::string& Movie() {
    static const std::string movie = [] {
        MovieWriter writer;
        writer.Record(TAG_FRAME_ACTIONS, std::vector<uint8_t>(MOVIE_BYTES, 0), true);
        writer.FrameEnd();
        std::vector<uint8_t> bytes = writer.Finish();
        return std::string(bytes.begin(), bytes.end());
    }();
    return movie;
}

// Movies into levels, text into a counter.
class BenchHost : public RequestHost, public LoaderHooks {
public:
    // The flags choose the receiver: a text request gets a MovieRoot that reports back to this
    // host through DeliverText, and anything else gets a new movie in the target's level. The map
    // owns the movies, so a returned pointer lasts until that level is loaded again or the host is
    // destroyed.
    MovieRoot* ReceiverFor(const RequestTarget& target, int flags) override {
        if (flags & REQUEST_TEXT) return MovieRoot::CreateTextDownload(this, LoadTarget{LoadTarget::Kind::LEVEL});
        auto& movie = levels[target.level];
        movie = std::make_unique<MovieRoot>();
        return movie.get();
    }
    // The text is handed over with its ownership, so it is freed here even after a failure. A
    // failed load records 0 bytes, which the size check in FetchAgainstCurl then rejects.
    void DeliverText(const LoadTarget&, char* text, size_t length, bool success) override {
        textBytes = success ? length : 0;
        FreeText(text);
    }
    std::map<int, std::unique_ptr<MovieRoot>> levels;
    size_t textBytes = 0;
};

void FetchAgainstCurl(benchmark::State& state, const std::string& body, int flags) {
    // Every request gets the same body whatever it asks for, so our download and curl receive
    // identical bytes from one server.
    testing::LoopbackServer server([&](const testing::HttpRequest&) {
        testing::HttpReply reply;
        reply.body = body;
        return reply;
    });
    const std::string address = server.Url("/data");
    const std::vector<std::string> curl = {"curl", "-s", "-o", "/dev/null", address};
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        // The order matters at the end of the iteration: locals are destroyed in reverse, so the
        // downloads go before the transport and the loop they were given. The host goes first of
        // all, by which time the wait below has seen the count of downloads reach 0.
        TaskQueueLoop loop;
        CurlTransport transport;
        Downloads downloads(transport, &loop);
        BenchHost host;
        auto start = std::chrono::steady_clock::now();
        // Level 1 is also where the completeness check below looks for the movie. The posted
        // pieces are handled by the loop that follows, on this thread, until no download is left.
        downloads.Start(host, address, "", RequestTarget{RequestTarget::Kind::LEVEL, 1}, flags);
        while (downloads.Count() > 0) loop.WaitForTasks(100);
        ours += SecondsSince(start);
        // Checked after our time has been added. A text must have the exact size of the body,
        // while a movie must report itself complete.
        bool whole = (flags & REQUEST_TEXT) ? host.textBytes == body.size() : host.levels[1]->IsComplete();
        if (!whole) state.SkipWithError("the download did not arrive whole");
        start = std::chrono::steady_clock::now();
        // The peer's time includes starting the curl process and waiting for it to exit, besides
        // the transfer.
        if (test::RunProgram(curl).status != 0) state.SkipWithError("curl failed");
        theirs += SecondsSince(start);
    }
    double n = double(state.iterations());
    // A megabyte is 2^20 bytes here: three fetches of the 10 MB text in 0.3 s give 100 MB/s.
    state.counters["MB_per_s"] = double(body.size()) / (1 << 20) * n / ours;
    state.counters["curl_MB_per_s"] = double(body.size()) / (1 << 20) * n / theirs;
    state.counters["ratio_vs_curl"] = ours / theirs;
}

void BM_NetworkMovie50MB(benchmark::State& state) { FetchAgainstCurl(state, Movie(), 0); }
BENCHMARK(BM_NetworkMovie50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NetworkText10MB(benchmark::State& state) {
    FetchAgainstCurl(state, std::string(TEXT_BYTES, 't'), REQUEST_TEXT);
}
BENCHMARK(BM_NetworkText10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// A server that sends MESSAGES messages to each client that connects.
class MessageSender {
public:
    // The socket is already listening when the constructor returns, so a client can connect before
    // a serving thread reaches accept. The whole stream is prepared here, which leaves the threads
    // only the sending.
    MessageSender() {
        listener_ = testing::ListenOnLoopback(port);
        // 99 letters and the closing zero byte make up the 100 bytes of a message.
        std::string message(MESSAGE_BYTES - 1, 'm');
        message.push_back('\0');
        for (size_t i = 0; i < MESSAGES; i++) stream_ += message;
    }
    ~MessageSender() { close(listener_); }
    // Serves one client on a thread.
    std::thread ServeOne() {
        // The thread uses this object's listener and stream, so it must be joined before the
        // sender is destroyed. The benchmark also joins it before asking for the next one, so only
        // one thread at a time waits in accept.
        return std::thread([this] {
            int client = accept(listener_, nullptr, nullptr);
            for (size_t at = 0; at < stream_.size();) {
                // send may take only part of what is offered, so the position advances by what it
                // took. MSG_NOSIGNAL turns a vanished client into an error return, which ends the
                // loop, instead of a signal that would end the process.
                ssize_t n = send(client, stream_.data() + at, stream_.size() - at, MSG_NOSIGNAL);
                if (n <= 0) break;
                at += size_t(n);
            }
            // Closing is how both readers learn that the stream is over: ours through Closed, the
            // peer through a recv that returns 0.
            close(client);
        });
    }
    int port = 0;

private:
    int listener_ = -1;
    std::string stream_;
};

// The fields are plain, without lock or atomic, so the events have to arrive on the thread that
// runs the loop and tests closed.
class Counter : public SocketEvents {
public:
    void Message(const char*, size_t) override { messages++; }
    void Closed() override { closed = true; }
    size_t messages = 0;
    bool closed = false;
};

void BM_SocketSmallMessages10MB(benchmark::State& state) {
    MessageSender sender;
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        TaskQueueLoop loop;
        Counter counter;
        // Declared after the loop and the counter it refers to, so it is destroyed before them.
        SocketConnection connection(loop, counter);
        std::thread serving = sender.ServeOne();
        auto start = std::chrono::steady_clock::now();
        connection.Connect("127.0.0.1", sender.port);
        while (!counter.closed) loop.RunOnce(100);
        ours += SecondsSince(start);
        serving.join();
        // Guards the figure: a run that lost or split messages would count a different number and
        // is reported as an error.
        if (counter.messages != MESSAGES) state.SkipWithError("messages lost");

        serving = sender.ServeOne();
        start = std::chrono::steady_clock::now();
        // The peer's time covers opening, connecting and closing its socket, as ours covers the
        // connection from Connect to Closed.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(sender.port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        char buffer[1024];
        // Counting zero bytes counts messages without putting them together, so one that straddles
        // two reads of 1024 bytes is still counted once.
        size_t zeros = 0;
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
            for (ssize_t i = 0; i < n; i++) zeros += buffer[i] == 0;
        close(fd);
        theirs += SecondsSince(start);
        serving.join();
        benchmark::DoNotOptimize(zeros);
    }
    double n = double(state.iterations());
    state.counters["messages_per_s"] = double(MESSAGES) * n / ours;
    state.counters["recv_messages_per_s"] = double(MESSAGES) * n / theirs;
    state.counters["ratio_vs_recv"] = ours / theirs;
}
BENCHMARK(BM_SocketSmallMessages10MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace qvz
