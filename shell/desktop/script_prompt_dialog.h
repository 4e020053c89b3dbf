// The long-script prompt in the window: a modal yes/no warning over the
// main window. While it is open the player's frame tick does nothing, so
// the ticks its nested loop dispatches start no frame under the script.
#pragma once

#include "platform/script_prompt.h"

namespace qvz {

constexpr const char* LONG_SCRIPT_CAPTION = "QVZ Player";
constexpr const char* LONG_SCRIPT_TEXT =
    "A script in this movie is taking a long time and may make the player stop responding. "
    "Stop the movie's scripts?";

class ScriptPromptDialog : public ScriptPrompt {
public:
    // `promptOpen` is the player's flag, set while the dialog is shown.
    explicit ScriptPromptDialog(bool& promptOpen) : promptOpen_(promptOpen) {}
    bool AskStopScripts() override;

private:
    bool& promptOpen_;
};

}  // namespace qvz
