// Downloads on the main loop. The transfer's thread touches only its
// receiver, which copies each piece into budgeted memory and posts it;
// every MovieRoot is touched on the main thread only. A download leaves
// the table before anything it feeds can run scripts, so a script that
// starts or cancels downloads from inside a delivery never meets a
// half-finished entry.
#include "shell/downloads.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/movie_root.h"
#include "geom/pool.h"
#include "script/address_helpers.h"
#include "shell/movie_file_check.h"

namespace qvz {

namespace {

// A piece in budgeted memory, freed whether or not its task runs.
class PieceBytes {
public:
    PieceBytes(uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
    ~PieceBytes() { FreeBlock(bytes_); }
    PieceBytes(const PieceBytes&) = delete;
    PieceBytes& operator=(const PieceBytes&) = delete;
    const uint8_t* Bytes() const { return bytes_; }
    size_t Length() const { return length_; }

private:
    uint8_t* bytes_;
    size_t length_;
};

bool IsTextLoad(int flags) { return (flags & REQUEST_TEXT) != 0; }

bool IsLevelZeroMovie(const RequestTarget& target, int flags) {
    return target.kind == RequestTarget::Kind::LEVEL && target.level == 0 &&
           !(flags & (REQUEST_TEXT | REQUEST_LIBRARY));
}

bool SameTarget(const RequestTarget& a, const RequestTarget& b) {
    if (a.kind != b.kind) return false;
    if (a.kind == RequestTarget::Kind::LEVEL) return a.level == b.level;
    if (a.kind == RequestTarget::Kind::CLIP_PATH) return a.clipPath == b.clipPath;
    return a.object == b.object;
}

// The first bytes of an Open's movie, gathered across pieces.
struct HeldPrefix {
    uint8_t bytes[MOVIE_PREFIX_LENGTH] = {};
    size_t count = 0;

    // Copies what the prefix still lacks; returns how many bytes it took.
    size_t Take(const uint8_t* piece, size_t length) {
        size_t take = std::min(sizeof bytes - count, length);
        std::memcpy(bytes + count, piece, take);
        count += take;
        return take;
    }
    bool Complete() const { return count == sizeof bytes; }
};

// The query of a network address: after the first '?', up to a '#'.
std::string QueryOf(const std::string& address) {
    size_t mark = address.find('?');
    if (mark == std::string::npos) return {};
    size_t end = address.find('#', mark);
    return address.substr(mark + 1, end == std::string::npos ? std::string::npos : end - mark - 1);
}

}  // namespace

struct Downloads::Core {
    struct Download {
        uint64_t id = 0;
        RequestHost* host = nullptr;
        std::string address;
        // The target's clip path is borrowed by a text receiver's LoadTarget.
        RequestTarget target;
        int flags = 0;
        std::unique_ptr<Transfer> transfer;
        MovieRoot* receiver = nullptr;
        // An Open (REQUEST_OPEN) until its prefix has replaced the playing movie.
        std::unique_ptr<HeldPrefix> opening;
        bool fitted = false;
        int64_t loaded = 0;
        int64_t total = -1;

        ~Download() {
            // Once the transfer is cancelled nothing more is posted for it.
            transfer.reset();
            if (receiver && IsTextLoad(flags)) MovieRoot::Destroy(receiver);
        }
    };

    NetworkTransport& transport;
    MainLoop* loop = nullptr;
    std::map<uint64_t, std::shared_ptr<Download>> downloads;
    uint64_t nextId = 1;
    LoadProgress levelZero;
    std::function<void()> progressChanged;

    Core(NetworkTransport& t, MainLoop* l) : transport(t), loop(l) {}

    void Notify() {
        if (progressChanged) progressChanged();
    }

    std::shared_ptr<Download> Find(uint64_t id) {
        auto found = downloads.find(id);
        return found == downloads.end() ? nullptr : found->second;
    }

    void Cancel(uint64_t id) {
        auto found = downloads.find(id);
        if (found == downloads.end()) return;
        std::shared_ptr<Download> gone = std::move(found->second);
        downloads.erase(found);
        if (IsLevelZeroMovie(gone->target, gone->flags)) {
            levelZero.loading = false;
            Notify();
        }
    }

    // The first piece chooses the receiver; false when there is none.
    bool Attach(Download& d) {
        d.receiver = d.host->ReceiverFor(d.target, d.flags);
        if (!d.receiver) return false;
        SetMovieUrl(*d.receiver, d.address);
        std::string query = QueryOf(d.address);
        if (!IsTextLoad(d.flags) && !query.empty()) d.host->LoadQueryVariables(*d.receiver, query);
        return true;
    }

    // A movie's receiver belongs to the player, which may have dropped it.
    bool ReceiverGone(const Download& d) {
        return !IsTextLoad(d.flags) && !d.host->ReceiverCurrent(d.target, d.flags, d.receiver);
    }

    // Level 0 reports to the window, a text load to its target.
    void Progressed(Download& d) {
        if (IsLevelZeroMovie(d.target, d.flags)) {
            levelZero.loaded = d.loaded;
            levelZero.total = d.total;
            Notify();
        } else if (IsTextLoad(d.flags)) {
            d.host->TextProgress(d.target, d.loaded, d.total);
        }
    }

    void Expected(uint64_t id, int64_t total) {
        std::shared_ptr<Download> d = Find(id);
        if (!d) return;
        d->total = total;
        Progressed(*d);
    }

    void Received(uint64_t id, const PieceBytes& piece) {
        std::shared_ptr<Download> d = Find(id);
        if (!d) return;
        d->loaded += int64_t(piece.Length());
        Progressed(*d);
        if (!d->opening) {
            Feed(id, d, piece.Bytes(), piece.Length());
            return;
        }
        size_t used = d->opening->Take(piece.Bytes(), piece.Length());
        if (!d->opening->Complete() || !Replace(id, *d)) return;
        std::unique_ptr<HeldPrefix> prefix = std::move(d->opening);
        if (Feed(id, d, prefix->bytes, prefix->count)) Feed(id, d, piece.Bytes() + used, piece.Length() - used);
    }

    // Pushes bytes into the receiver; false when the download has gone.
    bool Feed(uint64_t id, const std::shared_ptr<Download>& d, const uint8_t* bytes, size_t length) {
        if (d->receiver ? ReceiverGone(*d) : !Attach(*d)) {
            Cancel(id);
            return false;
        }
        d->receiver->PushBytes(bytes, length);
        if (!IsTextLoad(d->flags) && !d->fitted && d->receiver->headerParsed && d->host->FitOnLoad()) {
            d->fitted = true;
            d->host->FitWindowToMovie();
        }
        // Fitting the window may have run anything; the download may be gone.
        if (Find(id) != d) return false;
        d->receiver->CheckFirstFrame();
        return Find(id) == d;
    }

    // An Open's prefix has arrived: a movie that fits the budget replaces
    // the playing one; anything else ends the Open with the movie playing.
    bool Replace(uint64_t id, Download& d) {
        int64_t declared = 0;
        if (!ReadMoviePrefix(d.opening->bytes, declared)) return FailOpen(id, NotAMovieLine(d.address));
        if (!FitsMemoryBudget(declared, d.host->LevelZeroBytes())) return FailOpen(id, TooLargeLine(d.address));
        // Out of the table while the playing movie closes, which cancels
        // every other download.
        std::shared_ptr<Download> kept = downloads[id];
        downloads.erase(id);
        ReplaceLevelZero(*d.host, d.address);
        downloads[id] = kept;
        levelZero.loading = true;
        Notify();
        return true;
    }

    bool FailOpen(uint64_t id, const std::string& message) {
        std::shared_ptr<Download> gone = Find(id);
        downloads.erase(id);
        levelZero = LoadProgress{false, levelZero.loaded, levelZero.total, true, gone ? gone->address : "", message};
        Notify();
        return false;
    }

    void Ended(uint64_t id, bool success) {
        std::shared_ptr<Download> d = Find(id);
        if (!d) return;
        if (d->opening) {
            FailOpen(id, success ? NotAMovieLine(d->address) : CannotReadLine(d->address, "the transfer failed"));
            return;
        }
        downloads.erase(id);
        // A text load always ends at its target, with nothing on failure.
        if (!d->receiver && IsTextLoad(d->flags)) d->receiver = d->host->ReceiverFor(d->target, d->flags);
        if (IsLevelZeroMovie(d->target, d->flags)) {
            levelZero.loading = false;
            levelZero.failed = !success;
            levelZero.failedAddress = success ? std::string() : d->address;
            Notify();
        }
        MovieRoot* receiver = d->receiver;
        if (!receiver) return;
        if (IsTextLoad(d->flags)) {
            d->receiver = nullptr;  // FinishLoad hands it to its target and frees it
            receiver->FinishLoad(success);
            return;
        }
        if (ReceiverGone(*d)) return;
        if (success && d->host->FitOnLoad()) {
            d->host->SetFitOnLoad(false);
            d->host->FitWindowToMovie();
        }
        receiver->FinishLoad(success);
    }
};

namespace {

// Runs on the transfer's thread: hands everything to the main loop.
class PostingReceiver : public TransferReceiver {
public:
    PostingReceiver(MainLoop& loop, std::weak_ptr<Downloads::Core> core, uint64_t id)
        : loop_(loop), core_(std::move(core)), id_(id) {}

    void Expect(int64_t total) override {
        loop_.Post([core = core_, id = id_, total] {
            if (auto c = core.lock()) c->Expected(id, total);
        });
    }
    bool Piece(const uint8_t* bytes, size_t length) override {
        auto* copy = static_cast<uint8_t*>(AllocBlock(length));
        if (!copy) return false;
        std::memcpy(copy, bytes, length);
        auto piece = std::make_shared<PieceBytes>(copy, length);
        loop_.Post([core = core_, id = id_, piece] {
            if (auto c = core.lock()) c->Received(id, *piece);
        });
        return true;
    }
    void End(bool success) override {
        loop_.Post([core = core_, id = id_, success] {
            if (auto c = core.lock()) c->Ended(id, success);
        });
    }

private:
    MainLoop& loop_;
    std::weak_ptr<Downloads::Core> core_;
    uint64_t id_;
};

}  // namespace

namespace {

// Whole kilobytes below a megabyte, tenths of megabytes from there.
std::string SizeText(int64_t bytes) {
    constexpr int64_t KILOBYTE = 1024, MEGABYTE = 1024 * 1024;
    char text[32];
    if (bytes < MEGABYTE)
        std::snprintf(text, sizeof text, "%lld KB", static_cast<long long>((bytes + KILOBYTE - 1) / KILOBYTE));
    else
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / double(MEGABYTE));
    return text;
}

}  // namespace

std::string LoadingTitle(const LoadProgress& progress) {
    if (!progress.loading) return {};
    if (progress.total <= 0) return "Loading (" + SizeText(progress.loaded) + ")";
    int64_t percent = std::min<int64_t>(100, progress.loaded * 100 / progress.total);
    return "Loading " + std::to_string(percent) + "% (" + SizeText(progress.loaded) + " of " +
           SizeText(progress.total) + ")";
}

std::string LoadFailureMessage(const LoadProgress& progress) {
    if (!progress.failed) return {};
    if (!progress.message.empty()) return progress.message;
    return "The movie at " + progress.failedAddress + " could not be loaded.";
}

Downloads::Downloads(NetworkTransport& transport, MainLoop* loop)
    : core_(std::make_shared<Core>(transport, loop)) {}

Downloads::~Downloads() { CancelAll(); }

void Downloads::SetLoop(MainLoop* loop) {
    if (loop != core_->loop) CancelAll();
    core_->loop = loop;
}

bool Downloads::Start(RequestHost& host, const std::string& address, const std::string& data,
                      const RequestTarget& target, int flags) {
    if (!core_->loop) return false;
    auto d = std::make_shared<Core::Download>();
    d->id = core_->nextId++;
    d->host = &host;
    d->address = address;
    d->target = target;
    d->flags = flags;
    TransferRequest request;
    request.address = address;
    request.post = (flags & 3) == 2 || !data.empty();
    request.body = data;
    // Copied now: the base address changes on this thread only. An address
    // the user typed comes from no page.
    if (!(flags & REQUEST_OPEN)) request.referrer = WebReferrer(host.BaseUrl().c_str());
    request.redirectAllowed = [levelZero = host.LevelZeroAddress(), check = IsTextLoad(flags)](
                                  const std::string& next) { return URLAllowed(next.c_str(), levelZero.c_str(), check); };
    if (flags & REQUEST_OPEN) {
        // A later Open replaces an earlier one that has not arrived yet.
        std::vector<uint64_t> earlier;
        for (const auto& [id, other] : core_->downloads)
            if (other->opening) earlier.push_back(id);
        for (uint64_t id : earlier) core_->Cancel(id);
        d->opening = std::make_unique<HeldPrefix>();
    }
    core_->downloads[d->id] = d;
    if (IsLevelZeroMovie(target, flags)) {
        core_->levelZero = LoadProgress{true, 0, -1, false, {}, {}};
        core_->Notify();
    }
    auto receiver = std::make_shared<PostingReceiver>(*core_->loop, core_, d->id);
    d->transfer = core_->transport.Start(std::move(request), receiver);
    if (d->transfer) return true;
    // A text load that could not start still ends at its target.
    core_->Ended(d->id, false);
    return false;
}

void Downloads::CancelInto(const RequestTarget& target) {
    if (target.kind == RequestTarget::Kind::LEVEL && target.level == 0) {
        CancelAll();
        return;
    }
    std::vector<uint64_t> replaced;
    for (const auto& [id, d] : core_->downloads)
        if (!IsTextLoad(d->flags) && SameTarget(d->target, target)) replaced.push_back(id);
    for (uint64_t id : replaced) core_->Cancel(id);
}

void Downloads::CancelAll() {
    std::map<uint64_t, std::shared_ptr<Core::Download>> gone;
    gone.swap(core_->downloads);
    gone.clear();
    if (core_->levelZero.loading) {
        core_->levelZero.loading = false;
        core_->Notify();
    }
}

size_t Downloads::Count() const { return core_->downloads.size(); }

const LoadProgress& Downloads::LevelZeroProgress() const { return core_->levelZero; }

void Downloads::OnLevelZeroProgress(std::function<void()> changed) { core_->progressChanged = std::move(changed); }

}  // namespace qvz
