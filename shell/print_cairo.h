// The cairo printer: a PrintDevice drawing on a cairo context whose user
// space the caller has scaled to page units, and the PDF printer of
// headless runs, which makes that context on a PDF surface.
#pragma once

#include <cairo.h>

#include <string>

#include "player/print_device.h"

namespace qvz {

// Page units a point: 600 units to the inch, so a page of a few hundred
// points keeps its outlines well inside 16-bit coordinates.
constexpr double PRINT_UNITS_PER_POINT = 600.0 / 72.0;
// The longest page side in units; larger pages get fewer units a point.
constexpr double MAX_PAGE_UNITS = 32000;

class CairoPrintDevice : public PrintDevice {
public:
    // `cr` may be set later (SetContext) and is not owned.
    CairoPrintDevice(cairo_t* cr, int32_t width, int32_t height) : cr_(cr), width_(width), height_(height) {}

    void SetContext(cairo_t* cr) { cr_ = cr; }
    int32_t PageWidth() override { return width_; }
    int32_t PageHeight() override { return height_; }
    void Save() override;
    void Restore() override;
    void FillRect(const Rect& r, PrintColor color) override;
    void SetWinding(bool winding) override { winding_ = winding; }
    void BeginPath() override;
    void MoveTo(Point p) override;
    void LineTo(Point p) override;
    void CurveTo(Point c1, Point c2, Point end) override;
    void EndPath() override {}
    void FillPath(PrintColor color) override;
    void StrokePath(int32_t width, PrintColor color) override;
    void ClipToPath() override;
    void DrawImage(const uint8_t* bgr, int32_t width, int32_t height, int32_t stride,
                   const Rect& destination) override;
    TextDevice* CreateTextDevice() override;

protected:
    void SetPageSize(int32_t width, int32_t height) {
        width_ = width;
        height_ = height;
    }
    cairo_t* cr_;

private:
    void SetColor(PrintColor color);
    int32_t width_;
    int32_t height_;
    bool winding_ = false;
};

// Writes every page to a PDF file; there is no dialog: all pages print.
class PdfPrintDevice : public CairoPrintDevice {
public:
    // A page of widthPoints x heightPoints.
    PdfPrintDevice(const std::string& path, double widthPoints, double heightPoints);
    ~PdfPrintDevice() override;
    PdfPrintDevice(const PdfPrintDevice&) = delete;
    PdfPrintDevice& operator=(const PdfPrintDevice&) = delete;

    bool ShowDialog(PrintDialogChoice& choice) override;
    bool StartDocument(const std::string& name) override;
    bool StartPage() override { return cr_ != nullptr; }
    bool EndPage() override;
    void EndDocument() override;
    // Whether the file was written whole (false also when it never started).
    bool Written() const { return written_; }

private:
    std::string path_;
    double unitsPerPoint_;
    double widthPoints_;
    double heightPoints_;
    cairo_surface_t* surface_ = nullptr;
    bool written_ = false;
};

}  // namespace qvz
