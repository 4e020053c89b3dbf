// The window's print operation over pages recorded by a cairo print device.
#include "shell/desktop/print_operation.h"

#include <algorithm>
#include <vector>

#include "player/player.h"
#include "script/names.h"
#include "shell/print_cairo.h"

namespace qvz {

namespace {

// Pages drawn into cairo recording surfaces; the dialog answer is "every
// page", and what the choice offered is kept for the real dialog.
class RecordedPages : public CairoPrintDevice {
public:
    RecordedPages(int32_t width, int32_t height) : CairoPrintDevice(nullptr, width, height) {}
    ~RecordedPages() override {
        // A context is left here only when a page was started and never ended; it goes before the
        // surfaces it draws on.
        if (cr_) cairo_destroy(cr_);
        for (cairo_surface_t* page : pages) cairo_surface_destroy(page);
    }
    RecordedPages(const RecordedPages&) = delete;
    RecordedPages& operator=(const RecordedPages&) = delete;

    bool ShowDialog(PrintDialogChoice& choice) override {
        // The copy is taken before the selection is cleared, so `offered` still holds the preset
        // and the selection's page number for PrintThroughGtk and OnDrawPage.
        offered = choice;
        choice.selection = false;
        return true;
    }
    bool StartDocument(const std::string&) override { return true; }
    bool StartPage() override {
        cairo_rectangle_t extents{0, 0, double(PageWidth()), double(PageHeight())};
        cairo_surface_t* page = cairo_recording_surface_create(CAIRO_CONTENT_COLOR, &extents);
        // Stored before the context is made, so the destructor frees the surface even when this
        // page fails.
        pages.push_back(page);
        cr_ = cairo_create(page);
        return cairo_status(cr_) == CAIRO_STATUS_SUCCESS;
    }
    bool EndPage() override {
        // Only the context goes; the reference in `pages` keeps the recording alive for
        // OnDrawPage.
        cairo_destroy(cr_);
        cr_ = nullptr;
        return true;
    }
    void EndDocument() override {}

    PrintDialogChoice offered;
    std::vector<cairo_surface_t*> pages;
};

struct Operation {
    RecordedPages& recorded;
    bool selectionOnly = false;
};

// Reads the user's final choice, since the dialog may have changed the preset. A selection is one
// page, so the count set from the recordings drops to 1.
void OnBeginPrint(GtkPrintOperation* operation, GtkPrintContext*, gpointer data) {
    auto* job = static_cast<Operation*>(data);
    GtkPrintSettings* settings = gtk_print_operation_get_print_settings(operation);
    job->selectionOnly = settings && gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_SELECTION;
    if (job->selectionOnly) gtk_print_operation_set_n_pages(operation, 1);
}

void OnDrawPage(GtkPrintOperation*, GtkPrintContext* context, gint pageNumber, gpointer data) {
    auto* job = static_cast<Operation*>(data);
    const std::vector<cairo_surface_t*>& pages = job->recorded.pages;
    // For a selection GTK asks for page 0 alone, while selectionPage counts from 1: a
    // selectionPage of 3 draws pages[2]. A selectionPage of 0 gives -1 and leaves the sheet blank.
    int32_t index = job->selectionOnly ? job->recorded.offered.selectionPage - 1 : pageNumber;
    if (index < 0 || size_t(index) >= pages.size()) return;
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    double width = gtk_print_context_get_width(context), height = gtk_print_context_get_height(context);
    // The smaller ratio keeps the whole page on the paper undistorted: 500/10000 = 0.05 across and
    // 700/20000 = 0.035 down give 0.035. It must be applied before the source is set, which is
    // placed by the matrix in force then.
    double scale = std::min(width / job->recorded.PageWidth(), height / job->recorded.PageHeight());
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, pages[size_t(index)], 0, 0);
    cairo_paint(cr);
}

}  // namespace

GtkPrintOperationResult PrintThroughGtk(Player& player, GtkWindow* parent,
                                        const std::function<void(PrintDevice&)>& print,
                                        GtkPrintOperationAction action, const std::string& exportPath) {
    GtkPageSetup* setup = gtk_page_setup_new();
    // The device is sized from the same setup the operation gets as its default, so the page
    // shapes agree unless the user picks other paper.
    RecordedPages recorded(int32_t(gtk_page_setup_get_page_width(setup, GTK_UNIT_POINTS) * PRINT_UNITS_PER_POINT),
                           int32_t(gtk_page_setup_get_page_height(setup, GTK_UNIT_POINTS) * PRINT_UNITS_PER_POINT));
    print(recorded);
    if (recorded.pages.empty()) {
        g_object_unref(setup);
        return GTK_PRINT_OPERATION_RESULT_CANCEL;
    }
    GtkPrintOperation* operation = gtk_print_operation_new();
    gtk_print_operation_set_default_page_setup(operation, setup);
    gtk_print_operation_set_job_name(operation, PRINT_DOCUMENT_NAME);
    gtk_print_operation_set_n_pages(operation, gint(recorded.pages.size()));
    // Makes the context's width and height in OnDrawPage come in points.
    gtk_print_operation_set_unit(operation, GTK_UNIT_POINTS);
    // Support and presence must both be set for the dialog to offer Selection.
    gtk_print_operation_set_support_selection(operation, TRUE);
    gtk_print_operation_set_has_selection(operation, TRUE);
    if (recorded.offered.selectionPreset) {
        GtkPrintSettings* settings = gtk_print_settings_new();
        gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_SELECTION);
        gtk_print_operation_set_print_settings(operation, settings);
        g_object_unref(settings);
    }
    if (!exportPath.empty()) gtk_print_operation_set_export_filename(operation, exportPath.c_str());
    // Lives on the stack: the run below blocks until printing is over, so the handlers' pointer
    // stays valid.
    Operation job{recorded};
    g_signal_connect(operation, "begin-print", G_CALLBACK(OnBeginPrint), &job);
    g_signal_connect(operation, "draw-page", G_CALLBACK(OnDrawPage), &job);
    // The old value is put back rather than false, so a caller that had already set the flag keeps
    // it.
    bool wasOpen = player.printDialogOpen;
    player.printDialogOpen = true;
    GtkPrintOperationResult result = gtk_print_operation_run(operation, action, parent, nullptr);
    player.printDialogOpen = wasOpen;
    g_object_unref(operation);
    g_object_unref(setup);
    return result;
}

}  // namespace qvz
