// The action interpreter. Every list is a (start, end) view; a read, a
// branch, a function body or a scope block reaching outside it ends the
// list. Calls push contexts instead of recursing, so only nested runs (for
// conversions and natives) use the native stack, and they are counted.
#include "script/interpreter.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "geom/pool.h"
#include "platform/script_prompt.h"
#include "script/bindings.h"
#include "script/clip_properties.h"
#include "script/collector.h"
#include "script/decoded_list.h"
#include "script/form_data.h"
#include "script/names.h"
#include "format/opcodes.h"
#include "script/targets.h"
#include "script/text_helpers.h"

namespace qvz {

namespace {

// What ended a list.
enum class ListEnd { END, PUSHED, EXITED };

// Registers and the skip count belong to one run and are shared by the contexts it works through,
// so a called function sees its caller's registers. A nested run starts with fresh ones.
struct RunState {
    ScriptValue registers[4];
    uint32_t skipCount = 0;
};

// One popped operand with its converted form. `raw` keeps the original value, and `str` may point
// into it, so `raw` must not change while `str` is in use.
struct Operand {
    ScriptValue raw;
    double num = 0;
    int boolean = 0;
    char* str = nullptr;     // the operand as text
    bool ownsStr = false;    // false when str is the raw string itself
    ~Operand() {
        if (ownsStr) FreeText(str);
    }
};

// Little-endian: the bytes 0x34 0x12 give 0x1234.
uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A zero-terminated string inside [p, end), or null when it runs past end.
const char* ReadCString(const uint8_t*& p, const uint8_t* end) {
    // On success `p` moves past the terminator; on failure it stays put. The returned text points
    // into the list's bytes and is not a copy.
    const uint8_t* q = p;
    while (q < end && *q) q++;
    if (q >= end) return nullptr;
    const char* s = reinterpret_cast<const char*>(p);
    p = q + 1;
    return s;
}

// Finished contexts are kept for reuse, with their queue's storage: a
// call then allocates neither.
constexpr uint32_t SPARE_CONTEXT_LIMIT = 32;

// A finished context's scope object can serve its next use when only the
// context holds it and it is a plain object: nothing else can tell the
// emptied object from a new one.
bool ScopeReusable(const ScriptObject* scope) {
    return scope->valueCount == 1 && scope->pinCount == 0 && !scope->marked && !scope->finalizer && !scope->native &&
           !scope->boundName && !scope->IsClipVariables();
}

void FreeContextRecord(ExecutionContext* c) {
    if (ScriptObject* scope = c->spareScope) {
        Unpin(scope);
        Release(scope);
    }
    QueueFree(c->ownQueue);
    c->~ExecutionContext();
    FreeBlock(c);
}

ExecutionContext* NewContext(ScriptEngine& engine, ContextKind kind) {
    ExecutionContext* c = engine.spareContexts;
    if (c) {
        engine.spareContexts = c->below;
        engine.spareContextCount--;
        ScriptQueue storage = c->ownQueue;
        ScriptObject* spareScope = c->spareScope;
        c->~ExecutionContext();
        new (c) ExecutionContext();
        c->ownQueue = storage;
        QueueReset(c->ownQueue);
        if (spareScope) {
            Unpin(spareScope);  // the context's own reference remains
            c->scope = spareScope;
        }
    } else {
        c = static_cast<ExecutionContext*>(AllocBlock(sizeof(ExecutionContext)));
        if (!c) return nullptr;
        new (c) ExecutionContext();
    }
    c->engine = &engine;
    c->kind = kind;
    if (!c->scope) c->scope = NewObject(engine, -1);
    if (!c->scope) {
        FreeContextRecord(c);
        return nullptr;
    }
    return c;
}

void ClearScopeBlocks(ExecutionContext* c) {
    for (int i = 0; i < c->scopeDepth; i++) DestroyValue(c->scopeBlocks[i].object);
    c->scopeDepth = 0;
}

void ClearPendingArguments(ExecutionContext* c) {
    for (int32_t i = 0; i < c->pendingArgumentCount; i++) DestroyValue(c->pendingArguments[i]);
    c->pendingArgumentCount = -1;
}

// Lets go of the decoded list of an entry that is done.
void DropDecodedList(ExecutionContext* c) {
    ReleaseDecodedList(c->decoded);
    c->decoded = nullptr;
}

void DestroyContext(ExecutionContext* c) {
    ClearPendingArguments(c);
    DropDecodedList(c);
    ClearScopeBlocks(c);
    ScriptEngine& engine = *c->engine;
    if (ScriptObject* scope = c->scope) {
        c->scope = nullptr;
        if (engine.spareContextCount < SPARE_CONTEXT_LIMIT && ScopeReusable(scope)) {
            // Emptied as a release would; pinned so that no collection
            // takes it while it waits.
            ClearObject(scope);
            Pin(scope);
            c->spareScope = scope;
        } else {
            Release(scope);
        }
    }
    ReleasePool(c->pool);
    c->pool = nullptr;
    if (c->function) Release(c->function);
    c->function = nullptr;
    if (engine.spareContextCount >= SPARE_CONTEXT_LIMIT) {
        FreeContextRecord(c);
        return;
    }
    c->below = engine.spareContexts;
    engine.spareContexts = c;
    engine.spareContextCount++;
}

void PushContext(ScriptEngine& engine, ExecutionContext* c) {
    c->below = engine.contextTop;
    engine.contextTop = c;
}

// Pops the top context; a call leaves its result and a constructor its object.
void PopContext(ScriptEngine& engine) {
    ExecutionContext* c = engine.contextTop;
    engine.contextTop = c->below;
    // A body that ran off its end left no return value, so undefined is pushed. After an explicit
    // exit the value the body left on the stack is the result.
    if (c->kind == CONTEXT_CALL && !c->exited) {
        ScriptValue undefinedValue;
        Push(engine, undefinedValue);
    }
    // A constructor's new object lies on the stack under any return value. Dropping that return
    // value leaves the object as the result.
    if (c->kind == CONTEXT_CONSTRUCT && c->exited) Discard(engine);
    // Tells ProcessContext that the context below goes on with a list it had begun, so its target
    // override must survive.
    if (engine.contextTop) engine.contextTop->resumed = true;
    // Only the base context runs the main queue. When it goes, the queue starts again at index 0
    // and keeps its array.
    if (c->queue == &engine.mainQueue) QueueReset(engine.mainQueue);
    DestroyContext(c);
}

// Pushes a copy of `name` (an enumerated child's) on the engine's stack.
void PushName(const char* name, void* engine) {
    ScriptValue text;
    SetString(text, name);
    PushMoved(*static_cast<ScriptEngine*>(engine), static_cast<ScriptValue&&>(text));
}

void StartLongScriptCount(ScriptEngine& engine) {
    engine.runStartMs = engine.Host().Milliseconds() & 0x7FFFFFFF;
    engine.actionsSinceRunStart = 0;
}

void PushNumber(ScriptEngine& engine, double d) {
    ScriptValue v;
    SetNumber(v, d);
    PushMoved(engine, std::move(v));
}

// Whether the run has gone on longer than the limit: by its action count
// when one is set, else by the clock.
bool RunIsLong(ScriptEngine& engine) {
    if (engine.longScriptActions != 0) {
        engine.actionsSinceRunStart += LONG_SCRIPT_CHECK_ACTIONS;
        return engine.actionsSinceRunStart > engine.longScriptActions;
    }
    uint32_t now = engine.Host().Milliseconds() & 0x7FFFFFFF;
    return now - engine.runStartMs > LONG_SCRIPT_MS;
}

void LongScriptCheck(ScriptEngine& engine) {
    if (engine.loadingBuiltins || engine.abortScripts || !RunIsLong(engine)) return;
    engine.promptOpen = true;
    bool stop = engine.prompt ? engine.prompt->AskStopScripts() : true;
    engine.promptOpen = false;
    if (stop) engine.abortScripts = true;
    else StartLongScriptCount(engine);
}

// The clip a path operand names from T, or T itself for an empty path.
TimelineThread* ChooseClip(ScriptEngine& engine, TimelineThread* t, const char* path) {
    return path && *path ? ResolveTarget(engine, t, path) : t;
}

// The clip a call on a clip runs in: the one its reference `path` reaches.
TimelineThread* CallTarget(ScriptEngine& engine, ScriptObject* selfObject, const char* path) {
    if (engine.fastCalls && selfObject && selfObject->IsClipVariables())
        if (TimelineThread* reached = ClipAtOwnPath(engine, selfObject->clip)) return reached;
    return ResolveTarget(engine, nullptr, path);
}

// Pops `count` values into a new array (element 0 first popped). Counts
// far beyond the stack fail as an allocation failure would.
bool CountFits(ScriptEngine& engine, int32_t count) {
    return count >= 0 && uint64_t(count) <= uint64_t(engine.stack.Count()) + STACK_EXCESS_LIMIT;
}

struct Interpreter {
    ScriptEngine& engine;
    RunState& run;
    ExecutionContext* c;
    uint32_t entryIndex;
    const uint8_t* bytes;
    uint32_t start;
    uint32_t end;
    TimelineThread* clip;

    // Looked up afresh at each use: the entries array can be reallocated when actions are queued
    // while a list runs, so a kept reference could dangle.
    QueueEntry& Entry() { return c->queue->entries[entryIndex]; }
    Conversions Rules() { return engine.Rules(); }

    // The load items of the decoded instruction being run, if any.
    const LoadItem* items = nullptr;
    uint32_t itemCount = 0;

    void PushItem(ScriptValue&& v, bool yielded, uint32_t& previous);
    void PushLoadItems(const uint8_t* p, const uint8_t* payloadEnd);
    void PushDecodedItems();
    bool Branch(const uint8_t* payload, uint32_t length, uint32_t& next);
    bool FastAction(uint8_t op, const uint8_t* payload, uint32_t length, uint32_t& next, bool& stopped);
    bool PureAction(uint8_t op, const uint8_t* payload, uint32_t length, uint32_t& next, bool& stopped);
    bool BranchWhenTrue(const uint8_t* payload, uint32_t length, uint32_t& next, bool& stopped);
    void ReadVariable(const char* sharedName);
    bool LoadAndRead();
    bool LoadAndCompute(uint8_t op);
    bool CountAction();
    void ScopeEnter(Operand* ops, uint32_t& next, uint32_t size, bool& stop);
    ListEnd RunList();
    void LeaveScopeBlocksOutside(uint32_t pos);
    void AnnounceClip();
    bool Act(uint8_t op, const uint8_t* payload, uint32_t length, uint32_t& next, ListEnd& ended);
    ListEnd RunBytes(uint32_t pos);
    bool RunDecoded(const DecodedList& list, uint32_t& pos, ListEnd& ended);
    bool Execute(uint8_t op, const uint8_t* payload, uint32_t length, Operand* ops, uint32_t& next,
                 ScriptValue& result, uint16_t& resultKind, ListEnd& ended);
    void DeclareFunction(const uint8_t* payload, uint32_t length, uint32_t& next, ScriptValue& result,
                         uint16_t& resultKind, bool& stop, TimelineThread* t);
    void URLOpenDynamic(uint8_t flags, TimelineThread* t);
    bool RunFrameActions(const char* frameText, TimelineThread* t, uint32_t next);
};

// An item without a value pushes the value before it again; that value is
// kept on the stack, so `previous` remembers where.
void Interpreter::PushItem(ScriptValue&& v, bool yielded, uint32_t& previous) {
    ValueStack& stack = engine.stack;
    if (yielded) {
        previous = stack.Push(std::move(v)) ? stack.Count() - 1 : UINT32_MAX;
    } else {
        ScriptValue again;
        if (previous < stack.Count()) CopyValue(again, stack[previous], true);
        if (stack.Push(std::move(again)) && previous == UINT32_MAX) previous = stack.Count() - 1;
    }
}

void Interpreter::PushLoadItems(const uint8_t* p, const uint8_t* payloadEnd) {
    uint32_t previous = UINT32_MAX;
    while (p < payloadEnd) {
        uint8_t type = *p++;
        ScriptValue v;
        bool yielded = true;
        auto need = [&](size_t n) { return size_t(payloadEnd - p) >= n; };
        switch (type) {
        case 0: {
            const uint8_t* from = p;
            const char* s = ReadCString(p, payloadEnd);
            if (!s) return;
            SetSharedString(v, engine.literals.Share(s, size_t(p - from) - 1));  // the length is known
            break;
        }
        case 1: {
            if (!need(4)) return;
            uint32_t bits = uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
            float f;
            std::memcpy(&f, &bits, 4);
            SetNumber(v, double(f));
            p += 4;
            break;
        }
        case 2: SetNull(v); break;
        case 3: break;
        case 4:
            if (!need(1)) return;
            if (*p < 4) CopyValue(v, run.registers[*p], true);
            else yielded = false;
            p++;
            break;
        case 5:
            if (!need(1)) return;
            SetBoolean(v, *p++ != 0);
            break;
        case 6: {
            if (!need(8)) return;
            // Two little-endian words, the high-order word first.
            uint64_t high = uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
            uint64_t low = uint32_t(p[4] | p[5] << 8 | p[6] << 16) | uint32_t(p[7]) << 24;
            uint64_t bits = high << 32 | low;
            double d;
            std::memcpy(&d, &bits, 8);
            SetNumber(v, d);
            p += 8;
            break;
        }
        case 7: {
            if (!need(4)) return;
            uint32_t bits = uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
            SetNumber(v, double(int32_t(bits)));
            p += 4;
            break;
        }
        case 8:
        case 9: {
            size_t width = type == 8 ? 1 : 2;
            if (!need(width)) return;
            uint32_t index = width == 1 ? p[0] : ReadU16(p);
            p += width;
            if (c->pool && index < c->pool->count) SetSharedString(v, ShareText(PoolText(*c->pool, index)));
            else yielded = false;
            break;
        }
        default: yielded = false; break;
        }
        PushItem(std::move(v), yielded, previous);
    }
}

void Interpreter::PushDecodedItems() {
    uint32_t previous = UINT32_MAX;
    for (uint32_t i = 0; i < itemCount; i++) {
        const LoadItem& item = items[i];
        ScriptValue v;
        bool yielded = true;
        switch (item.kind) {
        case ITEM_VALUE:
            // Made at decoding without a name, so copying is taking a reference.
            v.tag = item.value.tag;
            if (v.tag == VALUE_STRING) v.text = ShareText(item.value.text);
            else if (v.tag == VALUE_BOOLEAN) v.boolean = item.value.boolean;
            else v.number = item.value.number;
            break;
        case ITEM_REGISTER: CopyValue(v, run.registers[item.index], true); break;
        case ITEM_POOL:
            if (c->pool && item.index < c->pool->count) SetSharedString(v, ShareText(PoolText(*c->pool, item.index)));
            else yielded = false;
            break;
        default: yielded = false; break;
        }
        PushItem(std::move(v), yielded, previous);
    }
}

void Interpreter::DeclareFunction(const uint8_t* payload, uint32_t length, uint32_t& next, ScriptValue& result,
                                  uint16_t& resultKind, bool& stop, TimelineThread* t) {
    // The payload holds the name, a parameter count, the parameter names and the body size. The
    // body itself is not in the payload but follows the record in the list.
    const uint8_t* p = payload;
    const uint8_t* payloadEnd = payload + length;
    const char* name = ReadCString(p, payloadEnd);
    // The stored definition starts after the name, with the parameter count; CallFunction reads it
    // back in this layout.
    const uint8_t* definitionStart = p;
    if (!name || payloadEnd - p < 2) {
        stop = true;
        return;
    }
    uint32_t params = ReadU16(p);
    p += 2;
    // The names are walked just to check them and to find the body size. A missing terminator
    // stops the list, and CallFunction later relies on this check.
    for (uint32_t i = 0; i < params; i++)
        if (!ReadCString(p, payloadEnd)) {
            stop = true;
            return;
        }
    if (payloadEnd - p < 2) {
        stop = true;
        return;
    }
    uint32_t bodySize = ReadU16(p);
    p += 2;
    if (uint64_t(next) + bodySize > end) {
        stop = true;  // the body would reach past the list
        return;
    }
    size_t headerLength = size_t(payloadEnd - definitionStart);
    size_t definitionLength = headerLength + bodySize;
    ScriptValue f, proto;
    if (!NewObjectValue(engine, -1, f) || !NewObjectValue(engine, -1, proto)) {
        // Without memory for the function its body must still be stepped over, or its actions
        // would run as part of the declaring list.
        next += bodySize;
        return;
    }
    f.object->definition = static_cast<uint8_t*>(AllocBlock(definitionLength + 1));
    if (!f.object->definition) {
        next += bodySize;
        return;
    }
    std::memcpy(f.object->definition, definitionStart, headerLength);
    // The body is copied, so the function does not depend on the declaring list's bytes. With a
    // 10-byte header and a 30-byte body, the body sits at offset 10, the closing zero at 40, and
    // the stored length is 41.
    std::memcpy(f.object->definition + headerLength, bytes + next, bodySize);
    f.object->definition[definitionLength] = 0;  // a body always ends
    f.object->definitionLength = definitionLength + 1;
    // Pool indices in the body refer to the pool in force at the declaration, so the function
    // holds a reference to it even if the context later switches to another pool.
    f.object->pool = c->pool;
    RetainPool(c->pool);
    AttachClass(engine, proto.object, OBJECT_CLASS);
    // The function and its prototype refer to each other. Reference counts cannot free such a
    // pair; that is left to the collector.
    SetMember(proto.object, CONSTRUCTOR_MEMBER, f, false, PF_HIDDEN | PF_PERMANENT);
    SetMember(f.object, PROTOTYPE_MEMBER, proto, false, PF_HIDDEN | PF_PERMANENT);
    next += bodySize;
    // An unnamed function is a value and is pushed as the result. A named one is stored as a
    // variable and pushes nothing.
    if (!*name) {
        CopyValue(result, f, false);
    } else {
        SetVariable(engine, t, name, f, false);
        resultKind = RESULT_NONE;
    }
}

void Interpreter::ScopeEnter(Operand* ops, uint32_t& next, uint32_t size, bool& stop) {
    // Widened to 64 bits so that the sum cannot wrap past the check.
    if (uint64_t(next) + size > end) {
        stop = true;
        return;
    }
    if (c->scopeDepth < MAX_SCOPE_BLOCKS) {
        ScriptValue object;
        CopyValue(object, ops[0].raw, false);
        if (ToObject(engine, object)) {
            ScopeBlock& block = c->scopeBlocks[c->scopeDepth++];
            CopyValue(block.object, object, false);
            // Execution simply goes on at `next`, inside the block. RunList closes the block as
            // soon as the position leaves [start, end).
            block.start = next;
            block.end = next + size;
            return;
        }
    }
    // Reached when blocks are nested too deep or the operand has no object form: the body is
    // skipped, because running it without its scope would make its names refer to something else.
    next += size;
}

void Interpreter::URLOpenDynamic(uint8_t flags, TimelineThread* t) {
    OwnedText window(PopString(engine));
    OwnedText url(PopString(engine));
    if (!window || !url) return;
    RequestDescription request;
    request.flags = flags;
    int method = flags & 0x7F;
    if (StartsWithIgnoringCase(url.Get(), PRINT_URL_PREFIX) || StartsWithIgnoringCase(url.Get(), PRINT_BITMAP_URL_PREFIX)) {
        TimelineThread* target = ResolveTarget(engine, t, window.Get());
        if (char* path = target ? TargetPath(engine, target, '/') : nullptr) window.Reset(path);
    }
    if (method & 0x40) {
        method &= ~0x40;
        TimelineThread* loadClip = *window.Get() ? ResolveTarget(engine, t, window.Get()) : t;
        if (LevelNumber(window.Get(), false) >= 0) {
            request.flags &= ~0x40;
        } else if (std::strcmp(window.Get(), "/") == 0) {
            request.flags &= ~0x40;
            int32_t level = loadClip ? engine.Host().LevelOf(loadClip) : -1;
            window.Reset(level > 0 ? TargetPath(engine, loadClip, '/') : NewText(LEVEL0_NAME));
        } else if (!loadClip) {
            return;
        } else {
            OwnedText path(TargetPath(engine, loadClip, '/'));
            if (path && std::strcmp(path.Get(), "/") == 0) path.Reset(NewText(LEVEL0_NAME));
            window = std::move(path);
            if (window && LevelNumber(window.Get(), false) >= 0) request.flags &= ~0x40;
        }
    }
    ScriptObject* vars = t ? engine.Host().VariablesOf(t) : nullptr;
    OwnedText data;
    if (method == 1 && vars && vars->first) {
        StringBuilder b;
        b.AppendText(url.Get());
        if (NeedsRootSlash(url.Get())) b.AppendByte('/');
        b.AppendByte('?');
        OwnedText form(FormEncode(engine, vars));
        b.AppendText(form.Get());
        url.Reset(b.Take());
    } else if (method == 2 && vars) {
        data.Reset(FormEncode(engine, vars));
    }
    if (url && HasNoDataScheme(url.Get())) data.Reset();
    request.url = url.Get();
    request.window = window.Get();
    request.data = data.Get();
    if (url) QueueURLRequest(engine, request);
}

// Pushes a frame context whose queue holds the other frame's actions; the
// caller resumes after them.
bool Interpreter::RunFrameActions(const char* frameText, TimelineThread* t, uint32_t next) {
    int32_t frame = 0;
    TimelineThread* target = ResolveFrame(engine, frameText, t, frame);
    if (!target) return false;
    ExecutionContext* context = NewContext(engine, CONTEXT_FRAME);
    if (!context) return false;
    context->queue = &context->ownQueue;
    context->ownsQueue = true;
    // The actions go into the new context's own queue and not the main one, so they run before the
    // current list continues.
    engine.Host().CollectFrameActions(target, frame, context->ownQueue);
    // The resume position must be stored before the context is pushed, since RunList returns at
    // once and its local position is lost.
    Entry().position = next;
    PushContext(engine, context);
    return true;
}

// A number or boolean operand as its number; false for any other kind.
// These conversions are the same in every regime and run no script.
bool PlainNumber(const ScriptValue& v, double& out) {
    if (v.tag == VALUE_NUMBER) {
        out = v.number;
        return true;
    }
    if (v.tag == VALUE_BOOLEAN) {
        out = v.boolean ? 1 : 0;
        return true;
    }
    return false;
}

bool PlainTruth(const ScriptValue& v, int& out) {
    double d;
    if (!PlainNumber(v, d)) return false;
    out = v.tag == VALUE_BOOLEAN ? v.boolean : !(IsNaN(d) || d == 0);
    return true;
}

// Replaces a stack slot with a number or boolean result, dropping its name.
void StoreNumber(ScriptValue& slot, double d) {
    ClearValueName(slot);
    slot.tag = VALUE_NUMBER;
    slot.number = d;
}

void StoreTruth(ScriptValue& slot, bool b) {
    ClearValueName(slot);
    slot.tag = VALUE_BOOLEAN;
    slot.boolean = b ? 1 : 0;
}

// ---- operations that both paths run ----
// The in-place path (FastAction) and the general path (Execute) compute
// these opcodes through the same helper, so their results cannot drift.

// The number result of a two-operand opcode; b is the deeper operand.
double NumberResult(uint8_t op, double b, double a) {
    switch (op) {
    case OP_NUM_SUM: return b + a;
    case OP_NUM_DIFFERENCE: return b - a;
    default: return b * a;  // OP_NUM_PRODUCT
    }
}

double StepResult(uint8_t op, double a) { return op == OP_NUM_STEP_UP ? a + 1 : a - 1; }

// OP_NUM_SAME and OP_NUM_BELOW; a NaN makes "below" true.
bool TruthResult(uint8_t op, double b, double a) {
    return op == OP_NUM_SAME ? NumbersEqual(b, a) : b < a || IsNaN(a) || IsNaN(b);
}

// `a` followed by `b` as a new string in `out` (left as it was when memory
// runs out).
void JoinTexts(const char* a, const char* b, ScriptValue& out) {
    if (char* joined = NewSharedJoin(a, std::strlen(a), b, std::strlen(b))) SetSharedString(out, joined);
}

// The size of a text operand; a string value's shared text answers without
// being measured again.
int64_t TextSize(CharacterIndex& index, const Operand& x, bool characters) {
    if (x.raw.tag == VALUE_STRING) return SharedTextCharacters(index, x.str, characters);
    return TextLength(x.str, characters);
}

// A member store: a property index on a clip's variables object sets the
// clip property, any other name the member.
void WriteMember(ScriptEngine& engine, ScriptObject* object, const char* name, const ScriptValue& value) {
    int index = object->IsClipVariables() ? PropertyIndex(engine, name) : -1;
    if (index >= 0) SetClipProperty(engine, object->clip, index, value);
    else SetMember(object, name, value, true);
}

// OP_NEGATE_TRUTH and the steps on a plain number or boolean on top.
bool UnaryInPlace(ValueStack& stack, uint8_t op) {
    uint32_t n = stack.Count();
    if (n < 1) return false;
    ScriptValue& top = stack[n - 1];
    if (op == OP_NEGATE_TRUTH) {
        int truth;
        if (!PlainTruth(top, truth)) return false;
        StoreTruth(top, !truth);
        return true;
    }
    double a;
    if (!PlainNumber(top, a)) return false;
    StoreNumber(top, StepResult(op, a));
    return true;
}

// Replaces the deeper operand's slot with the result of a two-operand
// number opcode; `a` is the operand that was on top.
void StoreBinaryResult(ScriptValue& slot, uint8_t op, double b, double a) {
    if (op == OP_NUM_SAME || op == OP_NUM_BELOW) StoreTruth(slot, TruthResult(op, b, a));
    else StoreNumber(slot, NumberResult(op, b, a));
}

// The arithmetic and comparisons on two plain numbers or booleans.
bool BinaryInPlace(ValueStack& stack, uint8_t op) {
    uint32_t n = stack.Count();
    double a, b;
    if (n < 2 || !PlainNumber(stack[n - 1], a) || !PlainNumber(stack[n - 2], b)) return false;
    stack.DropTop();
    StoreBinaryResult(stack[n - 2], op, b, a);
    return true;
}

// Moves `next` by the branch offset. True when the target is outside the
// list, which ends it.
bool Interpreter::Branch(const uint8_t* payload, uint32_t length, uint32_t& next) {
    if (length < 2) return false;
    int64_t target = int64_t(next) + int16_t(ReadU16(payload));
    if (target < start || target >= end) return true;
    next = uint32_t(target);
    return false;
}

// Pushes the variable a shared name reaches from the target.
void Interpreter::ReadVariable(const char* sharedName) {
    ScriptValue result;
    GetSharedVariable(engine, c->overrideActive ? c->targetOverride : clip, sharedName, result);
    PushMoved(engine, std::move(result));
}

// The most frequent actions, computed in place on the stack when their
// operands need no conversion (numbers and booleans, names that are already
// text, objects); the general path pops converted copies and runs the same
// helper. False leaves the action to the general path. Loading values has
// no operands and lives in the in-place path alone (PureAction).
bool Interpreter::FastAction(uint8_t op, const uint8_t* payload, uint32_t length, uint32_t& next, bool& stopped) {
    if (PureAction(op, payload, length, next, stopped)) return true;
    ValueStack& stack = engine.stack;
    uint32_t n = stack.Count();
    TimelineThread* t = c->overrideActive ? c->targetOverride : clip;
    switch (op) {
    // The lookups may run script, so the operands are popped first as in
    // the general path.
    case OP_VAR_READ: {
        if (n < 1 || stack[n - 1].tag != VALUE_STRING) return false;
        ScriptValue name;
        stack.Pop(name);
        ReadVariable(name.text);
        return true;
    }
    case OP_VAR_WRITE: {
        if (n < 2 || stack[n - 2].tag != VALUE_STRING) return false;
        ScriptValue value, name;
        stack.Pop(value);
        stack.Pop(name);
        SetSharedVariable(engine, t, name.text, value, true);
        return true;
    }
    case OP_MEMBER_READ: {
        if (n < 2 || stack[n - 1].tag != VALUE_STRING || stack[n - 2].tag != VALUE_OBJECT) return false;
        ScriptValue name, object, result;
        stack.Pop(name);
        stack.Pop(object);
        GetSharedMember(engine, object.object, name.text, result);
        PushMoved(engine, std::move(result));
        return true;
    }
    case OP_MEMBER_WRITE: {
        if (n < 3 || stack[n - 2].tag != VALUE_STRING || stack[n - 3].tag != VALUE_OBJECT) return false;
        ScriptValue value, name, object;
        stack.Pop(value);
        stack.Pop(name);
        stack.Pop(object);
        WriteMember(engine, object.object, name.text, value);
        return true;
    }
    default: return false;
    }
}

// The in-place actions that run no script and touch nothing but the stack
// and `next`: no entry can be cancelled and no context pushed while they
// run. False leaves the action to the other paths. The work is in small
// helpers, so that trying an action that is not one of these costs little.
bool Interpreter::PureAction(uint8_t op, const uint8_t* payload, uint32_t length, uint32_t& next, bool& stopped) {
    switch (op) {
    case OP_VALUES_LOAD:
        if (items) PushDecodedItems();
        else PushLoadItems(payload, payload + length);
        return true;
    case OP_BRANCH_ALWAYS:
        stopped = Branch(payload, length, next);
        return true;
    case OP_BRANCH_WHEN_TRUE: return BranchWhenTrue(payload, length, next, stopped);
    case OP_NEGATE_TRUTH:
    case OP_NUM_STEP_UP:
    case OP_NUM_STEP_DOWN: return UnaryInPlace(engine.stack, op);
    case OP_NUM_SUM:
    case OP_NUM_DIFFERENCE:
    case OP_NUM_PRODUCT:
    case OP_NUM_SAME:
    case OP_NUM_BELOW: return BinaryInPlace(engine.stack, op);
    default: return false;
    }
}

bool Interpreter::BranchWhenTrue(const uint8_t* payload, uint32_t length, uint32_t& next, bool& stopped) {
    ValueStack& stack = engine.stack;
    uint32_t n = stack.Count();
    int truth;
    if (n < 1 || !PlainTruth(stack[n - 1], truth)) return false;
    stack.DropTop();
    if (truth) stopped = Branch(payload, length, next);
    return true;
}

// Drops every scope block whose range does not hold `pos`: execution has
// left it.
void Interpreter::LeaveScopeBlocksOutside(uint32_t pos) {
    for (int i = c->scopeDepth; i-- > 0;) {
        ScopeBlock& block = c->scopeBlocks[i];
        if (pos < block.start || pos >= block.end) {
            DestroyValue(block.object);
            for (int j = i; j + 1 < c->scopeDepth; j++) {
                c->scopeBlocks[j].object = std::move(c->scopeBlocks[j + 1].object);
                c->scopeBlocks[j].start = c->scopeBlocks[j + 1].start;
                c->scopeBlocks[j].end = c->scopeBlocks[j + 1].end;
            }
            c->scopeDepth--;
        }
    }
}

// Frame actions see the clip they run in as their scope's self member.
void Interpreter::AnnounceClip() {
    if (clip != c->announcedClip && c->kind == CONTEXT_FRAME && clip) {
        ScriptValue self;
        SetClipReference(engine, self, clip);
        SetMember(c->scope, SELF_MEMBER, self, false, PF_HIDDEN);
        c->announcedClip = clip;
    }
}

// Runs one framed record (or skips it) and counts it. `next` starts as the
// position after the record; handlers may move it. True when the list goes
// on at `next`; false when it ends as `ended` says.
bool Interpreter::Act(uint8_t op, const uint8_t* payload, uint32_t length, uint32_t& next, ListEnd& ended) {
    ended = ListEnd::END;
    bool stopped = false;
    if (run.skipCount > 0) {
        run.skipCount--;
    } else if (FastAction(op, payload, length, next, stopped)) {
        // done in place
    } else {
        uint16_t descriptor = OperandDescriptor(op);
        Operand ops[3];
        bool conversionFailed = false;
        for (int i = 0; i < 3; i++) {
            if (((descriptor & 0xFFF) >> (4 * i)) == 0) break;  // no operand i or beyond
            Pop(engine, ops[i].raw);
            switch ((descriptor >> (4 * i)) & 7) {
            case CONVERT_BOOL: ops[i].boolean = ToBoolean(Rules(), ops[i].raw); break;
            case CONVERT_NUM: ops[i].num = ToNumber(Rules(), ops[i].raw); break;
            case CONVERT_STR:
                if (ops[i].raw.tag == VALUE_STRING) {
                    ops[i].str = ops[i].raw.text;  // already text: no copy
                    break;
                }
                ops[i].str = ToString(Rules(), ops[i].raw);
                ops[i].ownsStr = true;
                if (!ops[i].str) conversionFailed = true;
                break;
            case CONVERT_PRIM: {
                ScriptValue primitive;
                ToPrimitive(Rules(), ops[i].raw, primitive);
                ops[i].raw = std::move(primitive);
                break;
            }
            default: break;
            }
        }
        if (!conversionFailed) {
            ScriptValue result;
            uint16_t resultKind = uint16_t((descriptor >> 12) & 7);
            stopped = Execute(op, payload, length, ops, next, result, resultKind, ended);
            if (stopped) {
                // A malformed record ends the list without a result.
            } else if (resultKind == RESULT_BOOL) {
                ScriptValue b;
                SetBoolean(b, result.tag == VALUE_BOOLEAN ? result.boolean : 0);
                PushMoved(engine, std::move(b));
            } else if (resultKind == RESULT_NUM) {
                PushNumber(engine, result.tag == VALUE_NUMBER ? result.number : 0);
            } else if (resultKind >= RESULT_VALUE) {
                PushMoved(engine, std::move(result));
            }
        }
    }
    CountAction();
    if (Entry().cancelled) {
        ended = ListEnd::END;
        return false;
    }
    if (ended == ListEnd::PUSHED || ended == ListEnd::EXITED) return false;
    if (stopped || engine.abortScripts) {
        ended = ListEnd::END;
        return false;
    }
    return true;
}

// Counts an executed or skipped action. False when the long-script check
// it ran stopped the scripts.
bool Interpreter::CountAction() {
    if (++engine.actionCounter == 0) LongScriptCheck(engine);
    return !engine.abortScripts;
}

// Reads and runs records from `pos`. Every iteration moves to a new record
// or ends; backward branches are bounded by the long-script check and the
// abort flag.
ListEnd Interpreter::RunBytes(uint32_t pos) {
    for (;;) {
        LeaveScopeBlocksOutside(pos);
        if (pos < start || pos >= end) return ListEnd::END;
        uint8_t op = bytes[pos];
        if (op == OP_END) return ListEnd::END;
        AnnounceClip();
        uint32_t length = 0;
        uint32_t next = pos + 1;
        const uint8_t* payload = bytes + pos + 1;
        if (op >= 0x80) {
            if (uint64_t(pos) + 3 > end) return ListEnd::END;
            length = ReadU16(bytes + pos + 1);
            payload = bytes + pos + 3;
            if (uint64_t(pos) + 3 + length > end) return ListEnd::END;
            next = pos + 3 + length;
        }
        ListEnd ended;
        if (!Act(op, payload, length, next, ended)) return ended;
        pos = next;
        Entry().position = pos;
    }
}

// Runs instructions from the one at `pos`, as RunBytes would run their
// records. True when the list ended (as `ended` says); false when the byte
// reader must go on from `pos`: a branch, a skipped block or a skipped
// record landed where no instruction starts (a skipped function
// declaration lands in its body), or a record runs past the list.
bool Interpreter::RunDecoded(const DecodedList& list, uint32_t& pos, ListEnd& ended) {
    uint32_t i = list.instructions[0].pos == pos ? 0 : list.IndexAt(pos);
    if (i == UINT32_MAX) return false;
    for (;;) {
        const Instruction& in = list.instructions[i];
        if (c->scopeDepth) LeaveScopeBlocksOutside(pos);
        if (in.kind == INSTRUCTION_END) {
            ended = ListEnd::END;
            return true;
        }
        if (in.kind == INSTRUCTION_BYTES) return false;
        AnnounceClip();
        uint32_t next = in.next;
        items = list.items + in.firstItem;
        itemCount = in.itemCount;
        bool stopped = false;
        bool goesOn;
        if ((in.loadsNameToRead && LoadAndRead()) ||
            (in.loadsOperand && LoadAndCompute(list.instructions[i + 1].op))) {
            // The second of the pair ran too: go on after it.
            next = list.instructions[++i].next;
            goesOn = CountAction() && !Entry().cancelled;
            ended = ListEnd::END;
        } else if (run.skipCount == 0 && PureAction(in.op, bytes + in.payload, in.length, next, stopped)) {
            goesOn = CountAction() && !stopped;
            ended = ListEnd::END;
        } else {
            goesOn = Act(in.op, bytes + in.payload, in.length, next, ended);
        }
        items = nullptr;
        if (!goesOn) return true;
        pos = next;
        Entry().position = pos;
        if (i + 1 < list.count && list.instructions[i + 1].pos == next) i++;
        else if (in.target < list.count && list.instructions[in.target].pos == next) i = in.target;
        else if ((i = list.IndexAt(next)) == UINT32_MAX) return false;
    }
}

// Runs a load whose last item names a variable and the read after it as
// one step, with the name never on the stack, when that cannot differ from
// running them apart: nothing is skipped, no scope block can end between
// them, the long-script check does not fall between them, and the stack
// would not have had to grow for the name. False runs nothing. The caller
// counts the read.
bool Interpreter::LoadAndRead() {
    if (run.skipCount || c->scopeDepth || engine.actionCounter == 0xFFFF || engine.stack.Spare() < itemCount) return false;
    itemCount--;  // all but the name
    PushDecodedItems();
    CountAction();
    ReadVariable(items[itemCount].value.text);
    return true;
}

// Runs a load of one number and the arithmetic after it as one step, the
// number never on the stack, under the same conditions as LoadAndRead and
// when the value on top is a plain number or boolean (as the in-place
// path needs). False runs nothing. The caller counts the arithmetic.
bool Interpreter::LoadAndCompute(uint8_t op) {
    ValueStack& stack = engine.stack;
    uint32_t n = stack.Count();
    double b;
    if (run.skipCount || c->scopeDepth || engine.actionCounter == 0xFFFF || stack.Spare() < 1 || n < 1 ||
        !PlainNumber(stack[n - 1], b))
        return false;
    CountAction();
    StoreBinaryResult(stack[n - 1], op, b, items[0].value.number);
    return true;
}

ListEnd Interpreter::RunList() {
    uint32_t pos = Entry().position;
    DecodedList* list = c->decoded;
    if (!list && engine.decodedActions) list = c->decoded = engine.decodedLists.Find(bytes, pos, end, engine.literals);
    ListEnd ended;
    if (!list || !RunDecoded(*list, pos, ended)) ended = RunBytes(pos);
    if (ended != ListEnd::PUSHED) DropDecodedList(c);
    return ended;
}

// Runs one handler. The result goes to `result` as the descriptor says;
// handlers may change `resultKind`. True stops the list.
bool Interpreter::Execute(uint8_t op, const uint8_t* payload, uint32_t length, Operand* ops, uint32_t& next,
                          ScriptValue& result, uint16_t& resultKind, ListEnd& ended) {
    ClipHost& host = engine.Host();
    TimelineThread* t = c->overrideActive ? c->targetOverride : clip;
    Operand &x = ops[0], &y = ops[1], &z = ops[2];
    const uint8_t* payloadEnd = payload + length;
    auto number = [&](double d) { SetNumber(result, d); };
    auto boolean = [&](bool b) { SetBoolean(result, b ? 1 : 0); };
    auto callPushed = [&](bool pushed) {
        if (!pushed) return;
        Entry().position = next;
        ended = ListEnd::PUSHED;
    };
    bool stop = false;
    switch (op) {
    case OP_FRAME_FORWARD:
        if (t) host.GotoFrame(t, host.CurrentFrame(t) + 1);
        break;
    case OP_FRAME_BACK:
        if (t) host.GotoFrame(t, host.CurrentFrame(t) - 1);
        break;
    case OP_TIMELINE_RUN:
        if (t) host.Play(t);
        break;
    case OP_TIMELINE_HALT:
        if (t) host.Stop(t);
        break;
    case OP_QUALITY_FLIP: host.ToggleQuality(); break;
    case OP_SOUNDS_SILENCE: host.StopAllSounds(); break;
    case OP_NUM_SUM:
    case OP_NUM_DIFFERENCE:
    case OP_NUM_PRODUCT: number(NumberResult(op, y.num, x.num)); break;
    case OP_NUM_QUOTIENT:
        if (c->legacy && (x.num == 0 || IsNaN(x.num))) {
            SetString(result, DIVISION_ERROR_TEXT);
            resultKind = RESULT_VALUE;
        } else {
            number(NumberDivide(y.num, x.num));
        }
        break;
    case OP_NUM_SAME:
    case OP_NUM_BELOW: boolean(TruthResult(op, y.num, x.num)); break;
    case OP_BOTH_TRUE: boolean(x.boolean && y.boolean); break;
    case OP_EITHER_TRUE: boolean(x.boolean || y.boolean); break;
    case OP_NEGATE_TRUTH: boolean(!x.boolean); break;
    case OP_TEXT_SAME: boolean(std::strcmp(y.str, x.str) == 0); break;
    case OP_TEXT_SIZE: number(double(TextSize(engine.characterIndex, x, false))); break;
    case OP_TEXT_SLICE:
    case OP_WIDE_TEXT_SLICE: {
        int64_t from = int64_t(WrapToInt32(y.num)) - 1;
        bool wide = op == OP_WIDE_TEXT_SLICE;
        if (z.raw.tag == VALUE_STRING)
            SetSharedString(result, SharedTextSlice(engine.characterIndex, z.str, from, WrapToInt32(x.num), wide));
        else
            SetString(result, TextSlice(z.str, from, WrapToInt32(x.num), wide), false);
        break;
    }
    case OP_NUM_INTEGER_PART: number(WrapToInt32(x.num)); break;
    case OP_VAR_READ: GetVariable(engine, t, x.str, result); break;
    case OP_VAR_WRITE: SetVariable(engine, t, y.str, x.raw, true); break;
    case OP_TARGET_SWITCH_DYNAMIC:
        if (*x.str) {
            c->overrideActive = true;
            c->targetOverride = clip ? ResolveTarget(engine, clip, x.str) : nullptr;
        } else {
            c->overrideActive = false;
            c->targetOverride = nullptr;
        }
        break;
    case OP_TEXT_JOIN: JoinTexts(y.str, x.str, result); break;
    case OP_CLIP_ATTR_READ:
        if (TimelineThread* target = ChooseClip(engine, t, y.str)) GetClipProperty(engine, target, WrapToInt32(x.num), result);
        break;
    case OP_CLIP_ATTR_WRITE:
        if (TimelineThread* target = ChooseClip(engine, t, z.str)) SetClipProperty(engine, target, WrapToInt32(y.num), x.raw);
        break;
    case OP_CLIP_COPY:
        if (WrapToInt32(x.num) >= 0)
            if (TimelineThread* source = ChooseClip(engine, t, z.str))
                if (host.LevelOf(source) < 0) host.DuplicateClip(source, y.str, WrapToInt32(x.num));
        break;
    case OP_CLIP_DISCARD:
        if (TimelineThread* target = ChooseClip(engine, t, x.str)) {
            int32_t depth = host.ClipDepth(target);
            if (depth >= 0x4000 && depth < 0x104000) {
                CancelClipActions(engine, target);
                host.RemoveClip(target);
            }
        }
        break;
    case OP_DRAG_BEGIN: {
        int32_t lockCenter = WrapToInt32(y.num);
        int32_t constrained = WrapToInt32(z.num);
        double bounds[4] = {};
        if (constrained == 1)
            for (double& b : bounds) b = std::trunc(PopNumber(engine));
        TimelineThread* target = ChooseClip(engine, t, x.str);
        if (!target) break;
        if (constrained != 1) {
            host.StartDrag(target, lockCenter == 1, nullptr);
            break;
        }
        // Popped: vertical, horizontal, vertical, horizontal.
        auto twips = [](double v) { return int64_t(WrapToInt32(v)) * 20; };
        int64_t x0 = twips(bounds[3]), x1 = twips(bounds[1]), y0 = twips(bounds[2]), y1 = twips(bounds[0]);
        auto clamp = [](int64_t v) { return int32_t(v < INT32_MIN + 1 ? INT32_MIN + 1 : v > INT32_MAX ? INT32_MAX : v); };
        Rect constraint{clamp(x0 < x1 ? x0 : x1), clamp(x0 < x1 ? x1 : x0), clamp(y0 < y1 ? y0 : y1),
                        clamp(y0 < y1 ? y1 : y0)};
        host.StartDrag(target, lockCenter == 1, &constraint);
        break;
    }
    case OP_DRAG_END: host.EndDrag(); break;
    case OP_TEXT_BELOW: boolean(CompareText(y.str, x.str) < 0); break;
    case OP_RANDOM_BELOW: number(RandomBelow(WrapToInt32(x.num), host.Milliseconds())); break;
    case OP_WIDE_TEXT_SIZE: number(double(TextSize(engine.characterIndex, x, true))); break;
    case OP_TEXT_FIRST_CODE: number(double(static_cast<unsigned char>(x.str[0]))); break;
    case OP_WIDE_FIRST_CODE: {
        // A lead byte pairs with the next byte, never with the terminator.
        const auto* s = reinterpret_cast<const unsigned char*>(x.str);
        number(IsLeadByte(s[0]) && s[1] ? double(s[0] * 256 + s[1]) : double(s[0]));
        break;
    }
    case OP_CODE_TO_TEXT: {
        char text[2] = {char(WrapToInt32(x.num) & 0xFF), 0};
        SetString(result, text);
        break;
    }
    case OP_WIDE_CODE_TO_TEXT: {
        int32_t code = WrapToInt32(x.num);
        char text[3] = {};
        if (code > 255) {
            text[0] = char((code >> 8) & 0xFF);
            text[1] = char(code & 0xFF);
        } else {
            text[0] = char(code & 0xFF);
        }
        SetString(result, text);
        break;
    }
    case OP_ELAPSED_MS: number(double(host.Milliseconds()) - double(engine.clockOrigin)); break;
    case OP_MEMBER_ERASE: {
        ScriptObject* object = ToObject(engine, y.raw);
        boolean(object && DeleteMember(object, x.str));
        break;
    }
    case OP_VAR_ERASE: {
        ScriptObject* vars = host.VariablesOf(t ? t : host.RootClip());
        boolean(vars && DeleteMember(vars, x.str));
        break;
    }
    case OP_LOCAL_ASSIGN:
        MakePendingArguments(engine, y.str);
        if (c->below) SetMember(c->scope, y.str, x.raw, false, PF_PERMANENT);
        else SetVariable(engine, t, y.str, x.raw, true);
        break;
    case OP_LOCAL_DECLARE: {
        ScriptValue undefinedValue;
        MakePendingArguments(engine, x.str);
        if (c->below) {
            if (!FindMember(c->scope, x.str)) SetMember(c->scope, x.str, undefinedValue, false, PF_PERMANENT);
        } else {
            ScriptValue existing;
            if (!GetVariable(engine, t, x.str, existing)) SetVariable(engine, t, x.str, undefinedValue, true);
        }
        break;
    }
    case OP_FUNCTION_INVOKE:
    case OP_CONSTRUCT_BY_NAME:
        callPushed(CallFunction(engine, nullptr, t, x.str, WrapToInt32(y.num), op == OP_CONSTRUCT_BY_NAME,
                                x.raw.tag == VALUE_STRING));
        break;
    case OP_FUNCTION_EXIT: ended = ListEnd::EXITED; break;
    case OP_NUM_REMAINDER: number(NumberRemainder(y.num, x.num)); break;
    case OP_LIST_BUILD:
    case OP_RECORD_BUILD: {
        int32_t count = WrapToInt32(x.num);
        if (count < 0) break;
        if (!CountFits(engine, count)) break;  // as if the object could not be made
        if (!NewObjectValue(engine, op == OP_LIST_BUILD ? count : -1, result)) break;
        AttachClass(engine, result.object, op == OP_LIST_BUILD ? ARRAY_CLASS : OBJECT_CLASS);
        for (int32_t i = 0; i < count; i++) {
            ScriptValue v;
            Pop(engine, v);
            if (op == OP_LIST_BUILD) {
                char name[INTEGER_TEXT_SIZE];
                IntegerText(i, name);
                SetMember(result.object, name, v);
            } else {
                OwnedText name(PopString(engine));
                if (name) SetMember(result.object, name.Get(), v);
            }
        }
        break;
    }
    case OP_KIND_NAME: SetString(result, TypeName(x.raw)); break;
    case OP_CLIP_PATH_TEXT:
        if (x.raw.tag == VALUE_CLIP) SetString(result, x.raw.text);
        break;
    case OP_NAMES_LIST: {
        ScriptValue marker;
        SetNull(marker);
        Push(engine, marker);
        ScriptValue v;
        GetVariable(engine, t, x.str, v);
        if (v.tag == VALUE_OBJECT) {
            PushMemberNames(engine, v.object);
        } else if (v.tag == VALUE_CLIP) {
            if (TimelineThread* target = ResolveTarget(engine, t, v.text)) {
                host.VisitChildNames(target, PushName, &engine);
                PushMemberNames(engine, host.VariablesOf(target));
            }
        }
        break;
    }
    case OP_MIXED_SUM:
        if (x.raw.tag == VALUE_STRING || y.raw.tag == VALUE_STRING) {
            OwnedText a(ToString(Rules(), y.raw));
            OwnedText b(ToString(Rules(), x.raw));
            if (a && b) JoinTexts(a.Get(), b.Get(), result);
            resultKind = RESULT_VALUE;
        } else {
            number(ToNumber(Rules(), y.raw) + ToNumber(Rules(), x.raw));
        }
        break;
    case OP_MIXED_BELOW: {
        int less = TypedLess(Rules(), y.raw, x.raw);
        if (less < 0) resultKind = RESULT_VALUE;
        else boolean(less == 1);
        break;
    }
    case OP_MIXED_SAME: boolean(LooseEquals(Rules(), x.raw, y.raw)); break;
    case OP_AS_NUMBER: number(x.num); break;
    case OP_AS_TEXT: SetString(result, x.str); break;
    case OP_TOP_COPY: CopyValue(result, Peek(engine), true); break;
    case OP_TOP_EXCHANGE:
        Push(engine, x.raw);
        Push(engine, y.raw);
        break;
    case OP_MEMBER_READ: {
        ScriptObject* object = ToObject(engine, y.raw);
        if (object) GetMember(engine, object, x.str, result);
        break;
    }
    case OP_MEMBER_WRITE: {
        ScriptObject* object = ToObject(engine, z.raw);
        if (object) WriteMember(engine, object, y.str, x.raw);
        break;
    }
    case OP_NUM_STEP_UP:
    case OP_NUM_STEP_DOWN: number(StepResult(op, x.num)); break;
    case OP_METHOD_INVOKE:
    case OP_CONSTRUCT_BY_METHOD: {
        int32_t count = WrapToInt32(z.num);
        ScriptObject* object = ToObject(engine, y.raw);
        if (!object) {
            for (int32_t i = 0; i < count && CountFits(engine, count); i++) Discard(engine);
            ScriptValue undefinedValue;
            Push(engine, undefinedValue);
            break;
        }
        const char* name = engine.strictConversions && !c->legacy && x.raw.tag == VALUE_UNDEFINED ? "" : x.str;
        TimelineThread* callClip = object->IsClipVariables() ? object->clip : t;
        ScriptValue keep;  // the object may be held only by the popped operand
        CopyValue(keep, y.raw, false);
        callPushed(CallFunction(engine, object, callClip, name, count, op == OP_CONSTRUCT_BY_METHOD));
        break;
    }
    case OP_BITS_AND: number(WrapToInt32(y.num) & WrapToInt32(x.num)); break;
    case OP_BITS_OR: number(WrapToInt32(y.num) | WrapToInt32(x.num)); break;
    case OP_BITS_XOR: number(WrapToInt32(y.num) ^ WrapToInt32(x.num)); break;
    case OP_BITS_SHIFT_LEFT:
        number(int32_t(uint32_t(WrapToInt32(y.num)) << (uint32_t(WrapToInt32(x.num)) & 31)));
        break;
    case OP_BITS_SHIFT_RIGHT: number(WrapToInt32(y.num) >> (uint32_t(WrapToInt32(x.num)) & 31)); break;
    case OP_BITS_SHIFT_RIGHT_UNSIGNED:
        number(double(uint32_t(WrapToInt32(y.num)) >> (uint32_t(WrapToInt32(x.num)) & 31)));
        break;
    case OP_FRAME_JUMP_FIXED:
        if (t && length >= 2) host.GotoFrame(t, ReadU16(payload));
        break;
    case OP_URL_OPEN_FIXED: {
        const uint8_t* p = payload;
        const char* url = ReadCString(p, payloadEnd);
        const char* window = url ? ReadCString(p, payloadEnd) : nullptr;
        if (!window) break;
        RequestDescription request;
        request.url = url;
        request.window = window;
        OwnedText path;
        if (StartsWithIgnoringCase(url, PRINT_URL_PREFIX) || StartsWithIgnoringCase(url, PRINT_BITMAP_URL_PREFIX)) {
            TimelineThread* target = ResolveTarget(engine, t, window);
            if (target) path.Reset(TargetPath(engine, target, '/'));
            if (path) request.window = path.Get();
        }
        QueueURLRequest(engine, request);
        break;
    }
    case OP_REGISTER_SAVE:
        if (length >= 1 && payload[0] < 4) CopyValue(run.registers[payload[0]], Peek(engine), true);
        break;
    case OP_POOL_DECLARE:
        if (ConstantPool* pool = NewConstantPool(payload, length)) {
            ReleasePool(c->pool);
            c->pool = pool;
        }
        break;
    case OP_STRICT_SET:
        if (length >= 1) engine.strictConversions = payload[0] != 0;
        break;
    case OP_FRAME_AWAIT_FIXED:
        if (t && length >= 3 && host.LastFrameLoaded(t) < ReadU16(payload)) run.skipCount = payload[2];
        break;
    case OP_TARGET_SWITCH_FIXED: {
        const uint8_t* p = payload;
        const char* path = ReadCString(p, payloadEnd);
        if (!path || !*path) {
            c->overrideActive = false;
            c->targetOverride = nullptr;
        } else {
            c->overrideActive = true;
            c->targetOverride = clip ? ResolveTarget(engine, clip, path) : nullptr;
        }
        break;
    }
    case OP_FRAME_JUMP_NAMED: {
        const uint8_t* p = payload;
        const char* label = ReadCString(p, payloadEnd);
        if (t && label) {
            int32_t frame = host.FindLabel(t, label);
            if (frame >= 0) host.GotoFrame(t, frame);
        }
        break;
    }
    case OP_FRAME_AWAIT_DYNAMIC: {
        int32_t frame = 0;
        TimelineThread* target = length >= 1 ? ResolveFrame(engine, x.str, t, frame) : nullptr;
        if (target && host.LastFrameLoaded(target) < frame) run.skipCount = payload[0];
        break;
    }
    case OP_SCOPE_ENTER:
        if (length < 2) break;
        ScopeEnter(ops, next, ReadU16(payload), stop);
        break;
    case OP_BRANCH_WHEN_TRUE:  // OP_BRANCH_ALWAYS never reaches here
        if (x.boolean) return Branch(payload, length, next);
        break;
    case OP_URL_OPEN_DYNAMIC:
        if (length >= 1) URLOpenDynamic(payload[0], t);
        break;
    case OP_FUNCTION_DECLARE: DeclareFunction(payload, length, next, result, resultKind, stop, t); break;
    case OP_FRAME_ACTIONS_RUN:
        if (RunFrameActions(x.str, t, next)) ended = ListEnd::PUSHED;
        break;
    case OP_FRAME_JUMP_DYNAMIC: {
        if (length < 1) break;
        int32_t frame = 0;
        TimelineThread* target = ResolveFrame(engine, x.str, t, frame);
        if (!target) break;
        if ((payload[0] & 2) && length >= 3) frame = int32_t(uint32_t(frame) + ReadU16(payload + 1));
        host.GotoFrame(target, frame);
        if (payload[0] & 1) host.Play(target);
        break;
    }
    default: break;
    }
    return stop;
}

// Runs the queue of the top context. True when a callee context was pushed.
bool ProcessContext(ScriptEngine& engine, RunState& run) {
    ExecutionContext* c = engine.contextTop;
    ScriptQueue& q = *c->queue;
    while (q.readIndex < q.writeIndex && !engine.abortScripts) {
        QueueEntry& e = q.entries[q.readIndex];
        if (e.cancelled || !e.bytes) {
            DropDecodedList(c);  // it may have been this entry's
            q.readIndex++;
            continue;
        }
        c->legacy = c->kind == CONTEXT_FRAME && e.clip && engine.Host().IsLegacyClip(e.clip);
        if (!c->resumed) {
            c->overrideActive = false;
            c->targetOverride = nullptr;
        }
        c->resumed = false;
        Interpreter interpreter{engine, run, c, q.readIndex, e.bytes, 0, e.end, e.clip};
        ListEnd ended = interpreter.RunList();
        if (ended == ListEnd::PUSHED) return true;
        ClearScopeBlocks(c);  // blocks never outlive their list
        q.readIndex++;
        if (ended == ListEnd::EXITED) {
            if (c->kind == CONTEXT_FRAME) {
                Discard(engine);
            } else {
                c->exited = true;
                return false;
            }
        }
    }
    return false;
}

}  // namespace

// Just the pointer is stored, so the bytes must stay alive until the entry has run. Nothing runs
// before the next RunActions.
bool QueueActions(ScriptEngine& engine, const uint8_t* bytes, uint32_t length, TimelineThread* clip) {
    QueueEntry entry;
    entry.bytes = bytes;
    entry.position = 0;
    entry.end = length;
    entry.clip = clip;
    return QueueAppend(engine.mainQueue, entry);
}

void CancelClipActions(ScriptEngine& engine, TimelineThread* clip) {
    auto cancelIn = [clip](ScriptQueue& q) {
        for (uint32_t i = q.readIndex; i < q.writeIndex; i++)
            if (q.entries[i].clip == clip) q.entries[i].cancelled = true;
    };
    cancelIn(engine.mainQueue);
    for (ExecutionContext* c = engine.contextTop; c; c = c->below)
        if (c->ownsQueue) cancelIn(c->ownQueue);
}

void RunActions(ScriptEngine& engine, bool nested) {
    if (!engine.scriptsEnabled) return;
    if (engine.abortScripts) {
        QueueReset(engine.mainQueue);
        return;
    }
    if (engine.runDepth >= 1 && !nested) return;
    if (engine.runDepth == 0) StartLongScriptCount(engine);
    if (++engine.runDepth >= RUN_DEPTH_LIMIT) engine.abortScripts = true;
    if (!engine.contextTop) {
        ExecutionContext* base = NewContext(engine, CONTEXT_FRAME);
        if (!base) {
            engine.runDepth--;
            return;
        }
        base->queue = &engine.mainQueue;
        PushContext(engine, base);
    }
    ExecutionContext* stopMarker = engine.contextTop->below;
    {
        RunState run;
        while (engine.contextTop != stopMarker && !engine.abortScripts) {
            if (ProcessContext(engine, run)) continue;
            PopContext(engine);
        }
        while (engine.contextTop != stopMarker) PopContext(engine);
    }
    if (engine.runDepth == 1) {
        engine.runDepth = 0;
        CollectGarbage(engine);
        RefreshBoundFields(engine);
        engine.Host().AfterOutermostRun();
        return;
    }
    engine.runDepth--;
}

bool CallFunction(ScriptEngine& engine, ScriptObject* object, TimelineThread* clip, const char* name, int32_t count,
                  bool construct, bool sharedName) {
    if (count < 0) count = 0;
    ScriptValue f, self;
    ScriptObject* selfObject = nullptr;  // what `self` refers to
    bool found;
    if (!name || !*name) {
        SetObject(engine, f, object);
        found = object != nullptr;
    } else if (object) {
        found = GetMember(engine, object, name, f);
        SetObject(engine, self, object);
        selfObject = object;
    } else {
        found = sharedName ? GetSharedVariable(engine, clip, name, f, &self, &selfObject)
                           : GetVariable(engine, clip, name, f, &self, &selfObject);
    }
    ScriptObject* function = found && f.tag == VALUE_OBJECT ? f.object : nullptr;
    bool runnable = function && (function->native || function->definition) && CountFits(engine, count);
    if (!runnable) {
        for (int32_t i = 0; i < count && CountFits(engine, count); i++) Discard(engine);
        ScriptValue undefinedValue;
        Push(engine, undefinedValue);
        return false;
    }
    if (construct) {
        if (!NewObjectValue(engine, -1, self)) {
            for (int32_t i = 0; i < count; i++) Discard(engine);
            ScriptValue undefinedValue;
            Push(engine, undefinedValue);
            return false;
        }
        if (MemberNode* proto = FindMember(function, PROTOTYPE_MEMBER))
            SetMember(self.object, PROTO_LINK_MEMBER, proto->value, false, PF_HIDDEN);
        SetMember(self.object, CONSTRUCTOR_MEMBER, f, false, PF_HIDDEN);
    }
    if (function->native) {
        NativeCall call;
        call.engine = &engine;
        call.clip = clip;
        call.count = count;
        call.construct = construct;
        call.data = function->data;
        CopyValue(call.thisValue, self, false);
        call.arguments = count ? static_cast<ScriptValue*>(AllocBlock(sizeof(ScriptValue) * size_t(count))) : nullptr;
        if (count && !call.arguments) {
            for (int32_t i = 0; i < count; i++) Discard(engine);
            ScriptValue undefinedValue;
            Push(engine, undefinedValue);
            return false;
        }
        for (int32_t i = 0; i < count; i++) {
            new (&call.arguments[i]) ScriptValue();
            Pop(engine, call.arguments[i]);
        }
        Retain(function);
        function->native(call);
        Release(function);
        Push(engine, construct ? self : call.result);
        for (int32_t i = 0; i < count; i++) call.arguments[i].~ScriptValue();
        FreeBlock(call.arguments);
        return false;
    }
    // The definition was checked when it was made: names and sizes fit.
    const uint8_t* def = function->definition;
    const uint8_t* defEnd = def + function->definitionLength;
    uint32_t params = ReadU16(def);
    const uint8_t* p = def + 2;
    const char* paramNames[256];
    uint32_t named = 0;
    bool paramNamesArguments = false;
    for (uint32_t i = 0; i < params; i++) {
        const char* paramName = ReadCString(p, defEnd);
        if (!paramName) break;
        if (named < 256) paramNames[named++] = paramName;
        paramNamesArguments = paramNamesArguments || MentionsArgumentsMember(paramName);
    }
    ExecutionContext* context = NewContext(engine, construct ? CONTEXT_CONSTRUCT : CONTEXT_CALL);
    ScriptValue arguments;
    // Made at its final length: every argument is stored below. A call
    // with few arguments keeps them until a lookup can see the object
    // (unless a parameter's name could be the object's own).
    bool deferred = engine.fastCalls && count <= PENDING_ARGUMENT_LIMIT && !paramNamesArguments;
    if (!context || (!deferred && !NewObjectValue(engine, count, arguments))) {
        if (context) DestroyContext(context);
        for (int32_t i = 0; i < count; i++) Discard(engine);
        ScriptValue undefinedValue;
        Push(engine, undefinedValue);
        return false;
    }
    context->queue = &context->ownQueue;
    context->ownsQueue = true;
    context->pool = function->pool;
    RetainPool(function->pool);
    context->function = function;
    Retain(function);
    SetMember(context->scope, SELF_MEMBER, self, false, PF_HIDDEN);
    bool pending = arguments.tag != VALUE_OBJECT;
    if (pending) {
        context->pendingArgumentCount = count;
    } else {
        SetMember(context->scope, ARGUMENTS_MEMBER, arguments, false, PF_HIDDEN);
        SetMember(arguments.object, CALLEE_MEMBER, f, false, PF_HIDDEN);
    }
    for (int32_t j = 0; j < count; j++) {
        ScriptValue v;
        Pop(engine, v);
        if (uint32_t(j) < named) SetMember(context->scope, paramNames[j], v);
        if (pending) {
            context->pendingArguments[j] = std::move(v);
            continue;
        }
        char index[INTEGER_TEXT_SIZE];
        IntegerText(j, index);
        SetMember(arguments.object, index, v);
    }
    ScriptValue undefinedValue;
    for (uint32_t j = uint32_t(count); j < named; j++)
        if (!FindMember(context->scope, paramNames[j])) SetMember(context->scope, paramNames[j], undefinedValue);
    uint32_t bodyStart = uint32_t(p - def) + 2;
    QueueEntry entry;
    entry.bytes = def;
    entry.position = bodyStart;
    entry.end = uint32_t(function->definitionLength);
    entry.clip = self.tag == VALUE_CLIP ? CallTarget(engine, selfObject, self.text) : clip;
    if (!entry.clip) entry.clip = clip;
    QueueAppend(context->ownQueue, entry);
    PushContext(engine, context);
    if (construct) Push(engine, self);
    return true;
}

void MakeArgumentsObjectFor(ScriptEngine& engine, const char* name) {
    ExecutionContext* c = engine.contextTop;
    if (!c || c->pendingArgumentCount < 0 || !MentionsArgumentsMember(name)) return;
    int32_t count = c->pendingArgumentCount;
    c->pendingArgumentCount = -1;
    ScriptValue arguments;
    if (NewObjectValue(engine, count, arguments)) {
        ScriptValue callee;
        SetObject(engine, callee, c->function);
        SetMember(c->scope, ARGUMENTS_MEMBER, arguments, false, PF_HIDDEN);
        SetMember(arguments.object, CALLEE_MEMBER, callee, false, PF_HIDDEN);
        for (int32_t j = 0; j < count; j++) {
            char index[INTEGER_TEXT_SIZE];
            IntegerText(j, index);
            SetMember(arguments.object, index, c->pendingArguments[j]);
        }
    }
    for (int32_t j = 0; j < count; j++) DestroyValue(c->pendingArguments[j]);
}

void CallFunctionAndRun(ScriptEngine& engine, ScriptObject* object, TimelineThread* clip, const char* name,
                        int32_t count, bool construct) {
    ExecutionContext* below = engine.contextTop;
    // False means the result is on the stack already and there is nothing to run.
    if (!CallFunction(engine, object, clip, name, count, construct)) return;
    RunActions(engine, true);
    // A run that returned early (scripts off or aborted) left the callee's
    // context: unwind it, which leaves the call's result as undefined.
    while (engine.contextTop && engine.contextTop != below) PopContext(engine);
}

void QueueURLRequest(ScriptEngine& engine, const RequestDescription& request) {
    auto* r = static_cast<URLRequest*>(AllocBlock(sizeof(URLRequest)));
    if (!r) return;
    new (r) URLRequest();
    r->url.Assign(request.url);
    r->window.Assign(request.window);
    r->data.Assign(request.data);
    r->flags = request.flags;
    r->object = request.object;
    if (r->object) Pin(r->object);
    engine.requests.Append(r);
}

void FreeURLRequest(URLRequest* request) {
    request->~URLRequest();
    FreeBlock(request);
}

void URLRequestList::Append(URLRequest* request) {
    if (last_) last_->next = request;
    else first_ = request;
    last_ = request;
}

URLRequest* URLRequestList::TakeAll() {
    URLRequest* list = first_;
    first_ = last_ = nullptr;
    return list;
}

void URLRequestList::Clear() {
    URLRequest* list = TakeAll();
    while (URLRequest* r = list) {
        list = r->next;
        FreeURLRequest(r);
    }
}

URLRequest* ProcessQueuedRequests(ScriptEngine& engine) {
    URLRequest* list = engine.requests.TakeAll();
    URLRequest* rest = nullptr;
    URLRequest** restTail = &rest;
    while (list) {
        URLRequest* r = list;
        list = r->next;
        r->next = nullptr;
        const char* url = r->url.Get();
        if (url && StartsWithIgnoringCase(url, HOST_COMMAND_PREFIX)) {
            const char* window = r->window.Get();
            if (engine.hostSink) engine.hostSink->HostCommand(url + std::strlen(HOST_COMMAND_PREFIX), window ? window : "");
            FreeURLRequest(r);
            continue;
        }
        *restTail = r;
        restTail = &r->next;
    }
    return rest;
}

void VisitContextRoots(ScriptEngine& engine, ObjectVisitor visit, void* arg) {
    for (ExecutionContext* c = engine.contextTop; c; c = c->below) {
        visit(c->scope, arg);
        if (c->function) visit(c->function, arg);
        for (int32_t i = 0; i < c->pendingArgumentCount; i++)
            if (c->pendingArguments[i].tag == VALUE_OBJECT) visit(c->pendingArguments[i].object, arg);
        for (int i = 0; i < c->scopeDepth; i++)
            if (c->scopeBlocks[i].object.tag == VALUE_OBJECT) visit(c->scopeBlocks[i].object.object, arg);
    }
}

void DestroyContexts(ScriptEngine& engine) {
    while (ExecutionContext* c = engine.contextTop) {
        engine.contextTop = c->below;
        DestroyContext(c);
    }
    while (ExecutionContext* c = engine.spareContexts) {
        engine.spareContexts = c->below;
        FreeContextRecord(c);
    }
    engine.spareContextCount = 0;
}

}  // namespace qvz
