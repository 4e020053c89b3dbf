// Plays arbitrary bytes as a movie with its script engine while a fixed
// round of input reaches it between frame ticks: pointer moves along a row
// of a grid over the view with presses and releases, two key presses (Tab forwards and
// backwards, the arrows, Enter and a few characters), and the pointer
// leaving the view. So button definitions, tracking, focus, dragging and
// clip input events meet whatever the bytes say.
#include <cstddef>
#include <cstdint>

#include "fuzz/font_caches.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "fuzz/running_clock.h"
#include "platform/cursor.h"
#include "platform/script_prompt.h"

namespace {

constexpr int TICKS = 8;
constexpr int32_t VIEW = 48;

using qvz_fuzz::RunningClock;

// Key presses, two a round: Tab moves the focus, the arrows move it around
// a grid, Enter and space press the focused button. Each press that moves
// the focus repaints, so the presses are spread over the rounds.
constexpr uint32_t KEYS[2 * TICKS] = {18, 18, 2, 15, 1, 14, 13, 'a', ' ', 18, 18, 13, 15, 2, 18, 1};

void InputRound(qvz::Player& player, int round) {
    // One row of the pointer grid a round, the rows in turn, so that the
    // repaints a state change makes stay few.
    const int32_t y = 4 + 11 * (round % 4);
    for (int32_t x = 3 + round; x < VIEW; x += 13) {
        bool pressed = ((x + y) & 1) != 0;
        player.input.MouseMove({x, y}, pressed);
        if (pressed) player.input.MouseDown({x, y});
        else player.input.MouseUp({x, y});
    }
    for (int i = 0; i < 2; i++) player.input.KeyPressed(KEYS[2 * round + i], round & 1);
    player.input.KeyDown('A', 'a');
    player.input.KeyUp('A', 'a');
    player.input.MouseGone(round & 1);
}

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
    qvz::RecordingCursor cursor;
    scripts.engine.prompt = &prompt;
    // Repaints without anti-aliasing cost a fraction; the shapes target
    // covers anti-aliased rendering, and scripts may still raise the quality.
    player.display.quality = qvz::QUALITY_LOW;
    player.input.cursor = &cursor;
    // One render thread: starting a pool of threads for every input costs
    // more than the input; banded redraws have tests of their own.
    player.display.renderBands.SetThreads(1);
    if (!player.display.SetViewSize(VIEW, VIEW)) return 0;
    player.PushBytes(data, size);
    player.CheckFirstFrame();
    player.FinishLoad(true);
    // The view draws after each round's input and after each tick.
    for (int i = 0; i < TICKS; i++) {
        InputRound(player, i);
        player.display.Render();
        player.Tick(true);
        player.display.Render();
    }
    return 0;
}
