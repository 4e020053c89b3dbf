// The player's clip tree as the script engine sees it, and the hand-over
// of the display list's queued action blocks to the engine. A clip's script
// state is made on first use and kept on its timeline's `scriptObject`.
#include "player/player_clip_host.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "player/player.h"
#include "player/player_sound.h"
#include "player/player_fields.h"
#include "format/record_codes.h"
#include "geom/matrix.h"
#include "geom/rect.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/object.h"
#include "script/targets.h"
#include "script/value.h"

namespace qvz {

namespace {

// Rounds of queue hand-over in one drain: blocks queued while the engine
// runs (a seek from a script) are moved at once, so a further round only
// follows work queued outside the engine; the cap keeps it bounded.
constexpr int MAX_DRAIN_ROUNDS = 16;

// Equal multiply and add terms; the flags are not compared.
bool SameColorTerms(const ColorTransform& x, ColorTransform y) {
    y.flags = x.flags;
    return x == y;
}

// Values keep the full name they were stored under, which holds the path.
void ForgetAttachedNames(const DisplayObject& d) {
    if (!d.ShowsTimeline() || !d.thread || !d.thread->scriptObject) return;
    ScriptObject* variables = d.thread->scriptObject->variables;
    for (MemberNode* m = variables ? variables->first : nullptr; m; m = m->next) ClearValueName(m->value);
}

// The names attached to the variables of the clips below `top` hold its
// path, so a rename drops them; the walk follows the tree's own links and
// ends back at `top`.
void DropCachedPaths(DisplayObject* top) {
    DisplayObject* d = top;
    while (d) {
        ForgetAttachedNames(*d);
        if (d->firstChild) {
            d = d->firstChild;
            continue;
        }
        while (d != top && !d->nextSibling) d = d->parent;
        d = d == top ? nullptr : d->nextSibling;
    }
}

// Deeper than any placement can nest: clips below MAX_PLACE_NESTING do not
// play, so they place no children of their own.
constexpr int BOUNDS_DEPTH_LIMIT = MAX_PLACE_NESTING + 2;

// What `d` draws, its own character and its children's, under `m`.
Rect ContentBounds(const DisplayObject& d, const Matrix& m, int depth) {
    Rect bounds;
    if (d.character && !d.ShowsTimeline() && d.character->kind != KIND_LEVEL_ROOT)
        bounds = MatrixTransformRect(m, d.character->bounds);
    if (depth >= BOUNDS_DEPTH_LIMIT) return bounds;
    for (const DisplayObject* child = d.firstChild; child; child = child->nextSibling)
        bounds = RectUnion(bounds, ContentBounds(*child, MatrixConcat(child->matrix, m), depth + 1));
    return bounds;
}

}  // namespace

void RequestHandler::StartRequest(URLRequest* request) { FreeURLRequest(request); }

PlayerClipHost::PlayerClipHost(Player& player) : player_(player) {
    clockOrigin_ = player.clock->NowMs();
    player.scripts = this;
    // The engine's start-up loads the class movie (LoadGlobalClip below).
    ready = CreateGlobalClip() && InitScriptEngine(engine, this) && classesLoaded_;
    if (!ready)
        player.scripts = nullptr;
    else
        MarkLevel(player);
}

// The state is emptied in place rather than freed: a run may still hold
// the variables object.
void PlayerClipHost::LevelReplaced(MovieRoot& level) {
    ClipState* state = StateOf(&level, false);
    if (!state) return;
    ClearObject(state->variables);
    state->display = ClipDisplay();
}

void PlayerClipHost::MarkLevel(MovieRoot& level) {
    ScriptValue mark;
    SetString(mark, PLAYER_MARK_TEXT);
    SetVariable(engine, &level, PLAYER_MARK_VARIABLE, mark);
    DestroyValue(mark);
}

// Clip variables go before the engine (they may hold the last references);
// the global clip goes once the player no longer reports to this host.
PlayerClipHost::~PlayerClipHost() {
    if (player_.sound && player_.sound->scriptTransforms == this) player_.sound->scriptTransforms = nullptr;
    while (states_) ReleaseState(states_);
    ShutdownScriptEngine(engine);
    player_.scripts = nullptr;
    DestroyGlobalClip();
}

// A movie registered as a timeline of the player's stage but in no level
// list, so no path names it and closing the movie keeps it.
bool PlayerClipHost::CreateGlobalClip() {
    globalClip_ = MovieRoot::Create(&player_);
    if (!globalClip_) return false;
    globalClip_->depth = uint16_t(GLOBAL_CLIP_LEVEL);
    globalClip_->dictionary.hooks = &player_;
    player_.stage.RegisterThread(globalClip_);
    return true;
}

void PlayerClipHost::DestroyGlobalClip() {
    if (!globalClip_) return;
    globalClip_->ResetMovie();
    player_.stage.UnregisterThread(globalClip_);
    MovieRoot::Destroy(globalClip_);
    globalClip_ = nullptr;
}

TimelineThread* PlayerClipHost::GlobalClip() { return globalClip_; }

// The class movie's first frame queues its actions with the global clip;
// they run on the first drain, before the movie's own.
bool PlayerClipHost::LoadGlobalClip(const uint8_t* movie, size_t length) {
    if (!globalClip_) return false;
    globalClip_->PushBytes(movie, length);
    globalClip_->CheckFirstFrame();
    if (globalClip_->Seek(0, false) < 0) return false;
    globalClip_->Stop();
    classesLoaded_ = true;
    return true;
}

ClipState* PlayerClipHost::StateOf(TimelineThread* clip, bool create) {
    if (!clip) return nullptr;
    if (clip->scriptObject || !create) return clip->scriptObject;
    void* memory = AllocBlock(sizeof(ClipState));
    if (!memory) return nullptr;
    auto* state = new (memory) ClipState();
    state->clip = clip;
    state->variables = NewClipVariables(engine, clip);
    if (!state->variables) {
        state->~ClipState();
        FreeBlock(memory);
        return nullptr;
    }
    if (clip->instance) {
        state->display.matrix = clip->instance->matrix;
        RefreshTransformCache(state->display.cache, state->display.matrix);
    }
    state->next = states_;
    if (states_) states_->previous = state;
    states_ = state;
    clip->scriptObject = state;
    return state;
}

void PlayerClipHost::ReleaseState(ClipState* state) {
    if (state->previous)
        state->previous->next = state->next;
    else
        states_ = state->next;
    if (state->next) state->next->previous = state->previous;
    state->clip->scriptObject = nullptr;
    DeleteClipVariables(state->variables);
    state->~ClipState();
    FreeBlock(state);
}

void PlayerClipHost::ThreadUnregistered(TimelineThread& thread) {
    CancelClipActions(engine, &thread);
    player_.input.drag.ClipGone(thread);
}

void PlayerClipHost::ThreadDestroyed(TimelineThread& thread) {
    CancelClipActions(engine, &thread);
    player_.input.drag.ClipGone(thread);
    if (ClipState* state = StateOf(&thread, false)) ReleaseState(state);
}

void PlayerClipHost::RefreshClipProperties(TimelineThread& thread) {
    ClipState* state = StateOf(&thread, false);
    if (!state || !thread.instance) return;
    state->display.matrix = thread.instance->matrix;
    RefreshTransformCache(state->display.cache, state->display.matrix);
}

void PlayerClipHost::MoveQueuedActions() {
    ActionEntry entry;
    while (player_.stage.actions.TakeNext(entry)) {
        if (!entry.block.start || entry.block.length <= 0) continue;
        QueueActions(engine, entry.block.start, uint32_t(entry.block.length), entry.target);
    }
}

void PlayerClipHost::RunQueued(bool nested) {
    engine.scriptsEnabled = player_.scriptsEnabled;
    if (nested) {
        MoveQueuedActions();
        RunActions(engine, true);
        return;
    }
    for (int round = 0; round < MAX_DRAIN_ROUNDS; round++) {
        MoveQueuedActions();
        RunActions(engine, false);
        if (engine.runDepth != 0 || player_.stage.actions.Pending() == 0) break;
    }
    if (engine.runDepth != 0) return;
    StartRequests();
    PaintIfRequested();
}

void PlayerClipHost::StartRequests() {
    // A request that starts a movie runs its first actions; what those queue
    // waits for the next run, so a movie loading itself cannot recurse.
    if (startingRequests_) return;
    startingRequests_ = true;
    URLRequest* rest = ProcessQueuedRequests(engine);
    while (URLRequest* request = rest) {
        rest = request->next;
        request->next = nullptr;
        if (requests)
            requests->StartRequest(request);
        else
            FreeURLRequest(request);
    }
    startingRequests_ = false;
}

TimelineThread* PlayerClipHost::RootClip() { return &player_; }

TimelineThread* PlayerClipHost::LevelClip(int32_t level) { return player_.levels.Find(level); }

int32_t PlayerClipHost::LevelOf(TimelineThread* clip) {
    if (!clip || clip->root != clip) return -1;
    return player_.levels.Find(clip->depth) == clip ? clip->depth : -1;
}

// The nearest ancestor instance that plays a timeline; none above a level.
TimelineThread* PlayerClipHost::ParentClip(TimelineThread* clip) {
    if (!clip || !clip->instance || LevelOf(clip) >= 0) return nullptr;
    for (DisplayObject* d = clip->instance->parent; d && d != &player_.stage.root; d = d->parent)
        if (d->thread) return d->thread;
    return nullptr;
}

// Every instance points at a timeline (its own, or the one that placed it);
// only those that play one are clips. A clip a script removed is no child
// any more, though its timeline stays until the run is over.
TimelineThread* PlayerClipHost::ChildClip(TimelineThread* clip, const char* name) {
    if (!clip || !clip->instance || !name) return nullptr;
    for (DisplayObject* d = clip->instance->firstChild; d; d = d->nextSibling)
        if (d->ShowsTimeline() && d->thread && !RemovedByScript(*d) && d->name && EqualsIgnoringCase(d->name.Get(), name))
            return d->thread;
    return nullptr;
}

void PlayerClipHost::VisitChildNames(TimelineThread* clip, NameVisitor visit, void* arg) {
    if (!clip || !clip->instance) return;
    for (DisplayObject* d = clip->instance->firstChild; d; d = d->nextSibling)
        if (d->name && !RemovedByScript(*d)) visit(d->name.Get(), arg);
}

bool PlayerClipHost::RemovedByScript(const DisplayObject& instance) {
    if (!instance.ShowsTimeline() || !instance.thread) return false;
    const ClipState* state = StateOf(instance.thread, false);
    return state && state->removePending;
}

const char* PlayerClipHost::ClipName(TimelineThread* clip) {
    return clip && clip->instance ? clip->instance->name.Get() : nullptr;
}

ScriptObject* PlayerClipHost::VariablesOf(TimelineThread* clip) {
    ClipState* state = StateOf(clip, true);
    return state ? state->variables : nullptr;
}

bool PlayerClipHost::IsLegacyClip(TimelineThread* clip) {
    return clip && clip->root && clip->root->version < 5;
}

int32_t PlayerClipHost::CurrentFrame(TimelineThread* clip) {
    return clip ? std::max(clip->currentFrame, 0) : 0;
}

// A seek queues the actions of the frame it lands on; they join the
// engine's queue behind the running list.
void PlayerClipHost::GotoFrame(TimelineThread* clip, int32_t frame) {
    if (!clip) return;
    clip->GotoFrame(frame);
    MoveQueuedActions();
}

void PlayerClipHost::Play(TimelineThread* clip) {
    if (clip) clip->Play(false);
}

void PlayerClipHost::Stop(TimelineThread* clip) {
    if (clip) clip->Stop();
}

int32_t PlayerClipHost::FindLabel(TimelineThread* clip, const char* label) {
    return clip && label ? clip->FindLabel(label, 0) : -1;
}

// Passes `frame` frame ends from the clip's first record, then appends every
// frame-action record up to the next frame end, each bounded by its record.
void PlayerClipHost::CollectFrameActions(TimelineThread* clip, int32_t frame, ScriptQueue& out) {
    if (!clip || !clip->data || frame < 0) return;
    TagReader scanner;
    scanner.data = clip->data;
    scanner.position = clip->startPosition;
    int32_t passed = 0;
    while (scanner.ReadRecordHeader(clip->limit) >= 0) {
        if (scanner.recordCode == TAG_FRAME_END) {
            if (passed++ == frame) return;
        } else if (scanner.recordCode == TAG_FRAME_ACTIONS && passed == frame) {
            QueueEntry entry;
            entry.bytes = clip->data + scanner.position;
            entry.end = uint32_t(scanner.recordEnd - scanner.position);
            entry.clip = clip;
            if (!QueueAppend(out, entry)) return;
        }
        scanner.position = scanner.recordEnd;
    }
}

// A level's movie may still be arriving; a clip's definition is whole.
int32_t PlayerClipHost::LastFrameLoaded(TimelineThread* clip) {
    if (!clip) return 0;
    if (clip->root == clip) return clip->root->lastFrameLoaded;
    return std::max(clip->frameCount - 1, 0);
}

int32_t PlayerClipHost::FrameCount(TimelineThread* clip) { return clip ? clip->frameCount : 0; }

// The state's copy is refreshed from the instance, which the timeline may
// have moved since; the transform cache stays unless the matrix changed.
ClipDisplay* PlayerClipHost::DisplayOf(TimelineThread* clip) {
    if (!clip || !clip->instance) return nullptr;
    ClipState* state = StateOf(clip, true);
    if (!state) return nullptr;
    DisplayObject& d = *clip->instance;
    ClipDisplay& display = state->display;
    if (display.scriptControlled) d.scriptControlled = 1;
    if (display.matrix != d.matrix) RefreshTransformCache(display.cache, d.matrix);
    display.matrix = d.matrix;
    display.colorTransform = d.colorTransform;
    display.visible = d.visible;
    display.scriptControlled = d.scriptControlled != 0;
    return &display;
}

Rect PlayerClipHost::BoundsInParent(TimelineThread* clip, const Matrix& m) {
    if (!clip || !clip->instance) return Rect{};
    return ContentBounds(*clip->instance, m, 0);
}

// The clip's matrix and its ancestors' up to the display list's root, the
// clip's own first; the view's pixels last when asked.
Matrix PlayerClipHost::ToGlobal(TimelineThread* clip, bool withView) const {
    Matrix m = MatrixIdentity();
    const DisplayObject* root = &player_.stage.root;
    int steps = 0;
    for (const DisplayObject* d = clip ? clip->instance : nullptr; d && d != root && steps < 256; d = d->parent, steps++)
        m = MatrixConcat(m, d->matrix);
    if (withView) {
        Matrix view = player_.display.view.viewMatrix;
        int f = player_.display.view.factor;
        m = MatrixConcat(m, Matrix{view.a / f, 0, 0, view.d / f, view.tx / f, view.ty / f});
    }
    return m;
}

Point PlayerClipHost::LocalToGlobal(TimelineThread* clip, Point point, bool withView) {
    return MatrixTransformPoint(ToGlobal(clip, withView), point);
}

Point PlayerClipHost::GlobalToLocal(TimelineThread* clip, Point point, bool withView) {
    return MatrixTransformPoint(MatrixInvert(ToGlobal(clip, withView)), point);
}

Rect PlayerClipHost::GlobalBounds(TimelineThread* clip, bool withView) {
    if (!clip || !clip->instance) return Rect{};
    return ContentBounds(*clip->instance, ToGlobal(clip, withView), 0);
}

// A script changed the display copy: it goes to the instance, which from
// now on follows the script rather than its timeline's placements.
void PlayerClipHost::Invalidate(TimelineThread* clip) {
    ClipState* state = StateOf(clip, false);
    if (!state || !clip->instance) return;
    DisplayObject& d = *clip->instance;
    const ClipDisplay& display = state->display;
    if (display.matrix != d.matrix || !SameColorTerms(display.colorTransform, d.colorTransform))
        d.scriptControlled = 1;
    d.matrix = display.matrix;
    d.colorTransform = display.colorTransform;
    bool hidden = d.visible && !display.visible;
    d.visible = display.visible;
    d.dirty = 1;
    if (hidden) player_.input.FocusHidden(d);
}

void PlayerClipHost::RenameClip(TimelineThread* clip, const char* name) {
    if (!clip || !clip->instance || !name) return;
    if (!clip->instance->name.Assign(name)) return;
    DropCachedPaths(clip->instance);
    RebindFields(*clip->instance);
}

bool PlayerClipHost::GetPlayerProperty(TimelineThread* clip, int index, ScriptValue& out) {
    PlayerDisplay& display = player_.display;
    switch (index) {
    case PROP_FRAMES_READY:
        if (!clip)
            SetNumber(out, 0);
        else if (clip->root == clip)
            SetNumber(out, std::min(clip->root->lastFrameLoaded, clip->frameCount));
        else
            SetNumber(out, clip->frameCount);
        return true;
    case PROP_DROP_PATH:
        SetString(out, clip && clip->instance && clip->instance->dropTarget ? clip->instance->dropTarget.Get() : "");
        return true;
    case PROP_SMOOTHING:
        SetNumber(out, display.quality != QUALITY_HIGH ? 0 : display.bestQuality ? 2 : 1);
        return true;
    case PROP_SOURCE_URL:
        SetString(out, clip && clip->root && clip->root->url ? clip->root->url.Get() : "");
        return true;
    case PROP_SOUND_LEAD: SetNumber(out, player_.streamBufferSeconds); return true;
    case PROP_QUALITY_NAME: {
        // A setting no name stands for (best low quality, automatic medium)
        // reads as undefined.
        int code = display.quality | (display.autoQuality ? 0x08 : 0) | (display.bestQuality ? 0x10 : 0);
        DestroyValue(out);
        for (const QualityName* q = QUALITY_NAMES; q->name; q++)
            if (q->code == code) SetString(out, q->name);
        return true;
    }
    case PROP_FOCUS_OUTLINE:
        SetNumber(out, player_.input.showFocus ? 1 : 0);
        return true;
    case PROP_POINTER_X:
    case PROP_POINTER_Y: {
        // The pointer in the clip's own space, in pixels.
        Point local = GlobalToLocal(clip, player_.input.mousePosition, true);
        SetNumber(out, double(index == PROP_POINTER_X ? local.x : local.y) / 20.0);
        return true;
    }
    default: return false;
    }
}

void PlayerClipHost::SetPlayerProperty(TimelineThread* clip, int index, const ScriptValue& value) {
    PlayerDisplay& display = player_.display;
    (void)clip;
    if (index == PROP_SOUND_LEAD) {
        player_.streamBufferSeconds = WrapToInt32(ToNumber(engine.Rules(), value, true));
        return;
    }
    if (index == PROP_FOCUS_OUTLINE) {
        player_.input.showFocus = ToNumber(engine.Rules(), value, true) != 0;
        player_.InvalidateRect(player_.input.focusRect);
        return;
    }
    if (index == PROP_SMOOTHING) {
        double v = ToNumber(engine.Rules(), value, true);
        display.quality = v != 0 ? QUALITY_HIGH : QUALITY_LOW;
        display.bestQuality = v > 1;
        display.autoQuality = false;
        display.UpdateView(VIEW_INVALIDATE);
        return;
    }
    if (index != PROP_QUALITY_NAME) return;
    char* text = ToString(engine.Rules(), value);
    if (!text) return;
    for (const QualityName* q = QUALITY_NAMES; q->name; q++) {
        if (!EqualsIgnoringCase(q->name, text)) continue;
        display.quality = q->code & 3;
        display.autoQuality = (q->code & 0x08) != 0;
        display.bestQuality = (q->code & 0x10) != 0;
        display.UpdateView(VIEW_INVALIDATE);
        break;
    }
    FreeText(text);
}

void PlayerClipHost::StartDrag(TimelineThread* clip, bool lockCenter, const Rect* constraint) {
    player_.input.StartDrag(clip, lockCenter, constraint);
}

void PlayerClipHost::EndDrag() { player_.input.EndDrag(); }

void PlayerClipHost::ToggleQuality() {
    PlayerDisplay& display = player_.display;
    display.autoQuality = false;
    display.quality = display.quality == QUALITY_HIGH ? QUALITY_LOW : QUALITY_HIGH;
    display.UpdateView(VIEW_INVALIDATE);
}

void PlayerClipHost::StopAllSounds() {
    if (player_.sound) player_.sound->StopAllSounds();
}

int32_t PlayerClipHost::ClipDepth(TimelineThread* clip) {
    return clip && clip->instance ? clip->instance->depth : -1;
}

// A copy of the clip's instance beside it, under the new name, at a depth
// the script chose (whatever was there goes first).
void PlayerClipHost::DuplicateClip(TimelineThread* clip, const char* name, int32_t depth) {
    if (!clip || !clip->instance || !name || LevelOf(clip) >= 0) return;
    DisplayObject& source = *clip->instance;
    DisplayObject* parent = source.parent;
    if (!parent || parent == &player_.stage.root) return;
    player_.stage.RemoveAtDepth(parent, depth);
    PlaceRequest request;
    request.flags = PLACE_CHARACTER | PLACE_MATRIX | PLACE_COLOR_TRANSFORM | PLACE_RATIO | PLACE_NAME;
    if (source.ShowsKind(KIND_LOADED_MOVIE)) request.flags |= PLACE_SHARES_MOVIE;
    request.character = source.character;
    request.depth = depth;
    request.matrix = source.matrix;
    request.colorTransform = source.colorTransform;
    request.ratio = 0xFFFF;
    request.name = name;
    player_.stage.Place(parent, request);
    MoveQueuedActions();
}

// The running list may belong to the clip, so its timeline stays until
// the outermost run has ended; a drag of it ends now.
void PlayerClipHost::RemoveClip(TimelineThread* clip) {
    if (clip) player_.input.drag.ClipGone(*clip);
    if (ClipState* state = StateOf(clip, true)) state->removePending = true;
}

// Each removal may take other states with it (the clip's children), so the
// list is searched again from its head after every one.
void PlayerClipHost::AfterOutermostRun() {
    for (;;) {
        ClipState* state = states_;
        while (state && !state->removePending) state = state->next;
        if (!state) return;
        state->removePending = false;
        TimelineThread* clip = state->clip;
        int32_t level = LevelOf(clip);
        if (level >= 0)
            player_.levels.Remove(level);
        else if (clip->instance && clip->instance->parent)
            player_.stage.RemoveInstance(clip->instance);
    }
}

uint32_t PlayerClipHost::Milliseconds() {
    return uint32_t(uint64_t(player_.clock->NowMs() - clockOrigin_) & 0x7FFFFFFF);
}

void PlayerClipHost::VisitRoots(ObjectVisitor visit, void* arg) {
    for (ClipState* state = states_; state; state = state->next) visit(state->variables, arg);
}

}  // namespace qvz
