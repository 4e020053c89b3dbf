// Mark-and-sweep collection of object cycles that reference counts cannot
// free. Roots: pinned objects, the global object, the clips' variables
// objects and whatever the host holds, and every value on the value stack.
#pragma once

namespace qvz {

struct ScriptEngine;

// Collects when 60 s have passed since the last collection or the registry
// has grown past its threshold; `force` collects regardless.
void CollectGarbage(ScriptEngine& engine, bool force = false);
// Frees every object: used when the engine shuts down.
void FreeAllObjects(ScriptEngine& engine);

}  // namespace qvz
