// The player and its frame tick: levels, the view, the timer through the
// host, advancing every registered timeline once per frame interval, painting
// the dirty area and adapting the quality to the machine's speed.
#include "player/player.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "player/player_clip_host.h"
#include "geom/fixed.h"
#include "geom/matrix.h"
#include "geom/rect.h"
#include "render/bitmap_decode.h"

namespace qvz {

void PlayerHost::LoadLibrary(MovieRoot& library, const char* base, const char* address) {
    (void)base, (void)address;
    library.FinishLoad(false);
}

void PlayerHost::RunActions(Player& player, bool nested) {
    if (player.scripts) {
        player.scripts->RunQueued(nested);
        return;
    }
    ActionEntry entry;
    while (player.stage.actions.TakeNext(entry)) {
    }
}

Player::Player(Clock& playerClock, PlayerHost& playerHost) : clock(&playerClock), host(&playerHost) {
    MovieRoot::hooks = this;
    dictionary.hooks = this;
    stage.hooks = this;
    renderPools.rasterizer = &rasterizer;
    depth = 0;
    stage.RegisterThread(this);
}

Player::~Player() {
    StopTimer();
    FreeAllLevels();
    DiscardAllRenderData(renderPools, stage.root);
    // The level-0 timeline leaves the stage before the stage goes.
    ResetMovie();
    stage.UnregisterThread(this);
    stage.hooks = nullptr;
    FreeImages();
    // The bases outlive the members and the hook interfaces: let them find
    // neither the stage nor this player any more.
    TimelineThread::displayList = nullptr;
    dictionary.hooks = nullptr;
    MovieRoot::hooks = nullptr;
}

RenderContext Player::Context() {
    RenderContext context;
    context.displayList = &stage;
    context.view = &view;
    context.dirty = &dirty;
    context.pools = &renderPools;
    context.rasterizer = &rasterizer;
    context.bitmap = &deviceBitmap;
    context.bitmaps = this;
    context.focusRect = stage.focusRect;
    context.focusShown = stage.showFocus;
    return context;
}

bool Player::SetViewSize(int32_t width, int32_t height) {
    width = std::clamp(width, 1, MAX_VIEW_PIXELS);
    height = std::clamp(height, 1, MAX_VIEW_PIXELS);
    DiscardAllRenderData(renderPools, stage.root);
    if (!CreateDeviceBitmap(deviceBitmap, FORMAT_32, width, height, false)) {
        view.SetBitmapSize(0, 0);
        return false;
    }
    view.SetBitmapSize(width, height);
    clientRect = {0, width, 0, height};
    UpdateView(2);
    InvalidateAll();
    return true;
}

MovieRoot* Player::FindLevel(int32_t level) {
    if (level == 0) return this;
    for (LevelLink* link = levels; link; link = link->next)
        if (link->movie->depth == level) return link->movie;
    return nullptr;
}

void Player::AttachLevel(MovieRoot& movie, int32_t level) {
    movie.depth = uint16_t(level);
    movie.dictionary.hooks = this;
    stage.RegisterThread(&movie);
}

MovieRoot* Player::GetLevel(int32_t level, bool keepMovie) {
    if (level < 0 || level > MAX_TIMELINE_DEPTH) return nullptr;
    if (level == 0 && !keepMovie && buffer) CloseMovie();
    MovieRoot* movie = FindLevel(level);
    if (!movie) {
        auto* link = static_cast<LevelLink*>(AllocBlock(sizeof(LevelLink)));
        movie = link ? MovieRoot::Create(this) : nullptr;
        if (!movie) {
            FreeBlock(link);
            return nullptr;
        }
        new (link) LevelLink{movie, levels};
        levels = link;
        AttachLevel(*movie, level);
    } else if (!keepMovie && (movie->buffer || level != 0)) {
        movie->ResetMovie();
        if (scripts) scripts->LevelReplaced(*movie);
    }
    MarkLevel(*movie);
    return movie;
}

void Player::MarkLevel(MovieRoot& level) {
    if (scripts) scripts->MarkLevel(level);
}

void Player::RemoveLevel(int32_t level) {
    if (level == 0) {
        CloseMovie();
        return;
    }
    for (LevelLink** link = &levels; *link; link = &(*link)->next) {
        if ((*link)->movie->depth != level) continue;
        LevelLink* gone = *link;
        *link = gone->next;
        gone->movie->ResetMovie();
        stage.UnregisterThread(gone->movie);
        MovieRoot::Destroy(gone->movie);
        FreeBlock(gone);
        return;
    }
}

void Player::FreeAllLevels() {
    while (levels) RemoveLevel(levels->movie->depth);
    ResetMovie();
    if (scripts) scripts->LevelReplaced(*this);
    FreeLibraries();
}

MovieRoot* Player::CreateLibrary(int32_t id) {
    auto* link = static_cast<LevelLink*>(AllocBlock(sizeof(LevelLink)));
    MovieRoot* library = link ? MovieRoot::Create(this) : nullptr;
    if (!library) {
        FreeBlock(link);
        return nullptr;
    }
    new (link) LevelLink{library, libraries};
    libraries = link;
    library->libraryMode = true;
    library->libraryId = id;
    AttachLevel(*library, id);
    return library;
}

void Player::FreeLibraries() {
    while (LevelLink* link = libraries) {
        libraries = link->next;
        link->movie->ResetMovie();
        stage.UnregisterThread(link->movie);
        MovieRoot::Destroy(link->movie);
        FreeBlock(link->libraryKey);
        FreeBlock(link);
    }
    nextLibraryId = 0;
}

MovieRoot* Player::LibraryById(int32_t id) {
    for (LevelLink* link = libraries; link; link = link->next)
        if (link->movie->libraryId == id) return link->movie;
    return nullptr;
}

// Libraries are known by the address the importer wrote, taken against the
// importer's own address.
MovieRoot* Player::LibraryFor(MovieRoot& importer, const char* address) {
    const char* base = importer.url ? importer.url : "";
    std::string key = std::string(base) + '\n' + address;
    for (LevelLink* link = libraries; link; link = link->next)
        if (link->libraryKey && key == link->libraryKey) return link->movie;
    auto* keyCopy = static_cast<char*>(AllocBlock(key.size() + 1));
    MovieRoot* library = keyCopy ? CreateLibrary(nextLibraryId) : nullptr;
    if (!library) {
        FreeBlock(keyCopy);
        return nullptr;
    }
    nextLibraryId++;
    std::memcpy(keyCopy, key.c_str(), key.size() + 1);
    libraries->libraryKey = keyCopy;
    host->LoadLibrary(*library, base, address);
    return library;
}

void Player::CloseMovie() {
    StopTimer();
    FreeAllLevels();
    RectSetEmpty(zoomRect);
    scriptsEnabled = false;
    UpdateView(2);
    InvalidateAll();
    MarkLevel(*this);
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
        host->RunActions(*this, false);
        stage.PurgeUnloaded();
    }
    // The stage moved under a still pointer: a drag follows and buttons re-track.
    MoveDrag();
    if (mouseButtonState >= 0) TrackAt(mousePosition, mouseButtonState == 1, false);
    AutoScrollFocusedField();
    PaintNow();
    if (autoQuality) AdjustQuality(started, lock.frames);
}

// Switches between low and high quality by how often ticks overrun the
// frame interval or finish well inside it.
void Player::AdjustQuality(int64_t started, int32_t frames) {
    int64_t elapsed = clock->NowMs() - started;
    if (elapsed > frameInterval || frames > 1)
        slowTicks++;
    else if (elapsed < frameInterval / 4)
        fastTicks++;
    countedTicks++;
    if (countedTicks > 4 && ticksSinceSwitch > 10) {
        int wanted = quality;
        if (quality == QUALITY_HIGH && 3 * slowTicks > countedTicks)
            wanted = QUALITY_LOW;
        else if (quality != QUALITY_HIGH && 3 * fastTicks > countedTicks)
            wanted = QUALITY_HIGH;
        if (wanted != quality) {
            quality = wanted;
            ticksSinceSwitch = 0;
            UpdateView(2);
        }
    }
    ticksSinceSwitch++;
}

void Player::UpdateView(int how) {
    const Rect& viewRect = !zoomRect.IsEmpty() && scaleMode != 3 ? zoomRect : frameRect;
    view.suppressSmoothing = frameCount >= 2 && !bestQuality;
    if (view.SetView(viewRect, clientRect, quality, scaleMode)) {
        DiscardAllRenderData(renderPools, stage.root);
        InvalidateAll();
    }
    if (how == 1) PaintNow();
}

void Player::InvalidateAll() {
    view.UpdateDeviceRect();
    dirty.AddDirty(view.deviceRect, view.deviceRect, view.factor);
    stage.root.dirty = 1;
}

void Player::ZoomTo(int32_t width, int32_t height, int32_t centreX, int32_t centreY) {
    if (scaleMode == 3) scaleMode = 0;
    int64_t w = std::max<int64_t>(width, int64_t(clientRect.xmax - clientRect.xmin) * 1);
    int64_t h = std::max<int64_t>(height, int64_t(clientRect.ymax - clientRect.ymin) * 1);
    int64_t x0 = centreX - w / 2, x1 = centreX + w / 2;
    int64_t y0 = centreY - h / 2, y1 = centreY + h / 2;
    auto shiftInto = [](int64_t& lo, int64_t& hi, int64_t frameLo, int64_t frameHi) {
        if (lo < frameLo) hi += frameLo - lo, lo = frameLo;
        if (hi > frameHi) lo -= hi - frameHi, hi = frameHi;
    };
    shiftInto(x0, x1, frameRect.xmin, frameRect.xmax);
    shiftInto(y0, y1, frameRect.ymin, frameRect.ymax);
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    zoomRect = RectIntersect({clamp32(x0), clamp32(x1), clamp32(y0), clamp32(y1)}, frameRect);
    bool coversFrame = w >= int64_t(frameRect.xmax) - frameRect.xmin &&
                       h >= int64_t(frameRect.ymax) - frameRect.ymin;
    if (zoomRect.IsEmpty() || coversFrame)
        ShowAll();
    else
        UpdateView(2);
}

void Player::Zoom(Fixed factor, const Point* point) {
    Matrix toTwips = MatrixInvert(view.viewMatrix);
    Rect client{clientRect.xmin * view.factor, clientRect.xmax * view.factor,
                clientRect.ymin * view.factor, clientRect.ymax * view.factor};
    Rect visible = MatrixTransformRect(toTwips, client);
    Point centre = point ? MatrixTransformPoint(toTwips, view.PixelsToDevice(*point))
                         : Point{int32_t((int64_t(visible.xmin) + visible.xmax) / 2),
                                 int32_t((int64_t(visible.ymin) + visible.ymax) / 2)};
    int32_t width = FixedMul(visible.xmax - visible.xmin, factor);
    int32_t height = FixedMul(visible.ymax - visible.ymin, factor);
    ZoomTo(width, height, centre.x, centre.y);
}

void Player::ShowAll() {
    if (scaleMode == 3) scaleMode = 0;
    RectSetEmpty(zoomRect);
    UpdateView(2);
}

void Player::ShowActualSize() {
    RectSetEmpty(zoomRect);
    scaleMode = 3;
    UpdateView(2);
}

void Player::PaintNow() {
    Rect painted = Redraw(Context());
    if (painted.IsEmpty()) return;
    paintArea = RectUnion(paintArea, painted);
    host->Paint(painted);
}

DisplayObject* Player::InstanceAt(Point pixels) {
    Point point = view.PixelsToDevice(pixels);
    if (!RectContainsPoint(view.deviceRect, point)) return nullptr;
    UpdateAllBounds(Context());
    AccumulatedTransform top{view.viewMatrix, ColorTransform()};
    DisplayObject* hit = nullptr;
    for (DisplayObject* level = stage.root.firstChild; level; level = level->nextSibling)
        if (DisplayObject* found = HitTree(Context(), *level, top, point, false)) hit = found;
    return hit;
}

void Player::DispatchDataEvent(MovieRoot& movie) { movie.events.DispatchEvent(EVENT_DATA); }

void Player::StartMovie(MovieRoot& movie) {
    (void)movie;
    scriptsEnabled = true;
    if (frameCount <= 1 && autoQuality) quality = QUALITY_HIGH;
    StartTimer();
    host->RunActions(*this, false);
}

void Player::UpdateViewAndInvalidate(MovieRoot& movie) {
    (void)movie;
    UpdateView(2);
    InvalidateAll();
}

void Player::FreeRenderData(DisplayObject& gone) { DiscardRenderData(renderPools, gone); }

BitmapImage* Player::ImageFor(MovieRoot& movie, uint32_t id) {
    CharacterEntry* entry = movie.dictionary.Find(id);
    if (!entry || entry->kind != KIND_BITMAP) return nullptr;
    auto found = images_.find(entry);
    if (found != images_.end()) return found->second->IsEmpty() ? nullptr : found->second;
    void* memory = AllocBlock(sizeof(BitmapImage));
    if (!memory) return nullptr;
    auto* image = new (memory) BitmapImage();
    auto tables = entry->owner ? jpegDecoders_.find(entry->owner) : jpegDecoders_.end();
    BitmapDefinitionView definition{entry->definition.start, 0, entry->definition.Length(),
                                    tables == jpegDecoders_.end() ? nullptr : tables->second};
    DecodeBitmap(definition, *image);
    images_[entry] = image;  // an image that does not decode is not tried again
    return image->IsEmpty() ? nullptr : image;
}

void Player::SharedJpegTables(MovieRoot& movie, const uint8_t* body, int32_t length) {
    if (jpegDecoders_.count(&movie)) return;
    if (JpegDecoder* decoder = CreateSharedJpegTables(body, length)) jpegDecoders_[&movie] = decoder;
}

void Player::JpegTablesFreed(MovieRoot& movie) {
    auto found = jpegDecoders_.find(&movie);
    if (found == jpegDecoders_.end()) return;
    DestroyJpegDecoder(found->second);
    jpegDecoders_.erase(found);
}

void Player::BitmapFreed(CharacterEntry& entry) {
    auto found = images_.find(&entry);
    if (found == images_.end()) return;
    ReleaseBitmapImage(*found->second);
    FreeBlock(found->second);
    images_.erase(found);
}

void Player::FreeImages() {
    for (auto& [entry, image] : images_) {
        ReleaseBitmapImage(*image);
        FreeBlock(image);
    }
    images_.clear();
    for (auto& [movie, decoder] : jpegDecoders_) DestroyJpegDecoder(decoder);
    jpegDecoders_.clear();
}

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

void Player::RunQueueAfterEvent() { host->RunActions(*this, false); }

void Player::RefreshClipProperties(TimelineThread& thread) {
    if (scripts) scripts->RefreshClipProperties(thread);
}

void Player::InvalidateRect(const Rect& area) {
    dirty.AddDirty(area, view.deviceRect, view.factor);
}

}  // namespace qvz
