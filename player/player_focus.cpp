// Keyboard focus among the buttons on stage: Tab order by a key made from
// each button's bounds (ties keep the stage order), the nearest neighbour in
// a screen direction, pressing the focused button by key, and the focus
// frame the render update draws.
#include <algorithm>
#include <vector>

#include "player/button_hit_test.h"
#include "core/button_records.h"
#include "player/button_tracking.h"
#include "player/player.h"
#include "geom/matrix.h"
#include "geom/rect.h"

namespace qvz {

namespace {

constexpr uint32_t KEY_LEFT_NUMBER = 1;
constexpr uint32_t KEY_RIGHT_NUMBER = 2;
constexpr uint32_t KEY_RETURN_NUMBER = 13;
constexpr uint32_t KEY_UP_NUMBER = 14;
constexpr uint32_t KEY_DOWN_NUMBER = 15;
constexpr uint32_t KEY_TAB_NUMBER = 18;
constexpr uint32_t KEY_SPACE_CHARACTER = 32;
constexpr uint32_t KEY_FOCUS_MOVED = 0x02;

enum FocusMove { MOVE_UP = 0, MOVE_DOWN = 1, MOVE_RIGHT = 2, MOVE_LEFT = 3 };

// Rows weigh more than columns; 64 bits, as 2 * ymin can pass 32.
int64_t TabKey(const Rect& bounds) { return int64_t(bounds.xmin) / 3 + 2 * int64_t(bounds.ymin); }

struct Focusable {
    DisplayObject* instance;
    Rect bounds;
    int64_t key;
};

// Visible buttons and focusable fields, depth-first with children in depth
// order, with their bounds in device sub-pixels.
std::vector<Focusable> CollectFocusables(Player& player) {
    RenderContext context = player.display.Context();
    std::vector<Focusable> out;
    DisplayObject* top = &player.stage.root;
    DisplayObject* d = top->firstChild;
    while (d) {
        if (d->visible) {
            Rect bounds;
            bool take = true;
            if (d->ShowsKind(KIND_BUTTON))
                bounds = ButtonFocusBounds(context, *d);
            else if (player.input.fields && player.input.fields->Focusable(*d))
                bounds = MatrixTransformRect(DeviceTransformOf(context, *d).matrix, player.input.fields->Bounds(*d));
            else
                take = false;
            if (take) out.push_back({d, bounds, TabKey(bounds)});
        }
        if (d->visible && d->firstChild) {
            d = d->firstChild;
            continue;
        }
        while (d != top && !d->nextSibling) d = d->parent;
        d = d == top ? nullptr : d->nextSibling;
    }
    return out;
}

Rect FieldFocusBounds(Player& player, DisplayObject& field) {
    if (!player.input.fields) return Rect{};
    return MatrixTransformRect(DeviceTransformOf(player.display.Context(), field).matrix, player.input.fields->Bounds(field));
}

bool InLine(const Rect& f, const Rect& b, int direction) {
    if (direction == MOVE_UP || direction == MOVE_DOWN) return !(b.xmax < f.xmin || f.xmax < b.xmin);
    return !(b.ymax < f.ymin || f.ymax < b.ymin);
}

bool IsCandidate(const Rect& f, const Rect& b, int direction) {
    switch (direction) {
        case MOVE_UP: return b.ymax < f.ymax;
        case MOVE_DOWN: return b.ymax > f.ymax;
        case MOVE_RIGHT: return b.xmax > f.xmax;
        default: return b.xmin < f.xmin;
    }
}

// Whether candidate s beats the best so far p.
bool Beats(const Rect& f, const Rect& s, const Rect& p, int direction) {
    bool sInLine = InLine(f, s, direction), pInLine = InLine(f, p, direction);
    if (sInLine != pInLine) return sInLine;
    if (!sInLine && direction == MOVE_DOWN) {
        bool sBelow = s.ymin > f.ymax, pBelow = p.ymin > f.ymax;
        if (sBelow != pBelow) return pBelow;
    }
    return RectGapDistance(f, s) < RectGapDistance(f, p);
}

// The next focusable in Tab order after (or before) the focused one, or
// after the tab key c when it is not on stage (-1 when nothing had the
// focus). Stepping from the focused entry itself lets Tab reach every one of
// several buttons with the same key.
void FocusNextFrom(Player& player, const DisplayObject* focused, int64_t c, bool backwards) {
    if (Track(player.stage, player.input.buttons, nullptr, false)) player.RunQueuedActions();
    std::vector<Focusable> all = CollectFocusables(player);
    std::stable_sort(all.begin(), all.end(),
                     [](const Focusable& x, const Focusable& y) { return x.key < y.key; });
    if (all.empty()) {
        player.input.SetFocus(nullptr);
        return;
    }
    const Focusable* chosen = nullptr;
    for (size_t i = 0; focused && i < all.size(); i++)
        if (all[i].instance == focused) {
            size_t n = all.size();
            chosen = &all[backwards ? (i + n - 1) % n : (i + 1) % n];
            break;
        }
    if (!chosen && !backwards) {
        for (const Focusable& f : all)
            if (f.key > c) {
                chosen = &f;
                break;
            }
        if (!chosen) chosen = &all.front();
    } else if (!chosen) {
        if (c >= 0)
            for (size_t i = all.size(); i-- > 0;)
                if (all[i].key < c) {
                    chosen = &all[i];
                    break;
                }
        if (!chosen) chosen = &all.back();
    }
    player.input.SetFocus(chosen->instance);
}

}  // namespace

bool PlayerInput::HandleFocusKey(uint32_t key, uint32_t modifiers) {
    if (keyFlags & KEY_FOCUS_MOVED) {
        keyFlags = 0;
        return true;
    }
    if (key == KEY_TAB_NUMBER) {
        if (!keyboardFocus && lastFocus) {
            keyboardFocus = lastFocus;
            focusBounds = lastFocusBounds;
        }
        lastFocus = keyboardFocus;
        lastFocusBounds = focusBounds;
        FocusNext((modifiers & 1) != 0);
        return keyboardFocus != nullptr;
    }
    if (!keyboardFocus || textFocus || !showFocus || focusRect.IsEmpty())
        return false;
    lastFocus = keyboardFocus;
    lastFocusBounds = focusBounds;
    switch (key) {
        case KEY_LEFT_NUMBER: FocusDirection(MOVE_LEFT); break;
        case KEY_RIGHT_NUMBER: FocusDirection(MOVE_RIGHT); break;
        case KEY_UP_NUMBER: FocusDirection(MOVE_UP); break;
        case KEY_DOWN_NUMBER: FocusDirection(MOVE_DOWN); break;
        case KEY_RETURN_NUMBER:
        case KEY_SPACE_CHARACTER: PressFocused(); break;
        default: break;
    }
    return true;
}

void PlayerInput::FocusNext(bool backwards) {
    // A field holding the text focus is where Tab moves on from.
    if (textFocus) {
        keyboardFocus = textFocus;
        focusBounds = FieldFocusBounds(player_, *textFocus);
    }
    FocusNextFrom(player_, keyboardFocus, keyboardFocus ? TabKey(focusBounds) : -1, backwards);
}

void PlayerInput::FocusDirection(int direction) {
    if (Track(player_.stage, buttons, nullptr, false)) player_.RunQueuedActions();
    const Rect f = focusBounds;
    const Focusable* best = nullptr;
    std::vector<Focusable> all = CollectFocusables(player_);
    for (const Focusable& s : all) {
        if (s.instance == keyboardFocus || !IsCandidate(f, s.bounds, direction)) continue;
        if (!best || Beats(f, s.bounds, best->bounds, direction)) best = &s;
    }
    if (best) SetFocus(best->instance);
}

void PlayerInput::SetFocus(DisplayObject* target) {
    bool button = target && target->ShowsKind(KIND_BUTTON);
    bool field = target && !button && fields && fields->Focusable(*target);
    // Held in the focus first: if untracking or the actions below remove
    // it, the focus goes with it (InstanceGone).
    keyboardFocus = button || field ? target : nullptr;
    if (Track(player_.stage, buttons, nullptr, false)) player_.RunQueuedActions();
    if (textFocus && fields) fields->DropTextFocus(*textFocus);
    textFocus = nullptr;
    player_.display.InvalidateRect(focusRect);
    RectSetEmpty(focusRect);
    focusBounds = Rect{};
    if (field && keyboardFocus == target) {
        fields->TakeTextFocus(*target);
        textFocus = target;
        focusBounds = FieldFocusBounds(player_, *target);
        cursorHint = 2;
    } else if (button && keyboardFocus == target) {
        focusBounds = ButtonFocusBounds(player_.display.Context(), *target);
        focusRect = focusBounds;
        player_.display.InvalidateRect(focusBounds);
        Track(player_.stage, buttons, target, false);
        player_.RunQueuedActions();
        player_.stage.PurgeUnloaded();
        player_.display.RequestRedraw();
        if (keyboardFocus != target) focusBounds = Rect{};
    }
    mouseButtonState = -1;
}

// Each step checks that the button is still the focus: the focus goes
// with the button when a step's actions remove it.
void PlayerInput::PressFocused() {
    DisplayObject* button = keyboardFocus;
    Rect stored = focusBounds;
    auto step = [&](bool pressed, bool run) {
        if (keyboardFocus != button) return;
        Track(player_.stage, buttons, button, pressed);
        if (!run) return;
        player_.RunQueuedActions();
        player_.stage.PurgeUnloaded();
        player_.display.RequestRedraw();
    };
    if (button && button->ShowsKind(KIND_BUTTON)) {
        step(false, false);
        step(true, true);
        step(false, true);
    }
    for (const Focusable& f : CollectFocusables(player_))
        if (RectNearlyEqual(f.bounds, stored, 0)) {
            if (f.instance != keyboardFocus) SetFocus(f.instance);
            return;
        }
    FocusNextFrom(player_, nullptr, TabKey(stored), false);
}

void PlayerInput::FocusHidden(DisplayObject& top) {
    auto inside = [&](const DisplayObject* d) {
        for (int steps = 0; d && steps < 256; d = d->parent, steps++)
            if (d == &top) return true;
        return false;
    };
    if (textFocus && inside(textFocus)) {
        if (fields) fields->DropTextFocus(*textFocus);
        textFocus = nullptr;
    }
    if (keyboardFocus && inside(keyboardFocus)) {
        keyboardFocus = nullptr;
        focusBounds = Rect{};
        player_.display.InvalidateRect(focusRect);
        RectSetEmpty(focusRect);
    }
}

}  // namespace qvz
