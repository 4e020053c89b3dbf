// The demo movie played in a player as the headless player plays it, for
// the tests and benchmarks that look at its stage: a virtual clock, the
// script engine, high quality; image k is a Render after k frame ticks.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/player.h"
#include "player/player_clip_host.h"
#include "platform/clock.h"
#include "platform/script_prompt.h"

namespace qvz {

// examples/demo.qvz, read from the project folder (empty when missing).
inline std::vector<uint8_t> ReadDemo() {
    std::ifstream in("examples/demo.qvz", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct DemoPlayer {
    VirtualClock clock;
    PlayerHost host;
    HeadlessScriptPrompt prompt;
    Player player{clock, host};
    PlayerClipHost scripts{player};

    bool Load(const std::vector<uint8_t>& movie, int32_t width, int32_t height) {
        scripts.engine.prompt = &prompt;
        player.PushBytes(movie.data(), movie.size());
        player.CheckFirstFrame();
        player.FinishLoad(true);
        return player.loadStatus == LOAD_OK && player.IsComplete() && player.display.SetViewSize(width, height);
    }
    // Images are shown in order: image 0 is the first Render, every later
    // one a Tick and a Render. With `whole` the entire view is redrawn.
    void ShowImage(int k, bool whole) {
        if (whole) player.InvalidateAll();
        if (k == 0) {
            player.display.Render();
            return;
        }
        clock.Set(int64_t(k) * player.frameInterval);
        player.Tick(true);
        player.display.Render();
    }
};

}  // namespace qvz
