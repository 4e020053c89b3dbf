// The window side of the player program.
#pragma once

#include "shell/headless_options.h"

namespace qvz {

// Runs the player in a window until it closes; returns the exit status.
int RunDesktopPlayer(const PlayerOptions& options);

}  // namespace qvz
