// The export's child process and its progress dialog. The child's stderr is
// read line by line as it comes: "frame N of M, ..." lines move the bar,
// every other line is kept, and the last of them is the result's message.
// The dialog closes only once the child has ended and its stderr is drained.
#include "shell/desktop/video_export_dialog.h"

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

namespace qvz {

namespace {

constexpr const char* LINE_PREFIX = "qvzplay: ";
// The child's status when SIGINT ended the export early.
constexpr int INTERRUPTED_STATUS = 130;

// State shared by the dialog loop and the GLib callbacks, which hold its address; it must outlive
// both watches.
struct ExportRun {
    GtkWidget* dialog = nullptr;
    GtkWidget* bar = nullptr;
    GtkWidget* label = nullptr;
    GPid child = 0;
    guint watch = 0;  // of the child's stderr, 0 once it has ended
    bool exited = false;
    int waitStatus = 0;
    std::string lastLine;
};

// A line such as "frame 30 of 120, ..." sets the bar to 0.25 and leaves lastLine alone, so
// progress never becomes the result's message.
void TakeLine(ExportRun& run, const std::string& text) {
    long long done = 0, total = 0;
    if (std::sscanf(text.c_str(), "frame %lld of %lld", &done, &total) == 2) {
        // A total of 0 leaves the bar where it is instead of dividing by zero; the text below is
        // still updated.
        if (total > 0) gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(run.bar), double(done) / double(total));
        std::string shown = "Frame " + std::to_string(done) + " of " + std::to_string(total);
        gtk_progress_bar_set_text(GTK_PROGRESS_BAR(run.bar), shown.c_str());
        return;
    }
    // rfind from position 0 tests only the start of the line: "qvzplay: disk full" is kept as
    // "disk full".
    run.lastLine = text.rfind(LINE_PREFIX, 0) == 0 ? text.substr(std::char_traits<char>::length(LINE_PREFIX)) : text;
    gtk_label_set_text(GTK_LABEL(run.label), run.lastLine.c_str());
}

// Reads every whole line now available; false at the end of the stream.
bool ReadLines(GIOChannel* channel, ExportRun& run) {
    for (;;) {
        gchar* line = nullptr;
        gsize length = 0;
        GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
        if (status == G_IO_STATUS_NORMAL && line) {
            std::string text(line, length);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            TakeLine(run, text);
        }
        g_free(line);
        // No whole line is waiting; the channel buffers any partial one until the next call. This
        // is returned only while the channel is non-blocking.
        if (status == G_IO_STATUS_AGAIN) return true;
        // A read error ends the reading just as the end of the stream does.
        if (status != G_IO_STATUS_NORMAL) return false;
    }
}

gboolean OnOutput(GIOChannel* channel, GIOCondition, gpointer data) {
    auto* run = static_cast<ExportRun*>(data);
    if (ReadLines(channel, *run)) return G_SOURCE_CONTINUE;
    // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared to keep
    // RunVideoExportDialog from removing it again.
    run->watch = 0;
    return G_SOURCE_REMOVE;
}

void OnExit(GPid, gint status, gpointer data) {
    auto* run = static_cast<ExportRun*>(data);
    run->exited = true;
    run->waitStatus = status;
    // Makes the running gtk_dialog_run return; the loop then sees `exited` and stops, whatever the
    // response was.
    gtk_dialog_response(GTK_DIALOG(run->dialog), GTK_RESPONSE_OK);
}

GtkWidget* MakeDialog(GtkWindow* parent, ExportRun& run) {
    run.dialog = gtk_dialog_new_with_buttons("Export Video", parent, GTK_DIALOG_MODAL, "_Cancel",
                                             GTK_RESPONSE_CANCEL, nullptr);
    gtk_window_set_position(GTK_WINDOW(run.dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_default_size(GTK_WINDOW(run.dialog), 420, -1);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    run.label = gtk_label_new("Starting…");
    gtk_label_set_line_wrap(GTK_LABEL(run.label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(run.label), 60);
    run.bar = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(run.bar), TRUE);
    gtk_box_pack_start(GTK_BOX(box), run.label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), run.bar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(run.dialog))), box, TRUE, TRUE, 0);
    // gtk_dialog_run shows only the dialog itself, so the label and bar need showing here.
    gtk_widget_show_all(run.dialog);
    // The Cancel button is handed back so the caller can disable it after the first use.
    return gtk_dialog_get_widget_for_response(GTK_DIALOG(run.dialog), GTK_RESPONSE_CANCEL);
}

}  // namespace

VideoExportResult RunVideoExportDialog(GtkWindow* parent, const std::string& program,
                                       const std::vector<std::string>& arguments) {
    VideoExportResult result;
    // The pointers are borrowed from `program` and `arguments`, and the list must end in a null.
    // PATH is not searched, as the flags do not ask for it.
    std::vector<gchar*> argv = {const_cast<gchar*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<gchar*>(argument.c_str()));
    argv.push_back(nullptr);
    ExportRun run;
    gint errors = -1;
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib would reap the child itself, and the child watch could not
    // report its status.
    GSpawnFlags flags = GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &run.child, nullptr,
                                  nullptr, &errors, &error)) {
        result.message = error ? error->message : "the export could not start";
        if (error) g_error_free(error);
        return result;
    }
    GtkWidget* cancel = MakeDialog(parent, run);
    GIOChannel* channel = g_io_channel_unix_new(errors);
    // A null encoding passes the bytes through raw; otherwise output that is not UTF-8 would end
    // the reading with an error.
    g_io_channel_set_encoding(channel, nullptr, nullptr);
    // Lets ReadLines return to the main loop when the pipe is empty, instead of freezing the
    // dialog.
    g_io_channel_set_flags(channel, G_IO_FLAG_NONBLOCK, nullptr);
    run.watch = g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), OnOutput, &run);
    g_child_watch_add(run.child, OnExit, &run);
    while (!run.exited) {
        int response = gtk_dialog_run(GTK_DIALOG(run.dialog));
        // After an exit there is no process left to signal, and after a cancel a further close of
        // the window must not send a second SIGINT. Either way the loop condition decides.
        if (run.exited || result.cancelled) continue;
        if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT) {
            result.cancelled = true;
            // Cancelling only asks: the loop runs the dialog again until OnExit reports that the
            // child has finished the file.
            kill(run.child, SIGINT);
            gtk_widget_set_sensitive(cancel, FALSE);
            gtk_label_set_text(GTK_LABEL(run.label), "Finishing the file…");
        }
    }
    // The child is gone, so the rest of its output is already in the pipe.
    if (run.watch) g_source_remove(run.watch);
    // Blocking again, so this last pass reads up to the end of the stream rather than stopping at
    // a momentarily empty pipe. It may still change lastLine, so the message is taken afterwards.
    g_io_channel_set_flags(channel, GIOFlags(0), nullptr);
    ReadLines(channel, run);
    g_io_channel_shutdown(channel, FALSE, nullptr);
    g_io_channel_unref(channel);
    g_spawn_close_pid(run.child);
    // The label and bar must exist until here, because the final ReadLines still updates them.
    gtk_widget_destroy(run.dialog);
    bool exitedNormally = WIFEXITED(run.waitStatus);
    // A child killed by a signal has no exit status; -1 matches neither accepted value.
    int status = exitedNormally ? WEXITSTATUS(run.waitStatus) : -1;
    // Status 130 counts as written only after Cancel here; a SIGINT from elsewhere leaves
    // `written` false.
    result.written = status == 0 || (result.cancelled && status == INTERRUPTED_STATUS);
    result.message = run.lastLine;
    return result;
}

}  // namespace qvz
