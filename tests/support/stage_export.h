// Exports one image of a player's stage as plain cairo drawing steps: the
// same walk as the render update (instances in depth order, accumulated
// matrices and colour transforms, clip layers masking their siblings up to
// the clip depth), each instance's render data built by the shape parser in
// path-output mode and turned into per-fill contours with solid or gradient
// sources, strokes and clips, in pixels under the player's view matrix.
// The demo's golden test checks our frames against cairo drawing these
// steps, and the demo benchmark times the two.
// Bitmap fills are not exported (the parser gets no bitmap source, so they
// come out as its opaque-red fallback).
#pragma once

#include <cairo.h>

#include <array>
#include <cstdint>
#include <vector>

#include "render/device_bitmap.h"

namespace qvz {

struct Player;

namespace stage {

// A path element in pixels; Curve is a cubic with controls (x1, y1) and
// (x2, y2) ending at (x, y).
struct PathOp {
    enum Kind : uint8_t { Move, Line, Curve, Close } kind;
    double x, y, x1, y1, x2, y2;
};

struct ColorStop {
    double offset, red, green, blue, alpha;
};

struct Source {
    enum Kind : uint8_t { Solid, Linear, Radial } kind = Solid;
    double red = 0, green = 0, blue = 0, alpha = 1;
    std::vector<ColorStop> stops;
    // Pixels to the gradient square (-16384..16384).
    cairo_matrix_t matrix{1, 0, 0, 1, 0, 0};
};

struct Step {
    enum Kind : uint8_t { Fill, Stroke, PushClip, PopClip } kind = Fill;
    std::vector<PathOp> path;
    bool winding = false;
    Source source;
    double width = 0;
    bool round = false;
};

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    // Without a background the frame draws over what the surface holds.
    bool hasBackground = false;
    double background[3] = {0, 0, 0};
    cairo_antialias_t antialias = CAIRO_ANTIALIAS_DEFAULT;
    std::vector<Step> steps;
};

// What the player's stage shows now (after Render).
Frame ExportFrame(Player& player);

// A cairo image surface of one frame's size with its drawing context.
struct Canvas {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit Canvas(const Frame& frame)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height)),
          cr(cairo_create(surface)) {}
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

// Draws the frame with cairo: the background paint, then every step.
void DrawFrame(cairo_t* cr, const Frame& frame);

// Mean absolute difference of the red, green and blue channels (0..255)
// between a 32-bit device bitmap and a cairo ARGB32 surface of its size.
double MeanChannelDifference(const DeviceBitmap& ours, cairo_surface_t* theirs);

// counts[d]: how many pixels of the two images (as above) differ by d in
// the channel where they differ most.
using DifferenceCounts = std::array<int64_t, 256>;
DifferenceCounts PixelDifferences(const DeviceBitmap& ours, cairo_surface_t* theirs);

}  // namespace stage
}  // namespace qvz
