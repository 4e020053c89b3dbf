// The script engine of a player and the clip tree it sees: every timeline
// on the player's display list is a clip, its DisplayObject gives name,
// transform, visibility and depth. Invariant: a timeline's `scriptObject`
// is null or points at exactly one ClipState in this host's list, and the
// state goes when the timeline does (or when the host does, whichever is
// first).
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/clip_host.h"
#include "script/clip_properties.h"
#include "script/engine.h"
#include "sound/sound_mixer.h"

namespace qvz {

struct DisplayObject;
struct MovieRoot;
struct Player;
class PlayerField;

// The level number of the hidden global clip, above every named level.
constexpr int32_t GLOBAL_CLIP_LEVEL = 15999;

// What a timeline keeps for scripts, reached through its `scriptObject`.
struct ClipState {
    TimelineThread* clip = nullptr;
    ClipState* previous = nullptr;
    ClipState* next = nullptr;
    ScriptObject* variables = nullptr;
    ClipDisplay display;
    // A script removed the clip; it leaves the stage after the run.
    bool removePending = false;
    // The transform scripts gave the clip's sounds.
    ScriptSoundTransform sound;
};

// Requests that are not host commands (loads, links): a later loader takes
// them; without one they are dropped.
class RequestHandler {
public:
    virtual ~RequestHandler() = default;
    // Takes ownership of the request (free it with FreeURLRequest).
    virtual void StartRequest(URLRequest* request);
};

class PlayerClipHost : public ClipHost, public SoundTransformSource {
public:
    // Attaches itself to the player, with the hidden global clip holding
    // the built-in classes; `ready` tells whether the engine could be set
    // up (without memory the player runs without scripts). Destroy it
    // before the player.
    explicit PlayerClipHost(Player& player);
    ~PlayerClipHost() override;
    PlayerClipHost(const PlayerClipHost&) = delete;
    PlayerClipHost& operator=(const PlayerClipHost&) = delete;

    bool ready = false;
    ScriptEngine engine;
    RequestHandler* requests = nullptr;

    // Moves the display list's queued action blocks into the engine and
    // runs them; after the outermost run, host commands go to the sink.
    void RunQueued(bool nested);
    // Player hooks for timelines.
    void ThreadUnregistered(TimelineThread& thread);
    void ThreadDestroyed(TimelineThread& thread);
    void RefreshClipProperties(TimelineThread& thread);
    // Sets the player's mark variable on the level's root clip.
    void MarkLevel(MovieRoot& level);
    // The level's movie was dropped for a new one: its root clip starts
    // with no variables and the display state of a fresh clip.
    void LevelReplaced(MovieRoot& level);

    // ClipHost.
    TimelineThread* RootClip() override;
    TimelineThread* LevelClip(int32_t level) override;
    int32_t LevelOf(TimelineThread* clip) override;
    TimelineThread* ParentClip(TimelineThread* clip) override;
    TimelineThread* ChildClip(TimelineThread* clip, const char* name) override;
    void VisitChildNames(TimelineThread* clip, NameVisitor visit, void* arg) override;
    const char* ClipName(TimelineThread* clip) override;
    ScriptObject* VariablesOf(TimelineThread* clip) override;
    bool IsLegacyClip(TimelineThread* clip) override;
    int32_t CurrentFrame(TimelineThread* clip) override;
    void GotoFrame(TimelineThread* clip, int32_t frame) override;
    void Play(TimelineThread* clip) override;
    void Stop(TimelineThread* clip) override;
    int32_t FindLabel(TimelineThread* clip, const char* label) override;
    void CollectFrameActions(TimelineThread* clip, int32_t frame, ScriptQueue& out) override;
    int32_t LastFrameLoaded(TimelineThread* clip) override;
    int32_t FrameCount(TimelineThread* clip) override;
    ClipDisplay* DisplayOf(TimelineThread* clip) override;
    Rect BoundsInParent(TimelineThread* clip, const Matrix& m) override;
    void Invalidate(TimelineThread* clip) override;
    Point LocalToGlobal(TimelineThread* clip, Point point, bool withView) override;
    Point GlobalToLocal(TimelineThread* clip, Point point, bool withView) override;
    Rect GlobalBounds(TimelineThread* clip, bool withView) override;
    void RenameClip(TimelineThread* clip, const char* name) override;
    bool GetPlayerProperty(TimelineThread* clip, int index, ScriptValue& out) override;
    void SetPlayerProperty(TimelineThread* clip, int index, const ScriptValue& value) override;
    void ToggleQuality() override;
    void StopAllSounds() override;
    void StartDrag(TimelineThread* clip, bool lockCenter, const Rect* constraint) override;
    void EndDrag() override;
    void DuplicateClip(TimelineThread* clip, const char* name, int32_t depth) override;
    int32_t ClipDepth(TimelineThread* clip) override;
    void RemoveClip(TimelineThread* clip) override;
    void AfterOutermostRun() override;
    TimelineThread* GlobalClip() override;
    bool LoadGlobalClip(const uint8_t* movie, size_t length) override;
    uint32_t Milliseconds() override;
    void VisitRoots(ObjectVisitor visit, void* arg) override;
    // ClipHost: the natives of the built-in classes (player/player_natives_host.cpp).
    void AttachExport(TimelineThread* clip, const char* exportName, const char* name, int32_t depth) override;
    void ExchangeDepths(TimelineThread* clip, int32_t depth) override;
    bool HitShapeAt(TimelineThread* clip, Point stagePoint) override;
    double BytesTotal(TimelineThread* clip) override;
    double BytesLoaded(TimelineThread* clip) override;
    uint8_t KeyState(int32_t key) override;
    int32_t LastKeyCode() override;
    int32_t LastKeyCharacter() override;
    bool SetPointerHidden(bool hidden) override;
    void RequestRepaint() override;
    TimelineThread* KeyboardFocusClip() override;
    bool FocusFirstButton(TimelineThread* clip) override;
    bool FocusBoundField(BoundField& field) override;
    bool TextFocusSelection(int32_t& anchor, int32_t& caret) override;
    bool SetTextFocusSelection(int32_t anchor, int32_t caret) override;
    bool TextFocusVariable(TimelineThread*& clip, const char*& name) override;
    ScriptSoundTransform* SoundTransformOf(TimelineThread* clip) override;
    void SoundTransformChanged() override;
    int32_t ExportedCharacterId(TimelineThread* clip, const char* name) override;
    void StartScriptSound(TimelineThread* clip, int32_t id, double offsetSeconds, int32_t loops) override;
    void StopClipSounds(TimelineThread* clip, const char* name) override;
    int32_t TokenizeMarkup(char* text, MarkupTokenSink& sink) override;
    // SoundTransformSource: the owner's transform combined with its
    // ancestors' and the player's.
    SoundTransform TransformFor(TimelineThread* owner) override;

private:
    // A clip a script removed: gone for lookups and enumeration at once,
    // destroyed after the outermost run.
    bool RemovedByScript(const DisplayObject& instance);
    bool CreateGlobalClip();
    void DestroyGlobalClip();
    ClipState* StateOf(TimelineThread* clip, bool create);
    void ReleaseState(ClipState* state);
    void MoveQueuedActions();
    void StartRequests();
    // A script asked for a repaint: the view is asked to draw now that
    // the event's scripts have run.
    void PaintIfRequested();
    // The field holding the text focus, or null.
    PlayerField* TextFocusField() const;
    Matrix ToGlobal(TimelineThread* clip, bool withView) const;

    Player& player_;
    ClipState* states_ = nullptr;
    MovieRoot* globalClip_ = nullptr;
    bool classesLoaded_ = false;  // the class movie loaded into the global clip
    int64_t clockOrigin_ = 0;
    bool startingRequests_ = false;
    bool repaintRequested_ = false;
    ScriptSoundTransform globalSound_;
};

}  // namespace qvz
