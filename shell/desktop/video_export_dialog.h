// The window's video export: the movie is played again by a headless player
// of its own in a child process of this program (`--headless --progress
// --video FILE`), started from an argument vector without a shell, so the
// window keeps playing and shares no state with the export. A dialog shows
// the child's progress lines in a bar; Cancel sends it SIGINT, on which it
// finishes the file at the last whole image, as Ctrl+C does.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace qvz {

struct VideoExportResult {
    bool written = false;    // the file is complete (also when cancelled)
    bool cancelled = false;  // it ends at the image the export was on
    std::string message;     // the child's last line, without its "qvzplay: "
};

// Runs `program` with `arguments` (after argv[0]) under a modal progress
// dialog over `parent`, and returns once the child has ended.
VideoExportResult RunVideoExportDialog(GtkWindow* parent, const std::string& program,
                                       const std::vector<std::string>& arguments);

}  // namespace qvz
