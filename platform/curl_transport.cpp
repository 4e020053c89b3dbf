// Transfers through libcurl, each on a thread of its own. Redirects are not
// followed by libcurl: each one is put to the request's check and then
// fetched as a new round on the same handle, so no address the check has
// not seen is ever contacted. A transfer's receiver is called under its
// job's lock, and Cancel takes that lock, so nothing reaches a receiver
// after Cancel returns.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/network_transport.h"

namespace qvz {

namespace {

// Start gives each transfer a detached thread, where Perform runs one round per address. Within a
// round libcurl hands the body to WriteBody, whose first call has ReadStatus decide whether the
// bytes go to the receiver; a round that delivers nothing goes on to AllowedRedirect for its next
// address. The thread and the CurlTransfer share a Job, through which a cancellation reaches the
// callbacks. The threads also share a count of those still running, which the transport's
// destructor waits on for a limited time.
constexpr const char* PROTOCOLS = "http,https,ftp";
constexpr const char* AGENT = "qvzplay";
constexpr const char* FORM_CONTENT_TYPE = "Content-Type: application/x-www-form-urlencoded";
constexpr long PIECE_BYTES = 65536;
constexpr int MAX_REDIRECTS = 10;
constexpr long HTTP_OK = 200;

// The receiver is set until the job is cancelled or its thread has made the End call, so code that
// finds `cancelled` false under the lock may call it. `stop` is atomic because Progress polls it
// without the lock.
struct Job {
    std::mutex lock;
    bool cancelled = false;  // under `lock`
    std::atomic<bool> stop{false};
    std::shared_ptr<TransferReceiver> receiver;
};

class CurlTransfer : public Transfer {
public:
    explicit CurlTransfer(std::shared_ptr<Job> job) : job_(std::move(job)) {}
    ~CurlTransfer() override { Cancel(); }
    void Cancel() override {
        // Set before taking the lock, so the transfer is already told to stop while this waits for
        // a receiver call in progress. The lock is not recursive: a receiver must not cancel its
        // own transfer from inside a call.
        job_->stop.store(true);
        std::lock_guard<std::mutex> guard(job_->lock);
        job_->cancelled = true;
        job_->receiver.reset();
    }

private:
    std::shared_ptr<Job> job_;
};

// One round of a transfer: the response's status decides whether its body
// is the data (200) or is discarded (a redirect or an error page).
struct Round {
    CURL* easy;
    Job* job;
    bool http = true;
    bool statusRead = false;
    bool delivering = false;
    bool receiverFailed = false;
};

bool IsHttpScheme(CURL* easy) {
    char* scheme = nullptr;
    curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
    return scheme && (strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0);
}

void ReadStatus(Round& round) {
    round.statusRead = true;
    round.http = IsHttpScheme(round.easy);
    long status = 0;
    curl_easy_getinfo(round.easy, CURLINFO_RESPONSE_CODE, &status);
    // FTP has no status 200 to wait for, so its body always counts as data. Over HTTP even 204 or
    // 206 is discarded.
    round.delivering = !round.http || status == HTTP_OK;
    if (!round.delivering) return;
    // Stays -1 when the server gives no length, and the receiver is told so.
    curl_off_t total = -1;
    curl_easy_getinfo(round.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
    std::lock_guard<std::mutex> guard(round.job->lock);
    if (!round.job->cancelled) round.job->receiver->Expect(int64_t(total));
}

size_t WriteBody(char* bytes, size_t size, size_t count, void* user) {
    auto& round = *static_cast<Round*>(user);
    size_t length = size * count;
    if (!round.statusRead) ReadStatus(round);
    // Claiming the whole length keeps libcurl going; a smaller count would fail the round and its
    // redirect would never be followed.
    if (!round.delivering) return length;
    std::lock_guard<std::mutex> guard(round.job->lock);
    if (round.job->cancelled) return 0;
    if (!round.job->receiver->Piece(reinterpret_cast<const uint8_t*>(bytes), length)) {
        // Recorded apart from the return value because for an empty piece 0 equals the length,
        // which libcurl does not take as an error.
        round.receiverFailed = true;
        return 0;
    }
    return length;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result makes libcurl abort, which ends a cancelled transfer even while no body
    // bytes arrive.
    return static_cast<Job*>(user)->stop.load() ? 1 : 0;
}

class EasyHandle {
public:
    EasyHandle() : easy_(curl_easy_init()) {}
    ~EasyHandle() {
        curl_easy_cleanup(easy_);
        // libcurl uses the header list without copying it, so the list must outlive the handle.
        curl_slist_free_all(headers_);
    }
    EasyHandle(const EasyHandle&) = delete;
    EasyHandle& operator=(const EasyHandle&) = delete;
    CURL* get() const { return easy_; }
    void AddHeader(const char* header) { headers_ = curl_slist_append(headers_, header); }
    curl_slist* Headers() const { return headers_; }

private:
    CURL* easy_;
    curl_slist* headers_ = nullptr;
};

void Configure(EasyHandle& handle, const TransferRequest& request, const TransportTimeouts& timeouts, Job& job) {
    CURL* easy = handle.get();
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, PROTOCOLS);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which would be unsafe with transfers on
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, timeouts.connectSeconds);
    // Gives up after stallSeconds below 1 byte per second; a long download that keeps moving has
    // no overall limit.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, timeouts.stallSeconds);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, AGENT);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, PIECE_BYTES);
    curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &job);
    if (!request.referrer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, request.referrer.c_str());
    if (request.post) {
        handle.AddHeader(FORM_CONTENT_TYPE);
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, handle.Headers());
        // The size must be set before COPYPOSTFIELDS, which then copies that many bytes, zero
        // bytes included, instead of stopping at the first one.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
    }
}

// The next address when the round ended in a redirect the check allows;
// "" otherwise.
std::string AllowedRedirect(CURL* easy, const TransferRequest& request) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    if (status < 300 || status > 399 || curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        !location)
        return {};
    std::string next = location;
    // A request without a check follows no redirect at all.
    if (!request.redirectAllowed || !request.redirectAllowed(next)) return {};
    return next;
}

// Runs the rounds of one transfer; true when its data arrived whole.
bool Perform(const TransferRequest& request, const TransportTimeouts& timeouts, Job& job) {
    EasyHandle handle;
    if (!handle.get()) return false;
    Configure(handle, request, timeouts, job);
    std::string address = request.address;
    // Hop 0 is the original address, so up to 11 rounds run; a redirect answered in the last one
    // ends in failure.
    for (int hop = 0; hop <= MAX_REDIRECTS; hop++) {
        Round round{handle.get(), &job};
        curl_easy_setopt(handle.get(), CURLOPT_URL, address.c_str());
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &round);
        CURLcode result = curl_easy_perform(handle.get());
        if (result != CURLE_OK || round.receiverFailed) return false;
        // WriteBody may never have run when the body is empty; reading the status here lets an
        // empty 200 succeed and an empty redirect be followed.
        if (!round.statusRead) ReadStatus(round);
        if (round.delivering) return true;
        address = AllowedRedirect(handle.get(), request);
        if (address.empty()) return false;
        // 307 and 308 repeat the POST with its body. Once a 303, say, has switched the handle to
        // GET, later rounds stay GET.
        long status = 0;
        curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
        // A form answered by 301, 302 or 303 is fetched from its new place.
        if (request.post && status != 307 && status != 308) curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
    }
    return false;
}

}  // namespace

// Held by shared_ptr from the transport and each thread, so a thread that outlasts the transport
// can still lower the count. The weak entries keep no finished job alive.
struct CurlTransport::Shared {
    std::mutex lock;
    std::condition_variable idle;
    std::vector<std::weak_ptr<Job>> jobs;
    size_t running = 0;
};

CurlTransport::CurlTransport(TransportTimeouts timeouts, int exitWaitMs)
    : timeouts_(timeouts), exitWaitMs_(exitWaitMs), shared_(std::make_shared<Shared>()) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlTransport::~CurlTransport() {
    // The wait releases this lock, which the threads need to lower the count. Jobs are stopped but
    // not marked cancelled, so a receiver may still get its End call meanwhile.
    std::unique_lock<std::mutex> guard(shared_->lock);
    for (auto& weak : shared_->jobs)
        if (auto job = weak.lock()) job->stop.store(true);
    // A thread still running after the wait only holds its own job and the
    // shared state; its receiver is gone once its transfer was cancelled.
    shared_->idle.wait_for(guard, std::chrono::milliseconds(exitWaitMs_), [&] { return shared_->running == 0; });
}

std::unique_ptr<Transfer> CurlTransport::Start(TransferRequest request, std::shared_ptr<TransferReceiver> receiver) {
    if (!receiver) return nullptr;
    auto job = std::make_shared<Job>();
    job->receiver = std::move(receiver);
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        std::erase_if(shared_->jobs, [](const std::weak_ptr<Job>& weak) { return weak.expired(); });
        shared_->jobs.push_back(job);
        // Counted before the thread exists, so the destructor cannot see 0 while one is about to
        // run.
        shared_->running++;
    }
    std::shared_ptr<Shared> shared = shared_;
    TransportTimeouts timeouts = timeouts_;
    try {
        std::thread([job, shared, timeouts, request = std::move(request)] {
            bool success = Perform(request, timeouts, *job);
            {
                std::lock_guard<std::mutex> guard(job->lock);
                if (!job->cancelled) job->receiver->End(success);
                job->receiver.reset();
            }
            // Lowered last, after the receiver is let go: a count of 0 means no thread will call a
            // receiver again.
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->running--;
            shared->idle.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread started, so the count is taken back. The receiver gets no End call; the null
        // result is the only report.
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->running--;
        return nullptr;
    }
    return std::make_unique<CurlTransfer>(job);
}

}  // namespace qvz
