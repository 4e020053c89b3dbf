// The collector marks every registered object, unmarks what the roots reach
// and frees the rest. Marked objects ignore releases while the sweep clears
// them, so cycles come apart without touching freed records.
#include "script/collector.h"

#include "geom/pool.h"
#include "script/engine.h"
#include "script/interpreter.h"

namespace qvz {

namespace {

// Visits with an explicit work list: object graphs can be deep.
struct Visitor {
    ScriptObject** work = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    bool failed = false;

    ~Visitor() { FreeBlock(work); }

    // Unmarks the object before pushing it, so an ordinary object reached along two paths enters
    // the list once. Unregistered marks don't matter for a clip's variables object: it passes even
    // when already unmarked.
    void Add(ScriptObject* object) {
        if (!object) return;
        if (!object->marked && !object->IsClipVariables()) return;
        object->marked = false;
        if (count == capacity) {
            // The list doubles from 256 entries: the 257th push moves 256 pointers into room for
            // 512.
            size_t grown = capacity ? capacity * 2 : 256;
            auto* fresh = static_cast<ScriptObject**>(AllocBlock(grown * sizeof(ScriptObject*)));
            if (!fresh) {
                // The object is already unmarked but its members will not be visited, so the marks
                // can no longer be relied on; `failed` tells MarkUnreachable to discard the
                // result.
                failed = true;
                return;
            }
            for (size_t i = 0; i < count; i++) fresh[i] = work[i];
            FreeBlock(work);
            work = fresh;
            capacity = grown;
        }
        work[count++] = object;
    }

    void AddValue(const ScriptValue& v) {
        if (v.tag == VALUE_OBJECT) Add(v.object);
    }

    // A clip's variables object is walked whenever it is met, but what it
    // holds is pushed only while still marked, so the walk ends.
    void Drain() {
        while (count) {
            // Taking from the end leaves the storage in place, so the same visitor can be filled
            // and drained again for the next root.
            ScriptObject* object = work[--count];
            for (MemberNode* m = object->first; m; m = m->next) {
                AddValue(m->value);
                AddValue(m->cachedObject);
            }
            VisitElementObjects(object, AddHeld, this);
        }
    }
    static void AddHeld(ScriptObject* held, void* visitor) { static_cast<Visitor*>(visitor)->Add(held); }
};

void MarkOne(void* value, void*) { static_cast<ScriptObject*>(value)->marked = true; }

void AddPinned(void* value, void* arg) {
    auto* object = static_cast<ScriptObject*>(value);
    if (object->pinCount > 0) static_cast<Visitor*>(arg)->Add(object);
}

// Drains after each root, so the work list holds one root's pending objects at a time. For a
// clip's variables object the members are pushed directly and its own mark stays as it is.
void AddRoot(ScriptObject* object, void* arg) {
    auto* visitor = static_cast<Visitor*>(arg);
    if (object && object->IsClipVariables()) {
        for (MemberNode* m = object->first; m; m = m->next) {
            visitor->AddValue(m->value);
            visitor->AddValue(m->cachedObject);
        }
    } else {
        visitor->Add(object);
    }
    visitor->Drain();
}

struct Doomed {
    ScriptObject** list;
    size_t count;
};

void CountMarked(void* value, void* arg) {
    if (static_cast<ScriptObject*>(value)->marked) (*static_cast<size_t*>(arg))++;
}

// Writes without a bounds check: the list was sized by CountMarked, so no mark may change between
// the two passes.
void CollectMarked(void* value, void* arg) {
    auto* object = static_cast<ScriptObject*>(value);
    auto* doomed = static_cast<Doomed*>(arg);
    if (object->marked) doomed->list[doomed->count++] = object;
}

void UnmarkAll(void* value, void*) { static_cast<ScriptObject*>(value)->marked = false; }

// Marks everything and unmarks what the roots reach. False when the walk
// could not finish (then nothing may be freed).
bool MarkUnreachable(ScriptEngine& engine, bool withRoots) {
    Visitor visitor;
    TableForEach(engine.objectRegistry, MarkOne, nullptr);
    // Must follow the marking pass, since Add skips ordinary objects that are not marked.
    TableForEach(engine.objectRegistry, AddPinned, &visitor);
    visitor.Drain();
    // Without roots, only pinned objects and what they reach are kept.
    if (withRoots) {
        AddRoot(engine.global, &visitor);
        for (uint32_t i = 0; i < engine.stack.Count(); i++) visitor.AddValue(engine.stack[i]);
        visitor.Drain();
        VisitContextRoots(engine, AddRoot, &visitor);
        engine.Host().VisitRoots(AddRoot, &visitor);
    }
    // Leftover marks would make live objects ignore later releases.
    if (visitor.failed) TableForEach(engine.objectRegistry, UnmarkAll, nullptr);
    return !visitor.failed;
}

void Sweep(ScriptEngine& engine) {
    size_t marked = 0;
    TableForEach(engine.objectRegistry, CountMarked, &marked);
    if (!marked) return;
    Doomed doomed{static_cast<ScriptObject**>(AllocBlock(marked * sizeof(ScriptObject*))), 0};
    if (!doomed.list) {
        TableForEach(engine.objectRegistry, UnmarkAll, nullptr);
        return;
    }
    TableForEach(engine.objectRegistry, CollectMarked, &doomed);
    // All objects are cleared before the first is freed: if A and B hold each other, clearing B
    // still touches A, which must exist then.
    for (size_t i = 0; i < doomed.count; i++) ClearObject(doomed.list[i]);
    for (size_t i = 0; i < doomed.count; i++) {
        ScriptObject* object = doomed.list[i];
        // Removal happens here, from the separate list, so the registry is not changed while
        // TableForEach walks it.
        TableRemove(engine.objectRegistry, object);
        DestroyObject(object);
        object->~ScriptObject();
        FreeBlock(object);
    }
    FreeBlock(doomed.list);
}

}  // namespace

void CollectGarbage(ScriptEngine& engine, bool force) {
    // Applies to forced calls too; `collecting` also stops a nested call made during a sweep.
    if (engine.runDepth > 0 || engine.collecting) return;
    int64_t now = engine.Host().Milliseconds();
    if (!force && !(now - engine.lastCollection > 60000) && !(engine.objectRegistry.count > engine.collectThreshold))
        return;
    engine.collecting = true;
    if (MarkUnreachable(engine, true)) Sweep(engine);
    engine.collecting = false;
    engine.lastCollection = now;
    // A quarter more than the survivors: with 1000 left the threshold is 1250, and the 1251st
    // object makes a collection due. The product is taken in 64 bits because five times a large
    // count would wrap in 32. This is also set after a failed walk.
    engine.collectThreshold = uint32_t(uint64_t(engine.objectRegistry.count) * 5 / 4);
}

// Unlike CollectGarbage, runs whatever the run depth and leaves the time and threshold alone.
void FreeAllObjects(ScriptEngine& engine) {
    engine.collecting = true;
    if (MarkUnreachable(engine, false)) Sweep(engine);
    engine.collecting = false;
}

}  // namespace qvz
