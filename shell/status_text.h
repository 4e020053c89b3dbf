// The window's status line as text, from the state the menus use: the
// frame shown and the frame count, how much of the movie has arrived while
// it loads, and the sound's level when it is not full.
#pragma once

#include <string>

#include "shell/menu_model.h"

namespace qvz {

// "" without a movie; else like "Frame 3 of 24 · Loaded 40% · Muted".
std::string StatusText(const ViewState& state);

}  // namespace qvz
