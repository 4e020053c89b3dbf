// Printing from the window through GTK's print dialog (with preview): the
// pages are drawn first, every page the dialog can choose, into cairo
// recordings, then the print operation shows the dialog and replays the
// pages it asks for, scaled to its printable area. So the movie is not
// touched while the dialog is open.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "player/print_device.h"

namespace qvz {

struct Player;

// Runs `print` (PrintMovie or PrintRequest on the device it is given), then
// the print operation: the dialog for GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG,
// or a PDF written to exportPath for GTK_PRINT_OPERATION_ACTION_EXPORT.
// Returns the operation's result (GTK_PRINT_OPERATION_RESULT_CANCEL when no
// page was drawn).
GtkPrintOperationResult PrintThroughGtk(Player& player, GtkWindow* parent,
                                        const std::function<void(PrintDevice&)>& print,
                                        GtkPrintOperationAction action = GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG,
                                        const std::string& exportPath = {});

}  // namespace qvz
