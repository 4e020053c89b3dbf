// Edit text fields as targets of the keyboard focus and of keys: the narrow
// interface the text field code implements. Every method has an inert
// default, so without fields only buttons take the focus.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace qvz {

struct DisplayObject;

class FieldInput {
public:
    virtual ~FieldInput() = default;
    // A field that can take the keyboard focus (an editable one).
    virtual bool Focusable(const DisplayObject& instance) {
        (void)instance;
        return false;
    }
    // The field's bounds in its own space, in twips.
    virtual Rect Bounds(const DisplayObject& field) {
        (void)field;
        return Rect{};
    }
    // The field takes the text focus with all its text selected; or the
    // field holding it loses it (its caret stops).
    virtual void TakeTextFocus(DisplayObject& field) { (void)field; }
    virtual void DropTextFocus(DisplayObject& field) { (void)field; }
    // A key for the field with the text focus; true when it took it.
    virtual bool KeyToField(DisplayObject& field, uint32_t key, uint32_t modifiers) {
        (void)field, (void)key, (void)modifiers;
        return false;
    }
};

}  // namespace qvz
