// The sound class dispatcher: the sound transform of the clip a sound
// object names (or of the whole player), stopping that clip's sounds, and
// a sound attached by export name and started. The object holds only the
// clip's path and the sound's id, so a clip or sound that went away since
// is simply not found at the next call.
#include "script/names.h"
#include "script/native_classes.h"
#include "script/object.h"
#include "script/targets.h"

namespace qvz {

namespace {

// Terms are 32-bit and scripts set them unclamped: arithmetic on them wraps.
int32_t WrappingSum(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t WrappingDifference(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t WrappingMagnitude(int32_t a) { return a < 0 ? int32_t(0u - uint32_t(a)) : a; }

// What a call acts on: the transform, the clip whose sounds it shapes
// (none for the whole player) and the clip whose movie holds the sounds.
struct SoundTarget {
    ScriptSoundTransform* transform = nullptr;
    TimelineThread* clip = nullptr;
    TimelineThread* timeline = nullptr;
};

bool FindTarget(NativeCall& call, ScriptObject* self, SoundTarget& out) {
    ClipHost& host = call.engine->Host();
    MemberNode* target = FindMember(self, TARGET_MEMBER);
    if (target && target->value.tag != VALUE_UNDEFINED) {
        char* path = ToString(call.engine->Rules(), target->value);
        out.clip = path ? ResolveTarget(*call.engine, call.clip, path) : nullptr;
        FreeText(path);
        if (!out.clip) return false;
        out.timeline = out.clip;
    } else {
        out.timeline = host.RootClip();
    }
    out.transform = host.SoundTransformOf(out.clip);
    return true;
}

int32_t Pan(const ScriptSoundTransform& t) {
    if (t.ll != 100) return WrappingDifference(100, WrappingMagnitude(t.ll));
    return t.rr == 100 ? 0 : WrappingDifference(WrappingMagnitude(t.rr), 100);
}

void SetPan(ScriptSoundTransform& t, int32_t n) {
    t.ll = 100, t.lr = 0, t.rr = 100, t.rl = 0;
    if (n > 0) t.ll = WrappingDifference(100, n);
    if (n < 0) t.rr = WrappingSum(100, n);
}

// The four terms in TRANSFORM_MEMBER_NAMES order.
int32_t* Terms(ScriptSoundTransform& t, int i) {
    int32_t* terms[4] = {&t.ll, &t.lr, &t.rr, &t.rl};
    return terms[i];
}

void GetTransform(NativeCall& call, ScriptSoundTransform& t) {
    ScriptValue out;
    if (!NewObjectValue(*call.engine, -1, out)) return;
    for (int i = 0; i < 4; i++) {
        ScriptValue v;
        SetNumber(v, *Terms(t, i));
        SetMember(out.object, TRANSFORM_MEMBER_NAMES[i], v);
    }
    call.result = static_cast<ScriptValue&&>(out);
}

bool SetTransform(NativeCall& call, ScriptSoundTransform& t) {
    ScriptObject* terms = call.count >= 1 ? ToObject(*call.engine, call.arguments[0]) : nullptr;
    if (!terms) return false;
    for (int i = 0; i < 4; i++)
        if (MemberNode* m = FindMember(terms, TRANSFORM_MEMBER_NAMES[i]))
            *Terms(t, i) = WrapToInt32(ToNumber(call.engine->Rules(), m->value));
    return true;
}

void Stop(NativeCall& call, const SoundTarget& target) {
    ClipHost& host = call.engine->Host();
    char* name = call.count >= 1 ? ToString(call.engine->Rules(), call.arguments[0]) : nullptr;
    if (target.clip || name)
        host.StopClipSounds(target.timeline, name);
    else
        host.StopAllSounds();
    FreeText(name);
}

void Attach(NativeCall& call, ScriptObject* self, const SoundTarget& target) {
    if (call.count < 1) return;
    char* name = ToString(call.engine->Rules(), call.arguments[0]);
    int32_t id = name ? call.engine->Host().ExportedCharacterId(target.timeline, name) : -1;
    FreeText(name);
    if (id < 0) return;
    ScriptValue v;
    SetNumber(v, id);
    SetMember(self, SOUND_ID_MEMBER, v);
}

void Start(NativeCall& call, ScriptObject* self, const SoundTarget& target, double offset, double loops) {
    MemberNode* id = FindMember(self, SOUND_ID_MEMBER);
    if (!id) return;
    int32_t sound = WrapToInt32(ToNumber(call.engine->Rules(), id->value));
    call.engine->Host().StartScriptSound(target.timeline, sound, offset, WrapToInt32(loops));
}

}  // namespace

void SoundNative(NativeCall& call) {
    ScriptObject* self = RecordReceiver(call);
    SoundTarget target;
    if (!self || !FindTarget(call, self, target)) return;
    ScriptEngine& engine = *call.engine;
    double a0 = call.count >= 1 ? ToNumber(engine.Rules(), call.arguments[0]) : 0;
    double a1 = call.count >= 2 ? ToNumber(engine.Rules(), call.arguments[1]) : 0;
    switch (call.data) {
    case SOUND_STOP: Stop(call, target); return;
    case SOUND_ATTACH: Attach(call, self, target); return;
    case SOUND_START: Start(call, self, target, a0, a1); return;
    default: break;
    }
    ScriptSoundTransform* t = target.transform;
    if (!t) return;
    switch (call.data) {
    case SOUND_GET_PAN: SetNumber(call.result, Pan(*t)); return;
    case SOUND_GET_TRANSFORM: GetTransform(call, *t); return;
    case SOUND_GET_VOLUME: SetNumber(call.result, t->volume); return;
    case SOUND_SET_PAN: SetPan(*t, WrapToInt32(a0)); break;
    case SOUND_SET_TRANSFORM:
        if (!SetTransform(call, *t)) return;
        break;
    case SOUND_SET_VOLUME: t->volume = WrapToInt32(a0); break;
    default: return;
    }
    engine.Host().SoundTransformChanged();
}

}  // namespace qvz
