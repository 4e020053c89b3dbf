// The status line's parts, joined by a middle dot.
#include "shell/status_text.h"

namespace qvz {

// Appends the parts in a fixed order, each only when it applies; currentFrame counts from 0, so 2
// shows as Frame 3.
std::string StatusText(const ViewState& state) {
    if (!state.loaded) return {};
    std::string text = "Frame " + std::to_string(state.currentFrame + 1) + " of " +
                       std::to_string(state.frameCount);
    // The zero test also guards the division, which truncates: 999 of 1000 bytes shows 99%.
    if (state.bytesDeclared > 0 && state.bytesLoaded < state.bytesDeclared)
        text +=
            " \u00b7 Loaded " + std::to_string(state.bytesLoaded * 100 / state.bytesDeclared) + "%";
    if (state.muted)
        text += " \u00b7 Muted";
    else if (state.volume < 100)
        text += " \u00b7 Volume " + std::to_string(state.volume) + "%";
    return text;
}

}  // namespace qvz
