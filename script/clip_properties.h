// The 22 numbered clip properties: reading and writing position, scale,
// rotation, opacity, visibility, size and names of a clip's own display
// object. Outside legacy contexts scale and rotation go through the
// clip's transform cache, so repeated writes do not accumulate rounding.
#pragma once

#include <cstdint>

#include "geom/types.h"

namespace qvz {

struct ScriptEngine;
struct ScriptValue;
struct TimelineThread;

constexpr int PROP_POS_X = 0;
constexpr int PROP_POS_Y = 1;
constexpr int PROP_SCALE_X = 2;
constexpr int PROP_SCALE_Y = 3;
constexpr int PROP_FRAME_NOW = 4;
constexpr int PROP_FRAME_COUNT = 5;
constexpr int PROP_OPACITY = 6;
constexpr int PROP_SHOWN = 7;
constexpr int PROP_EXTENT_W = 8;
constexpr int PROP_EXTENT_H = 9;
constexpr int PROP_ANGLE = 10;
constexpr int PROP_PATH = 11;
constexpr int PROP_FRAMES_READY = 12;
constexpr int PROP_INSTANCE_NAME = 13;
constexpr int PROP_DROP_PATH = 14;
constexpr int PROP_SOURCE_URL = 15;
constexpr int PROP_SMOOTHING = 16;
constexpr int PROP_FOCUS_OUTLINE = 17;
constexpr int PROP_SOUND_LEAD = 18;
constexpr int PROP_QUALITY_NAME = 19;
constexpr int PROP_POINTER_X = 20;
constexpr int PROP_POINTER_Y = 21;

struct TransformCache {
    double rotation = 0;   // degrees
    double scaleX = 100;   // percent
    double scaleY = 100;
    Fixed angleX = 0;      // direction of the matrix's x axis
    Fixed angleY = 0;      // direction of the matrix's y axis
};

// What scripts may see and change of a clip's own display object.
struct ClipDisplay {
    Matrix matrix;
    ColorTransform colorTransform;
    uint8_t visible = 1;
    bool scriptControlled = false;
    TransformCache cache;
};

// Called whenever the timeline gives the display object a new matrix.
void RefreshTransformCache(TransformCache& cache, const Matrix& m);

bool GetClipProperty(ScriptEngine& engine, TimelineThread* clip, int index, ScriptValue& out);
void SetClipProperty(ScriptEngine& engine, TimelineThread* clip, int index, const ScriptValue& value);

}  // namespace qvz
