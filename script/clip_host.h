// What the script engine asks of the clips it runs for: target resolution,
// variables objects, timeline control, clip properties, the clock and the
// extra collection roots. The player implements it over its display list;
// every method has an inert default, so the engine runs without clips.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/pool.h"
#include "geom/types.h"

namespace qvz {

struct ScriptObject;
struct ScriptValue;
struct TimelineThread;
struct ClipDisplay;
struct ScriptQueue;
struct BoundField;

using ObjectVisitor = void (*)(ScriptObject* object, void* arg);
using NameVisitor = void (*)(const char* name, void* arg);

// A sound transform as scripts change it: volume and the four matrix
// terms in percent (left from left, left from right, right from right,
// right from left).
struct ScriptSoundTransform {
    int32_t volume = 100;
    int32_t ll = 100;
    int32_t lr = 0;
    int32_t rr = 100;
    int32_t rl = 0;
};

// Hears the tokens of a markup text in order: each token's kind, text and
// empty-element flag, then that token's attributes in the tokenizer's list
// order (the reverse of their order in the text). False when it could not
// store what it heard: the reading then ends as out of memory.
class MarkupTokenSink {
public:
    virtual ~MarkupTokenSink() = default;
    virtual bool Token(int32_t kind, const char* text, bool empty) = 0;
    virtual bool Attribute(const char* name, const char* value) = 0;
};

constexpr uint8_t KEY_STATE_DOWN = 0x80;
constexpr uint8_t KEY_STATE_TOGGLED = 0x01;

class ClipHost {
public:
    virtual ~ClipHost() = default;

    // Navigation of the clip tree; paths are parsed by the engine.
    // The level-0 movie's root clip.
    virtual TimelineThread* RootClip() { return nullptr; }
    // The root clip of a level (0..15998), or none.
    virtual TimelineThread* LevelClip(int32_t level) {
        (void)level;
        return nullptr;
    }
    // The level number when the clip is a level's root, else -1.
    virtual int32_t LevelOf(TimelineThread* clip) {
        (void)clip;
        return -1;
    }
    // None above a level's root.
    virtual TimelineThread* ParentClip(TimelineThread* clip) {
        (void)clip;
        return nullptr;
    }
    // A child clip or button named `name` (ignoring ASCII case), first in
    // child-list order.
    virtual TimelineThread* ChildClip(TimelineThread* clip, const char* name) {
        (void)clip, (void)name;
        return nullptr;
    }
    // The names of the named display objects in the clip, in the order of
    // its child list (enumeration lists them before the variables).
    virtual void VisitChildNames(TimelineThread* clip, NameVisitor visit, void* arg) {
        (void)clip, (void)visit, (void)arg;
    }
    // The instance name, or null for an unnamed clip.
    virtual const char* ClipName(TimelineThread* clip) {
        (void)clip;
        return nullptr;
    }
    virtual ScriptObject* VariablesOf(TimelineThread* clip) {
        (void)clip;
        return nullptr;
    }
    // True when the clip belongs to a movie older than version 5.
    virtual bool IsLegacyClip(TimelineThread* clip) {
        (void)clip;
        return false;
    }
    // Timeline control.
    virtual int32_t CurrentFrame(TimelineThread* clip) {
        (void)clip;
        return 0;
    }
    virtual void GotoFrame(TimelineThread* clip, int32_t frame) { (void)clip, (void)frame; }
    virtual void Play(TimelineThread* clip) { (void)clip; }
    virtual void Stop(TimelineThread* clip) { (void)clip; }
    virtual int32_t FindLabel(TimelineThread* clip, const char* label) {
        (void)clip, (void)label;
        return -1;
    }
    // Appends every frame-action list of the clip's frame to `out` with
    // QueueAppend (the clip as each entry's clip).
    virtual void CollectFrameActions(TimelineThread* clip, int32_t frame, ScriptQueue& out) {
        (void)clip, (void)frame, (void)out;
    }
    virtual int32_t LastFrameLoaded(TimelineThread* clip) {
        (void)clip;
        return 16000;
    }

    virtual int32_t FrameCount(TimelineThread* clip) {
        (void)clip;
        return 0;
    }

    // The clip's own display object, or none.
    virtual ClipDisplay* DisplayOf(TimelineThread* clip) {
        (void)clip;
        return nullptr;
    }
    // Bounds of the display object in its parent's space were its matrix `m`.
    virtual Rect BoundsInParent(TimelineThread* clip, const Matrix& m) {
        (void)clip, (void)m;
        return Rect{};
    }
    virtual void Invalidate(TimelineThread* clip) { (void)clip; }
    // Points between the clip's own space and the stage (twips), or the
    // view's pixels with withView; and the clip's bounds on the stage.
    virtual Point LocalToGlobal(TimelineThread* clip, Point point, bool withView) {
        (void)clip, (void)withView;
        return point;
    }
    virtual Point GlobalToLocal(TimelineThread* clip, Point point, bool withView) {
        (void)clip, (void)withView;
        return point;
    }
    virtual Rect GlobalBounds(TimelineThread* clip, bool withView) {
        (void)clip, (void)withView;
        return Rect{};
    }
    // A new instance name: paths cached below the clip are dropped.
    virtual void RenameClip(TimelineThread* clip, const char* name) { (void)clip, (void)name; }
    // Properties that belong to the player (frames ready, drop target,
    // address, quality, focus outline, sound lead, pointer): read reports
    // whether the index is known.
    virtual bool GetPlayerProperty(TimelineThread* clip, int index, ScriptValue& out) {
        (void)clip, (void)index, (void)out;
        return false;
    }
    virtual void SetPlayerProperty(TimelineThread* clip, int index, const ScriptValue& value) {
        (void)clip, (void)index, (void)value;
    }
    virtual void DuplicateClip(TimelineThread* clip, const char* name, int32_t depth) {
        (void)clip, (void)name, (void)depth;
    }
    // Depth of the clip's display object, or -1.
    virtual int32_t ClipDepth(TimelineThread* clip) {
        (void)clip;
        return -1;
    }
    // Removes a clip placed by a script. The clip's timeline must outlive
    // the run (destroy it in AfterOutermostRun), and the actions of every
    // clip removed with it are cancelled with CancelClipActions.
    virtual void RemoveClip(TimelineThread* clip) { (void)clip; }

    // Player-level effects of opcodes; the quality and the drag are the
    // player's, the engine only asks.
    // High quality becomes low, any other high; automatic adjustment ends.
    virtual void ToggleQuality() {}
    virtual void StopAllSounds() {}
    // A script drags `clip`, its centre locked to the pointer or keeping its
    // offset, held inside `constraint` (twips in its parent's space) when
    // there is one. A new drag replaces the one before.
    virtual void StartDrag(TimelineThread* clip, bool lockCenter, const Rect* constraint) {
        (void)clip, (void)lockCenter, (void)constraint;
    }
    // Ends the drag, if there is one.
    virtual void EndDrag() {}

    // The hidden clip whose variables object is the global object, or none
    // (the engine then keeps a global object of its own).
    virtual TimelineThread* GlobalClip() { return nullptr; }
    // Pushes the inflated class movie into the global clip's loader and seeks
    // it to frame 0, which queues its frame actions with the global clip.
    // False when there is no global clip to load.
    virtual bool LoadGlobalClip(const uint8_t* movie, size_t length) {
        (void)movie, (void)length;
        return false;
    }

    // Millisecond clock (top bit clear).
    virtual uint32_t Milliseconds() { return 0; }
    // Objects held outside the object graph (display list, load targets,
    // fields): each is visited as a collection root.
    virtual void VisitRoots(ObjectVisitor visit, void* arg) { (void)visit, (void)arg; }
    // After the outermost run: deferred removals and bound-field refresh.
    virtual void AfterOutermostRun() {}

    // ---- What the natives of the built-in classes ask of the player ----
    // Places the character exported as `exportName` from the clip's movie
    // as the clip's child `name` at `depth`; whatever was there goes first.
    virtual void AttachExport(TimelineThread* clip, const char* exportName, const char* name, int32_t depth) {
        (void)clip, (void)exportName, (void)name, (void)depth;
    }
    // Moves the clip to `depth` among its siblings and the instance there,
    // if any, to the clip's old depth; both follow scripts from then on.
    virtual void ExchangeDepths(TimelineThread* clip, int32_t depth) { (void)clip, (void)depth; }
    // Whether a visible shape of the clip's subtree covers the stage point
    // (twips).
    virtual bool HitShapeAt(TimelineThread* clip, Point stagePoint) {
        (void)clip, (void)stagePoint;
        return false;
    }
    // Bytes of the movie a level's root clip plays (-1 before its header),
    // or of the definition another clip shows; and the bytes held so far.
    virtual double BytesTotal(TimelineThread* clip) {
        (void)clip;
        return 0;
    }
    virtual double BytesLoaded(TimelineThread* clip) {
        (void)clip;
        return 0;
    }
    // Key state of a virtual key 0..255 while the player's window is in
    // front: KEY_STATE_DOWN and KEY_STATE_TOGGLED.
    virtual uint8_t KeyState(int32_t key) {
        (void)key;
        return 0;
    }
    // The key code and character of the last key event, -1 before one.
    virtual int32_t LastKeyCode() { return -1; }
    virtual int32_t LastKeyCharacter() { return -1; }
    // Hides or shows the pointer over the view; returns whether it was
    // hidden before.
    virtual bool SetPointerHidden(bool hidden) {
        (void)hidden;
        return false;
    }
    // The view is painted once the current event's scripts have run.
    virtual void RequestRepaint() {}
    // The clip the keyboard focus sits in (a visible focus only), or none.
    virtual TimelineThread* KeyboardFocusClip() { return nullptr; }
    // Gives the keyboard focus to the first button of the clip's subtree,
    // depth first; or to a bound text field. False when there is none.
    virtual bool FocusFirstButton(TimelineThread* clip) {
        (void)clip;
        return false;
    }
    virtual bool FocusBoundField(BoundField& field) {
        (void)field;
        return false;
    }
    // The text field holding the text focus: its selection (anchor and
    // caret, in characters), a new selection scrolled into view, and its
    // variable name as defined with the clip the name is read from. False
    // and nothing changed while no field has the text focus.
    virtual bool TextFocusSelection(int32_t& anchor, int32_t& caret) {
        (void)anchor, (void)caret;
        return false;
    }
    virtual bool SetTextFocusSelection(int32_t anchor, int32_t caret) {
        (void)anchor, (void)caret;
        return false;
    }
    virtual bool TextFocusVariable(TimelineThread*& clip, const char*& name) {
        (void)clip, (void)name;
        return false;
    }
    // Sound objects. The transform of a clip's sounds, or of the whole
    // player's for no clip, held by the host; null when there is none.
    // After a change, SoundTransformChanged hands it to the sounds playing.
    virtual ScriptSoundTransform* SoundTransformOf(TimelineThread* clip) {
        (void)clip;
        return nullptr;
    }
    virtual void SoundTransformChanged() {}
    // The character id exported as `name` in the clip's movie, or -1.
    virtual int32_t ExportedCharacterId(TimelineThread* clip, const char* name) {
        (void)clip, (void)name;
        return -1;
    }
    // Starts sound `id` of the clip's movie as the clip's sound: an offset
    // in seconds above 0 and a loop count from 1 replace the sound's own.
    virtual void StartScriptSound(TimelineThread* clip, int32_t id, double offsetSeconds, int32_t loops) {
        (void)clip, (void)id, (void)offsetSeconds, (void)loops;
    }
    // Stops the clip's sounds exported as `name`, or with no name all of
    // them and its stream.
    virtual void StopClipSounds(TimelineThread* clip, const char* name) { (void)clip, (void)name; }
    // Takes over `text` (a zero-terminated AllocBlock string), hands every
    // token read from it to `sink` and returns the final status: -1 when the
    // text ended normally, else the tokenizer's negative error (-7, out of
    // memory, also when the sink refuses). Without a tokenizer the text
    // reads as empty.
    virtual int32_t TokenizeMarkup(char* text, MarkupTokenSink& sink) {
        (void)sink;
        FreeBlock(text);
        return -1;
    }
};

}  // namespace qvz
