// Headless playback: loads the movie as the local-file feeder does, sizes
// the view from the options or the frame rectangle, then renders image 0 as
// first shown and one image after every frame tick. The movie's scripts run
// in the player: their loads of local movies and variables start after each
// run, host commands are written to the host log when asked. Network loads
// (the movie itself from an address, or what its scripts fetch) are waited
// for before the next image, so the images do not depend on the network's
// pace. Without a movie argument a projector plays its own payload. A video
// export takes the same images and the same played sound as the PNGs and the
// WAV; a print to PDF comes after the last image.
#include "shell/headless_player.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "player/print_movie.h"
#include "geom/pool.h"
#include "platform/clock.h"
#include "platform/launcher.h"
#include "platform/main_loop.h"
#include "platform/network_transport.h"
#include "platform/script_prompt.h"
#include "platform/wav_audio_sink.h"
#include "script/socket_native.h"
#include "shell/downloads.h"
#include "shell/event_script.h"
#include "shell/movie_file_check.h"
#include "shell/player_requests.h"
#include "shell/png_frame_writer.h"
#include "shell/print_cairo.h"
#include "shell/projector.h"
#include "shell/requests.h"
#include "shell/video_export.h"
#include "player/player_sound.h"
#include "sound/sound_mixer.h"

namespace qvz {

namespace {

constexpr size_t LOCAL_READ_BYTES = 65536;
// The shell's status for a run that Ctrl+C ended.
constexpr int INTERRUPTED_STATUS = 130;

// Ticks come from the driver itself, and so does painting: its frame loop
// is the view, rendering before each image.
class HeadlessHost : public PlayerHost {};

// The long-script prompt of a headless run: the scripts stop, and the run
// says so on one line and goes on.
class WarningScriptPrompt : public ScriptPrompt {
public:
    WarningScriptPrompt(FILE* errors, uint64_t limit) : errors_(errors), limit_(limit) {}
    bool AskStopScripts() override {
        std::fprintf(errors_,
                     "qvzplay: warning: a script ran more than %llu actions without ending; "
                     "the movie's scripts are stopped (see --script-limit)\n",
                     static_cast<unsigned long long>(limit_));
        return true;
    }

private:
    FILE* errors_;
    uint64_t limit_;
};

enum class LoadResult { OK, UNREADABLE };

// Pushes a local file into the movie in pieces as they are read.
LoadResult LoadLocalFile(const std::string& path, MovieRoot& movie, std::string& reason) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return LoadResult::UNREADABLE;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        reason = "not a regular file";
        return LoadResult::UNREADABLE;
    }
    static uint8_t piece[LOCAL_READ_BYTES];
    bool ok = true;
    for (;;) {
        ssize_t n = read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            reason = std::strerror(errno);
            break;
        }
        if (n == 0) break;
        movie.PushBytes(piece, size_t(n));
        movie.CheckFirstFrame();
    }
    close(fd);
    movie.FinishLoad(ok);
    return ok ? LoadResult::OK : LoadResult::UNREADABLE;
}

int32_t PixelsOf(int32_t lo, int32_t hi) {
    int64_t twips = int64_t(hi) - lo;
    return int32_t(std::clamp<int64_t>(twips / 20, 1, MAX_VIEW_PIXELS));
}

void ReportPngFailure(const PngFrameWriter& pngs, FILE* errors) {
    std::fprintf(errors, "qvzplay: cannot write %s\n", pngs.FailedPath().c_str());
}

// Hands image `index` to the video and to the PNG writer, which encodes it
// while the next image renders.
bool WriteImage(const PlayerOptions& options, const Player& player, int index, VideoExport* video,
                PngFrameWriter& pngs, FILE* errors) {
    if (video && !video->AddImage(player.display.deviceBitmap)) {
        std::fprintf(errors, "qvzplay: %s\n", video->Error().c_str());
        return false;
    }
    if (options.pngPattern.empty()) return true;
    if (pngs.Queue(player.display.deviceBitmap, FormatFramePath(options.pngPattern, index))) return true;
    ReportPngFailure(pngs, errors);
    return false;
}

// The window side of the movie's requests: the base address, and the host
// log that every host command is written to; a headless run acts on no
// command and opens no page (the launcher only records).
class HeadlessWindow : public RequestHost {
public:
    explicit HeadlessWindow(FILE* log) : writer_(log), logging_(log != nullptr) {}
    std::string BaseUrl() override { return baseUrl_; }
    void SetBaseUrl(const std::string& address) override { baseUrl_ = address; }
    HostLogWriter* HostLog() override { return logging_ ? &writer_ : nullptr; }
    bool ActsOnHostCommands() override { return false; }

private:
    HostLogWriter writer_;
    bool logging_;
    std::string baseUrl_;
};

void SetLevelZeroAddress(Player& player, HeadlessWindow& window, const std::string& path) {
    std::string address = PathToAddress(path);
    window.SetBaseUrl(address);
    player.url.Assign(address.c_str());  // kept as it was when the budget refuses
}

// Runs the loop until no download is left (each ends within the
// transport's timeouts), then hands sockets what has arrived for them.
void SettleDownloads(TaskQueueLoop& loop, Downloads& downloads) {
    constexpr int WAKE_MS = 100;
    loop.RunPending();
    while (downloads.Count() > 0) loop.WaitForTasks(WAKE_MS);
    loop.RunOnce(0);
}

bool IsNetworkAddress(const std::string& text) {
    return HasPrefix(text, HTTP_PREFIX) || HasPrefix(text, HTTPS_PREFIX) || HasPrefix(text, FTP_PREFIX);
}

// A movie given as an address, fetched whole into level 0.
bool FetchMovie(const std::string& address, PlayerRequests& requests, TaskQueueLoop& loop, Downloads& downloads,
                FILE* errors) {
    bool started = Fetch(requests, address, {}, RequestTarget{}, 0);
    SettleDownloads(loop, downloads);
    if (started && !downloads.LevelZeroProgress().failed) return true;
    std::fprintf(errors, "qvzplay: cannot read %s: the transfer failed\n", address.c_str());
    return false;
}

// The movie of the command line, or a projector's own payload.
bool ReadMovieFile(const PlayerOptions& options, Player& player, FILE* errors) {
    std::string reason;
    if (!options.movie.empty()) {
        if (LoadLocalFile(options.movie, player, reason) == LoadResult::OK) return true;
        std::fprintf(errors, "qvzplay: %s\n", CannotReadLine(options.movie, reason).c_str());
        return false;
    }
    int fd = open(options.projectorPath.c_str(), O_RDONLY | O_CLOEXEC);
    ProjectorPayload payload;
    if (fd >= 0) payload = FindProjectorPayload(fd);
    bool loaded = payload.found && LoadProjectorPayload(fd, payload, player);
    if (fd >= 0) close(fd);
    if (!loaded) std::fprintf(errors, "qvzplay: cannot read the movie of %s\n", options.projectorPath.c_str());
    return loaded;
}

// The --host-log destination: standard output for "-", else a file made
// for the run and closed with it.
class HostLog {
public:
    ~HostLog() {
        if (file_ && file_ != stdout) std::fclose(file_);
    }
    bool Open(const std::string& path) {
        if (path.empty()) return true;
        file_ = path == "-" ? stdout : std::fopen(path.c_str(), "we");
        return file_ != nullptr;
    }
    FILE* File() const { return file_; }

private:
    FILE* file_ = nullptr;
};

}  // namespace

// All mixed sound of a headless run, on the run's virtual clock: the sink
// moves the clock, so WAV time equals movie time. The sink writes the WAV
// file when there is a path and hands the same sound to the video's tap.
struct HeadlessSound {
    std::unique_ptr<WavAudioSink> sink;
    SoundMixer mixer;
    std::unique_ptr<PlayerSound> sound;

    bool Open(const std::string& path, VirtualClock& clock, PlayedSoundTap* tap) {
        sink = std::make_unique<WavAudioSink>(path.empty() ? nullptr : path.c_str(), clock, tap);
        if (!sink->IsWriting()) return false;
        mixer.Initialise(sink.get(), &clock);
        sound = std::make_unique<PlayerSound>(mixer);
        return true;
    }
    void AdvanceTo(VirtualClock& clock, int64_t ms) {
        if (sink)
            sink->AdvanceTo(ms);
        else
            clock.Set(ms);
    }
    bool Finish() {
        if (!sink) return true;
        mixer.Shutdown();
        return sink->Finish();
    }
};

namespace {

// The events file, held one line at a time: read through once before
// playing, so that a bad line is a usage error before any image, then again
// as the ticks advance. A file that cannot be read twice (a pipe) is read
// once, and a bad line ends the run when it is reached.
class EventFile {
public:
    EventFile() = default;
    EventFile(const EventFile&) = delete;
    EventFile& operator=(const EventFile&) = delete;
    ~EventFile() {
        if (file_) std::fclose(file_);
    }

    // False (after one line on `errors`) when it cannot be read or a line is bad.
    bool Open(const std::string& path, FILE* errors) {
        if (path.empty()) return true;
        path_ = path;
        file_ = std::fopen(path.c_str(), "rbe");
        if (!file_) {
            std::fprintf(errors, "qvzplay: cannot read events file %s\n", path.c_str());
            return false;
        }
        if (std::fseek(file_, 0, SEEK_SET) == 0) {
            EventReader check(file_);
            InputEvent event;
            std::string error;
            while (check.Next(event, error)) {}
            if (!Report(error, errors) || std::fseek(file_, 0, SEEK_SET) != 0) return false;
        }
        reader_ = std::make_unique<EventReader>(file_);
        return true;
    }

    // Delivers every event due by `tick`; false after a bad line.
    bool DeliverUpTo(int32_t tick, EventDriver& driver, FILE* errors) {
        if (!reader_) return true;
        for (;;) {
            if (!pending_) {
                std::string error;
                if (!reader_->Next(next_, error)) {
                    reader_.reset();
                    return Report(error, errors);
                }
                pending_ = true;
            }
            if (next_.tick > tick) return true;
            driver.Deliver(next_);
            pending_ = false;
        }
    }

private:
    bool Report(const std::string& error, FILE* errors) {
        if (error.empty()) return true;
        std::fprintf(errors, "qvzplay: %s:%s\n", path_.c_str(), error.c_str());
        return false;
    }

    std::string path_;
    FILE* file_ = nullptr;
    std::unique_ptr<EventReader> reader_;
    InputEvent next_;
    bool pending_ = false;
};

// The print command's pages into a PDF whose page is the view's size in
// points, so that a page at 72 dots to the inch matches a PNG image.
bool PrintToPdf(Player& player, const std::string& path, int32_t width, int32_t height, FILE* errors) {
    PdfPrintDevice printer(path, width, height);
    PrintMovie(player, printer, {}, PRINT_FROM_REQUEST);
    if (printer.Written()) return true;
    std::fprintf(errors, "qvzplay: cannot write %s\n", path.c_str());
    return false;
}

}  // namespace

std::string ViewMemoryMessage(int32_t width, int32_t height, size_t bytesInUse, size_t budget) {
    constexpr double MIB = 1024.0 * 1024.0;
    double needed = double(width) * double(height) * 4 / MIB;
    char text[200];
    std::snprintf(text, sizeof text,
                  "a %dx%d view needs %.1f MiB, but the memory budget of %.1f MiB has %.1f MiB left "
                  "(the movie holds the rest)",
                  width, height, needed, double(budget) / MIB,
                  double(budget > bytesInUse ? budget - bytesInUse : 0) / MIB);
    return text;
}

int RunHeadless(const PlayerOptions& options, FILE* errors) {
    EventFile events;
    if (!events.Open(options.eventsPath, errors)) return 2;
    VirtualClock clock;
    // Before the sound, which hands it what it plays.
    std::unique_ptr<VideoExport> video;
    if (!options.videoPath.empty()) video = std::make_unique<VideoExport>();
    // Scripts' time of day moves with the virtual clock from its start.
    int64_t startMs = options.nowGiven ? options.nowSeconds * 1000 : SystemWallClock().UtcMs();
    FollowingWallClock timeOfDay(clock, startMs);
    HeadlessSound audio;
    if ((!options.wavPath.empty() || video) && !audio.Open(options.wavPath, clock, video.get())) {
        std::fprintf(errors, "qvzplay: cannot write %s\n", options.wavPath.c_str());
        return 1;
    }
    HostLog hostLog;
    if (!hostLog.Open(options.hostLogPath)) {
        std::fprintf(errors, "qvzplay: cannot write %s\n", options.hostLogPath.c_str());
        return 1;
    }
    HeadlessWindow window(hostLog.File());
    RecordingLauncher launcher;
    WarningScriptPrompt prompt(errors, options.scriptLimit);
    HeadlessHost host;
    Player player(clock, host);
    // Declared after the player: the engine goes first, with its clips' state.
    PlayerClipHost scripts(player);
    PlayerRequests requests(player, scripts, window, launcher);
    // Declared after the requests, so the downloads stop first.
    TaskQueueLoop loop;
    CurlTransport transport;
    Downloads downloads(transport, &loop);
    requests.UseDownloads(&downloads);
    SocketTable sockets(scripts.engine, [&requests] { return requests.LevelZeroAddress(); }, &loop);
    scripts.engine.prompt = &prompt;
    scripts.engine.longScriptActions = options.scriptLimit;
    scripts.engine.localTime.Use(&timeOfDay, nullptr);
    player.sound = audio.sound.get();
    player.display.quality = options.quality;
    if (options.renderThreads > 0) player.display.renderBands.SetThreads(options.renderThreads);
    RecordingCursor cursor;
    player.input.cursor = &cursor;
    MemoryClipboard clipboard;
    player.clipboard = &clipboard;
    const std::string& source = options.movie.empty() ? options.projectorPath : options.movie;
    SetLevelZeroAddress(player, window, source);
    if (IsNetworkAddress(options.movie) ? !FetchMovie(options.movie, requests, loop, downloads, errors)
                                        : !ReadMovieFile(options, player, errors))
        return 1;
    if (player.loadStatus != LOAD_OK || !player.headerParsed) {
        std::fprintf(errors, "qvzplay: %s\n", NotAMovieLine(source).c_str());
        return 1;
    }
    if (!player.IsComplete()) {
        std::fprintf(errors, "qvzplay: %s\n", TruncatedLine(source, player.limit, player.declaredLength).c_str());
        return 1;
    }
    int32_t width = options.width ? options.width : PixelsOf(player.frameRect.xmin, player.frameRect.xmax);
    int32_t height = options.height ? options.height : PixelsOf(player.frameRect.ymin, player.frameRect.ymax);
    if (!player.display.SetViewSize(width, height)) {
        std::fprintf(errors, "qvzplay: %s\n",
                     ViewMemoryMessage(width, height, PlatformBytesInUse(), MemoryBudget()).c_str());
        return 1;
    }
    int frames = options.frames > 0 ? options.frames : std::max(player.frameCount, 1);
    std::string videoError;
    if (video && !video->Open(options.videoPath, width, height, player.frameInterval, options.videoRate, frames,
                              videoError)) {
        std::fprintf(errors, "qvzplay: %s\n", videoError.c_str());
        return 1;
    }
    if (video) std::fprintf(errors, "qvzplay: %s\n", video->Description().c_str());
    std::unique_ptr<InterruptStop> interrupt = video ? std::make_unique<InterruptStop>() : nullptr;
    std::unique_ptr<ProgressLine> progress =
        video ? std::make_unique<ProgressLine>(errors, video->PicturesPlanned(), options.progressLines) : nullptr;
    PngFrameWriter pngs;
    player.display.Render();
    if (!WriteImage(options, player, 0, video.get(), pngs, errors)) return 1;
    SettleDownloads(loop, downloads);
    EventDriver driver(player);
    int images = 1;
    for (int k = 1; k < frames && !(interrupt && interrupt->Requested()); k++) {
        // Input comes between image k - 1 and tick k, as in the window.
        if (!events.DeliverUpTo(k, driver, errors)) return 2;
        audio.AdvanceTo(clock, int64_t(k) * player.frameInterval);
        player.Tick(true);
        SettleDownloads(loop, downloads);
        player.display.Render();
        if (!WriteImage(options, player, k, video.get(), pngs, errors)) return 1;
        images = k + 1;
        if (progress) progress->Update(video->PicturesWritten());
    }
    if (!pngs.Finish()) {
        ReportPngFailure(pngs, errors);
        return 1;
    }
    audio.AdvanceTo(clock, int64_t(images) * player.frameInterval);
    if (!options.printPath.empty() && !PrintToPdf(player, options.printPath, width, height, errors)) return 1;
    player.StopTimer();
    progress.reset();
    if (!audio.Finish()) {
        std::fprintf(errors, "qvzplay: cannot write %s\n", options.wavPath.c_str());
        return 1;
    }
    if (video && !video->Finish()) {
        std::fprintf(errors, "qvzplay: %s\n", video->Error().c_str());
        return 1;
    }
    if (images < frames) {
        std::fprintf(errors, "qvzplay: interrupted: %s holds images 0 to %d of %d\n", options.videoPath.c_str(),
                     images - 1, frames);
        return INTERRUPTED_STATUS;
    }
    return 0;
}

}  // namespace qvz
