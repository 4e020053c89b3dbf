// The player's side of the built-in classes' natives: attaching exported
// characters, depth swaps, shape hit tests, byte counts, key state, the
// pointer, the repaint request, the keyboard focus and the focused field's
// selection, the sound transforms scripts set, and the markup tokenizer.
// Every clip hook works on the clip's own instance and does nothing for a
// clip without one.
#include <cstring>
#include <utility>

#include "geom/matrix.h"
#include "geom/rect.h"
#include "player/button_hit_test.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "player/player_fields.h"
#include "player/player_sound.h"
#include "player/render_update.h"
#include "sound/start_sound.h"
#include "text/markup_tokenizer.h"

namespace qvz {

namespace {

// The first button of the subtree, the instance itself first, then its
// children in depth order, depth first; the walk is capped like placing.
DisplayObject* FirstButton(DisplayObject& instance, int nesting) {
    if (instance.ShowsKind(KIND_BUTTON)) return &instance;
    // An instance at the limit is still tested itself, but its children are not.
    if (nesting >= MAX_PLACE_NESTING) return nullptr;
    for (DisplayObject* child = instance.firstChild; child; child = child->nextSibling)
        if (DisplayObject* found = FirstButton(*child, nesting + 1)) return found;
    return nullptr;
}

// The first letter is the output side and the second the input: lr is how much of the right input
// goes to the left output.
SoundTransform ToMixerTransform(const ScriptSoundTransform& t) {
    SoundTransform m;
    m.volume = t.volume;
    m.leftFromLeft = t.ll;
    m.leftFromRight = t.lr;
    m.rightFromLeft = t.rl;
    m.rightFromRight = t.rr;
    return m;
}

}  // namespace

void PlayerClipHost::AttachExport(TimelineThread* clip, const char* exportName, const char* name, int32_t depth) {
    if (!clip || !clip->instance || !clip->root) return;
    // The export is looked up before anything is removed, so an unknown name leaves the depth as
    // it was.
    CharacterEntry* exported = clip->root->dictionary.FindExport(exportName);
    if (!exported) return;
    DisplayObject& parent = *clip->instance;
    PlaceRequest request;
    request.flags = PLACE_CHARACTER | PLACE_NAME;
    request.character = exported;
    request.depth = depth;
    request.ratio = 0xFFFF;
    request.name = name;
    // The new child takes over the parent's clip depth, when it has one.
    if (parent.clipDepth) {
        request.flags |= PLACE_CLIP_DEPTH;
        request.clipDepth = parent.clipDepth;
    }
    // Whatever holds the depth goes first, so that the new instance finds it free.
    player_.stage.RemoveAtDepth(&parent, depth);
    player_.stage.Place(&parent, request);
    MoveQueuedActions();
}

void PlayerClipHost::ExchangeDepths(TimelineThread* clip, int32_t depth) {
    // Levels are refused here, as is a clip whose instance has no parent to reorder it in.
    if (!clip || !clip->instance || !clip->instance->parent || LevelOf(clip) >= 0) return;
    DisplayObject* parent = clip->instance->parent;
    DisplayObject* other = DisplayList::ChildAtOrAfter(parent, depth);
    // The lookup may return the next child above the depth. With 5 asked for and the nearest child
    // at 7 there is no partner, and the clip simply moves. The partner must be found before the
    // move, since afterwards the clip itself is at that depth.
    if (other && other->depth != depth) other = nullptr;
    player_.stage.MoveToDepth(parent, clip->instance->depth, parent, depth);
    for (DisplayObject* d : {clip->instance, other}) {
        if (!d) continue;
        d->dirty = 1;
        d->scriptControlled = 1;
    }
}

bool PlayerClipHost::HitShapeAt(TimelineThread* clip, Point stagePoint) {
    if (!clip || !clip->instance) return false;
    DisplayObject& instance = *clip->instance;
    RenderContext context = player_.display.Context();
    UpdateAllBounds(context);  // the shape test starts from the drawn bounds
    Point device = MatrixTransformPoint(player_.display.view.viewMatrix, stagePoint);
    AccumulatedTransform parent{player_.display.view.viewMatrix, ColorTransform()};
    // A child of the stage root has only the view above it; deeper instances need the transform
    // accumulated down to their parent. The instance's own matrix is not part of it.
    if (instance.parent && instance.parent != &player_.stage.root) parent = DeviceTransformOf(context, *instance.parent);
    return HitTree(context, instance, parent, device, true) != nullptr;
}

double PlayerClipHost::BytesTotal(TimelineThread* clip) {
    if (!clip) return 0;
    // A clip that is its own root is a whole movie and reports the declared length; other clips
    // report the length of their character's stream.
    if (clip->root == clip) return clip->root->declaredLength;
    const DisplayObject* d = clip->instance;
    // The unsigned cast keeps a length with the top bit set positive: 0xFFFFFFFF gives 4294967295,
    // not -1.
    return d && d->ShowsKind(KIND_CLIP) ? double(uint32_t(d->character->clip.streamLength)) : 0;
}

double PlayerClipHost::BytesLoaded(TimelineThread* clip) { return clip ? clip->limit : 0; }

uint8_t PlayerClipHost::KeyState(int32_t key) { return player_.input.keys.State(key); }
int32_t PlayerClipHost::LastKeyCode() { return player_.input.keys.lastCode; }
int32_t PlayerClipHost::LastKeyCharacter() { return player_.input.keys.lastCharacter; }

bool PlayerClipHost::SetPointerHidden(bool hidden) {
    bool was = player_.input.cursorHidden;
    player_.input.cursorHidden = hidden;
    // The change shows at once, except where UpdateCursor lets a link or field hint win. The
    // caller gets the previous setting.
    player_.input.UpdateCursor();
    return was;
}

void PlayerClipHost::RequestRepaint() { repaintRequested_ = true; }

void PlayerClipHost::PaintIfRequested() {
    if (!repaintRequested_) return;
    // Several requests before this call end in one redraw. The flag is cleared first, so a request
    // made during the call is kept for the next one.
    repaintRequested_ = false;
    player_.display.RequestRedraw();
}

TimelineThread* PlayerClipHost::KeyboardFocusClip() {
    DisplayObject* focus = player_.input.keyboardFocus;
    // An empty frame counts as no keyboard focus, even if the instance is still recorded:
    // AfterInput empties the frame when button tracking changes.
    if (!focus || player_.input.focusRect.IsEmpty()) return nullptr;
    // The search starts at the parent, so the result is the nearest timeline around the focused
    // instance, not its own. An ancestor without a character ends it with null.
    for (DisplayObject* d = focus->parent; d && d != &player_.stage.root; d = d->parent) {
        if (!d->character) return nullptr;
        if (d->ShowsTimeline()) return d->thread;
    }
    return nullptr;
}

bool PlayerClipHost::FocusFirstButton(TimelineThread* clip) {
    DisplayObject* button = clip && clip->instance ? FirstButton(*clip->instance, 0) : nullptr;
    if (!button) return false;
    player_.input.SetFocus(button);
    // Bit 1 is set only while KeyDown dispatches its event, so 2 records that a key-down handler
    // moved the focus. Outside such a handler the flags stay unchanged.
    if (player_.input.keyFlags & 1) player_.input.keyFlags |= 2;
    return true;
}

bool PlayerClipHost::FocusBoundField(BoundField& bound) {
    // Bound fields of another kind give null and are refused with the focus unchanged.
    auto* field = dynamic_cast<PlayerField*>(&bound);
    if (!field) return false;
    player_.input.SetFocus(&field->Instance());
    if (player_.input.keyFlags & 1) player_.input.keyFlags |= 2;
    return true;
}

PlayerField* PlayerClipHost::TextFocusField() const {
    DisplayObject* focus = player_.input.textFocus;
    return focus ? FieldOf(*focus) : nullptr;
}

// Without a focused field the result is false and both outputs are left as they were.
bool PlayerClipHost::TextFocusSelection(int32_t& anchor, int32_t& caret) {
    PlayerField* field = TextFocusField();
    if (!field) return false;
    anchor = field->text.Anchor();
    caret = field->text.Caret();
    return true;
}

bool PlayerClipHost::SetTextFocusSelection(int32_t anchor, int32_t caret) {
    PlayerField* field = TextFocusField();
    if (!field) return false;
    field->text.SetSelection(anchor, caret, false);
    // The instance must be marked dirty for the new selection to be drawn.
    field->Instance().dirty = 1;
    return true;
}

bool PlayerClipHost::TextFocusVariable(TimelineThread*& clip, const char*& name) {
    PlayerField* field = TextFocusField();
    if (!field) return false;
    clip = field->ParentClip();
    name = field->VariableName();
    return true;
}

// The player's sound asks this host for transforms from the first change
// on; until then every transform is the identity.
ScriptSoundTransform* PlayerClipHost::SoundTransformOf(TimelineThread* clip) {
    if (player_.sound) player_.sound->scriptTransforms = this;
    // A null clip selects the global transform, which applies to every sound.
    if (!clip) return &globalSound_;
    ClipState* state = StateOf(clip, true);
    // The result is null when no state can be had for the clip, so callers must check it before
    // writing.
    return state ? &state->sound : nullptr;
}

// To be called after writing through SoundTransformOf, as the write alone does not reach the
// mixer.
void PlayerClipHost::SoundTransformChanged() {
    if (player_.sound) player_.sound->mixer.RefreshTransforms(*this);
}

SoundTransform PlayerClipHost::TransformFor(TimelineThread* owner) {
    SoundTransform t;
    int steps = 0;
    // The walk goes from the owner outwards, wrapping each ancestor's transform around the result
    // so far, and the global one is applied last. The cap bounds the walk: only the nearest 256
    // clips count.
    for (TimelineThread* clip = owner; clip && steps < 256; clip = ParentClip(clip), steps++) {
        ClipState* state = static_cast<ClipState*>(clip->scriptObject);
        // Clips without script state are passed over, which is the same as an identity transform,
        // and none is created for them here.
        if (state) t = CombineSoundTransforms(ToMixerTransform(state->sound), t);
    }
    return CombineSoundTransforms(ToMixerTransform(globalSound_), t);
}

// The -1 for a missing clip or unknown name can go straight to StartScriptSound, which ignores
// negative ids.
int32_t PlayerClipHost::ExportedCharacterId(TimelineThread* clip, const char* name) {
    if (!clip || !clip->root) return -1;
    CharacterEntry* entry = clip->root->dictionary.FindExport(name);
    return entry ? int32_t(entry->id) : -1;
}

void PlayerClipHost::StartScriptSound(TimelineThread* clip, int32_t id, double offsetSeconds, int32_t loops) {
    // Ids must fit in 16 bits: 65535 is accepted, 65536 is ignored.
    if (!clip || !player_.sound || id < 0 || id > 0xFFFF) return;
    StartEventSound(player_.sound->mixer, *player_.sound, clip, nullptr, id, offsetSeconds, loops);
    // The refresh lets the sound just started take on the transforms that scripts have set.
    SoundTransformChanged();
}

void PlayerClipHost::StopClipSounds(TimelineThread* clip, const char* name) {
    if (!clip || !player_.sound) return;
    // Without a name the clip's stream sound stops too; with a name it is left playing.
    if (!name) player_.StopStreamSound(*clip);
    player_.sound->mixer.StopClipSounds(clip, name);
}

int32_t PlayerClipHost::TokenizeMarkup(char* text, MarkupTokenSink& sink) {
    MarkupTokenizer tokenizer;
    tokenizer.SetInput(OwnedText(text));
    MarkupToken token;
    int32_t status;
    // Each token is reported before its attributes. Any status other than MARKUP_TOKEN_READ ends
    // the loop and is returned, so the caller can tell the normal end from an error.
    while ((status = tokenizer.NextToken(token)) == MARKUP_TOKEN_READ) {
        // A sink that returns false stops the reading at once, and the caller sees that as out of
        // memory.
        if (!sink.Token(token.kind, token.text.CStr(), token.empty != 0)) return MARKUP_OUT_OF_MEMORY;
        for (const MarkupAttribute* a = token.attributes; a; a = a->next)
            if (!sink.Attribute(a->name.CStr(), a->value.CStr())) return MARKUP_OUT_OF_MEMORY;
    }
    return status;
}

}  // namespace qvz
