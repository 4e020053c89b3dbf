// The edit text fields of a player: one PlayerField per placed instance of
// an edit text character, holding the field's EditText with what it asks of
// the player (its movie's fonts, its matrix, the caret) and its binding to
// a script variable. A field lives exactly as long as its instance, and
// unbinds itself when it goes.
#pragma once

#include "core/display_list.h"
#include "player/render_update.h"
#include "script/bindings.h"
#include "text/dictionary_fonts.h"
#include "text/edit_text.h"

namespace qvz {

struct Player;

class PlayerField final : public FieldHost, public BoundField {
public:
    PlayerField(Player& player, DisplayObject& instance, const EditFieldRecord& record);
    ~PlayerField() override;
    PlayerField(const PlayerField&) = delete;
    PlayerField& operator=(const PlayerField&) = delete;

    // Binds the field to its variable's full name (unbinding any earlier
    // name), refreshing the text when it had been bound before.
    void BindVariable();
    // The variable's value, or the initial text (which then becomes the
    // variable's value).
    void RefreshFromVariable();
    // The full variable name the field is bound under ("" when unbound).
    const char* BoundName() const { return boundName_.CStr(); }
    // The variable name as the definition gives it, and the clip it is
    // read from (the nearest clip the field sits in).
    const char* VariableName() const { return name_.CStr(); }
    TimelineThread* ParentClip() const;
    DisplayObject& Instance() const { return instance_; }

    // The outline-mode render data of the field for `transform`: the text
    // into `object`, the box, selection and caret into the overlay, the
    // layout clip into the clip object.
    void BuildRenderData(const RenderContext& context, RenderObject& object,
                         const AccumulatedTransform& transform);
    // The same three layers from `pools` into objects the caller owns (a
    // printed page), leaving the screen's layers alone.
    void BuildLayers(RenderPools& pools, int32_t factor, const AccumulatedTransform& transform,
                     RenderObject& object, RenderObject& overlayLayer, RenderObject& clipLayer);
    // Device mode: draws the field into `device` through `pixels`, its
    // matrix from field units to device pixels.
    void DrawDevice(TextDevice& device, const Matrix& pixels, const ColorTransform& transform);
    RenderObject overlay;
    RenderObject clip;

    // The user's edits (player/player_field_edit.cpp): a key for the field
    // with the text focus, then the write-back to its variable and the
    // change handler; a pointer event at device pixels, then a link it hit.
    // Both may run scripts that remove the field: nothing touches it after.
    void Key(uint32_t number, uint32_t modifiers);
    void Pointer(Point devicePixels, int32_t kind);
    // The caret moved or the field took the text focus: its caret shows.
    void ShowCaretNow();

    // BoundField
    void ShowText(const char* value) override;
    bool HasFocus() const override;
    int32_t TopLine() const override { return text.TopLine(); }
    int32_t MaxTopLine() override { return text.MaxScroll(); }
    void ScrollTo(int32_t line) override;
    // FieldHost
    const FontCatalog* Fonts() const override { return &fonts_; }
    bool DescribeFont(uint16_t id, FieldFont* font) const override;
    bool FieldMatrix(const EditText& field, Matrix* matrix) const override;
    bool ShowsCaret(const EditText& field) const override;
    bool OverwriteMode() const override;
    void SetOverwriteMode(bool on) override;
    TextClipboard* Clipboard() override;
    int64_t NowMs() const override;
    bool ShiftHeld() const override;
    int32_t PointScale() const override;
    void FollowLink(const EditText& field, const char* address, const char* target) override;
    void PlaceInputMethod(Point at, const TextFormat& format) override;

private:
    // Takes the selection, scrolls and focus from the player's memory of
    // the focused field when it names this one.
    void RestoreFocus();
    void ReleaseLayers();
    // True when the variable was set anew from the text.
    bool WriteBack(ScriptEngine& engine, TimelineThread& parent);
    void RunChangeHandler(ScriptEngine& engine, TimelineThread& parent);
    void FollowPendingLink();

    Player& player_;
    DisplayObject& instance_;
    DictionaryFonts fonts_;
    OwnedText name_;       // as the definition gives it
    OwnedText boundName_;  // the full name it is bound under, or empty
    Matrix matrix_;
    bool displayed_ = false;
    // A link the pointer released on, followed once the event is done.
    bool linkPending_ = false;
    OwnedText linkAddress_;
    OwnedText linkTarget_;

public:
    // Last, so that everything it asks of its host is made before it.
    EditText text;
};

// The text focus's field over a seek: its variable, where its instance was
// placed, its selection and its scrolls.
struct FieldFocusMemory {
    OwnedText name;
    const DisplayObject* parent = nullptr;
    int32_t depth = 0;
    const CharacterEntry* character = nullptr;
    int32_t anchor = 0;
    int32_t caret = 0;
    int32_t topLine = 0;
    int32_t hScroll = 0;
};

// Binds every field at or below `top` anew, after a rename changed the
// full names of their variables.
void RebindFields(DisplayObject& top);

// Draws the device-mode fields of the display list, or of the context's
// start instance and its subtree, into the bitmap over what the rasterizer
// painted in `pixelRect` (a 32-bit, top-down bitmap).
void DrawDeviceFields(const RenderContext& context, const Rect& pixelRect);

// The pointer at view pixels for the fields (`kind`: a POINTER_ value): the
// field under it, or the focused one while it drags a selection; and the
// focused field's auto-scroll once a frame (player/player_field_edit.cpp).
void PointerToFields(Player& player, Point pixels, int32_t kind);
void AutoScrollFocusedField(Player& player);
// The window's caret timer: the focused field's caret blinks, its field
// asked to be redrawn at each change (headless runs never call it).
void BlinkFocusedCaret(Player& player);
// The cursor hint of the field under view pixels: 1 over a link, 2 over a
// field that selects, 0 over a field that does not or over no field.
int FieldCursorHint(Player& player, Point pixels);

// What the context menu offers for the field with the text focus (its
// EditAbilities, 0 without one), and whether view pixels lie over it.
uint32_t FocusedFieldAbilities(Player& player);
bool PointerOverFocusedField(Player& player, Point pixels);

// The field an edit text instance holds, or null.
inline PlayerField* FieldOf(const DisplayObject& instance) {
    return static_cast<PlayerField*>(instance.editText);
}

}  // namespace qvz
