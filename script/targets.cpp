// Path parsing and resolution, path texts, levels, the scope chain and
// variable access. Path texts are built in growable buffers, so trees of any
// depth give whole paths.
#include "script/targets.h"

#include <cstring>

#include "geom/pool.h"
#include "script/clip_properties.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/names.h"
#include "script/object.h"
#include "script/shared_text.h"

namespace qvz {

namespace {

bool IsSpaceChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// A growable text, in a buffer of its own until it outgrows it, then in
// AllocBlock memory.
struct TextBuilder {
    static constexpr size_t INLINE_BYTES = 128;
    char inlineBytes[INLINE_BYTES];
    char* bytes = inlineBytes;
    size_t length = 0;
    size_t capacity = INLINE_BYTES;
    // Once set, later additions do nothing and Take gives null, so callers can append freely and
    // check once at the end.
    bool failed = false;

    TextBuilder() { inlineBytes[0] = 0; }
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;
    ~TextBuilder() {
        if (bytes != inlineBytes) FreeBlock(bytes);
    }
    void Add(const char* text, size_t n) {
        if (failed) return;
        if (length + n + 1 > capacity) {
            size_t grown = (length + n + 1) * 2 + 32;
            auto* fresh = static_cast<char*>(AllocBlock(grown));
            if (!fresh) {
                failed = true;
                return;
            }
            if (length) std::memcpy(fresh, bytes, length);
            if (bytes != inlineBytes) FreeBlock(bytes);
            bytes = fresh;
            capacity = grown;
        }
        std::memcpy(bytes + length, text, n);
        length += n;
        bytes[length] = 0;
    }
    void Add(const char* text) { Add(text, std::strlen(text)); }
    void AddChar(char c) { Add(&c, 1); }
    void AddInteger(int64_t v) {
        char digits[INTEGER_TEXT_SIZE];
        Add(digits, IntegerText(v, digits));
    }
    // The text in a block of its own (null when memory ran out); the
    // builder is empty afterwards.
    char* Take() {
        if (failed) return nullptr;
        char* t = bytes;
        if (t == inlineBytes) {
            t = static_cast<char*>(AllocBlock(length + 1));
            if (t) std::memcpy(t, inlineBytes, length + 1);
        }
        bytes = inlineBytes;
        length = 0;
        capacity = INLINE_BYTES;
        inlineBytes[0] = 0;
        return t;
    }
    // The text as a new shared text (null when memory ran out).
    char* TakeShared() { return failed ? nullptr : NewSharedText(bytes, length); }
};

// Gives the nearest clip, starting with the given one, that is itself a level. If no ancestor is a
// level, the topmost clip stands in; null gives null.
TimelineThread* LevelRootOf(ClipHost& host, TimelineThread* clip) {
    // Each hop moves to a parent; the host's tree is finite and acyclic.
    while (clip && host.LevelOf(clip) < 0) {
        TimelineThread* parent = host.ParentClip(clip);
        if (!parent) break;
        clip = parent;
    }
    return clip;
}

// Reads one component of a path. Returns false at the end of the path.
struct PathReader {
    const char* p;
    // Starts true outside legacy mode and is cleared for the rest of the path by the first slash
    // or double dot. After that a dot is part of a name: "a/b.c" reads as "a" and "b.c", while
    // "a.b:c" reads as three components.
    bool dotSeparation;
    uint32_t flags;
    char component[PATH_COMPONENT_LIMIT + 2];
    int length = 0;

    // Leaves p just behind the separator that ended the component. A component that reaches the
    // limit ends there, and the next call goes on with the remaining characters.
    void Read() {
        length = 0;
        while (*p && length < PATH_COMPONENT_LIMIT) {
            char c = *p;
            if (c == '/') {
                p++;
                dotSeparation = false;
                break;
            }
            // A colon right before a slash is kept as part of the name, so "a:/b" gives "a:" and
            // "b". A colon with nothing before it is skipped instead of giving an empty component.
            if (c == ':' && !(flags & PATH_COLON_ORDINARY) && p[1] != '/') {
                p++;
                if (length == 0) continue;
                break;
            }
            if (dotSeparation && c == '.') {
                // A double dot is kept as text so that the caller can recognize it as a step to
                // the parent; the slash in "../b" then ends that component.
                if (p[1] == '.') {
                    dotSeparation = false;
                    component[length++] = '.';
                    if (length < PATH_COMPONENT_LIMIT) component[length++] = '.';
                    p += 2;
                    continue;
                }
                p++;
                break;
            }
            component[length++] = c;
            p++;
        }
        component[length] = 0;
    }
};

}  // namespace

// Gives the level named by a prefix and number, or -1. The loose form ignores whatever follows the
// digits: "3/x" after the prefix gives 3, but -1 in the strict form. The strict form allows one
// dot and a final slash, so "3.5" gives 3 in both. A prefix with no digits means level 0.
int32_t LevelNumber(const char* text, bool loose) {
    if (!text) return -1;
    const char* rest;
    if (StartsWithIgnoringCase(text, LEVEL_PREFIX_ALT)) rest = text + std::strlen(LEVEL_PREFIX_ALT);
    else if (StartsWithIgnoringCase(text, LEVEL_PREFIX)) rest = text + std::strlen(LEVEL_PREFIX);
    else return -1;
    if (!loose) {
        const char* q = rest;
        if (*q == '-') q++;
        int dots = 0;
        while (IsDigitChar(*q) || (*q == '.' && dots++ == 0)) q++;
        if (*q == '/') q++;
        if (*q) return -1;
    }
    const char* q = rest;
    bool negative = *q == '-';
    if (negative) q++;
    int64_t value = 0;
    for (; IsDigitChar(*q); q++)
        if (value <= MAX_LEVEL) value = value * 10 + (*q - '0');  // saturates above any level
    // Minus zero still counts as level 0.
    if (negative && value) return -1;
    return value <= MAX_LEVEL ? int32_t(value) : -1;
}

// Walks the path in one of two modes: clip mode moves d through the timeline tree, object mode
// moves o through members. A component that names no child clip switches to object mode, and a
// member holding a clip reference switches back. The result is the variables object of the last
// clip or the last object reached, and null as soon as a step fails.
ScriptObject* ResolvePath(ScriptEngine& engine, ScriptObject* start, const char* path, uint32_t flags) {
    if (!start || !path || !*path) return nullptr;
    ClipHost& host = engine.Host();
    bool clipMode = start->IsClipVariables();
    TimelineThread* d = start->clip;
    ScriptObject* o = start;
    PathReader reader{path, !engine.Legacy(), flags, {}, 0};
    bool firstComponent = true;
    // A leading slash starts at the level root of the starting clip and turns off both dot
    // separation and the level test for the first component. The path "/" alone therefore gives
    // that root's variables.
    if (clipMode && *reader.p == '/') {
        reader.p++;
        d = LevelRootOf(host, d);
        reader.dotSeparation = false;
        firstComponent = false;
    }
    // Each pass consumes at least one character of the path.
    for (;;) {
        if (!*reader.p) return clipMode ? host.VariablesOf(d) : o;
        reader.Read();
        const char* component = reader.component;
        if (clipMode) {
            // A level name is recognized just in the first component read in clip mode; later on
            // the same text is looked up as a child or member.
            if (firstComponent) {
                firstComponent = false;
                int32_t level = LevelNumber(component, true);
                if (level >= 0) {
                    d = host.LevelClip(level);
                    if (!d) return nullptr;
                    continue;
                }
            }
            if (!engine.Legacy() && EqualsIgnoringCase(component, ROOT_NAME)) {
                d = LevelRootOf(host, d);
                firstComponent = false;
                continue;
            }
            // Stepping above the topmost clip fails the whole path; FullVariableName, by contrast,
            // ignores such a step.
            if (std::strcmp(component, "..") == 0 || (!engine.Legacy() && EqualsIgnoringCase(component, PARENT_NAME))) {
                d = host.ParentClip(d);
                if (!d) return nullptr;
                continue;
            }
            if (TimelineThread* child = host.ChildClip(d, component)) {
                d = child;
                continue;
            }
            // Child clips were tried first, so a child hides a variable of the same name. The same
            // component now goes on to the member lookup below.
            clipMode = false;
            o = host.VariablesOf(d);
            if (!o) return nullptr;
        }
        if (flags & PATH_CLIPS_ONLY) return nullptr;
        MemberNode* m = FindMember(o, component);
        if (!m) return nullptr;
        switch (m->value.tag) {
        case VALUE_OBJECT: o = m->value.object; break;
        // A clip value holds a path text, not a pointer, so it is resolved afresh from the root
        // clip. PATH_CLIPS_ONLY makes the inner call return before it can reach this switch, which
        // limits the recursion to one level.
        case VALUE_CLIP: {
            if (!m->value.text[0]) return nullptr;
            ScriptObject* rootVars = host.VariablesOf(host.RootClip());
            ScriptObject* found = ResolvePath(engine, rootVars, m->value.text, PATH_CLIPS_ONLY);
            if (!found || !found->IsClipVariables()) return nullptr;
            d = found->clip;
            clipMode = true;
            break;
        }
        case VALUE_NUMBER:
        case VALUE_BOOLEAN:
        case VALUE_STRING:
            // A primitive is wrapped in an object the first time a path goes through it. The
            // wrapper is kept in the member, so later steps reach the same object while it stays
            // cached.
            if (m->cachedObject.tag != VALUE_OBJECT) {
                ScriptValue made;
                ValueToObject(engine, m->value, made);
                m = FindMember(o, component);  // the conversion ran script
                if (!m) return nullptr;
                CopyValue(m->cachedObject, made, false);
            }
            if (m->cachedObject.tag != VALUE_OBJECT) return nullptr;
            o = m->cachedObject.object;
            break;
        default: return nullptr;
        }
    }
}

// Accepts just paths that end at a clip; one that ends at a plain object gives null. An empty path
// also gives null, not the base clip. Without a base the search starts at the root clip.
TimelineThread* ResolveTarget(ScriptEngine& engine, TimelineThread* base, const char* path) {
    if (!path || !*path) return nullptr;
    ClipHost& host = engine.Host();
    TimelineThread* clip = base ? base : host.RootClip();
    ScriptObject* start = host.VariablesOf(clip);
    ScriptObject* found = ResolvePath(engine, start, path, engine.Legacy() ? PATH_COLON_ORDINARY : 0);
    return found && found->IsClipVariables() ? found->clip : nullptr;
}

namespace {

// Writes a clip's path into `text`; false for no clip or when memory runs
// out. The chain from the clip up to its level root sits in a buffer of
// its own unless the clip is nested deeper than that holds.
bool BuildTargetPath(ScriptEngine& engine, TimelineThread* clip, char separator, TextBuilder& text) {
    if (!clip) return false;
    ClipHost& host = engine.Host();
    constexpr size_t INLINE_CHAIN = 16;
    TimelineThread* inlineChain[INLINE_CHAIN];
    size_t count = 0, capacity = INLINE_CHAIN;
    TimelineThread** chain = inlineChain;
    auto freeChain = [&] {
        if (chain != inlineChain) FreeBlock(chain);
    };
    TimelineThread* d = clip;
    while (d && host.LevelOf(d) < 0) {
        if (count == capacity) {
            size_t grown = capacity * 2;
            auto* fresh = static_cast<TimelineThread**>(AllocBlock(grown * sizeof(TimelineThread*)));
            if (!fresh) {
                freeChain();
                return false;
            }
            std::memcpy(fresh, chain, count * sizeof(TimelineThread*));
            freeChain();
            chain = fresh;
            capacity = grown;
        }
        chain[count++] = d;
        d = host.ParentClip(d);
    }
    if (d) {
        int32_t level = host.LevelOf(d);
        if (level != 0 || separator == '.') {
            text.Add(LEVEL_PREFIX);
            text.AddInteger(level);
        }
    }
    for (size_t i = count; i-- > 0;) {
        text.AddChar(separator);
        const char* name = host.ClipName(chain[i]);
        text.Add(name ? name : UNNAMED_CLIP);
    }
    freeChain();
    if (text.length == 0) text.Add(separator == '/' ? "/" : ROOT_NAME);
    return !text.failed;
}

}  // namespace

char* TargetPath(ScriptEngine& engine, TimelineThread* clip, char separator) {
    TextBuilder text;
    return BuildTargetPath(engine, clip, separator, text) ? text.Take() : nullptr;
}

namespace {

// Whether a clip name reads back from a dot path as one component that
// names a child: not empty, no separator, no special name, not cut by the
// component limit.
bool IsPlainComponent(const char* name) {
    if (!name || !*name || std::strpbrk(name, "./:")) return false;
    if (std::strlen(name) >= size_t(PATH_COMPONENT_LIMIT)) return false;
    return !EqualsIgnoringCase(name, ROOT_NAME) && !EqualsIgnoringCase(name, PARENT_NAME);
}

}  // namespace

TimelineThread* ClipAtOwnPath(ScriptEngine& engine, TimelineThread* clip) {
    if (!clip || engine.Legacy()) return nullptr;
    ClipHost& host = engine.Host();
    ScriptObject* start = host.VariablesOf(host.RootClip());
    if (!start || !start->IsClipVariables()) return nullptr;
    TimelineThread* d = clip;
    while (host.LevelOf(d) < 0) {
        TimelineThread* parent = host.ParentClip(d);
        const char* name = host.ClipName(d);
        if (!parent || !IsPlainComponent(name) || host.ChildClip(parent, name) != d) return nullptr;
        d = parent;
    }
    int32_t level = host.LevelOf(d);
    // LevelNumber reads LEVEL_PREFIX and the digits of any level up to
    // MAX_LEVEL back as that level; above it the path names no level.
    if (level > MAX_LEVEL || host.LevelClip(level) != d) return nullptr;
    ScriptObject* vars = host.VariablesOf(clip);
    return vars && vars->IsClipVariables() ? vars->clip : nullptr;
}

void SetClipReference(ScriptEngine& engine, ScriptValue& out, TimelineThread* clip) {
    TextBuilder text;
    char* path = BuildTargetPath(engine, clip, '.', text) ? text.TakeShared() : nullptr;
    DestroyValue(out);
    SetSharedClipPath(out, path);
}

// Gives the index of the separator between path and member, or -1. Outside legacy mode it is the
// last colon or dot: 3 for "a:b.c". In legacy mode the last dot counts just when the text from it
// onward is one of the two suffixes; otherwise the last colon is taken.
int64_t LastSeparator(ScriptEngine& engine, const char* name) {
    int64_t found = -1;
    if (engine.Legacy()) {
        const char* dot = std::strrchr(name, '.');
        if (dot && (EqualsIgnoringCase(dot, LEGACY_SUFFIX_A) || EqualsIgnoringCase(dot, LEGACY_SUFFIX_B)))
            return dot - name;
        const char* colon = std::strrchr(name, ':');
        return colon ? colon - name : -1;
    }
    for (int64_t i = 0; name[i]; i++)
        if (name[i] == ':' || name[i] == '.') found = i;
    return found;
}

// True for names such as "a/b", which have no member part and so name a clip, not a variable.
bool IsSlashPath(const char* name) {
    return std::strchr(name, '/') && !std::strchr(name, ':') && !std::strchr(name, '.');
}

namespace {

// Lookup order: scope blocks (innermost first) and locals outside legacy
// contexts, then the target clip, then the global object.
struct ScopeChainList {
    // The three extra places are for the locals, the target clip's variables and the global
    // object.
    ScriptObject* objects[MAX_SCOPE_BLOCKS + 3];
    int count = 0;
};

// Outside legacy contexts the last two entries are the target's variables and the global object,
// and SetVariable depends on that order. A legacy context gets the target alone. Entries can be
// null, so callers test each one.
ScopeChainList ScopeChain(ScriptEngine& engine, TimelineThread* target) {
    ScopeChainList chain;
    ClipHost& host = engine.Host();
    if (!target) target = host.RootClip();
    ExecutionContext* c = engine.contextTop;
    bool legacy = c && c->legacy;
    if (c && !legacy) {
        for (int i = c->scopeDepth; i-- > 0;) {
            ScriptObject* o = ToObject(engine, c->scopeBlocks[i].object);
            if (o) chain.objects[chain.count++] = o;
        }
        if (c->scope) chain.objects[chain.count++] = c->scope;
    }
    chain.objects[chain.count++] = host.VariablesOf(target);
    if (!legacy) chain.objects[chain.count++] = engine.global;
    return chain;
}

// Splits "path:member" into an owned path (or none) and the member part.
struct SplitName {
    OwnedText path;
    const char* member = nullptr;
};

bool Split(ScriptEngine& engine, const char* name, SplitName& out) {
    // Most names hold no separator at all: no path to look for.
    int64_t at = std::strpbrk(name, ":.") ? LastSeparator(engine, name) : -1;
    if (at < 0) {
        out.member = name;
        return true;
    }
    out.path.Reset(NewText(name, size_t(at)));
    out.member = name + at + 1;
    return bool(out.path);
}

// Split with the name's facts known: the member's hash comes with it.
bool SplitKnown(ScriptEngine& engine, const char* name, const NameFacts& facts, SplitName& out,
                uint32_t& memberHash) {
    memberHash = facts.hash;
    if (!facts.hasColonOrDot) {
        out.member = name;
        return true;
    }
    if (!Split(engine, name, out)) return false;
    if (out.member != name) memberHash = StringHash(out.member);
    return true;
}

// A member found at once on `holder`: the read's result, as GetMemberHashed gives it.
void ReadNode(ScriptEngine& engine, ScriptObject* holder, MemberNode* m, const char* name, ScriptValue& out) {
    // A clip variable carries its full name, which binds text fields.
    if (holder->IsClipVariables() && !m->value.name) AdoptValueName(m->value, FullVariableName(engine, holder->clip, name));
    CopyValue(out, m->value, true);
}

// What a cached lookup of a name looks through: the context's scope, then
// the target clip's variables, and the key its cache entries have.
struct CachedChain {
    ScriptObject* scope = nullptr;
    ScriptObject* clipVariables = nullptr;
    VariableCacheKey key{};
};

// The chain of a lookup the cache can serve: in a context that is not
// legacy, has no scope blocks and whose scope is no clip's variables.
// Always inline: it sits on every cached read and write.
[[gnu::always_inline]] inline bool CacheableChain(ScriptEngine& engine, TimelineThread* target, const char* sharedName,
                                                  CachedChain& chain) {
    ExecutionContext* c = engine.contextTop;
    if (!c || c->legacy || c->scopeDepth) return false;
    ClipHost& host = engine.Host();
    TimelineThread* clip = target ? target : host.RootClip();
    chain.clipVariables = host.VariablesOf(clip);
    chain.scope = c->scope;
    if (chain.scope && chain.scope->IsClipVariables()) return false;
    chain.key = VariableCacheKey{sharedName, c, chain.scope, clip, engine.strictConversions};
    return true;
}

// Reads a name without separators through a chain without scope blocks,
// outside legacy contexts, using and filling the variable cache. False
// when the read is not one the cache serves.
bool CachedRead(ScriptEngine& engine, TimelineThread* target, const char* sharedName, uint32_t hash, ScriptValue& out,
                bool& found) {
    CachedChain chain;
    if (!CacheableChain(engine, target, sharedName, chain)) return false;
    ScriptObject* scope = chain.scope;
    ScriptObject* clipVariables = chain.clipVariables;
    const VariableCacheKey& key = chain.key;
    DestroyValue(out);
    ScriptObject* holder = nullptr;
    MemberNode* m = engine.variableCache.Find(key, engine.memberVersion, holder);
    if (m && (holder == scope || holder == clipVariables)) {
        ReadNode(engine, holder, m, sharedName, out);
        found = true;
        return true;
    }
    // A scope with a prototype link could lead a miss into a clip's
    // variables, where clip children answer: such reads are not cached.
    static const uint32_t protoLinkHash = StringHash(PROTO_LINK_MEMBER);
    bool cacheable = !scope || !FindMemberHashed(scope, PROTO_LINK_MEMBER, protoLinkHash);
    // The uncached walk, storing what it finds among the members of the
    // scope or the clip's variables object.
    ScriptObject* steps[2] = {scope, clipVariables};
    for (ScriptObject* y : steps) {
        if (!y) continue;
        if (MemberNode* node = FindMemberHashed(y, sharedName, hash)) {
            if (cacheable) engine.variableCache.Store(key, engine.memberVersion, y, node);
            ReadNode(engine, y, node, sharedName, out);
            found = true;
            return true;
        }
        // Not among the members: what else a lookup finds (prototypes,
        // clip children and properties) is not cached.
        if (GetMemberHashed(engine, y, sharedName, hash, out)) {
            found = true;
            return true;
        }
    }
    if (GetMemberHashed(engine, engine.global, sharedName, hash, out)) {
        found = true;
        return true;
    }
    found = false;
    return true;
}

bool GetVariableKnown(ScriptEngine& engine, TimelineThread* target, const char* name, const NameFacts& facts,
                      ScriptValue& out, ScriptValue* thisOut, ScriptObject** holderOut = nullptr) {
    DestroyValue(out);
    MakePendingArguments(engine, name, facts);
    if (facts.hasSlash && !engine.Legacy() && IsSlashPath(name)) {
        TimelineThread* clip = ResolveTarget(engine, target, name);
        if (!clip) return false;
        if (thisOut) DestroyValue(*thisOut);
        SetClipReference(engine, out, clip);
        return true;
    }
    SplitName split;
    uint32_t hash;
    if (!SplitKnown(engine, name, facts, split, hash)) return false;
    ScopeChainList chain = ScopeChain(engine, target);
    for (int i = 0; i < chain.count; i++) {
        ScriptObject* y = chain.objects[i];
        if (y && split.path) y = ResolvePath(engine, y, split.path.Get(), 0);
        if (!y) continue;
        if (GetMemberHashed(engine, y, split.member, hash, out)) {
            if (thisOut) SetObject(engine, *thisOut, y);
            if (holderOut) *holderOut = y;
            return true;
        }
    }
    return false;
}

// Writes a name that a cached read reached, where the uncached walk would
// write it: the scope's own member, or the clip's variable when the name is
// no clip property. False when the cache cannot tell (nothing is written).
bool CachedWrite(ScriptEngine& engine, TimelineThread* target, const char* sharedName, uint32_t hash,
                 const ScriptValue& value, bool assigned) {
    CachedChain chain;
    if (!CacheableChain(engine, target, sharedName, chain)) return false;
    ScriptObject* holder = nullptr;
    if (!engine.variableCache.Find(chain.key, engine.memberVersion, holder)) return false;
    bool toScope = holder == chain.scope;
    if (!toScope && (holder != chain.clipVariables || PropertyIndex(engine, sharedName) >= 0)) return false;
    SetMemberHashed(holder, sharedName, hash, value, assigned);
    return true;
}

void SetVariableKnown(ScriptEngine& engine, TimelineThread* target, const char* name, const NameFacts& facts,
                      const ScriptValue& value, bool assigned) {
    MakePendingArguments(engine, name, facts);
    SplitName split;
    uint32_t hash;
    if (!SplitKnown(engine, name, facts, split, hash)) return;
    ScopeChainList chain = ScopeChain(engine, target);
    for (int i = 0; i < chain.count; i++) {
        ScriptObject* y = chain.objects[i];
        if (y && split.path) y = ResolvePath(engine, y, split.path.Get(), 0);
        if (!y) continue;
        if (!engine.Legacy() && y->IsClipVariables()) {
            int index = PropertyIndex(engine, split.member);
            if (index >= 0) {
                SetClipProperty(engine, y->clip, index, value);
                return;
            }
        }
        if (i >= chain.count - 2 || FindMemberHashed(y, split.member, hash)) {
            SetMemberHashed(y, split.member, hash, value, assigned);
            return;
        }
    }
}

}  // namespace

bool GetVariable(ScriptEngine& engine, TimelineThread* target, const char* name, ScriptValue& out,
                 ScriptValue* thisOut, ScriptObject** holderOut) {
    if (!name) {
        DestroyValue(out);
        return false;
    }
    return GetVariableKnown(engine, target, name, FactsOfText(name), out, thisOut, holderOut);
}

bool GetSharedVariable(ScriptEngine& engine, TimelineThread* target, const char* sharedName, ScriptValue& out,
                       ScriptValue* thisOut, ScriptObject** holderOut) {
    NameFacts facts = SharedTextFacts(sharedName);
    bool found = false;
    MakePendingArguments(engine, sharedName, facts);
    if (!thisOut && engine.cacheVariables && !facts.hasSlash && !facts.hasColonOrDot &&
        CachedRead(engine, target, sharedName, facts.hash, out, found))
        return found;
    return GetVariableKnown(engine, target, sharedName, facts, out, thisOut, holderOut);
}

void SetVariable(ScriptEngine& engine, TimelineThread* target, const char* name, const ScriptValue& value,
                 bool assigned) {
    if (name) SetVariableKnown(engine, target, name, FactsOfText(name), value, assigned);
}

void SetSharedVariable(ScriptEngine& engine, TimelineThread* target, const char* sharedName, const ScriptValue& value,
                       bool assigned) {
    NameFacts facts = SharedTextFacts(sharedName);
    if (engine.cacheVariables && !facts.hasSlash && !facts.hasColonOrDot) {
        MakePendingArguments(engine, sharedName, facts);
        if (CachedWrite(engine, target, sharedName, facts.hash, value, assigned)) return;
    }
    SetVariableKnown(engine, target, sharedName, facts, value, assigned);
}

char* FullVariableName(ScriptEngine& engine, TimelineThread* clip, const char* name) {
    if (!name) return nullptr;
    ClipHost& host = engine.Host();
    SplitName split;
    if (!Split(engine, name, split)) return nullptr;
    TimelineThread* c = split.path && *split.path.Get() ? ResolveTarget(engine, clip, split.path.Get()) : clip;
    if (c && *split.member) {
        if (OwnedText path{TargetPath(engine, c, '/')}) {
            TextBuilder text;
            if (path.Get()[0] == '/') text.Add(LEVEL0_NAME);
            text.Add(path.Get());
            text.AddChar(':');
            text.Add(split.member);
            return text.Take();
        }
    }
    // The textual form: the clip's chain of names, then the name read
    // component by component. Components live in one growable text,
    // separated by zero bytes.
    TextBuilder parts;
    size_t count = 0;
    int32_t level = 0;
    {
        // Names from the clip up to its level root, then written outermost first.
        TextBuilder reversed;
        TimelineThread* d = clip;
        while (d && host.LevelOf(d) < 0) {
            const char* component = host.ClipName(d);
            reversed.Add(component ? component : UNNAMED_CLIP);
            reversed.AddChar(0);
            count++;
            d = host.ParentClip(d);
        }
        level = d ? host.LevelOf(d) : 0;
        if (level < 0) level = 0;
        if (reversed.failed) return nullptr;
        // Walk the reversed list from its end.
        size_t end = reversed.length;
        for (size_t i = 0; i < count; i++) {
            size_t start = end - 1;
            while (start > 0 && reversed.bytes[start - 1]) start--;
            parts.Add(reversed.bytes + start, end - 1 - start);
            parts.AddChar(0);
            end = start;
        }
    }
    auto dropLast = [&] {
        if (!count) return;
        size_t end = parts.length - 1;  // the last terminator
        while (end > 0 && parts.bytes[end - 1]) end--;
        parts.length = end;
        count--;
    };
    PathReader reader{name, !engine.Legacy(), 0, {}, 0};
    bool first = true;
    if (*reader.p == '/') {
        reader.p++;
        parts.length = 0;
        count = 0;
        reader.dotSeparation = false;
        first = false;
    }
    while (*reader.p) {
        reader.Read();
        const char* component = reader.component;
        if (first) {
            first = false;
            int32_t l = LevelNumber(component, true);
            if (l >= 0) {
                level = l;
                parts.length = 0;
                count = 0;
                continue;
            }
        }
        if (!engine.Legacy() && EqualsIgnoringCase(component, ROOT_NAME)) {
            parts.length = 0;
            count = 0;
            continue;
        }
        if (std::strcmp(component, "..") == 0 || (!engine.Legacy() && EqualsIgnoringCase(component, PARENT_NAME))) {
            dropLast();
            continue;
        }
        parts.Add(component);
        parts.AddChar(0);
        count++;
    }
    if (parts.failed) return nullptr;
    TextBuilder text;
    text.Add(LEVEL_PREFIX);
    text.AddInteger(level);
    size_t at = 0;
    for (size_t i = 0; i < count; i++) {
        text.AddChar(i + 1 == count ? ':' : '/');
        const char* component = parts.bytes + at;
        text.Add(component);
        at += std::strlen(component) + 1;
    }
    return text.Take();
}

// Gives 1 when out was set, 0 when the name was recognized but has no value, and -1 when it is
// none of the clip's own names. The order decides clashes: parent, root and level names come
// before children, and a child hides a property of the same name.
int ClipMemberLookup(ScriptEngine& engine, TimelineThread* clip, const char* name, ScriptValue& out) {
    ClipHost& host = engine.Host();
    if (name[0] == '_' && EqualsIgnoringCase(name, PARENT_NAME)) {
        TimelineThread* parent = host.ParentClip(clip);
        if (parent) SetClipReference(engine, out, parent);
        else DestroyValue(out);
        return 1;
    }
    if (name[0] == '_' && EqualsIgnoringCase(name, ROOT_NAME)) {
        SetClipReference(engine, out, LevelRootOf(host, clip));
        return 1;
    }
    int32_t level = LevelNumber(name, true);
    if (level >= 0) {
        TimelineThread* levelClip = host.LevelClip(level);
        // A level name whose level is not there stops here, so no child or property is tried.
        if (!levelClip) return 0;
        SetClipReference(engine, out, levelClip);
        return 1;
    }
    if (TimelineThread* child = host.ChildClip(clip, name)) {
        SetClipReference(engine, out, child);
        return 1;
    }
    int index = PropertyIndex(engine, name);
    if (index >= 0) return GetClipProperty(engine, clip, index, out) ? 1 : 0;
    return -1;
}

// Reads leading blanks, one optional sign and digits, and ignores the rest: "12abc" gives 12.
// Without a digit it returns false and leaves out unchanged.
bool ParseDecimalInteger(const char* text, int32_t& out) {
    const char* p = text;
    while (IsSpaceChar(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!IsDigitChar(*p)) return false;
    uint32_t value = 0;
    // Unsigned arithmetic makes long numbers wrap instead of overflowing: 4294967297 gives 1.
    for (; IsDigitChar(*p); p++) value = value * 10u + uint32_t(*p - '0');
    out = int32_t(negative ? 0u - value : value);
    return true;
}

TimelineThread* ResolveFrame(ScriptEngine& engine, const char* text, TimelineThread* base, int32_t& frame) {
    SplitName split;
    if (!text || !Split(engine, text, split)) return nullptr;
    TimelineThread* clip = base ? base : engine.Host().RootClip();
    if (split.path && *split.path.Get()) clip = ResolveTarget(engine, base, split.path.Get());
    if (!clip) return nullptr;
    int32_t number;
    if (ParseDecimalInteger(split.member, number)) frame = number == INT32_MIN ? -1 : number - 1;
    else frame = engine.Host().FindLabel(clip, split.member);
    return frame >= 0 ? clip : nullptr;
}

}  // namespace qvz
