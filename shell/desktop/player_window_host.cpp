// The window's player: ticks, painting, commands, state and requests.
#include "shell/desktop/player_window_host.h"

#include <gdk/gdk.h>
#include <glib.h>

#include <algorithm>
#include <cstring>

#include "player/player_clip_host.h"
#include "player/player_fields.h"
#include "player/print_movie.h"
#include "geom/pool.h"
#include "geom/rect.h"
#include "platform/main_loop.h"
#include "platform/network_transport.h"
#include "shell/desktop/gio_launcher.h"
#include "shell/desktop/print_operation.h"
#include "shell/desktop/script_prompt_dialog.h"
#include "shell/downloads.h"
#include "script/socket_native.h"
#include "shell/movie_file_check.h"
#include "shell/player_requests.h"

namespace qvz {

namespace {

constexpr Fixed ZOOM_OUT_FACTOR = 0x20000;
constexpr Fixed ZOOM_IN_FACTOR = 0x8000;
constexpr int VOLUME_STEP = 10;
// The longest a draw renders before it leaves the rest for the next draw,
// whatever the frame rate (and the shortest, for fast movies).
constexpr int32_t MIN_DRAW_MS = 16;
constexpr int32_t MAX_DRAW_MS = 50;

// The print dialog's parent: the application's window in front.
GtkWindow* ActiveWindow() {
    GApplication* application = g_application_get_default();
    return GTK_IS_APPLICATION(application) ? gtk_application_get_active_window(GTK_APPLICATION(application)) : nullptr;
}

}  // namespace

// The scripts' requests and host commands go through the player's request
// handling, which passes the window's part back to this host; a long
// script asks the user through a dialog. Network loads and socket objects'
// connections run on the view's loop; the sockets and downloads go first,
// then the transport waits for its threads.
struct PlayerWindowHost::Scripts {
    Scripts(Player& player, RequestHost& host)
        : clips(player), requests(player, clips, host, launcher), prompt(player.promptOpen) {
        clips.engine.prompt = &prompt;
        requests.UseDownloads(&downloads);
    }
    PlayerClipHost clips;
    GioLauncher launcher;
    PlayerRequests requests;
    ScriptPromptDialog prompt;
    CurlTransport transport;
    Downloads downloads{transport};
    SocketTable sockets{clips.engine, [this] { return requests.LevelZeroAddress(); }};
};

PlayerWindowHost::PlayerWindowHost()
    : timerGeneration_(std::make_shared<std::atomic<uint64_t>>(0)), player_(clock_, *this) {
    mixer_.Initialise(&audioSink_, &clock_);
    player_.sound = &sound_;
    player_.input.cursor = this;
    player_.clipboard = &clipboard_;
    scripts_ = std::make_unique<Scripts>(player_, *this);
    scripts_->downloads.OnLevelZeroProgress([this] {
        if (view_) view_->ShowLoadProgress(scripts_->downloads.LevelZeroProgress());
    });
}

// Runs before any member is destroyed. Raising the generation turns ticks still in the queue into
// no-ops, and they can read the counter afterwards because each holds a shared reference to it.
PlayerWindowHost::~PlayerWindowHost() { StopFrameTimer(); }

bool PlayerWindowHost::LoadPayload(int fd, const ProjectorPayload& payload, const std::string& programPath) {
    baseUrl_ = PathToAddress(programPath);
    MovieRoot* level = player_.levels.Get(0, false);
    if (!level) return false;
    level->url.Assign(baseUrl_.c_str());  // kept as it was when the budget refuses
    return LoadProjectorPayload(fd, payload, *level);
}

ViewCursor PlayerWindowHost::Cursor() {
    switch (cursorShape_) {
        case PointerShape::BUTTON: return ViewCursor::HAND;
        case PointerShape::TEXT: return ViewCursor::TEXT;
        case PointerShape::HIDDEN: return ViewCursor::HIDDEN;
        case PointerShape::PAN: return ViewCursor::MOVE;
        default: return ViewCursor::ARROW;
    }
}

void PlayerWindowHost::KeyEvent(bool down, int virtualKey, int character) {
    if (down)
        player_.input.KeyDown(virtualKey, character);
    else
        player_.input.KeyUp(virtualKey, character);
}

// Scripts see key states only while the window has the keyboard, and every
// key up once it has lost it.
void PlayerWindowHost::KeyboardFocus(bool taken) {
    player_.input.keys.foreground = taken;
    if (!taken) player_.input.keys.ReleaseAll();
}

void PlayerWindowHost::StartFrameTimer(int periodMs) {
    if (!view_) return;
    MainLoop* loop = &view_->Loop();
    std::shared_ptr<std::atomic<uint64_t>> generation = timerGeneration_;
    uint64_t mine = generation->fetch_add(1) + 1;
    tickPosted_.store(false);
    timer_.Start(periodMs, [this, loop, generation, mine] {
        if (tickPosted_.exchange(true)) return;
        loop->Post([this, generation, mine] {
            if (generation->load() != mine) return;
            tickPosted_.store(false);
            player_.Tick(true);
            BlinkFocusedCaret(player_);
        });
    });
}

void PlayerWindowHost::StopFrameTimer() {
    timer_.Stop();
    timerGeneration_->fetch_add(1);
}

void PlayerWindowHost::Invalidate(const Rect& area) {
    if (!view_ || area.IsEmpty()) return;
    view_->Invalidate(ViewArea{area.xmin, area.ymin, area.xmax - area.xmin, area.ymax - area.ymin});
}

void PlayerWindowHost::AttachView(PlayerView* view) {
    view_ = view;
    scripts_->downloads.SetLoop(&view->Loop());
    scripts_->sockets.SetLoop(&view->Loop());
    player_.InvalidateAll();
    // A movie that started before the view came has its timer marked as
    // running without a thread behind it.
    if (player_.timerRunning) StartFrameTimer(std::max(1, player_.frameInterval / 10));
    else player_.StartTimer();
}

void PlayerWindowHost::DetachView() {
    player_.StopTimer();
    StopFrameTimer();
    scripts_->downloads.SetLoop(nullptr);
    scripts_->sockets.SetLoop(nullptr);
    view_ = nullptr;
}

void PlayerWindowHost::ViewResized(int width, int height) {
    if (width > 0 && height > 0) player_.display.SetViewSize(width, height);
}

bool PlayerWindowHost::RenderView(ViewBitmap& bitmap) {
    const DeviceBitmap& device = player_.display.deviceBitmap;
    if (!device.bits) return false;
    // A slow frame is drawn over several draws of at most a frame interval
    // each, so the window handles its events in between; the frame ticks
    // that come meanwhile still play (never more than one waits), and the
    // images between are skipped.
    player_.display.Render(std::clamp(player_.frameInterval, MIN_DRAW_MS, MAX_DRAW_MS));
    bitmap = ViewBitmap{device.bits, device.width, device.height, device.stride};
    return true;
}

void PlayerWindowHost::Command(int command, int x, int y) {
    Point at{x, y};
    switch (command) {
        case CMD_REWIND: player_.GotoFrame(0); break;
        case CMD_FORWARD: player_.GotoFrame(player_.currentFrame + 1); break;
        case CMD_BACK: player_.GotoFrame(std::max(0, player_.currentFrame - 1)); break;
        case CMD_ZOOM_OUT: player_.display.Zoom(ZOOM_OUT_FACTOR, nullptr); break;
        case CMD_ZOOM_IN: player_.display.Zoom(ZOOM_IN_FACTOR, nullptr); break;
        case CMD_ZOOM_IN_HERE: player_.display.Zoom(ZOOM_IN_FACTOR, &at); break;
        case CMD_SHOW_ALL: player_.display.ShowAll(); break;
        case CMD_ACTUAL_SIZE: player_.display.ShowActualSize(); break;
        case CMD_QUALITY_LOW:
        case CMD_QUALITY_MEDIUM:
        case CMD_QUALITY_HIGH:
            player_.display.quality = command - CMD_QUALITY_LOW;
            player_.display.autoQuality = false;
            player_.display.UpdateView(VIEW_INVALIDATE);
            break;
        case CMD_PLAY:
            if (player_.playing) player_.Stop();
            else player_.Play(true);
            break;
        case CMD_LOOP: player_.looping = !player_.looping; break;
        case CMD_LEAVE_FULL_SCREEN: player_.Stop(); break;
        case CMD_PRINT:
            PrintThroughGtk(player_, ActiveWindow(),
                            [this](PrintDevice& printer) { PrintMovie(player_, printer, {}, PRINT_FROM_MENU); });
            break;
        case CMD_VOLUME_UP: SetVolumePercent(volumePercent_ + VOLUME_STEP); return;
        case CMD_VOLUME_DOWN: SetVolumePercent(volumePercent_ - VOLUME_STEP); return;
        case CMD_MUTE:
            muted_ = !muted_;
            SetVolumePercent(volumePercent_);
            return;
        default: return;
    }
    player_.display.RequestRedraw();
}

// A press with shift held extends a field's selection: the key state is
// asked of the display at the moment of the press.
void PlayerWindowHost::MouseDown(int x, int y) {
    GdkKeymap* keys = gdk_keymap_get_for_display(gdk_display_get_default());
    player_.shiftHeld = keys && (gdk_keymap_get_modifier_state(keys) & GDK_SHIFT_MASK);
    player_.input.MouseDown({x, y});
}

bool PlayerWindowHost::CaretSpot(int& x, int& y) {
    if (!player_.input.textFocus || player_.inputMethodSpot.x == INT32_MIN) return false;
    x = player_.inputMethodSpot.x;
    y = player_.inputMethodSpot.y;
    return true;
}

ViewState PlayerWindowHost::State() {
    ViewState state;
    state.loaded = player_.loadStatus == LOAD_OK && player_.headerParsed;
    state.complete = state.loaded && player_.IsComplete();
    state.frameCount = player_.frameCount;
    state.currentFrame = std::max(0, player_.currentFrame);
    state.atEnd = player_.currentFrame >= player_.frameCount - 1;
    state.playing = player_.playing;
    state.looping = player_.looping;
    state.zoomed = !player_.display.zoomRect.IsEmpty();
    state.scaleMode = player_.display.scaleMode;
    state.quality = player_.display.quality;
    state.keyFocused = player_.input.keyboardFocus || player_.input.textFocus;
    state.volume = volumePercent_;
    state.muted = muted_;
    state.bytesLoaded = player_.declaredLength >= 0 ? player_.limit : 0;
    state.bytesDeclared = std::max(0, player_.declaredLength);
    state.editAbilities = int(FocusedFieldAbilities(player_));
    state.overTextField = PointerOverFocusedField(player_, player_.input.mousePosition);
    return state;
}

void PlayerWindowHost::PrintRequest(const std::string& address, const std::string& windowText) {
    PrintThroughGtk(player_, ActiveWindow(), [&](PrintDevice& printer) {
        qvz::PrintRequest(player_, printer, address, windowText);
    });
}

OpenResult PlayerWindowHost::OpenMovie(const std::string& pathOrAddress) {
    // A local file is checked first, so that a bad one keeps the movie
    // that plays; a network movie replaces it once its first bytes have
    // been checked the same way.
    ParsedAddress parsed = ParseAddress(PathToAddress(pathOrAddress));
    bool local = parsed.kind == ADDRESS_FILE && parsed.valid;
    if (local) {
        MovieFileCheck check = CheckMovieFile(parsed.path);
        if (check.kind != MovieFileCheck::Kind::LOADABLE) return {false, CheckLine(pathOrAddress, check)};
        if (!FitsMemoryBudget(check.declared, scripts_->requests.LevelZeroBytes()))
            return {false, TooLargeLine(pathOrAddress)};
    }
    if (!qvz::OpenMovie(scripts_->requests, pathOrAddress))
        return {false, "cannot open " + pathOrAddress + ": " +
                           (parsed.kind == ADDRESS_FILE ? "not a readable file" : "no transfer could start")};
    if (!local) return {true, {}, true};
    return LoadOutcome(pathOrAddress);
}

OpenResult PlayerWindowHost::LoadOutcome(const std::string& name) {
    if (player_.loadStatus == LOAD_NO_MEMORY) return {false, TooLargeLine(name)};
    if (player_.loadStatus != LOAD_OK || !player_.headerParsed) return {false, NotAMovieLine(name)};
    if (!player_.IsComplete()) return {true, IncompleteLine(name, player_.limit, player_.declaredLength)};
    return {};
}

void PlayerWindowHost::CloseMovie() {
    scripts_->downloads.CancelAll();
    player_.CloseMovie();
}

void PlayerWindowHost::SetVolumePercent(int percent) {
    volumePercent_ = std::clamp(percent, 0, 100);
    audioSink_.SetVolume(muted_ ? 0 : volumePercent_ * SdlAudioSink::MAX_VOLUME / 100);
}

bool PlayerWindowHost::MovieFrameSize(int& width, int& height) {
    if (!player_.headerParsed) return false;
    width = int((int64_t(player_.frameRect.xmax) - player_.frameRect.xmin) / 20);
    height = int((int64_t(player_.frameRect.ymax) - player_.frameRect.ymin) / 20);
    return true;
}

void PlayerWindowHost::FitWindowToMovie() {
    if (view_) view_->FitWindowToMovie();
}

void PlayerWindowHost::ProgramStarted(pid_t child) {
    // GLib requires that nothing else waits for this pid. The exit status is ignored.
    g_child_watch_add(child, [](GPid pid, gint, gpointer) { g_spawn_close_pid(pid); }, nullptr);
}

void PlayerWindowHost::CloseMainWindow() {
    if (view_) view_->CloseWindow();
}

void PlayerWindowHost::SetFullScreen(bool on) {
    if (view_) view_->SetFullScreen(on);
}

void PlayerWindowHost::SetScaleMode(int mode) {
    player_.display.scaleMode = mode;
    player_.display.UpdateView(VIEW_INVALIDATE);
}

void PlayerWindowHost::SetMenuShown(bool shown) {
    if (view_) view_->SetMenuShown(shown);
}

void PlayerWindowHost::SetTrapKeys(bool trap) {
    if (view_) view_->SetTrapKeys(trap);
}

}  // namespace qvz
