// Plays arbitrary bytes as a movie with its script engine while a fixed
// round of input reaches it between frame ticks: pointer moves over a grid
// of the view with presses and releases, Tab forwards and backwards, the
// arrows, Enter and a few characters, and the pointer leaving the view. So
// button definitions, tracking, focus, dragging and clip input events meet
// whatever the bytes say.
#include <cstddef>
#include <cstdint>

#include "player/player.h"
#include "player/player_clip_host.h"
#include "fuzz/running_clock.h"
#include "platform/cursor.h"
#include "platform/script_prompt.h"

namespace {

constexpr int TICKS = 8;
constexpr int32_t VIEW = 48;

using qvz_fuzz::RunningClock;

void InputRound(qvz::Player& player, int round) {
    for (int32_t y = 4; y < VIEW; y += 11)
        for (int32_t x = 3 + round; x < VIEW; x += 13) {
            bool pressed = ((x + y) & 1) != 0;
            player.input.MouseMove({x, y}, pressed);
            if (pressed) player.input.MouseDown({x, y});
            else player.input.MouseUp({x, y});
        }
    const uint32_t keys[] = {18, 18, 2, 15, 1, 14, 13, 'a', ' ', 18};
    for (uint32_t key : keys) player.input.KeyPressed(key, round & 1);
    player.input.KeyDown('A', 'a');
    player.input.KeyUp('A', 'a');
    player.input.MouseGone(round & 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunningClock clock;
    qvz::PlayerHost host;
    qvz::Player player(clock, host);
    qvz::PlayerClipHost scripts(player);
    qvz::HeadlessScriptPrompt prompt;
    qvz::RecordingCursor cursor;
    scripts.engine.prompt = &prompt;
    player.input.cursor = &cursor;
    if (!player.display.SetViewSize(VIEW, VIEW)) return 0;
    player.PushBytes(data, size);
    player.CheckFirstFrame();
    player.FinishLoad(true);
    for (int i = 0; i < TICKS; i++) {
        InputRound(player, i);
        player.Tick(true);
    }
    return 0;
}
