// The user's edits reaching a player's fields: keys for the field with the
// text focus, the pointer over a field (or dragging in the focused one), the
// pointer shape a field asks for, the focused field's auto-scroll every
// frame, and what an edit starts: the write-back to the bound variable, its
// change handler and followed links.
// Scripts an edit starts run last, after the field is done with itself,
// since they may remove it.
#include <algorithm>
#include <cstring>
#include <string>

#include "geom/matrix.h"
#include "geom/rect.h"
#include "player/button_hit_test.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "player/player_fields.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/targets.h"
#include "script/value.h"

namespace qvz {

namespace {

// Typing inserts until a key toggles it; every field shares it.
bool overwriteMode = false;

ScriptEngine* EngineOf(Player& player) {
    return player.scripts && player.scripts->ready ? &player.scripts->engine : nullptr;
}

// The topmost visible field whose bounds hold `device` (sub-pixels), found
// by the display list's own links from `top` in paint order.
DisplayObject* FieldAt(Player& player, Point device) {
    DisplayObject* found = nullptr;
    DisplayObject& top = player.stage.root;
    const RenderContext& context = player.display.Context();
    for (DisplayObject* d = top.firstChild; d;) {
        if (d->visible && FieldOf(*d) && d->character) {
            Rect bounds = MatrixTransformRect(DeviceTransformOf(context, *d).matrix, d->character->bounds);
            if (RectContainsPoint(bounds, device)) found = d;
        }
        if (d->visible && d->firstChild) {
            d = d->firstChild;
            continue;
        }
        while (d != &top && !d->nextSibling) d = d->parent;
        d = d == &top ? nullptr : d->nextSibling;
    }
    return found;
}

// Fields hit-test their links and selections in device pixels.
Point DevicePixels(const ViewMapping& view, Point device) {
    int32_t factor = view.factor > 0 ? view.factor : 1;
    return {device.x / factor, device.y / factor};
}

void FinishEdit(Player& player) {
    player.stage.PurgeUnloaded();
    player.display.RequestRedraw();
}

}  // namespace

// ====================== keys and the write-back ======================

void PlayerField::Key(uint32_t number, uint32_t modifiers) {
    text.KeyCommand(number, modifiers);
    ShowCaretNow();
    instance_.dirty = 1;
    Player& player = player_;
    ScriptEngine* engine = EngineOf(player);
    TimelineThread* parent = ParentClip();
    if (engine && parent && WriteBack(*engine, *parent)) RunChangeHandler(*engine, *parent);
    FinishEdit(player);
}

bool PlayerField::WriteBack(ScriptEngine& engine, TimelineThread& parent) {
    if (boundName_.Empty()) return false;
    OwnedText now = text.GetFieldText();
    ScriptValue value;
    GetVariable(engine, &parent, name_.CStr(), value);
    bool same = now.Empty();
    if (value.tag != VALUE_UNDEFINED) {
        char* current = ToString(engine.Rules(), value);
        same = current && strcmp(current, now.CStr()) == 0;
        FreeText(current);
    }
    DestroyValue(value);
    if (same) return false;
    ScriptValue updated;
    SetString(updated, now.CStr());
    SetVariable(engine, &parent, name_.CStr(), updated, false);
    DestroyValue(updated);
    return true;
}

// The handler is a frame when the name makes a frame reference (its actions
// run at once), else a function called without arguments.
void PlayerField::RunChangeHandler(ScriptEngine& engine, TimelineThread& parent) {
    std::string handler = std::string(name_.CStr()) + FIELD_CHANGE_SUFFIX;
    Player& player = player_;
    int32_t frame = 0;
    if (TimelineThread* target = ResolveFrame(engine, handler.c_str(), &parent, frame)) {
        ScriptQueue actions;
        engine.Host().CollectFrameActions(target, frame, actions);
        for (uint32_t i = actions.readIndex; i < actions.writeIndex; ++i) QueueAppend(engine.mainQueue, actions.entries[i]);
        QueueFree(actions);
    } else {
        CallFunctionAndRun(engine, nullptr, &parent, handler.c_str(), 0, false);
        Discard(engine);
    }
    player.RunQueuedActions();
}

// ====================== the pointer and links ======================

void PlayerField::Pointer(Point devicePixels, int32_t kind) {
    text.MouseEvent(devicePixels.x, devicePixels.y, kind);
    ShowCaretNow();
    instance_.dirty = 1;
    Player& player = player_;
    if (linkPending_) FollowPendingLink();
    FinishEdit(player);
}

void PlayerField::FollowLink(const EditText&, const char* address, const char* target) {
    if (!displayed_) return;
    linkPending_ = linkAddress_.Assign(address) && linkTarget_.Assign(target ? target : DEFAULT_LINK_TARGET);
}

// A script link calls a function of the field's clip with at most one text
// argument; any other address is a request like a script's own, checked and
// handed to the browser by the same code.
void PlayerField::FollowPendingLink() {
    linkPending_ = false;
    ScriptEngine* engine = EngineOf(player_);
    TimelineThread* parent = ParentClip();
    if (!engine || !parent) return;
    Player& player = player_;
    const char* address = linkAddress_.CStr();
    if (StartsWithIgnoringCase(address, SCRIPT_LINK_PREFIX)) {
        std::string call(address);
        call.erase(0, strlen(SCRIPT_LINK_PREFIX));
        size_t comma = call.find(',');
        int32_t count = 0;
        if (comma != std::string::npos) {
            ScriptValue argument;
            SetString(argument, call.c_str() + comma + 1);
            Push(*engine, argument);
            DestroyValue(argument);
            call.resize(comma);
            count = 1;
        }
        CallFunctionAndRun(*engine, nullptr, parent, call.c_str(), count, false);
        Discard(*engine);
    } else {
        RequestDescription request;
        request.url = address;
        request.window = linkTarget_.CStr();
        QueueURLRequest(*engine, request);
    }
    player.RunQueuedActions();
}

// ====================== what fields ask of the player ======================

bool PlayerField::OverwriteMode() const { return overwriteMode; }
void PlayerField::SetOverwriteMode(bool on) { overwriteMode = on; }
TextClipboard* PlayerField::Clipboard() { return player_.clipboard; }
int64_t PlayerField::NowMs() const { return player_.clock->NowMs(); }
bool PlayerField::ShiftHeld() const { return player_.shiftHeld; }
int32_t PlayerField::PointScale() const { return player_.display.view.factor > 0 ? player_.display.view.factor : 1; }

// Outline fields draw in sub-pixels, device fields in pixels.
void PlayerField::PlaceInputMethod(Point at, const TextFormat&) {
    if (!HasFocus()) return;
    int32_t scale = text.Flags() & EDIT_OUTLINES ? PointScale() : 1;
    player_.inputMethodSpot = {at.x / scale, at.y / scale};
}

// ====================== the routing ======================

void PointerToFields(Player& player, Point pixels, int32_t kind) {
    PlayerInput& input = player.input;
    if (!input.fields) return;
    const ViewMapping& view = player.display.view;
    Point device = view.PixelsToDevice(pixels);
    Point devicePixels = DevicePixels(view, device);
    DisplayObject* under = FieldAt(player, device);
    if (kind == POINTER_MOVED) return;
    if (kind == POINTER_PRESSED && under && under != input.textFocus && !input.buttons.current &&
        input.fields->Focusable(*under)) {
        input.SetFocus(under);
    }
    PlayerField* focused = input.textFocus ? FieldOf(*input.textFocus) : nullptr;
    PlayerField* target = focused && (input.textFocus == under || focused->text.Tracking())
                              ? focused
                              : (under ? FieldOf(*under) : nullptr);
    if (target) target->Pointer(devicePixels, kind);
}

int FieldCursorHint(Player& player, Point pixels) {
    if (!player.input.fields) return 0;
    const ViewMapping& view = player.display.view;
    Point device = view.PixelsToDevice(pixels);
    if (!RectContainsPoint(view.deviceRect, device)) return 0;
    DisplayObject* under = FieldAt(player, device);
    if (!under) return 0;
    EditText& text = FieldOf(*under)->text;
    Point at = DevicePixels(view, device);
    FieldLink link;
    if (text.LinkAt(at.x, at.y, &link)) return 1;
    return text.Flags() & EDIT_NO_SELECT ? 0 : 2;
}

uint32_t FocusedFieldAbilities(Player& player) {
    PlayerField* field = player.input.textFocus ? FieldOf(*player.input.textFocus) : nullptr;
    return field ? field->text.EditAbilities() : 0;
}

bool PointerOverFocusedField(Player& player, Point pixels) {
    DisplayObject* focus = player.input.textFocus;
    return focus && FieldAt(player, player.display.view.PixelsToDevice(pixels)) == focus;
}

void AutoScrollFocusedField(Player& player) {
    DisplayObject* focus = player.input.textFocus;
    PlayerField* field = focus ? FieldOf(*focus) : nullptr;
    if (!field || !field->text.Tracking()) return;
    int32_t top = field->text.TopLine(), scroll = field->text.HScroll();
    field->text.AutoScroll();
    if (field->text.TopLine() != top || field->text.HScroll() != scroll) focus->dirty = 1;
}

}  // namespace qvz
