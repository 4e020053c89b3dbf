// PlayerField and the player's edit text hooks: a field is made when its
// instance is placed, bound and filled when the instance is attached, and
// freed with the instance.
#include "player/player_fields.h"

#include <new>

#include "player/player.h"
#include "player/player_clip_host.h"
#include "script/targets.h"
#include "script/value.h"
#include "geom/matrix.h"
#include "platform/text_device_freetype.h"
#include "text/outline_canvas.h"

namespace qvz {

namespace {

// Reads the definition through a newly opened reader on every call, so each placed instance gets a
// record of its own.
EditFieldRecord ReadRecord(const DisplayObject& instance) {
    EditFieldRecord record;
    TagReader reader = instance.character->OpenDefinition();
    ReadEditFieldRecord(reader, &record);
    return record;
}

// Editable fields take the keyboard focus, with all their text selected.
class PlayerFieldInput : public FieldInput {
public:
    // Either flag alone keeps the field out of the Tab order and makes SetFocus refuse it: a
    // read-only field never takes the text focus here, even if its text can be selected.
    bool Focusable(const DisplayObject& instance) override {
        PlayerField* field = FieldOf(instance);
        return field && !(field->text.Flags() & (EDIT_READ_ONLY | EDIT_NO_SELECT));
    }
    Rect Bounds(const DisplayObject& instance) override {
        return instance.character ? instance.character->bounds : Rect{};
    }
    // PlayerInput::SetFocus calls this just before it stores the instance in textFocus, so nothing
    // here may rely on HasFocus being true yet. The dirty mark gets the selection and caret drawn.
    void TakeTextFocus(DisplayObject& instance) override {
        if (PlayerField* field = FieldOf(instance)) {
            field->text.SetSelection(0, field->text.CharacterCount(), false);
            field->ShowCaretNow();
            instance.dirty = 1;
        }
    }
    void DropTextFocus(DisplayObject& instance) override { instance.dirty = 1; }
    bool KeyToField(DisplayObject& instance, uint32_t key, uint32_t modifiers) override {
        PlayerField* field = FieldOf(instance);
        if (!field) return false;
        // Key may run scripts that remove the field, so neither the field nor the instance is used
        // after it.
        field->Key(key, modifiers);
        return true;
    }
};

// Null until the scripts are ready. Callers then skip binding and variable access, and the field
// works from its initial text alone.
ScriptEngine* EngineOf(Player& player) {
    return player.scripts && player.scripts->ready ? &player.scripts->engine : nullptr;
}

}  // namespace

PlayerField::PlayerField(Player& player, DisplayObject& instance, const EditFieldRecord& record)
    : player_(player),
      instance_(instance),
      fonts_(instance.character->owner->dictionary),
      text(instance.character->bounds, record, this) {
    // The name is copied by its explicit length, because `record` is a temporary of CreateEditText
    // and is gone once the constructor returns.
    name_.Assign(record.variableName.bytes, size_t(record.variableName.length));
}

PlayerField::~PlayerField() {
    ScriptEngine* engine = EngineOf(player_);
    // The binding holds a bare pointer to this field, so it must be removed under the same full
    // name it was made with.
    if (engine && !boundName_.Empty()) Unbind(*engine, boundName_.CStr(), this);
    ReleaseLayers();
}

// Gives both layers back to the display's own pools. Layers built from other pools, as for a
// printed page, belong to their caller and must not end up in these two members.
void PlayerField::ReleaseLayers() {
    ReleaseRenderObject(player_.display.renderPools, overlay);
    ReleaseRenderObject(player_.display.renderPools, clip);
}

// The search starts at the parent, not at the instance itself, and gives null when no ancestor has
// a thread. Binding and variable access are then both skipped.
TimelineThread* PlayerField::ParentClip() const {
    for (DisplayObject* p = instance_.parent; p; p = p->parent) {
        if (p->thread) return p->thread;
    }
    return nullptr;
}

void PlayerField::BindVariable() {
    ScriptEngine* engine = EngineOf(player_);
    // Taken before the name is reset, since it decides at the end whether to refresh. A field
    // bound for the first time is not refreshed here; AttachEditText does that itself.
    bool wasBound = !boundName_.Empty();
    if (engine && wasBound) Unbind(*engine, boundName_.CStr(), this);
    boundName_.Reset();
    TimelineThread* parent = ParentClip();
    if (engine && parent && !name_.Empty()) {
        char* full = FullVariableName(*engine, parent, name_.CStr());
        // The name is kept only when Bind succeeds, so a non-empty boundName_ means there is a
        // binding to undo. Every later test for "bound" relies on this.
        if (full && Bind(*engine, full, this)) boundName_.Assign(full, strlen(full));
        FreeText(full);
    }
    if (wasBound) RefreshFromVariable();
}

void PlayerField::RefreshFromVariable() {
    ScriptEngine* engine = EngineOf(player_);
    TimelineThread* parent = ParentClip();
    bool shown = false;
    if (engine && parent && !boundName_.Empty()) {
        ScriptValue value;
        GetVariable(*engine, parent, name_.CStr(), value);
        // Any defined value wins over the initial text, even one that converts to an empty string.
        // Only an undefined variable falls through to the initial text below.
        if (value.tag != VALUE_UNDEFINED) {
            char* content = ToString(engine->Rules(), value);
            if (content) ShowText(content);
            FreeText(content);
            shown = true;
        }
        DestroyValue(value);
    }
    OwnedText initial;
    if (!shown && (text.Flags() & EDIT_HAS_TEXT) &&
        initial.Assign(text.InitialText().bytes, size_t(text.InitialText().length))) {
        ShowText(initial.CStr());
        // An unbound field still shows its initial text, but has no variable to give it to.
        if (engine && parent && !boundName_.Empty()) {
            ScriptValue value;
            SetString(value, initial.CStr());
            SetVariable(*engine, parent, name_.CStr(), value, false);
            DestroyValue(value);
        }
    }
    // Comes after the text is settled, so that the remembered selection and scrolls apply to the
    // final content and are not lost when it is set.
    RestoreFocus();
}

void PlayerField::RestoreFocus() {
    const FieldFocusMemory* memory = player_.fieldFocusMemory;
    // The instance was probably made anew during the seek, so its own address proves nothing. It
    // counts as the same field when the variable name, parent, depth and character all agree. The
    // remembered pointers are only compared here, not followed.
    if (!memory || boundName_.Empty() || !EqualsIgnoringCase(memory->name.CStr(), boundName_.CStr()) ||
        memory->parent != instance_.parent || memory->depth != instance_.depth ||
        memory->character != instance_.character) {
        return;
    }
    text.SetSelection(memory->anchor, memory->caret, true);
    text.SetHScroll(memory->hScroll);
    text.SetTopLine(memory->topLine);
    // Both focuses are set directly. Going through SetFocus would call TakeTextFocus, which
    // selects all the text and so discards the selection just restored.
    player_.input.textFocus = &instance_;
    player_.input.keyboardFocus = &instance_;
    instance_.dirty = 1;
}

// Changes only what is displayed; the variable is not written, so a binding can call this with the
// variable's own new value.
void PlayerField::ShowText(const char* value) {
    text.SetFieldText(value);
    instance_.dirty = 1;
}

void PlayerField::ScrollTo(int32_t line) {
    text.SetTopLine(line);
    instance_.dirty = 1;
}

bool PlayerField::HasFocus() const { return player_.input.textFocus == &instance_; }

// Font ids are looked up in the dictionary of the movie that owns the character, as the same id
// can mean another font in another movie.
bool PlayerField::DescribeFont(uint16_t id, FieldFont* font) const {
    return FieldFontOf(instance_.character->owner->dictionary.Find(id), font);
}

// Gives the matrix of the latest draw, and false before the first one, when matrix_ holds nothing
// useful.
bool PlayerField::FieldMatrix(const EditText&, Matrix* matrix) const {
    if (!displayed_) return false;
    *matrix = matrix_;
    return true;
}

bool PlayerField::ShowsCaret(const EditText&) const { return HasFocus() && player_.caretBlink.Shown(); }

void PlayerField::ShowCaretNow() { player_.caretBlink.Restart(player_.clock->NowMs()); }

void BlinkFocusedCaret(Player& player) {
    // Advance comes first in the test so that the blink timer keeps moving even while no field has
    // the focus.
    if (!player.caretBlink.Advance(player.clock->NowMs()) || !player.input.textFocus) return;
    player.input.textFocus->dirty = 1;
    player.display.RequestRedraw();
}

void PlayerField::BuildRenderData(const RenderContext& context, RenderObject& object,
                                  const AccumulatedTransform& transform) {
    // Device-mode fields have no outline layers; DrawDeviceFields paints them instead.
    if (!(text.Flags() & EDIT_OUTLINES)) return;
    // The layers of the previous build go back to the pools before overlay and clip are filled
    // again.
    ReleaseLayers();
    BuildLayers(*context.pools, context.view ? context.view->factor : 1, transform, object, overlay, clip);
}

void PlayerField::BuildLayers(RenderPools& pools, int32_t factor, const AccumulatedTransform& transform,
                              RenderObject& object, RenderObject& overlayLayer, RenderObject& clipLayer) {
    if (!(text.Flags() & EDIT_OUTLINES)) return;
    // Set before drawing, because EditText may ask for the matrix through FieldMatrix while it
    // draws.
    matrix_ = transform.matrix;
    displayed_ = true;
    RenderOutlineCanvas canvas(pools, object, overlayLayer, clipLayer, instance_.clipDepth != 0, factor);
    text.PaintTarget().canvas = &canvas;
    text.PaintTarget().transform = transform.colorTransform;
    text.DrawField(nullptr);
    // The canvas lives on this stack frame, so the paint target must not keep its address after
    // the return.
    text.PaintTarget().canvas = nullptr;
}

void PlayerField::DrawDevice(TextDevice& device, const Matrix& pixels, const ColorTransform& transform) {
    matrix_ = pixels;
    displayed_ = true;
    text.PaintTarget().transform = transform;
    text.DrawField(&device);
}

namespace {

void DrawDeviceFieldTree(DisplayObject& instance, const AccumulatedTransform& parent, TextDevice& device,
                         const Matrix& toPixels) {
    // A hidden instance hides its whole subtree, so its children are not visited either.
    if (!instance.visible) return;
    AccumulatedTransform transform = ChildTransform(parent, instance);
    PlayerField* field = FieldOf(instance);
    if (field && !(field->text.Flags() & EDIT_OUTLINES)) {
        field->DrawDevice(device, MatrixConcat(transform.matrix, toPixels), transform.colorTransform);
    }
    for (DisplayObject* child = instance.firstChild; child; child = child->nextSibling)
        DrawDeviceFieldTree(*child, transform, device, toPixels);
}

}  // namespace

void DrawDeviceFields(const RenderContext& context, const Rect& pixelRect) {
    DeviceBitmap* bitmap = context.bitmap;
    if (!context.displayList->deviceTextPresent || !bitmap || !bitmap->bits || bitmap->bottomUp ||
        bitmap->format != FORMAT_32 || !context.view) {
        return;
    }
    // The stride is given in bytes and the target counts 32-bit pixels: 2560 bytes make a row of
    // 640.
    PixelTarget target{reinterpret_cast<uint32_t*>(bitmap->bits), bitmap->width, bitmap->height, bitmap->stride / 4};
    TextDevice* device = FreeTypeTextBackend::Instance().CreateBitmapDevice(target);
    if (!device) return;
    device->IntersectClip(pixelRect.xmin, pixelRect.ymin, pixelRect.xmax, pixelRect.ymax);
    // The view matrix maps to sub-pixels; fields draw in whole pixels.
    Fixed inverseFactor = FIXED_ONE / (context.view->factor > 0 ? context.view->factor : 1);
    Matrix toPixels{inverseFactor, 0, 0, inverseFactor, 0, 0};
    AccumulatedTransform root{context.view->viewMatrix, ColorTransform()};
    DisplayObject& top = context.displayList->root;
    // A start instance is placed directly under the view matrix, without the transforms of its
    // ancestors. Otherwise the root's children are, and the root's visibility is checked here
    // because the tree walk never sees the root itself.
    if (context.startInstance) {
        DrawDeviceFieldTree(*context.startInstance, root, *device, toPixels);
    } else if (top.visible) {
        for (DisplayObject* child = top.firstChild; child; child = child->nextSibling)
            DrawDeviceFieldTree(*child, root, *device, toPixels);
    }
    delete device;
}

void RebindFields(DisplayObject& top) {
    // The walk follows the tree's own links and ends back at `top`.
    for (DisplayObject* d = &top; d;) {
        if (PlayerField* field = FieldOf(*d)) field->BindVariable();
        if (d->firstChild) {
            d = d->firstChild;
            continue;
        }
        while (d != &top && !d->nextSibling) d = d->parent;
        // Reaching `top` ends the walk before its nextSibling is read, so siblings of `top` stay
        // out. With children A (holding A1) and B, the order is top, A, A1, B.
        d = d == &top ? nullptr : d->nextSibling;
    }
}

// ====================== the player's hooks ======================

void Player::SeekStarting(TimelineThread&) {
    PlayerField* field = input.textFocus ? FieldOf(*input.textFocus) : nullptr;
    // An unbound field is not remembered, since RestoreFocus recognises a field by its full
    // variable name.
    if (!field || !*field->BoundName()) return;
    void* block = AllocBlock(sizeof(FieldFocusMemory));
    if (!block) return;
    // Frees what an earlier seek may have left, so at most one memory exists. The values below are
    // copies because the seek may free the focused field.
    SeekFinished(*this);
    auto* memory = new (block) FieldFocusMemory;
    memory->name.Assign(field->BoundName(), strlen(field->BoundName()));
    memory->parent = input.textFocus->parent;
    memory->depth = input.textFocus->depth;
    memory->character = input.textFocus->character;
    memory->anchor = field->text.Anchor();
    memory->caret = field->text.Caret();
    memory->topLine = field->text.TopLine();
    memory->hScroll = field->text.HScroll();
    fieldFocusMemory = memory;
}

void Player::SeekFinished(TimelineThread&) {
    if (!fieldFocusMemory) return;
    // The block came from AllocBlock with placement new, so it is destroyed by hand and then
    // freed. Once the pointer is null, RestoreFocus does nothing.
    fieldFocusMemory->~FieldFocusMemory();
    FreeBlock(fieldFocusMemory);
    fieldFocusMemory = nullptr;
}

void* Player::CreateEditText(DisplayObject& placed) {
    // The PlayerField constructor follows character and owner without checking them.
    if (!placed.character || !placed.character->owner) return nullptr;
    // One object serves every player, which works because it has no state and finds the field
    // through the instance it is given.
    static PlayerFieldInput fieldInput;
    if (!input.fields) input.fields = &fieldInput;
    void* block = AllocBlock(sizeof(PlayerField));
    return block ? new (block) PlayerField(*this, placed, ReadRecord(placed)) : nullptr;
}

void Player::AttachEditText(DisplayObject& placed) {
    PlayerField* field = FieldOf(placed);
    if (!field) return;
    field->BindVariable();
    // Needed for a first binding, which BindVariable does not follow with a refresh. It must come
    // second, as the variable is read only under a bound name.
    field->RefreshFromVariable();
}

void Player::FreeEditText(DisplayObject& placed) {
    PlayerField* field = FieldOf(placed);
    // Cleared before the destructor runs, so FieldOf no longer finds the field while it is being
    // taken down. Dropping textFocus likewise keeps the caret blink and SeekStarting from
    // following a removed instance.
    placed.editText = nullptr;
    if (input.textFocus == &placed) input.textFocus = nullptr;
    if (!field) return;
    field->~PlayerField();
    FreeBlock(field);
}

}  // namespace qvz
