// Plays arbitrary bytes as a movie in a player with its script engine: the
// first frame's actions run as it starts, then a number of frame ticks each
// advance the timelines, run the queued actions and render a small view.
// The clock moves on a long script's limit at every reading, so a script
// that never ends is stopped at the first long-script check (answered
// "stop"), after 65536 actions.
#include <cstddef>
#include <cstdint>

#include "fuzz/font_caches.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "fuzz/running_clock.h"
#include "platform/script_prompt.h"

namespace {

constexpr int TICKS = 4;

using qvz_fuzz::RunningClock;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qvz_fuzz::CapMovieMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunningClock clock;
    qvz::PlayerHost host;
    qvz::Player player(clock, host);
    qvz::PlayerClipHost scripts(player);
    qvz::HeadlessScriptPrompt prompt;
    scripts.engine.prompt = &prompt;
    // Repaints without anti-aliasing cost a fraction; the shapes target
    // covers anti-aliased rendering, and scripts may still raise the quality.
    player.display.quality = qvz::QUALITY_LOW;
    if (!player.display.SetViewSize(16, 16)) return 0;
    player.PushBytes(data, size);
    player.CheckFirstFrame();
    player.FinishLoad(true);
    // The view draws after each tick.
    for (int i = 0; i < TICKS; i++) {
        player.Tick(true);
        player.display.Render();
    }
    return 0;
}
