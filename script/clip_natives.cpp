// The clip dispatcher: attaching exported characters, depth swaps, points
// between a clip's space and the stage, both hit tests, bounds and byte
// counts. Every method acts on the clip its receiver names and does
// nothing without one; scripts see pixels, the host works in twips.
#include "geom/matrix.h"
#include "geom/rect.h"
#include "script/clip_properties.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/object.h"
#include "script/targets.h"

namespace qvz {

namespace {

// Script depths start above the timeline's.
constexpr int32_t SCRIPT_DEPTH_BASE = 16384;

int32_t IntegerArgument(NativeCall& call, int32_t index) {
    return WrapToInt32(ToNumber(call.engine->Rules(), call.arguments[index]));
}

// Argument 0 plus the script depth base, wrapping.
int32_t ScriptDepthArgument(NativeCall& call) {
    return int32_t(uint32_t(IntegerArgument(call, 0)) + uint32_t(SCRIPT_DEPTH_BASE));
}

TimelineThread* ClipNamedBy(NativeCall& call, const ScriptValue& path) {
    char* text = ToString(call.engine->Rules(), path);
    TimelineThread* clip = text ? ResolveTarget(*call.engine, call.clip, text) : nullptr;
    FreeText(text);
    return clip;
}

void Attach(NativeCall& call, TimelineThread* clip) {
    if (call.count < 3) return;
    ScriptEngine& engine = *call.engine;
    char* exportName = ToString(engine.Rules(), call.arguments[0]);
    char* name = ToString(engine.Rules(), call.arguments[1]);
    int32_t depth = int32_t(uint32_t(IntegerArgument(call, 2)) + uint32_t(SCRIPT_DEPTH_BASE));
    if (exportName && name) engine.Host().AttachExport(clip, exportName, name, depth);
    FreeText(exportName);
    FreeText(name);
}

// With a number, the clip moves to that script depth; with a path, it
// trades depths with that sibling.
void ExchangeDepths(NativeCall& call, TimelineThread* clip) {
    if (call.count < 1) return;
    ClipHost& host = call.engine->Host();
    int32_t depth;
    if (call.arguments[0].tag == VALUE_NUMBER) {
        depth = ScriptDepthArgument(call);
    } else {
        TimelineThread* other = ClipNamedBy(call, call.arguments[0]);
        if (!other || other == clip || host.ParentClip(other) != host.ParentClip(clip)) return;
        depth = host.ClipDepth(other);
    }
    if (host.ClipDepth(clip) >= 0 && depth >= 0) host.ExchangeDepths(clip, depth);
}

bool NumberMember(ScriptObject* object, const char* name, double& out) {
    MemberNode* m = FindMember(object, name);
    if (!m || m->value.tag != VALUE_NUMBER) return false;
    out = m->value.number;
    return true;
}

void ConvertPoint(NativeCall& call, TimelineThread* clip, bool toGlobal) {
    if (call.count != 1) return;
    ScriptObject* point = ToObject(*call.engine, call.arguments[0]);
    double x, y;
    if (!point || !NumberMember(point, POINT_X_MEMBER, x) || !NumberMember(point, POINT_Y_MEMBER, y)) return;
    ClipHost& host = call.engine->Host();
    Point p{PixelsToTwips(x), PixelsToTwips(y)};
    p = toGlobal ? host.LocalToGlobal(clip, p, false) : host.GlobalToLocal(clip, p, false);
    ScriptValue v;
    SetNumber(v, p.x / 20.0);
    SetMember(point, POINT_X_MEMBER, v);
    SetNumber(v, p.y / 20.0);
    SetMember(point, POINT_Y_MEMBER, v);
}

// (x, y[, shape]): the point is in the level-0 movie's space. (path): the
// two clips' stage bounds overlap, touching edges included.
void HitTest(NativeCall& call, TimelineThread* clip) {
    ScriptEngine& engine = *call.engine;
    ClipHost& host = engine.Host();
    SetBoolean(call.result, false);
    if (call.count >= 2) {
        Point p{PixelsToTwips(ToNumber(engine.Rules(), call.arguments[0])),
                PixelsToTwips(ToNumber(engine.Rules(), call.arguments[1]))};
        bool shape = call.count >= 3 && ToBoolean(engine.Rules(), call.arguments[2]);
        p = host.LocalToGlobal(host.RootClip(), p, false);
        bool hit = shape ? host.HitShapeAt(clip, p) : RectContainsPoint(host.GlobalBounds(clip, false), p);
        SetBoolean(call.result, hit);
    } else if (call.count == 1) {
        TimelineThread* other = ClipNamedBy(call, call.arguments[0]);
        if (other) SetBoolean(call.result, RectsOverlap(host.GlobalBounds(other, false), host.GlobalBounds(clip, false)));
    }
}

// The clip's bounds without its own matrix, in the space of the clip
// named by argument 0 when that is another clip.
void Bounds(NativeCall& call, TimelineThread* clip) {
    ScriptEngine& engine = *call.engine;
    ClipHost& host = engine.Host();
    TimelineThread* space = call.count >= 1 ? ClipNamedBy(call, call.arguments[0]) : clip;
    if (!space) return;
    Rect b = host.BoundsInParent(clip, MatrixIdentity());
    if (space != clip) {
        Rect moved;
        for (int corner = 0; corner < 4; corner++) {
            Point p = host.LocalToGlobal(clip, RectAnchor(b, corner), false);
            RectAddPoint(moved, host.GlobalToLocal(space, p, false));
        }
        b = moved;
    }
    ScriptValue out;
    if (!NewObjectValue(engine, -1, out)) return;
    const int32_t terms[4] = {b.xmin, b.xmax, b.ymin, b.ymax};
    for (int i = 0; i < 4; i++) {
        ScriptValue v;
        SetNumber(v, terms[i] / 20.0);
        SetMember(out.object, BOUNDS_MEMBER_NAMES[i], v);
    }
    call.result = static_cast<ScriptValue&&>(out);
}

}  // namespace

int32_t PixelsToTwips(double pixels) { return WrapToInt32(pixels * 20); }

void ClipNative(NativeCall& call) {
    TimelineThread* clip = ClipReceiver(call);
    if (!clip) return;
    ClipHost& host = call.engine->Host();
    switch (call.data) {
    case CLIP_ATTACH: Attach(call, clip); break;
    case CLIP_EXCHANGE_DEPTH: ExchangeDepths(call, clip); break;
    case CLIP_TO_STAGE: ConvertPoint(call, clip, true); break;
    case CLIP_FROM_STAGE: ConvertPoint(call, clip, false); break;
    case CLIP_HIT_TEST: HitTest(call, clip); break;
    case CLIP_BOUNDS: Bounds(call, clip); break;
    case CLIP_BYTES_TOTAL: SetNumber(call.result, host.BytesTotal(clip)); break;
    case CLIP_BYTES_LOADED: SetNumber(call.result, host.BytesLoaded(clip)); break;
    default: break;
    }
}

}  // namespace qvz
