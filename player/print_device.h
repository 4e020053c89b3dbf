// PrintDevice: what printing asks of a printer, in the order a print job
// uses it: the dialog, a document of pages, and on each page paths (filled,
// stroked or made the clip), rectangles and RGB images in page units.
// A path is built between BeginPath and EndPath and then used once by
// FillPath, StrokePath or ClipToPath; Save and Restore bracket clip changes.
// Device-font text goes through a text device that draws on the same page.
#pragma once

#include <cstdint>
#include <string>

#include "geom/types.h"

namespace qvz {

class TextDevice;

// The page choices the dialog offers and what it gave back.
struct PrintDialogChoice {
    int32_t fromPage = 1;
    int32_t toPage = 1;
    int32_t minPage = 1;
    int32_t maxPage = 1;
    // Offered preset: the selection (the current frame) rather than all pages.
    bool selectionPreset = false;
    // The page the selection stands for (from the current frame).
    int32_t selectionPage = 1;
    // Answer: the user chose the selection.
    bool selection = false;
};

// An opaque colour, 0..255 a channel.
struct PrintColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

class PrintDevice {
public:
    virtual ~PrintDevice() = default;
    // Modal; false when cancelled. May fill in the range and selection.
    virtual bool ShowDialog(PrintDialogChoice& choice) = 0;
    // False when there is nothing to print to.
    virtual bool StartDocument(const std::string& name) = 0;
    // The printable area's width and height in page units.
    virtual int32_t PageWidth() = 0;
    virtual int32_t PageHeight() = 0;
    virtual bool StartPage() = 0;
    virtual bool EndPage() = 0;
    virtual void EndDocument() = 0;

    virtual void Save() = 0;
    virtual void Restore() = 0;
    virtual void FillRect(const Rect& r, PrintColor color) = 0;
    // Winding (nonzero) or even-odd for the next fill or clip.
    virtual void SetWinding(bool winding) = 0;
    virtual void BeginPath() = 0;
    virtual void MoveTo(Point p) = 0;
    virtual void LineTo(Point p) = 0;
    virtual void CurveTo(Point c1, Point c2, Point end) = 0;
    virtual void EndPath() = 0;
    virtual void FillPath(PrintColor color) = 0;
    // A solid pen with round caps and joins.
    virtual void StrokePath(int32_t width, PrintColor color) = 0;
    // Intersects the clip with the path (an empty path clips everything).
    virtual void ClipToPath() = 0;
    // An image of rows of blue, green, red bytes (top row first) stretched
    // over the destination rectangle [xmin, xmax) x [ymin, ymax).
    virtual void DrawImage(const uint8_t* rgb, int32_t width, int32_t height, int32_t stride,
                           const Rect& destination) = 0;
    // A text device drawing on the current page in page units, under the
    // page's clip; owned by the caller, null when none can be made.
    virtual TextDevice* CreateTextDevice() = 0;
};

}  // namespace qvz
