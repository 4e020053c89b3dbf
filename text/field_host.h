// What an edit text field asks of the player that shows it. Every hook has
// an inert default, so fields are made, edited and laid out without one.
#pragma once

#include <cstdint>

#include "geom/types.h"
#include "platform/clipboard.h"
#include "text/font_catalog.h"
#include "text/text_format.h"

namespace qvz {

class EditText;

// A definition's font as a format names it.
struct FieldFont {
    char name[TEXT_FORMAT_NAME_ROOM] = {};
    uint32_t styleFlags = 0;  // FMT_BOLD | FMT_ITALIC
    bool shiftJis = false;
};

class FieldHost {
public:
    virtual ~FieldHost() = default;
    // The fonts of the field's movie, for outline mode.
    virtual const FontCatalog* Fonts() const { return nullptr; }
    // The font a definition names by id; false when the movie has none
    // (or only a font record without a name).
    virtual bool DescribeFont(uint16_t id, FieldFont* font) const {
        (void)id, (void)font;
        return false;
    }
    // The process-wide overwrite mode of typing, and its switch.
    virtual bool OverwriteMode() const { return false; }
    virtual void SetOverwriteMode(bool on) { (void)on; }
    // The clipboard that cut, copy and paste use; null: none.
    virtual TextClipboard* Clipboard() { return nullptr; }
    // Milliseconds on the player's clock, for double clicks and auto-scroll.
    virtual int64_t NowMs() const { return 0; }
    // True while the shift key is held (a press extends the selection).
    virtual bool ShiftHeld() const { return false; }
    // Device units a device pixel holds (outline fields map pointer points
    // through their inverse matrix in those units).
    virtual int32_t PointScale() const { return 1; }
    // Follows a link of a markup field; `target` is null when it names none.
    virtual void FollowLink(const EditText& field, const char* address, const char* target) {
        (void)field, (void)address, (void)target;
    }
    // True while the field is displayed, with `matrix` its field units to
    // device units (its object's and parents' matrices, then the device's).
    virtual bool FieldMatrix(const EditText& field, Matrix* matrix) const {
        (void)field, (void)matrix;
        return false;
    }
    // True when the field has the focus and the caret blink is on.
    virtual bool ShowsCaret(const EditText& field) const {
        (void)field;
        return false;
    }
    // Moves the input method's composition window to `at`, the bottom of
    // the caret in device units, with the caret's format.
    virtual void PlaceInputMethod(Point at, const TextFormat& format) { (void)at, (void)format; }
};

}  // namespace qvz
