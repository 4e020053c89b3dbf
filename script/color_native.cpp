// The colour class dispatcher: the colour transform of the clip a colour
// object names, set as one RGB colour or as percent multipliers and
// offsets per channel. The clip is looked up again at every call.
#include <string>

#include "geom/color.h"
#include "script/clip_properties.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/object.h"
#include "script/targets.h"

namespace qvz {

namespace {

// The terms of one channel, in COLOR_CHANNEL_LETTERS order.
struct ChannelTerms {
    int16_t* multiplier;
    int16_t* offset;
};

void Channels(ColorTransform& ct, ChannelTerms out[4]) {
    out[0] = {&ct.redMul, &ct.redAdd};
    out[1] = {&ct.greenMul, &ct.greenAdd};
    out[2] = {&ct.blueMul, &ct.blueAdd};
    out[3] = {&ct.alphaMul, &ct.alphaAdd};
}

// The two member names of a channel: its letter and "a" (multiplier) or
// "b" (offset).
void TermName(char name[3], int channel, char term) {
    name[0] = COLOR_CHANNEL_LETTERS[channel];
    name[1] = term;
    name[2] = 0;
}

// The clip the receiver's target member names.
TimelineThread* TargetClip(NativeCall& call) {
    ScriptObject* self = RecordReceiver(call);
    MemberNode* target = self ? FindMember(self, TARGET_MEMBER) : nullptr;
    if (!target || target->value.tag == VALUE_UNDEFINED) return nullptr;
    char* path = ToString(call.engine->Rules(), target->value);
    TimelineThread* clip = path ? ResolveTarget(*call.engine, call.clip, path) : nullptr;
    FreeText(path);
    return clip;
}

void SetRGB(NativeCall& call, ColorTransform& ct) {
    int32_t n = WrapToInt32(ToNumber(call.engine->Rules(), call.arguments[0]));
    ct.redMul = ct.greenMul = ct.blueMul = 0;
    ct.redAdd = int16_t((n >> 16) & 255);
    ct.greenAdd = int16_t((n >> 8) & 255);
    ct.blueAdd = int16_t(n & 255);
}

void SetTransform(NativeCall& call, ColorTransform& ct, ScriptObject* terms) {
    ChannelTerms channels[4];
    Channels(ct, channels);
    char name[3];
    for (int j = 0; j < 4; j++) {
        TermName(name, j, 'a');
        if (MemberNode* m = FindMember(terms, name))
            *channels[j].multiplier = int16_t(WrapToInt32(ToNumber(call.engine->Rules(), m->value) * 256 / 100));
        TermName(name, j, 'b');
        if (MemberNode* m = FindMember(terms, name))
            *channels[j].offset = int16_t(WrapToInt32(ToNumber(call.engine->Rules(), m->value)));
    }
}

void GetTransform(NativeCall& call, ColorTransform& ct) {
    ScriptValue out;
    if (!NewObjectValue(*call.engine, -1, out)) return;
    ChannelTerms channels[4];
    Channels(ct, channels);
    char name[3];
    ScriptValue v;
    for (int j = 0; j < 4; j++) {
        TermName(name, j, 'a');
        SetNumber(v, *channels[j].multiplier * 100 / 256.0);
        SetMember(out.object, name, v);
        TermName(name, j, 'b');
        SetNumber(v, *channels[j].offset);
        SetMember(out.object, name, v);
    }
    call.result = static_cast<ScriptValue&&>(out);
}

}  // namespace

void ColorNative(NativeCall& call) {
    TimelineThread* clip = TargetClip(call);
    ClipHost& host = call.engine->Host();
    ClipDisplay* display = clip ? host.DisplayOf(clip) : nullptr;
    if (!display) return;
    ColorTransform& ct = display->colorTransform;
    switch (call.data) {
    case COLOR_SET_RGB:
        if (call.count < 1) return;
        SetRGB(call, ct);
        break;
    case COLOR_SET_TRANSFORM: {
        ScriptObject* terms = call.count >= 1 ? ToObject(*call.engine, call.arguments[0]) : nullptr;
        if (!terms) return;
        SetTransform(call, ct, terms);
        break;
    }
    case COLOR_GET_RGB: {
        // On the signed terms: a negative offset spreads over the higher bytes.
        uint32_t rgb = uint32_t(int32_t(ct.redAdd)) << 16 | uint32_t(int32_t(ct.greenAdd)) << 8 |
                       uint32_t(int32_t(ct.blueAdd));
        SetNumber(call.result, int32_t(rgb));
        return;
    }
    case COLOR_GET_TRANSFORM: GetTransform(call, ct); return;
    default: return;
    }
    ColorTransformUpdateFlags(ct);
    display->scriptControlled = true;
    host.Invalidate(clip);
}

}  // namespace qvz
