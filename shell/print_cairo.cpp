// Printing through cairo: paths, clips, images and text in page units, and
// the PDF file of headless runs.
#include "shell/print_cairo.h"

#include <cairo-pdf.h>

#include <algorithm>

#include "shell/print_cairo_text.h"

namespace qvz {

// Draws page content, given in page units, through a cairo context, and for headless runs sets
// such a context on a PDF file. The path built by BeginPath, MoveTo, LineTo and CurveTo is kept in
// the context until FillPath, StrokePath or ClipToPath uses it up. The PDF device starts without a
// context, so StartDocument must succeed before anything is drawn; EndPage then emits each page,
// and EndDocument completes the file and records whether it was written.
void CairoPrintDevice::Save() { cairo_save(cr_); }
void CairoPrintDevice::Restore() { cairo_restore(cr_); }

void CairoPrintDevice::SetColor(PrintColor c) {
    cairo_set_source_rgb(cr_, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void CairoPrintDevice::FillRect(const Rect& r, PrintColor color) {
    cairo_new_path(cr_);
    // Widening to double before subtracting keeps the size right where an integer difference would
    // overflow.
    cairo_rectangle(cr_, r.xmin, r.ymin, double(r.xmax) - r.xmin, double(r.ymax) - r.ymin);
    SetColor(color);
    cairo_fill(cr_);
}

void CairoPrintDevice::BeginPath() { cairo_new_path(cr_); }
void CairoPrintDevice::MoveTo(Point p) { cairo_move_to(cr_, p.x, p.y); }
void CairoPrintDevice::LineTo(Point p) { cairo_line_to(cr_, p.x, p.y); }

void CairoPrintDevice::CurveTo(Point c1, Point c2, Point end) {
    cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, end.x, end.y);
}

// cairo_fill clears the path, so a shape that is both filled and stroked has to be built twice.
void CairoPrintDevice::FillPath(PrintColor color) {
    SetColor(color);
    cairo_set_fill_rule(cr_, winding_ ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr_);
}

void CairoPrintDevice::StrokePath(int32_t width, PrintColor color) {
    SetColor(color);
    cairo_set_line_width(cr_, width);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr_);
}

// cairo intersects the new clip with the current one, so the area can only shrink until Restore
// brings back the one in force at Save.
void CairoPrintDevice::ClipToPath() {
    cairo_set_fill_rule(cr_, winding_ ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_clip(cr_);
}

void CairoPrintDevice::DrawImage(const uint8_t* bgr, int32_t width, int32_t height, int32_t stride,
                                 const Rect& destination) {
    if (width <= 0 || height <= 0) return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return;
    }
    cairo_surface_flush(image);
    uint8_t* pixels = cairo_image_surface_get_data(image);
    int32_t pitch = cairo_image_surface_get_stride(image);
    for (int32_t y = 0; y < height; y++) {
        // Source and surface rows are stepped separately because their strides may differ.
        const uint8_t* from = bgr + size_t(y) * size_t(stride);
        auto* to = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(pitch));
        // An RGB24 pixel is one native-endian word with red in bits 16 to 23, while the source
        // bytes run blue, green, red: bytes 0x10, 0x20, 0x30 become 0x302010.
        for (int32_t x = 0; x < width; x++, from += 3)
            to[x] = uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
    }
    // cairo has to be told of pixels written directly, or it may draw stale contents.
    cairo_surface_mark_dirty(image);
    cairo_save(cr_);
    cairo_rectangle(cr_, destination.xmin, destination.ymin, double(destination.xmax) - destination.xmin,
                    double(destination.ymax) - destination.ymin);
    // Keeps smoothing at the edges of a scaled image from spilling outside the destination.
    cairo_clip(cr_);
    cairo_translate(cr_, destination.xmin, destination.ymin);
    // After the move to the corner, one image pixel covers destination size / image size units:
    // 100 pixels across 400 units scale by 4.
    cairo_scale(cr_, (double(destination.xmax) - destination.xmin) / width,
                (double(destination.ymax) - destination.ymin) / height);
    cairo_set_source_surface(cr_, image, 0, 0);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(image);
}

// The text device draws through this same context; the result is null while there is none, as
// before StartDocument or after EndDocument of a PDF.
TextDevice* CairoPrintDevice::CreateTextDevice() { return cr_ ? new CairoTextDevice(cr_) : nullptr; }

namespace {

// Lowers the resolution of large pages so that the longest side stays within MAX_PAGE_UNITS; for
// 612 by 792 points the limit is MAX_PAGE_UNITS / 792. The floor of 1.0 avoids dividing by zero.
double UnitsPerPoint(double widthPoints, double heightPoints) {
    double longest = std::max({widthPoints, heightPoints, 1.0});
    return std::min(PRINT_UNITS_PER_POINT, MAX_PAGE_UNITS / longest);
}

}  // namespace

PdfPrintDevice::PdfPrintDevice(const std::string& path, double widthPoints, double heightPoints)
    : CairoPrintDevice(nullptr, 0, 0),
      path_(path),
      unitsPerPoint_(UnitsPerPoint(widthPoints, heightPoints)),
      widthPoints_(widthPoints),
      heightPoints_(heightPoints) {
    SetPageSize(int32_t(widthPoints * unitsPerPoint_), int32_t(heightPoints * unitsPerPoint_));
}

// Also cleans up after a failed StartDocument or a document that was never ended.
PdfPrintDevice::~PdfPrintDevice() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
}

bool PdfPrintDevice::ShowDialog(PrintDialogChoice& choice) {
    choice.selection = false;
    return true;
}

bool PdfPrintDevice::StartDocument(const std::string& name) {
    surface_ = cairo_pdf_surface_create(path_.c_str(), widthPoints_, heightPoints_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return false;
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE, name.c_str());
    cr_ = cairo_create(surface_);
    // Maps page units back to the surface's points: at 20 units per point, 1440 units come out as
    // 72 points.
    cairo_scale(cr_, 1 / unitsPerPoint_, 1 / unitsPerPoint_);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

bool PdfPrintDevice::EndPage() {
    cairo_show_page(cr_);
    return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
}

void PdfPrintDevice::EndDocument() {
    cairo_destroy(cr_);
    cr_ = nullptr;
    // Finishing writes out the rest of the file, so the status is read only afterwards to catch
    // late write errors; the surface itself is released in the destructor.
    cairo_surface_finish(surface_);
    written_ = cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS;
}

}  // namespace qvz
