// Script objects and their members: insertion-ordered nodes indexed by a
// hashed table, dense elements after them, flags, arrays, prototype lookups
// with a hop cap (cached by shape stamps), the text objects of method calls
// on texts, and the reference counts that free acyclic garbage at once.
#include "script/object.h"

#include <cstring>
#include <new>
#include <utility>

#include "geom/block_array.h"
#include "geom/pool.h"
#include "script/bindings.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/native_ids.h"
#include "script/targets.h"
#include "script/text_helpers.h"

namespace qvz {

// ---- constant pools ----

ConstantPool* NewConstantPool(const uint8_t* payload, size_t length) {
    uint32_t declared = length >= 2 ? uint32_t(payload[0] | payload[1] << 8) : 0;
    size_t textLength = length >= 2 ? length - 2 : 0;
    const uint8_t* text = payload + (length >= 2 ? 2 : 0);
    // Count the zero-terminated strings present, at most the declared count.
    uint32_t present = 0;
    for (size_t i = 0; i < textLength && present < declared; i++)
        if (text[i] == 0) present++;
    auto* pool = static_cast<ConstantPool*>(AllocBlock(sizeof(ConstantPool)));
    if (!pool) return nullptr;
    new (pool) ConstantPool();
    pool->bytes.Reset(NewText(reinterpret_cast<const char*>(text), textLength));
    pool->entries = static_cast<const char**>(AllocBlock(sizeof(char*) * (present ? present : 1)));
    pool->shared = static_cast<char**>(AllocBlock(sizeof(char*) * (present ? present : 1)));
    if (pool->shared) std::memset(pool->shared, 0, sizeof(char*) * (present ? present : 1));
    if (!pool->bytes || !pool->entries || !pool->shared) {
        ReleasePool(pool);
        return nullptr;
    }
    const char* p = pool->bytes.Get();
    for (uint32_t i = 0; i < present; i++) {
        pool->entries[i] = p;
        p += std::strlen(p) + 1;
    }
    pool->count = present;
    return pool;
}

char* PoolText(ConstantPool& pool, uint32_t index) {
    if (!pool.shared[index]) pool.shared[index] = NewSharedText(pool.entries[index]);
    return pool.shared[index];
}

void RetainPool(ConstantPool* pool) {
    if (pool) pool->refCount++;
}

void ReleasePool(ConstantPool* pool) {
    if (!pool || --pool->refCount > 0) return;
    if (pool->shared)
        for (uint32_t i = 0; i < pool->count; i++) ReleaseSharedText(pool->shared[i]);
    FreeBlock(pool->shared);
    FreeBlock(pool->entries);
    pool->~ConstantPool();
    FreeBlock(pool);
}

// ---- object records ----

bool IsFunctionObject(const ScriptObject* object) {
    return object && (object->definition != nullptr || object->native != nullptr);
}

// A stamp no object has had: cached reads of its members so far no longer hold.
static void NewShape(ScriptObject* object) { object->shape = ++object->engine->shapeStamps; }

static ScriptObject* AllocObject(ScriptEngine& engine) {
    auto* object = static_cast<ScriptObject*>(AllocBlock(sizeof(ScriptObject)));
    if (!object) return nullptr;
    new (object) ScriptObject();
    object->engine = &engine;
    NewShape(object);
    TableInitIn(object->members, STRING_KEYS, object->memberBuckets, 8);
    object->members.ownsEntries = false;
    return object;
}

static void FreeObjectRecord(ScriptObject* object) {
    object->~ScriptObject();
    FreeBlock(object);
}

ScriptObject* NewObject(ScriptEngine& engine, int32_t length) {
    ScriptObject* object = AllocObject(engine);
    if (!object) return nullptr;
    PropertyTable& registry = engine.objectRegistry;
    if (!TableLink(registry, &object->registryEntry, object, object, registry.ops->hash(object))) {
        TableDestroy(object->members);
        FreeObjectRecord(object);
        return nullptr;
    }
    object->valueCount = 1;
    if (length != -1) SetArrayLength(object, length, true);
    return object;
}

bool NewObjectValue(ScriptEngine& engine, int32_t length, ScriptValue& out) {
    ScriptObject* object = NewObject(engine, length);
    // The old content of out is dropped whether or not the allocation worked, so a caller cannot
    // count on it after a failure.
    DestroyValue(out);
    if (!object) return false;
    out.tag = VALUE_OBJECT;
    out.object = object;  // takes over the reference NewObject made
    return true;
}

// Clip variables are outside reference counting: Retain and Release skip them, and they live until
// DeleteClipVariables is called.
ScriptObject* NewClipVariables(ScriptEngine& engine, TimelineThread* clip) {
    ScriptObject* object = AllocObject(engine);
    if (object) object->clip = clip;
    return object;
}

void DeleteClipVariables(ScriptObject* object) {
    if (!object) return;
    ClearObject(object);
    TableDestroy(object->members);
    FreeObjectRecord(object);
}

void Retain(ScriptObject* object) {
    if (!object->IsClipVariables()) object->valueCount++;
}

// An object has two counts, one for values and one for pins, and is freed only when both are 0.
// With one value and one pin, Release brings valueCount to 0 but leaves the object for Unpin to
// free. Marked objects are not touched here.
void Release(ScriptObject* object) {
    if (object->marked || object->IsClipVariables()) return;
    if (object->valueCount > 0) object->valueCount--;
    if (object->valueCount == 0 && object->pinCount == 0) {
        DestroyObject(object);
        FreeObjectRecord(object);
    }
}

void Pin(ScriptObject* object) { object->pinCount++; }

void Unpin(ScriptObject* object) {
    if (object->pinCount > 0) object->pinCount--;
    if (object->pinCount == 0 && object->valueCount == 0 && !object->marked && !object->IsClipVariables()) {
        DestroyObject(object);
        FreeObjectRecord(object);
    }
}

// A node and its name are one block: the name follows the node.
static MemberNode* NewNode(const char* name) {
    size_t length = std::strlen(name);
    // Keeps the size sum below from wrapping round to a block too small for the name.
    if (length > SIZE_MAX - sizeof(MemberNode) - 1) return nullptr;
    void* memory = AllocBlock(sizeof(MemberNode) + length + 1);
    if (!memory) return nullptr;
    auto* node = new (memory) MemberNode();
    node->name = reinterpret_cast<char*>(node + 1);
    std::memcpy(node->name, name, length + 1);
    return node;
}

static void DestroyNode(MemberNode* node) {
    node->~MemberNode();
    FreeBlock(node);
}

static void FreeRun(ScriptObject* object);

void ClearObject(ScriptObject* object) {
    MemberNode* node = object->first;
    object->first = object->last = nullptr;
    TableClear(object->members);
    object->memberMask = 0;
    object->engine->memberVersion++;
    NewShape(object);
    while (node) {
        MemberNode* next = node->next;
        if (object->IsClipVariables()) TableRemove(object->engine->changedVariables, node);
        DestroyNode(node);
        node = next;
    }
    FreeRun(object);
    object->arrayLength = -1;
    FreeBlock(object->definition);
    object->definition = nullptr;
    object->definitionLength = 0;
    ReleasePool(object->pool);
    object->pool = nullptr;
}

void DestroyObject(ScriptObject* object) {
    if (object->finalizer) object->finalizer(object, object->data);
    ClearObject(object);
    if (!object->IsClipVariables() && !object->marked) TableRemove(object->engine->objectRegistry, object);
    object->boundName.Reset();
    TableDestroy(object->members);
}

// ---- dense elements ----

namespace {

// An element's value: a ScriptValue without its name.
struct ElementSlot {
    uint32_t tag;
    union {
        double number;
        int32_t boolean;
        char* text;
        ScriptObject* object;
    };
};
static_assert(sizeof(ElementSlot) == 16, "an element costs what a table slot does");

// Elements live in segments of this many (4 KiB), so a run grows without
// copying and a short one costs little.
constexpr uint32_t SEGMENT_SLOTS = 256;

// A value taking one reference to its payload, as a slot holds it.
ElementSlot SlotOf(const ScriptValue& v) {
    ElementSlot s;
    s.tag = v.tag;
    s.number = 0;
    switch (v.tag) {
    case VALUE_NUMBER: s.number = v.number; break;
    case VALUE_BOOLEAN: s.boolean = v.boolean; break;
    case VALUE_STRING:
    case VALUE_CLIP: s.text = ShareText(v.text); break;
    case VALUE_OBJECT:
        s.object = v.object;
        Retain(s.object);
        break;
    default: break;
    }
    return s;
}

void ReleaseSlot(ElementSlot& s) {
    if (s.tag == VALUE_STRING || s.tag == VALUE_CLIP) ReleaseSharedText(s.text);
    if (s.tag == VALUE_OBJECT) Release(s.object);
    s.tag = VALUE_UNDEFINED;
}

// Moves a slot's reference into a value (which held nothing).
void MoveSlotInto(ElementSlot& s, ScriptValue& v) {
    v.tag = s.tag;
    switch (s.tag) {
    case VALUE_NUMBER: v.number = s.number; break;
    case VALUE_BOOLEAN: v.boolean = s.boolean; break;
    case VALUE_STRING:
    case VALUE_CLIP: v.text = s.text; break;
    case VALUE_OBJECT: v.object = s.object; break;
    default: break;
    }
    s.tag = VALUE_UNDEFINED;
}

// The element number a name spells as IntegerText writes it (no sign, no
// leading zero, within 32-bit lengths).
bool ElementIndex(const char* name, uint32_t& index) {
    if (name[0] < '0' || name[0] > '9' || (name[0] == '0' && name[1])) return false;
    uint64_t value = 0;
    for (const char* p = name; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + uint64_t(*p - '0');
        if (value > uint64_t(INT32_MAX)) return false;
    }
    index = uint32_t(value);
    return true;
}

}  // namespace

struct ElementRun {
    uint32_t start = 0;
    uint32_t count = 0;  // elements start .. count - 1 are held
    BlockArray<ElementSlot*> segments;

    ElementSlot& At(uint32_t i) { return segments[i / SEGMENT_SLOTS][i % SEGMENT_SLOTS]; }
    bool Holds(uint32_t i) const { return i >= start && i < count; }
};

static void FreeRun(ScriptObject* object) {
    ElementRun* run = object->elements;
    if (!run) return;
    object->elements = nullptr;
    for (uint32_t i = run->start; i < run->count; i++) ReleaseSlot(run->At(i));
    for (size_t k = 0; k < run->segments.Count(); k++) FreeBlock(run->segments[k]);
    run->~ElementRun();
    FreeBlock(run);
}

// A member was added or removed: cached reads and variable lookups made
// before no longer hold.
static void MembersChanged(ScriptObject* object) {
    object->engine->memberVersion++;
    NewShape(object);
}

// Appends element `index` (the next after the run, or 0 to start one).
// False when memory runs out (the element can still become a node).
static bool AppendElement(ScriptObject* object, uint32_t index, const ScriptValue& value) {
    ElementRun* run = object->elements;
    if (!run) {
        void* memory = AllocBlock(sizeof(ElementRun));
        if (!memory) return false;
        run = new (memory) ElementRun();
        object->elements = run;
    }
    if (index / SEGMENT_SLOTS >= run->segments.Count()) {
        auto* segment = static_cast<ElementSlot*>(AllocBlock(sizeof(ElementSlot) * SEGMENT_SLOTS));
        if (!segment || !run->segments.Push(segment)) {
            FreeBlock(segment);
            if (run->count == run->start) FreeRun(object);
            return false;
        }
    }
    run->At(index) = SlotOf(value);
    run->count = index + 1;
    MembersChanged(object);
    return true;
}

static void PopElement(ScriptObject* object) {
    ElementRun* run = object->elements;
    ElementSlot s = run->At(--run->count);
    if (run->count == run->start) FreeRun(object);
    MembersChanged(object);
    ReleaseSlot(s);  // last: releasing may run a finalizer
}

// Copies an element into `out` as a node's value would be copied.
static void ReadElement(ElementSlot& e, ScriptValue& out) {
    ScriptValue held;
    MoveSlotInto(e, held);
    CopyValue(out, held, true);
    e = SlotOf(held);
}

// The element stored under `name`, when the run holds it.
static ElementSlot* RunElement(ScriptObject* object, const char* name) {
    uint32_t index;
    if (!ElementIndex(name, index) || !object->elements->Holds(index)) return nullptr;
    return &object->elements->At(index);
}
// Most objects have no run: that test stays inline.
static inline ElementSlot* HeldElement(ScriptObject* object, const char* name) {
    return object->elements ? RunElement(object, name) : nullptr;
}

// Links a new node after the last one.
static bool LinkNode(ScriptObject* object, MemberNode* node, uint32_t hash) {
    if (!TableLink(object->members, &node->entry, node->name, node, hash)) return false;
    object->memberMask |= MemberMaskBit(hash);
    node->prev = object->last;
    (object->last ? object->last->next : object->first) = node;
    object->last = node;
    return true;
}

// Turns the run into nodes, first to last, so that they stay the last
// members in order. False when memory ran out; the elements not yet moved
// stay in the run, still after every node.
static bool ElementsToNodes(ScriptObject* object) {
    ElementRun* run = object->elements;
    if (!run) return true;
    MembersChanged(object);
    while (run->start < run->count) {
        char name[INTEGER_TEXT_SIZE];
        IntegerText(run->start, name);
        MemberNode* node = NewNode(name);
        if (!node) return false;
        if (!LinkNode(object, node, StringHash(name))) {
            DestroyNode(node);
            return false;
        }
        MoveSlotInto(run->At(run->start), node->value);
        run->start++;
    }
    FreeRun(object);
    return true;
}

MemberNode* FirstMember(ScriptObject* object) {
    ElementsToNodes(object);
    return object->first;
}

uint32_t MemberCount(const ScriptObject* object) {
    const ElementRun* run = object->elements;
    return object->members.count + (run ? run->count - run->start : 0);
}

void VisitElementObjects(const ScriptObject* object, void (*visit)(ScriptObject* held, void* arg), void* arg) {
    ElementRun* run = object->elements;
    if (!run) return;
    for (uint32_t i = run->start; i < run->count; i++)
        if (run->At(i).tag == VALUE_OBJECT) visit(run->At(i).object, arg);
}

// ---- members ----

// The member named `name`, whose StringHash is `hash`.
static MemberNode* FindHashed(ScriptObject* object, const char* name, uint32_t hash) {
    if (!(object->memberMask & MemberMaskBit(hash))) return nullptr;
    object->members.caseSensitive = object->engine->strictConversions && !object->engine->Legacy();
    return static_cast<MemberNode*>(TableLookupHashed(object->members, name, hash));
}

MemberNode* FindMember(ScriptObject* object, const char* name) {
    if (!object || !name) return nullptr;
    return FindMemberHashed(object, name, StringHash(name));
}

MemberNode* FindMemberHashed(ScriptObject* object, const char* name, uint32_t hash) {
    if (!object) return nullptr;
    // A caller that wants the node of a dense element gets one.
    if (HeldElement(object, name)) ElementsToNodes(object);
    return FindHashed(object, name, hash);
}

static uint32_t ProtoLinkHash() {
    static const uint32_t hash = StringHash(PROTO_LINK_MEMBER);
    return hash;
}

static void UnlinkNode(ScriptObject* object, MemberNode* node) {
    (node->prev ? node->prev->next : object->first) = node->next;
    (node->next ? node->next->prev : object->last) = node->prev;
    TableUnlink(object->members, &node->entry);
    object->engine->memberVersion++;
    NewShape(object);
    if (object->IsClipVariables()) TableRemove(object->engine->changedVariables, node);
}

// The field bound to the variable `object` was read from, when `name` is
// one of the scroll members.
static BoundField* ScrolledField(ScriptEngine& engine, const ScriptObject* object, const char* name) {
    if (!object || !object->boundName) return nullptr;
    if (!EqualsIgnoringCase(name, SCROLL_MEMBER) && !EqualsIgnoringCase(name, MAX_SCROLL_MEMBER)) return nullptr;
    return FirstBound(engine, object->boundName.Get());
}

bool GetMember(ScriptEngine& engine, ScriptObject* object, const char* name, ScriptValue& out) {
    return name && GetMemberHashed(engine, object, name, StringHash(name), out);
}

// The objects a lookup went through, first to the holder, while no clip's
// variables were among them (their reads are not cached).
struct LookupPath {
    ScriptObject* chain[MemberCache::MAX_HOPS + 1];
    int hops = -1;  // the holder's place in chain, or -1 when not cacheable
    MemberNode* node = nullptr;
};

// The lookup of GetMemberHashed below the scroll members; with `noting`,
// its path goes to `path` (plain lookups pay nothing for that).
template <bool noting>
static bool LookUp(ScriptEngine& engine, ScriptObject* object, const char* name, uint32_t hash, ScriptValue& out,
                   LookupPath* path) {
    for (int hop = 0; object && hop < PROTO_HOP_LIMIT; hop++) {
        if constexpr (noting) {
            if (path && (hop > MemberCache::MAX_HOPS || object->IsClipVariables())) path = nullptr;
            if (path) path->chain[hop] = object;
        }
        if (ElementSlot* e = HeldElement(object, name)) {
            ReadElement(*e, out);
            return true;
        }
        if (MemberNode* m = FindHashed(object, name, hash)) {
            if constexpr (noting) {
                if (path) {
                    path->hops = hop;
                    path->node = m;
                }
            }
            // A clip variable carries its full name, which binds text fields.
            if (object->IsClipVariables() && !m->value.name) AdoptValueName(m->value, FullVariableName(engine, object->clip, name));
            CopyValue(out, m->value, true);
            return true;
        }
        if (object->IsClipVariables() && !engine.Legacy()) {
            int answer = ClipMemberLookup(engine, object->clip, name, out);
            if (answer >= 0) return answer == 1;
        }
        if (engine.Legacy()) return false;
        MemberNode* link = FindHashed(object, PROTO_LINK_MEMBER, ProtoLinkHash());
        if (!link && object->IsClipVariables()) {
            AttachClass(engine, object, CLIP_CLASS);
            link = FindHashed(object, PROTO_LINK_MEMBER, ProtoLinkHash());
        }
        if (!link || link->value.tag != VALUE_OBJECT) return false;
        object = link->value.object;
    }
    return false;
}

bool GetMemberHashed(ScriptEngine& engine, ScriptObject* object, const char* name, uint32_t hash, ScriptValue& out) {
    // A text read from a bound variable answers for its field's scroll.
    if (BoundField* field = ScrolledField(engine, object, name)) {
        bool top = EqualsIgnoringCase(name, SCROLL_MEMBER);
        SetNumber(out, double(top ? field->TopLine() : field->MaxTopLine()) + 1);
        return true;
    }
    return LookUp<false>(engine, object, name, hash, out, nullptr);
}

bool GetSharedMember(ScriptEngine& engine, ScriptObject* object, const char* sharedName, ScriptValue& out) {
    uint32_t hash = SharedTextFacts(sharedName).hash;
    if (!engine.cacheMembers || !object || object->boundName || object->IsClipVariables())
        return GetMemberHashed(engine, object, sharedName, hash, out);
    // What else decides a lookup: the case regime and the legacy rule.
    bool legacy = engine.Legacy();
    uint32_t rules = (engine.strictConversions && !legacy ? 1u : 0u) | (legacy ? 2u : 0u);
    ScriptObject* holder = nullptr;
    if (MemberNode* m = engine.memberCache.Find(object, sharedName, rules, holder)) {
        CopyValue(out, m->value, true);
        return true;
    }
    LookupPath path;
    if (!LookUp<true>(engine, object, sharedName, hash, out, &path)) return false;
    if (path.hops >= 0) engine.memberCache.Store(path.chain, path.hops, sharedName, rules, path.node);
    return true;
}

// Reads a non-negative decimal integer name such as "12" (leading white
// space and a sign allowed, trailing text ignored).
static bool DecimalIndex(const char* name, int64_t& out) {
    const char* p = name;
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (*p < '0' || *p > '9') return false;
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) value = value * 10u + uint32_t(*p - '0');  // wraps as 32-bit
    // Widening to 64 bits before negating keeps the lowest 32-bit value from overflowing. " 12px"
    // gives 12, "-3" gives -3, and "4294967297" wraps to 1.
    out = negative ? -int64_t(int32_t(value)) : int64_t(int32_t(value));
    return true;
}

bool SetMember(ScriptObject* object, const char* name, const ScriptValue& value, bool assigned, uint8_t flags) {
    return name && SetMemberHashed(object, name, StringHash(name), value, assigned, flags);
}

bool SetMemberHashed(ScriptObject* object, const char* name, uint32_t hash, const ScriptValue& value, bool assigned,
                     uint8_t flags) {
    if (!object || !*name) return false;
    ScriptEngine& engine = *object->engine;
    if (BoundField* field = ScrolledField(engine, object, name); field && EqualsIgnoringCase(name, SCROLL_MEMBER)) {
        int32_t line = WrapToInt32(ToNumber(engine.Rules(), value));
        field->ScrollTo(line == INT32_MIN ? line : line - 1);
        return true;
    }
    int64_t index;
    if (object->arrayLength >= 0 && DecimalIndex(name, index) && index >= object->arrayLength)
        SetArrayLength(object, index + 1, true);
    // Equal names ignoring case have equal hashes.
    static const uint32_t lengthHash = StringHash(LENGTH_MEMBER);
    if (object->arrayLength >= 0 && hash == lengthHash && EqualsIgnoringCase(name, LENGTH_MEMBER)) {
        SetArrayLength(object, WrapToInt32(ToNumber(engine.Rules(), value)), false);
    }
    if (ElementSlot* e = HeldElement(object, name)) {
        ElementSlot stored = SlotOf(value);
        std::swap(*e, stored);
        ReleaseSlot(stored);
        return true;
    }
    MemberNode* m = FindHashed(object, name, hash);
    uint32_t element;
    if (!m && flags == 0 && !object->IsClipVariables() && ElementIndex(name, element) &&
        element == (object->elements ? object->elements->count : 0) && AppendElement(object, element, value))
        return true;
    if (!m) {
        // A new node comes after the dense elements, which become nodes first.
        if (!ElementsToNodes(object)) return false;
        MemberNode* node = NewNode(name);
        if (!node) return false;
        node->flags = flags;
        if (!LinkNode(object, node, hash)) {
            DestroyNode(node);
            return false;
        }
        MembersChanged(object);
        m = node;
    } else if (m->flags & PF_READ_ONLY) {
        return false;
    } else if (hash == ProtoLinkHash() && EqualsIgnoringCase(name, PROTO_LINK_MEMBER)) {
        NewShape(object);  // lookups through the old link no longer hold
    }
    CopyValue(m->value, value, false);
    DestroyValue(m->cachedObject);
    if (object->IsClipVariables()) {
        if (!m->value.name) AdoptValueName(m->value, FullVariableName(engine, object->clip, name));
        TableInsert(engine.changedVariables, m, m);
        if (assigned) m->flags |= PF_ASSIGNED;
    }
    return true;
}

bool DeleteMember(ScriptObject* object, const char* name) {
    if (ElementSlot* e = object ? HeldElement(object, name) : nullptr) {
        if (e == &object->elements->At(object->elements->count - 1)) {
            PopElement(object);
            return true;
        }
    }
    MemberNode* m = FindMember(object, name);
    if (!m || (m->flags & PF_PERMANENT)) return false;
    // `name` may be the node's own: take the full name before freeing it.
    OwnedText full(object->IsClipVariables() ? FullVariableName(*object->engine, object->clip, name) : nullptr);
    UnlinkNode(object, m);
    DestroyNode(m);
    // Fields bound to a deleted variable show nothing.
    for (BoundField* f = FirstBound(*object->engine, full.Get()); f; f = f->nextBound) f->ShowText("");
    return true;
}

void SetArrayLength(ScriptObject* object, int64_t length, bool storeMember) {
    // Lengths live in 32 bits; one that does not fit leaves the array alone.
    if (length > INT32_MAX || length < INT32_MIN) return;
    int32_t n = int32_t(length);
    if (n == object->arrayLength) return;
    if (n < object->arrayLength) {
        int64_t from = n > 0 ? n : 0;
        // Dense elements go from the end, without becoming nodes.
        while (object->elements && int64_t(object->elements->count) > from) PopElement(object);
        int64_t span = int64_t(object->arrayLength) - from;
        uint32_t memberCount = object->members.count;
        if (span <= int64_t(memberCount) * 2) {
            char text[INTEGER_TEXT_SIZE];
            for (int64_t i = from; i < object->arrayLength; i++) {
                IntegerText(i, text);
                DeleteMember(object, text);
            }
        } else {
            // Far more indices than members: walk the members instead.
            MemberNode* node = object->first;
            while (node) {
                MemberNode* next = node->next;
                int64_t index;
                char text[INTEGER_TEXT_SIZE];
                if (DecimalIndex(node->name, index) && index >= from && index < object->arrayLength) {
                    IntegerText(index, text);
                    // Only the canonical spelling of an index is an element.
                    if (std::strcmp(text, node->name) == 0) DeleteMember(object, node->name);
                }
                node = next;
            }
        }
    }
    object->arrayLength = n;
    if (storeMember) {
        ScriptValue v;
        SetNumber(v, n);
        SetMember(object, LENGTH_MEMBER, v, false, PF_HIDDEN | PF_PERMANENT);
    }
}

void PushMemberNames(ScriptEngine& engine, ScriptObject* object) {
    for (int hop = 0; object && hop < PROTO_HOP_LIMIT; hop++) {
        for (MemberNode* m = FirstMember(object); m; m = m->next) {
            if (m->flags & PF_HIDDEN) continue;
            ScriptValue name;
            SetString(name, m->name);
            PushMoved(engine, std::move(name));
        }
        MemberNode* link = FindMember(object, PROTO_LINK_MEMBER);
        object = link && link->value.tag == VALUE_OBJECT ? link->value.object : nullptr;
    }
}

void AttachClass(ScriptEngine& engine, ScriptObject* object, const char* className) {
    MemberNode* c = FindMember(engine.global, className);
    if (!c || c->value.tag != VALUE_OBJECT) return;
    MemberNode* p = FindMember(c->value.object, PROTOTYPE_MEMBER);
    if (!p) return;
    // Copy first: storing into the object may drop the last reference elsewhere.
    ScriptValue maker, proto;
    CopyValue(maker, c->value, false);
    CopyValue(proto, p->value, false);
    // Hidden keeps both links out of PushMemberNames, and permanent makes DeleteMember refuse
    // them.
    SetMember(object, CONSTRUCTOR_MEMBER, maker, false, PF_HIDDEN | PF_PERMANENT);
    SetMember(object, PROTO_LINK_MEMBER, proto, false, PF_HIDDEN | PF_PERMANENT);
}

void SetObject(ScriptEngine& engine, ScriptValue& v, ScriptObject* object) {
    if (v.tag == VALUE_OBJECT && v.object == object) return;
    if (object && object->IsClipVariables()) {
        SetClipReference(engine, v, object->clip);
        return;
    }
    SetObjectRaw(v, object);
}

// Whether `name`, looked up from `holder`, is the native `callback` with
// method `data`.
static bool IsNativeMember(ScriptEngine& engine, ScriptObject* holder, const char* name, NativeCallback callback,
                           uint32_t data) {
    ScriptValue f;
    return GetMember(engine, holder, name, f) && f.tag == VALUE_OBJECT && f.object->native == callback &&
           f.object->data == data;
}

// The object of a text as the class library's text constructor makes it
// when called to construct with the text: its prototype link and maker,
// the text and its size in characters, every member hidden. Only while the
// call would run that very constructor to its end as a nested run, with
// the library's own helpers (what it reaches through its maker's
// prototype); false, with nothing done, otherwise.
static bool MakeTextObject(ScriptEngine& engine, const ScriptValue& text, ScriptValue& out) {
    if (!engine.nativeTextObjects || !engine.textClass || !engine.scriptsEnabled || engine.abortScripts ||
        engine.runDepth <= 0 || engine.runDepth + 1 >= RUN_DEPTH_LIMIT || engine.Legacy())
        return false;
    ScriptValue maker, shared;
    if (!GetMember(engine, engine.global, STRING_CLASS, maker) || maker.tag != VALUE_OBJECT ||
        maker.object != engine.textClass)
        return false;
    ScriptObject* function = maker.object;
    if (!GetMember(engine, function, PROTOTYPE_MEMBER, shared) || shared.tag != VALUE_OBJECT) return false;
    if (!IsNativeMember(engine, shared.object, IS_CONSTRUCTING_FUNCTION, ConstructingNative, 0) ||
        !IsNativeMember(engine, shared.object, TEXT_OF_FUNCTION, ConversionNative, CONVERT_TO_TEXT) ||
        !IsNativeMember(engine, shared.object, SET_MEMBER_FLAGS_FUNCTION, MemberFlagsNative, FLAGS_OF_OBJECT))
        return false;
    ScriptValue self;
    if (!NewObjectValue(engine, -1, self)) return false;
    if (MemberNode* proto = FindMember(function, PROTOTYPE_MEMBER))
        SetMember(self.object, PROTO_LINK_MEMBER, proto->value, false, PF_HIDDEN);
    SetMember(self.object, CONSTRUCTOR_MEMBER, maker, false, PF_HIDDEN);
    ScriptValue held, size;
    CopyValue(held, text, false);
    SetMember(self.object, PRIMITIVE_VALUE_MEMBER, held, true);
    SetNumber(size, double(SharedTextCharacters(engine.characterIndex, held.text, true)));
    SetMember(self.object, LENGTH_MEMBER, size, true);
    for (MemberNode* m = FirstMember(self.object); m; m = m->next) m->flags = PF_HIDDEN;
    out = std::move(self);
    return true;
}

bool ValueToObject(ScriptEngine& engine, const ScriptValue& v, ScriptValue& out) {
    const char* className = nullptr;
    switch (v.tag) {
    case VALUE_NUMBER: className = NUMBER_CLASS; break;
    case VALUE_BOOLEAN: className = BOOLEAN_CLASS; break;
    case VALUE_STRING: className = STRING_CLASS; break;
    case VALUE_OBJECT:
    case VALUE_CLIP: CopyValue(out, v, true); return true;
    default: CopyValue(out, v, true); return false;
    }
    ScriptValue made;
    if (v.tag == VALUE_STRING && MakeTextObject(engine, v, made)) {
        out = std::move(made);
    } else {
        Push(engine, v);
        CallFunctionAndRun(engine, engine.global, nullptr, className, 1, true);
        DestroyValue(out);
        Pop(engine, out);
    }
    if (v.name && out.tag == VALUE_OBJECT) {
        SetValueName(out, v.name);
        out.object->boundName.Assign(v.name);
    }
    return true;
}

ScriptObject* ToObject(ScriptEngine& engine, ScriptValue& v) {
    // Objects and clip references convert to themselves: no copy needed.
    if (v.tag != VALUE_OBJECT && v.tag != VALUE_CLIP) {
        ScriptValue converted;
        if (ValueToObject(engine, v, converted)) v = std::move(converted);
    }
    if (v.tag == VALUE_OBJECT) return v.object;
    if (v.tag == VALUE_CLIP) {
        TimelineThread* clip = ResolveTarget(engine, nullptr, v.text);
        return clip ? engine.Host().VariablesOf(clip) : nullptr;
    }
    return nullptr;
}

// The data word lets one callback serve many methods, as MathNative does by switching on it. If
// the function object cannot be allocated, the member is simply not added.
void RegisterNative(ScriptEngine& engine, ScriptObject* object, const char* name, NativeCallback callback,
                    uint32_t data) {
    ScriptValue f;
    if (!NewObjectValue(engine, -1, f)) return;
    f.object->native = callback;
    f.object->data = data;
    SetMember(object, name, f);
}

}  // namespace qvz
