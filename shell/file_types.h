// File associations the desktop way: a desktop entry that opens movies with
// this program and a shared-mime-info package that names the movie type.
// `make install` puts the packaged copies (data/) in place; File > Make
// Default Player writes them under the user's $XDG_DATA_HOME for the
// program that runs, never over an entry the user wrote (tests pass a
// folder of their own).
#pragma once

#include <string>

#include "shell/command_line.h"

namespace qvz {

constexpr const char* PLAYER_NAME = "QVZ Player";
constexpr const char* PLAYER_VERSION = PROJECT_VERSION;
constexpr const char* MOVIE_MIME_TYPE = "application/x-qvz-movie";
constexpr const char* DESKTOP_ENTRY_NAME = "qvzplay.desktop";
constexpr const char* MIME_PACKAGE_NAME = "qvzplay-movie.xml";
// The icon's name in the icon theme (data/qvzplay.svg).
constexpr const char* ICON_NAME = "qvzplay";
// The line that marks an entry this program wrote into a user's folder.
constexpr const char* OWN_ENTRY_MARK = "X-QVZ-Player-Written=true";

// The entry's text; empty when the path cannot be written into it.
std::string DesktopEntryText(const std::string& programPath);
// The entry with the mark, as written into a user's folder.
std::string UserDesktopEntryText(const std::string& programPath);
std::string MimePackageText();

// Writes applications/DESKTOP_ENTRY_NAME (unless an entry without the mark
// is there, which is the user's and is kept: false) and
// mime/packages/MIME_PACKAGE_NAME (only when there is none yet), each
// through a temporary file. Returns whether both are in place;
// `packageWritten` tells whether the package was written now, after which
// the folder's MIME database wants rebuilding.
bool WriteFileAssociations(const std::string& dataHome, const std::string& programPath,
                           bool* packageWritten = nullptr);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; ""
// when neither is known.
std::string UserDataHome();

}  // namespace qvz
