// The meeting point of the desktop window and the player. The window calls
// PlayerViewHost for painting, input, menu commands and menu states; the
// player calls PlayerView back to have areas repainted and the window
// resized. Coordinates are view pixels with the origin at the top left of
// the drawing area. Every PlayerViewHost hook has an inert default.
#pragma once

#include <cstdint>
#include <string>

#include "geom/types.h"
#include "shell/downloads.h"
#include "shell/menu_model.h"

namespace qvz {

class MainLoop;
struct MovieRoot;

// 32-bit pixels, in memory blue, green, red, unused (the device bitmap's
// 32-bit format); rows `stride` bytes apart.
struct ViewBitmap {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

struct ViewArea {
    int x = 0, y = 0, width = 0, height = 0;
};

struct OpenResult {
    bool opened = true;
    std::string message;  // "" when the movie loaded whole
    // A network movie was asked for: the playing one stays until its first
    // bytes arrive, and how that went is told as load progress.
    bool pending = false;
};

enum class ViewCursor { ARROW, HAND, TEXT, HIDDEN, MOVE };

// Modifier bits passed with key numbers.
constexpr int KEY_MODIFIER_SHIFT = 0x01;
constexpr int KEY_MODIFIER_CONTROL = 0x02;

// What the player asks of the window. Main thread only.
class PlayerView {
public:
    virtual ~PlayerView() = default;
    virtual MainLoop& Loop() = 0;
    // The next paint redraws this area (InvalidateDirty).
    virtual void Invalidate(const ViewArea& area) = 0;
    virtual void ViewSize(int& width, int& height) = 0;
    virtual bool HasKeyboardFocus() = 0;
    virtual void FitWindowToMovie() = 0;
    virtual void SetFullScreen(bool on) = 0;
    // Both act only on a change.
    virtual void SetMenuShown(bool shown) = 0;
    virtual void SetTrapKeys(bool trap) = 0;
    virtual void CloseWindow() = 0;
    // The level-0 movie is arriving, has arrived or failed.
    virtual void ShowLoadProgress(const LoadProgress& progress) { (void)progress; }
};

class PlayerViewHost {
public:
    virtual ~PlayerViewHost() = default;

    // The frame timer runs while a view is attached.
    virtual void AttachView(PlayerView* view) { (void)view; }
    virtual void DetachView() {}
    // The drawing area changed size: the bitmap is made again at the next
    // paint and everything is dirty.
    virtual void ViewResized(int width, int height) { (void)width, (void)height; }
    // Renders the dirty areas and returns the bitmap to copy (EnsureBitmap);
    // false: there is none and the background colour is painted.
    virtual bool RenderView(ViewBitmap& bitmap) { (void)bitmap; return false; }
    virtual RGBA BackgroundColor() { return PackRGBA(255, 255, 255, 255); }

    virtual void MouseMove(int x, int y, bool buttonDown) { (void)x, (void)y, (void)buttonDown; }
    virtual void MouseDown(int x, int y) { (void)x, (void)y; }
    virtual void MouseUp(int x, int y) { (void)x, (void)y; }
    // The pointer left the view (true) or another window took it (false).
    virtual void MouseGone(bool left) { (void)left; }
    virtual ViewCursor Cursor() { return ViewCursor::ARROW; }
    // Where the focused field's caret ends (view pixels), for the input
    // method's composition window; false without a focused field.
    virtual bool CaretSpot(int& x, int& y) { (void)x, (void)y; return false; }

    // EVENT_KEY_DOWN / EVENT_KEY_UP with the virtual key and its character.
    virtual void KeyEvent(bool down, int virtualKey, int character) {
        (void)down, (void)virtualKey, (void)character;
    }
    // A key number of the key table, or a character code of the code page
    // (one byte, or lead << 8 | trail for a double-byte character).
    virtual void KeyPressed(int key, int modifiers) { (void)key, (void)modifiers; }
    // The view took the keyboard (true) or lost it to another widget or
    // window (false): keys held meanwhile are not seen going up.
    virtual void KeyboardFocus(bool taken) { (void)taken; }

    // Commands that act on the player: playback, zoom (at `x`, `y` for
    // CMD_ZOOM_IN_HERE), quality, print, and CMD_LEAVE_FULL_SCREEN's stop.
    virtual void Command(int command, int x, int y) { (void)command, (void)x, (void)y; }
    virtual ViewState State() { return {}; }

    // Opens a movie the user chose. A file that cannot be read, is no movie
    // or is larger than the memory budget allows leaves the movie that
    // plays alone (opened false); a message names the file and the reason,
    // and a movie that plays only what it has comes with one too.
    virtual OpenResult OpenMovie(const std::string& pathOrAddress) {
        (void)pathOrAddress;
        return {};
    }
    virtual void CloseMovie() {}
    // The level-0 movie, for writing a projector; null without one.
    virtual const MovieRoot* LevelZeroMovie() { return nullptr; }
    // The movie's frame size in pixels; false without a loaded movie.
    virtual bool MovieFrameSize(int& width, int& height) { (void)width, (void)height; return false; }
};

}  // namespace qvz
