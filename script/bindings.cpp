// Variable bindings and the refresh of bound fields after each run.
#include "script/bindings.h"

#include "script/engine.h"
#include "script/object.h"

namespace qvz {

// The new field goes to the head of the name's list. A successful insert hands the key text to the
// table, so it is freed here only when the insert fails.
bool Bind(ScriptEngine& engine, const char* name, BoundField* field) {
    char* key = NewText(name);
    if (!key) return false;
    field->nextBound = FirstBound(engine, name);
    if (!TableInsert(engine.variableBindings, key, field)) {
        FreeText(key);
        return false;
    }
    return true;
}

void Unbind(ScriptEngine& engine, const char* name, BoundField* field) {
    BoundField* first = FirstBound(engine, name);
    // The table points at the head of the list, so removing the head must change the table entry.
    // With fields A, B, C under one name, unbinding A stores B under that name; unbinding a field
    // that stands alone removes the name.
    if (first == field) {
        if (field->nextBound) {
            char* key = NewText(name);
            if (key && TableInsert(engine.variableBindings, key, field->nextBound)) key = nullptr;
            FreeText(key);
        } else {
            TableRemove(engine.variableBindings, name);
        }
    } else {
        // Further down the list the table entry stays as it is and only the predecessor's link
        // changes. A field that is not in the list falls through without effect.
        for (BoundField* f = first; f; f = f->nextBound)
            if (f->nextBound == field) {
                f->nextBound = field->nextBound;
                break;
            }
    }
    field->nextBound = nullptr;
}

BoundField* FirstBound(ScriptEngine& engine, const char* name) {
    return name ? static_cast<BoundField*>(TableLookup(engine.variableBindings, name)) : nullptr;
}

namespace {

void RefreshNode(void* value, void* arg) {
    auto* node = static_cast<MemberNode*>(value);
    auto& engine = *static_cast<ScriptEngine*>(arg);
    if (node->value.name) {
        if (BoundField* field = FirstBound(engine, node->value.name)) {
            // The value is converted once for all fields of the name; a null text leaves them as
            // they are.
            char* text = ToString(engine.Rules(), node->value);
            for (; text && field; field = field->nextBound)
                if (!field->HasFocus() || (node->flags & PF_ASSIGNED)) field->ShowText(text);
            FreeText(text);
        }
    }
    // The flag is cleared for nodes without a field too, so an assignment counts for one refresh
    // only.
    node->flags &= uint8_t(~PF_ASSIGNED);
}

}  // namespace

void RefreshBoundFields(ScriptEngine& engine) {
    TableForEach(engine.changedVariables, RefreshNode, &engine);
    TableClear(engine.changedVariables);
}

}  // namespace qvz
