// File associations the desktop way: a desktop entry that opens movies with
// this program and a shared-mime-info package that names the movie type,
// written under a data folder (the user's $XDG_DATA_HOME). Only the window
// program writes them at its start, never a projector, a headless run or a
// test (tests pass a folder of their own).
#pragma once

#include <string>

#include "shell/command_line.h"

namespace qvz {

constexpr const char* PLAYER_NAME = "QVZ Player";
constexpr const char* PLAYER_VERSION = PROJECT_VERSION;
constexpr const char* MOVIE_MIME_TYPE = "application/x-qvz-movie";
constexpr const char* DESKTOP_ENTRY_NAME = "qvzplay.desktop";
constexpr const char* MIME_PACKAGE_NAME = "qvzplay-movie.xml";

// The entry's text; empty when the path cannot be written into it.
std::string DesktopEntryText(const std::string& programPath);
std::string MimePackageText();

// Writes applications/DESKTOP_ENTRY_NAME (always, it names this program)
// and mime/packages/MIME_PACKAGE_NAME (only when there is none yet), each
// through a temporary file. Returns whether both are in place;
// `packageWritten` tells whether the package was written now, after which
// the folder's MIME database wants rebuilding.
bool WriteFileAssociations(const std::string& dataHome, const std::string& programPath,
                           bool* packageWritten = nullptr);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; ""
// when neither is known.
std::string UserDataHome();

}  // namespace qvz
