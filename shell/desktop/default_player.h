// File > Make Default Player: this program becomes the user's handler of
// movies. Its desktop entry and the movie type go under $XDG_DATA_HOME
// (never over an entry the user wrote), the MIME database of that folder
// is rebuilt when the type is new, and GIO records the entry as the
// default for the type in the user's mimeapps.list.
#pragma once

#include <string>

namespace qvz {

// "" when done, else what went wrong, for the user.
std::string MakeDefaultPlayer(const std::string& programPath);

}  // namespace qvz
