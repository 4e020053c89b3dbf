// Clip property reads and writes. Unit conversions: 20 twips a pixel,
// 65536/100 between percent and Fixed scale, 256/100 between percent and
// the alpha multiplier, 65536 per Fixed degree.
#include "script/clip_properties.h"

#include <cmath>

#include "geom/color.h"
#include "geom/fixed.h"
#include "geom/vector.h"
#include "script/engine.h"
#include "script/interpreter.h"
#include "script/targets.h"

namespace qvz {

namespace {

// The length of one matrix axis as a Fixed number, where 65536 is a scale of 100 percent. A length
// has no sign, so a mirrored axis shows up in its angle instead.
int32_t AxisLength(Fixed x, Fixed y) { return VectorLength(Point{x, y}); }

// Fixed angles add with wrap-around, as the matrix code expects.
Fixed AddAngles(Fixed a, Fixed b, Fixed c) { return Fixed(uint32_t(a) + uint32_t(b) - uint32_t(c)); }

// Computes the four scale and rotation terms from the cache and leaves the translation alone. The
// cached axis angles are only read, so the skew between the axes survives any number of rebuilds.
void Rebuild(ClipDisplay& d) {
    const TransformCache& t = d.cache;
    Fixed sx = WrapToInt32(t.scaleX * 65536 / 100);
    Fixed sy = WrapToInt32(t.scaleY * 65536 / 100);
    Fixed phi = WrapToInt32(t.rotation * 65536);
    // The y axis turns along with the x axis. With angleX 0, angleY 10 and a rotation of 30
    // degrees, psi becomes 30 + 10 - 0 = 40 degrees, which keeps the skew of 10.
    Fixed psi = AddAngles(phi, t.angleY, t.angleX);
    d.matrix.a = FixedMul(sx, CosDeg(phi));
    d.matrix.b = FixedMul(sx, SinDeg(phi));
    // The sign mirrors RefreshTransformCache, which negates c before taking the y axis angle; both
    // must use the same convention or a rebuild would turn the axis the wrong way.
    d.matrix.c = WrapNeg(FixedMul(sy, SinDeg(psi)));
    d.matrix.d = FixedMul(sy, CosDeg(psi));
}

// The subtraction is done in double because the difference of two extreme 32-bit coordinates would
// overflow. A width of 400 twips gives 20 pixels.
double WidthPixels(const Rect& r) { return r.IsEmpty() ? 0 : (double(r.xmax) - double(r.xmin)) / 20; }
double HeightPixels(const Rect& r) { return r.IsEmpty() ? 0 : (double(r.ymax) - double(r.ymin)) / 20; }

// Gives the clip a width (or height) of `size` pixels; the other dimension
// keeps its size. A dimension whose unit-scale size is 0 keeps its scale.
void SetSize(ClipHost& host, TimelineThread* clip, ClipDisplay& d, double size, bool width) {
    Rect before = host.BoundsInParent(clip, d.matrix);
    double w0 = WidthPixels(before), h0 = HeightPixels(before);
    Fixed phi = WrapToInt32(d.cache.rotation * 65536);
    Fixed psi = AddAngles(phi, d.cache.angleY, d.cache.angleX);
    // The same rotation, skew and translation at a scale of 100 percent, to measure how large the
    // clip is before scaling.
    Matrix unit = d.matrix;
    unit.a = CosDeg(phi);
    unit.b = SinDeg(phi);
    unit.c = -SinDeg(psi);
    unit.d = CosDeg(psi);
    Rect after = host.BoundsInParent(clip, unit);
    double w1 = WidthPixels(after), h1 = HeightPixels(after);
    // The dimension that was not asked for gets its present size as the target, so both scales
    // come from the same formula below.
    double targetW = width ? size : w0;
    double targetH = width ? h0 : size;
    // A clip 50 pixels wide at unit scale that is to be 100 wide gets 100 / 50 * 100 = 200
    // percent. The test avoids a division by zero for empty clips.
    if (w1 != 0) d.cache.scaleX = targetW / w1 * 100;
    if (h1 != 0) d.cache.scaleY = targetH / h1 * 100;
    Rebuild(d);
}

}  // namespace

// Splits a matrix into the values Rebuild puts together again. For a = -65536, b = 0, c = 0, d =
// 65536 both scales are 100 and only angleX is a half turn, so the mirroring is kept as a
// difference between the two angles.
void RefreshTransformCache(TransformCache& cache, const Matrix& m) {
    cache.scaleX = AxisLength(m.a, m.b) * 100.0 / 65536;
    cache.scaleY = AxisLength(m.c, m.d) * 100.0 / 65536;
    cache.angleX = Atan2Deg(m.b, m.a);
    cache.angleY = Atan2Deg(WrapNeg(m.c), m.d);
    cache.rotation = cache.angleX / 65536.0;
}

// Returns whether the property is known. The old value of `out` is released first, even when the
// clip has no display object and the result is false.
bool GetClipProperty(ScriptEngine& engine, TimelineThread* clip, int index, ScriptValue& out) {
    ClipHost& host = engine.Host();
    ClipDisplay* d = clip ? host.DisplayOf(clip) : nullptr;
    DestroyValue(out);
    if (!d) return false;
    const Matrix& m = d->matrix;
    bool legacy = engine.Legacy();
    switch (index) {
    case PROP_POS_X: SetNumber(out, m.tx / 20.0); return true;
    case PROP_POS_Y: SetNumber(out, m.ty / 20.0); return true;
    // Outside legacy contexts the cached number is returned, so a script reads back exactly the
    // scale it wrote, sign included, and not one rounded through the matrix.
    case PROP_SCALE_X: SetNumber(out, legacy ? AxisLength(m.a, m.b) * 100.0 / 65536 : d->cache.scaleX); return true;
    case PROP_SCALE_Y: SetNumber(out, legacy ? AxisLength(m.c, m.d) * 100.0 / 65536 : d->cache.scaleY); return true;
    // The host counts frames from 0, scripts from 1.
    case PROP_FRAME_NOW: SetNumber(out, double(host.CurrentFrame(clip)) + 1); return true;
    case PROP_FRAME_COUNT: SetNumber(out, host.FrameCount(clip)); return true;
    case PROP_OPACITY: SetNumber(out, d->colorTransform.alphaMul * 100.0 / 256); return true;
    case PROP_SHOWN: SetBoolean(out, d->visible != 0); return true;
    case PROP_EXTENT_W: SetNumber(out, WidthPixels(host.BoundsInParent(clip, m))); return true;
    case PROP_EXTENT_H: SetNumber(out, HeightPixels(host.BoundsInParent(clip, m))); return true;
    case PROP_ANGLE: {
        if (legacy) {
            SetNumber(out, Atan2Deg(m.b, m.a) / 65536.0);
            return true;
        }
        // The cache holds the angle as it was written, so it is folded into -180..180 here: 270
        // reads as -90 and -190 as 170.
        double r = std::fmod(d->cache.rotation, 360);
        if (r > 180) r -= 360;
        else if (r < -180) r += 360;
        SetNumber(out, r);
        return true;
    }
    case PROP_PATH: {
        char* path = TargetPath(engine, clip, '/');
        if (path) SetString(out, path, false);
        return true;
    }
    case PROP_INSTANCE_NAME:
        if (const char* name = host.ClipName(clip)) SetString(out, name);
        return true;
    default: return host.GetPlayerProperty(clip, index, out);
    }
}

void SetClipProperty(ScriptEngine& engine, TimelineThread* clip, int index, const ScriptValue& value) {
    ClipHost& host = engine.Host();
    ClipDisplay* dp = clip ? host.DisplayOf(clip) : nullptr;
    if (!dp) return;
    ClipDisplay& d = *dp;
    Matrix& m = d.matrix;
    const bool legacy = engine.Legacy();
    // Used where the matrix may have been rewritten: redraws the clip and marks it as controlled
    // by a script.
    auto changed = [&] {
        host.Invalidate(clip);
        d.scriptControlled = true;
    };
    switch (index) {
    // These properties are read-only; writing them is silently ignored.
    case PROP_PATH:
    case PROP_DROP_PATH:
    case PROP_SOURCE_URL:
    case PROP_FRAME_NOW:
    case PROP_FRAME_COUNT:
    case PROP_FRAMES_READY:
    case PROP_POINTER_X:
    case PROP_POINTER_Y: return;
    case PROP_INSTANCE_NAME: {
        char* text = ToString(engine.Rules(), value);
        // Each context that has this clip as its announcedClip forgets it before the rename, and
        // does so even when the text conversion failed and no rename follows.
        for (ExecutionContext* c = engine.contextTop; c; c = c->below)
            if (c->announcedClip == clip) c->announcedClip = nullptr;
        if (text) host.RenameClip(clip, text);
        FreeText(text);
        return;
    }
    // Passed on unconverted, ahead of the number conversion below, because the NaN test would drop
    // a value that is text.
    case PROP_SMOOTHING:
    case PROP_FOCUS_OUTLINE:
    case PROP_SOUND_LEAD:
    case PROP_QUALITY_NAME: host.SetPlayerProperty(clip, index, value); return;
    default: break;
    }
    if (index < 0 || index >= 22) return;
    double v = ToNumber(engine.Rules(), value, true);
    // A value that is not a number leaves the clip untouched, scriptControlled included.
    if (IsNaN(v)) return;
    switch (index) {
    case PROP_POS_X:
    case PROP_POS_Y: {
        // Pixels to twips: 10.5 becomes 210. Writing the present position again skips the redraw
        // but still marks the clip as script controlled.
        int32_t t = WrapToInt32(v * 20);
        int32_t& field = index == PROP_POS_X ? m.tx : m.ty;
        if (t != field) {
            field = t;
            host.Invalidate(clip);
        }
        d.scriptControlled = true;
        return;
    }
    case PROP_SCALE_X:
    case PROP_SCALE_Y:
        if (legacy) {
            bool isX = index == PROP_SCALE_X;
            Fixed g = WrapToInt32(v * 65536 / 100);
            int32_t h = isX ? AxisLength(m.a, m.b) : AxisLength(m.c, m.d);
            // Differences up to 16/65536, about 0.024 percentage points, count as no change, so
            // writing back a scale that was just read does not round the matrix again. The 64-bit
            // operand keeps the difference from overflowing.
            if (std::abs(int64_t(g) - h) > 16) {
                if (isX) {
                    // Only the length of this axis changes: its direction is taken from the
                    // matrix, and the other axis is not touched.
                    Fixed theta = Atan2Deg(m.b, m.a);
                    m.a = FixedMul(g, CosDeg(theta));
                    m.b = FixedMul(g, SinDeg(theta));
                } else {
                    Fixed theta = Atan2Deg(WrapNeg(m.c), m.d);
                    m.c = WrapNeg(FixedMul(g, SinDeg(theta)));
                    m.d = FixedMul(g, CosDeg(theta));
                }
            }
        } else {
            (index == PROP_SCALE_X ? d.cache.scaleX : d.cache.scaleY) = v;
            Rebuild(d);
        }
        changed();
        return;
    case PROP_OPACITY: {
        // 50 percent becomes 128 and 100 percent 256, the multiplier that leaves alpha unchanged.
        int16_t mul = int16_t(WrapToInt32(v * 256 / 100));
        if (mul != d.colorTransform.alphaMul) {
            d.colorTransform.alphaMul = mul;
            // The flags are derived from the transform's terms and must follow each change of a
            // multiplier.
            ColorTransformUpdateFlags(d.colorTransform);
            host.Invalidate(clip);
        }
        d.scriptControlled = true;
        return;
    }
    case PROP_SHOWN: {
        // Any number other than 0 shows the clip, 0.5 and -1 included.
        uint8_t shown = v != 0;
        if (shown != (d.visible != 0)) d.visible = shown;
        host.Invalidate(clip);
        return;
    }
    case PROP_EXTENT_W:
    case PROP_EXTENT_H:
        // A negative size is ignored.
        if (v >= 0) {
            SetSize(host, clip, d, v, index == PROP_EXTENT_W);
            changed();
        }
        return;
    case PROP_ANGLE:
        if (legacy) {
            int32_t lx = AxisLength(m.a, m.b), ly = AxisLength(m.c, m.d);
            Fixed thetaX = Atan2Deg(m.b, m.a), thetaY = Atan2Deg(WrapNeg(m.c), m.d);
            Fixed phi = WrapToInt32(v * 65536);
            // Legacy contexts take lengths and skew from the matrix itself. For an upright matrix
            // and v = 90, phi and psi are both 90 degrees, so a and d become 0, b becomes lx and c
            // becomes -ly.
            Fixed psi = AddAngles(phi, thetaY, thetaX);
            Matrix n = m;
            n.a = FixedMul(lx, CosDeg(phi));
            n.b = FixedMul(lx, SinDeg(phi));
            n.c = WrapNeg(FixedMul(ly, SinDeg(psi)));
            n.d = FixedMul(ly, CosDeg(psi));
            if (n.a != m.a || n.b != m.b || n.c != m.c || n.d != m.d) m = n;
        } else {
            // Stored without folding, so 450 stays 450 in the cache and reads back as 90.
            d.cache.rotation = v;
            Rebuild(d);
        }
        changed();
        return;
    default: return;
    }
}

}  // namespace qvz
