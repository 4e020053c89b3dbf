// The ways the user names a movie: the file chooser (the desktop's own,
// through GtkFileChooserNative, with the movie filter), the address box of
// Open Address, and the recent movies kept by GtkRecentManager.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace qvz {

// The file a chooser holds, "" for none.
std::string ChosenFileName(GtkFileChooser* chooser);
// The chosen file's path, "" when cancelled.
std::string ChooseMovieFile(GtkWindow* parent);
// The typed address, "" when cancelled.
std::string AskMovieAddress(GtkWindow* parent);

// Records a movie that opened among the recent files, with the movie type.
void AddRecentMovie(const std::string& path);
// The paths of the recent local movies, newest first.
std::vector<std::string> RecentMoviePaths();

}  // namespace qvz
