// The player and its frame tick: the timer through the host, advancing every
// registered timeline once per frame interval, running the queued actions,
// then asking for the redraw; the hooks it answers hand each report to the
// part that owns the concern.
#include "player/player.h"

#include <algorithm>
#include <vector>

#include "geom/rect.h"
#include "player/player_clip_host.h"
#include "player/player_fields.h"

namespace qvz {

void PlayerHost::LoadLibrary(MovieRoot& library, const char* base, const char* address) {
    (void)base, (void)address;
    library.FinishLoad(false);
}

void Player::RunQueuedActions() {
    if (scripts) {
        scripts->RunQueued(false);
        return;
    }
    ActionEntry entry;
    while (stage.actions.TakeNext(entry)) {
    }
}

Player::Player(Clock& playerClock, PlayerHost& playerHost) : clock(&playerClock), host(&playerHost) {
    MovieRoot::hooks = this;
    dictionary.hooks = this;
    stage.hooks = this;
    depth = 0;
    stage.RegisterThread(this);
}

Player::~Player() {
    StopTimer();
    levels.RemoveAll();
    DiscardAllRenderData(display.renderPools, stage.root);
    // The level-0 timeline leaves the stage before the stage goes.
    ResetMovie();
    stage.UnregisterThread(this);
    stage.hooks = nullptr;
    images.Clear();
    // The bases outlive the members and the hook interfaces: let them find
    // neither the stage nor this player any more.
    TimelineThread::displayList = nullptr;
    dictionary.hooks = nullptr;
    MovieRoot::hooks = nullptr;
}

MovieRoot* Player::LibraryFor(MovieRoot& importer, const char* address) {
    return levels.LibraryFor(importer, address);
}

MovieRoot* Player::LibraryById(int32_t id) { return levels.LibraryById(id); }

void Player::MarkLevel(MovieRoot& level) {
    if (scripts) scripts->MarkLevel(level);
}

void Player::CloseMovie() {
    StopTimer();
    levels.RemoveAll();
    RectSetEmpty(display.zoomRect);
    scriptsEnabled = false;
    display.UpdateView(VIEW_INVALIDATE);
    display.InvalidateAll();
    MarkLevel(*this);
    // No tick follows to ask for the emptied view.
    display.RequestRedraw();
}

void Player::StartTimer() {
    if (!scriptsEnabled || timerRunning) return;
    host->StartFrameTimer(std::max(1, frameInterval / 10));
    nextFrameTime = clock->NowMs();
    timerRunning = true;
}

void Player::StopTimer() {
    if (timerRunning) host->StopFrameTimer();
    timerRunning = false;
    for (TimelineThread* thread = stage.threads; thread; thread = thread->nextThread)
        thread->StopStreamSound();
}

void Player::ThreadUnregistered(TimelineThread& thread) {
    if (walking_) leftDuringWalk_.insert(&thread);
    if (scripts) scripts->ThreadUnregistered(thread);
}

std::vector<TimelineThread*> Player::RegisteredThreads() const {
    std::vector<TimelineThread*> threads;
    for (TimelineThread* thread = stage.threads; thread; thread = thread->nextThread)
        threads.push_back(thread);
    return threads;
}

// How many frames this tick advances: as far as a playing sound track has
// run ahead, or one when the frame interval has passed.
StreamLock Player::ChooseFrames(const std::vector<TimelineThread*>& threads, bool fromTimer,
                                int64_t now) {
    if (sound) {
        sound->bufferSeconds = streamBufferSeconds;
        return sound->BeginTick(threads, fromTimer, now, nextFrameTime);
    }
    StreamLock lock;
    lock.frames = fromTimer && now < nextFrameTime ? 0 : 1;
    return lock;
}

// Advances a snapshot of the registered timelines; one that leaves the list
// during the walk (its instance removed by another's frame) is skipped, and
// one whose picture is ahead of its sound sits the advance out.
void Player::AdvanceThreads(const StreamLock& lock) {
    std::vector<TimelineThread*> snapshot = RegisteredThreads();
    walking_ = true;
    leftDuringWalk_.clear();
    for (TimelineThread* thread : snapshot) {
        if (leftDuringWalk_.count(thread)) continue;
        if (sound && sound->HoldsBack(thread, lock)) continue;
        thread->Advance(1);
    }
    walking_ = false;
    leftDuringWalk_.clear();
}

void Player::Tick(bool fromTimer) {
    if (promptOpen || !scriptsEnabled || runDepth != 0) return;
    int64_t started = clock->NowMs();
    StreamLock lock = ChooseFrames(RegisteredThreads(), fromTimer, started);
    if (lock.frames <= 0) return;
    nextFrameTime = started + frameInterval;
    for (int32_t i = 0; i < lock.frames; i++) {
        AdvanceThreads(lock);
        RunQueuedActions();
        stage.PurgeUnloaded();
    }
    // The stage moved under a still pointer: a drag follows and, unless the
    // pointer rests on a field or pans, buttons re-track.
    input.MoveDrag();
    if (input.cursorHint == 0 && !input.panning && input.mouseButtonState >= 0)
        input.TrackAt(input.mousePosition, input.mouseButtonState == 1, false);
    AutoScrollFocusedField(*this);
    display.RequestRedraw();
    if (display.autoQuality) display.AdjustQuality(clock->NowMs() - started, lock.frames);
}

void Player::DispatchDataEvent(MovieRoot& movie) { movie.events.DispatchEvent(EVENT_DATA); }

void Player::StartMovie(MovieRoot& movie) {
    (void)movie;
    scriptsEnabled = true;
    if (frameCount <= 1 && display.autoQuality) display.quality = QUALITY_HIGH;
    StartTimer();
    RunQueuedActions();
}

void Player::UpdateViewAndInvalidate(MovieRoot& movie) {
    (void)movie;
    display.UpdateView(VIEW_INVALIDATE);
    display.InvalidateAll();
}

void Player::InvalidateAll() { display.InvalidateAll(); }

void Player::FreeRenderData(DisplayObject& gone) { DiscardRenderData(display.renderPools, gone); }

void Player::SharedJpegTables(MovieRoot& movie, const uint8_t* body, int32_t length) {
    images.SharedJpegTables(movie, body, length);
}

void Player::JpegTablesFreed(MovieRoot& movie) { images.JpegTablesFreed(movie); }

void Player::BitmapFreed(CharacterEntry& entry) { images.BitmapFreed(entry); }

void Player::SoundFreed(CharacterEntry& entry) {
    if (sound) sound->SoundFreed(entry);
}

void Player::StartSoundRecord(TimelineThread& thread, TagReader& record) {
    if (sound) sound->StartSoundRecord(thread, record);
}

void Player::StreamHeader(TimelineThread& thread, TagReader& record) {
    if (sound) sound->StreamHeader(thread, record);
}

void Player::StreamChunk(TimelineThread& thread, TagReader& record) {
    if (!sound) return;
    sound->bufferSeconds = streamBufferSeconds;
    sound->StreamChunk(thread, record);
}

bool Player::StreamRunning(const TimelineThread& thread) {
    return sound && sound->StreamRunning(thread);
}

void Player::StopStreamSound(TimelineThread& thread) {
    if (sound) sound->StopStream(thread);
}

void Player::ThreadDestroyed(TimelineThread& thread) {
    if (sound) sound->ThreadDestroyed(thread);
    if (scripts) scripts->ThreadDestroyed(thread);
}

void Player::RunQueueAfterEvent() { RunQueuedActions(); }

void Player::RefreshClipProperties(TimelineThread& thread) {
    if (scripts) scripts->RefreshClipProperties(thread);
}

void Player::InvalidateRect(const Rect& area) { display.InvalidateRect(area); }

void Player::ButtonPlaced(DisplayObject& button, bool showsState) { input.ButtonPlaced(button, showsState); }

void Player::InstanceGone(DisplayObject& gone) { input.InstanceGone(gone); }

void Player::InstanceUnloading(DisplayObject& leaving) { input.InstanceUnloading(leaving); }

void Player::InstanceReplaced(DisplayObject& fresh, DisplayObject& kept) { input.InstanceReplaced(fresh, kept); }

}  // namespace qvz
