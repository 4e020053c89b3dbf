// Text fields bound to variables: the table from full variable names to
// the first bound field (the fields of one name form a list through their
// link), and the refresh that shows changed variables in their fields.
#pragma once

#include <cstdint>

namespace qvz {

struct ScriptEngine;

// The part of a text field the engine sees.
struct BoundField {
    BoundField* nextBound = nullptr;
    virtual ~BoundField() = default;
    // Replaces the field's text and redraws it.
    virtual void ShowText(const char* text) = 0;
    virtual bool HasFocus() const { return false; }
    // The first visible line and its largest value (0-based); scrolling
    // limits the line to 0..MaxTopLine and redraws.
    virtual int32_t TopLine() const { return 0; }
    virtual int32_t MaxTopLine() { return 0; }
    virtual void ScrollTo(int32_t line) { (void)line; }
};

bool Bind(ScriptEngine& engine, const char* name, BoundField* field);
void Unbind(ScriptEngine& engine, const char* name, BoundField* field);
BoundField* FirstBound(ScriptEngine& engine, const char* name);
// Shows every changed clip variable in its fields. A field with the focus
// keeps its text unless a script assigned the variable.
void RefreshBoundFields(ScriptEngine& engine);

}  // namespace qvz
