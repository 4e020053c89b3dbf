// The player behind the desktop window: frame ticks from a timer thread
// posted to the window's loop (never twice before one is handled), painting
// pulled by the window's draw (the player asks for areas to be invalidated,
// the draw renders them into the device bitmap and shows it), the view's
// commands and menu state, and the window's part of the movie's requests
// (the player's part is answered by PlayerRequests).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "player/player.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/periodic_timer.h"
#include "platform/sdl_audio_sink.h"
#include "shell/desktop/gtk_text_clipboard.h"
#include "shell/player_view_host.h"
#include "shell/projector.h"
#include "shell/requests.h"
#include "player/player_sound.h"
#include "sound/sound_mixer.h"

namespace qvz {

class PlayerWindowHost : public PlayerHost, public PlayerViewHost, public RequestHost, public CursorTarget {
public:
    PlayerWindowHost();
    ~PlayerWindowHost() override;

    // Pushes a projector payload into level 0; the program's own address
    // becomes the base address.
    bool LoadPayload(int fd, const ProjectorPayload& payload, const std::string& programPath);
    Player& GetPlayer() { return player_; }

    // PlayerHost
    void StartFrameTimer(int periodMs) override;
    void StopFrameTimer() override;
    void Invalidate(const Rect& area) override;

    // PlayerViewHost
    void AttachView(PlayerView* view) override;
    void DetachView() override;
    void ViewResized(int width, int height) override;
    bool RenderView(ViewBitmap& bitmap) override;
    void Command(int command, int x, int y) override;
    ViewState State() override;
    OpenResult OpenMovie(const std::string& pathOrAddress) override;
    void CloseMovie() override;
    const MovieRoot* LevelZeroMovie() override { return &player_; }
    bool MovieFrameSize(int& width, int& height) override;
    void MouseMove(int x, int y, bool buttonDown) override { player_.input.MouseMove({x, y}, buttonDown); }
    void MouseDown(int x, int y) override;
    void MouseUp(int x, int y) override { player_.input.MouseUp({x, y}); }
    void MouseGone(bool left) override { player_.input.MouseGone(left); }
    ViewCursor Cursor() override;
    bool CaretSpot(int& x, int& y) override;
    void KeyEvent(bool down, int virtualKey, int character) override;
    void KeyboardFocus(bool taken) override;
    void KeyPressed(int key, int modifiers) override { player_.input.KeyPressed(uint32_t(key), uint32_t(modifiers)); }

    // CursorTarget: the player's choice, shown by the window after each event.
    void SetCursor(PointerShape shape) override { cursorShape_ = shape; }

    // RequestHost
    std::string BaseUrl() override { return baseUrl_; }
    void SetBaseUrl(const std::string& address) override { baseUrl_ = address; }
    void SetFitOnLoad(bool fit) override { fitOnLoad_ = fit; }
    bool FitOnLoad() override { return fitOnLoad_; }
    void FitWindowToMovie() override;
    void CloseMainWindow() override;
    // The main loop reaps a program a host command started once it ends.
    void ProgramStarted(pid_t child) override;
    void SetFullScreen(bool on) override;
    void SetScaleMode(int mode) override;
    void SetMenuShown(bool shown) override;
    void SetTrapKeys(bool trap) override;
    // Print requests of the movie's scripts, through the print dialog.
    void PrintRequest(const std::string& address, const std::string& windowText) override;

private:
    // What the level-0 movie's load came to, for the message of an Open.
    OpenResult LoadOutcome(const std::string& name);
    // Control > Volume and Mute: the level in percent, played at 0 while muted.
    void SetVolumePercent(int percent);

    // The timer outlives the player, whose destructor stops it.
    MonotonicClock clock_;
    PeriodicTimer timer_;
    // Shared with posted ticks: a tick of a timer that has been stopped
    // since (or of a host that is gone) does nothing.
    std::shared_ptr<std::atomic<uint64_t>> timerGeneration_;
    std::atomic<bool> tickPosted_{false};
    // Sound plays through the audio device; the player is destroyed first,
    // stopping its sounds, then the mixer closes the device.
    SdlAudioSink audioSink_;
    SoundMixer mixer_;
    PlayerSound sound_{mixer_};
    GtkTextClipboard clipboard_;
    Player player_;
    // The script engine with its view of the player's clips; declared after
    // the player, so it goes first. Its headers stay out of window code.
    struct Scripts;
    std::unique_ptr<Scripts> scripts_;
    PlayerView* view_ = nullptr;
    std::string baseUrl_;
    bool fitOnLoad_ = true;
    int volumePercent_ = 100;
    bool muted_ = false;
    PointerShape cursorShape_ = PointerShape::ARROW;
};

}  // namespace qvz
