// The X server of the desktop tests, and pumping GTK's main context while
// waiting for something to happen on it.
#pragma once

#include <glib.h>

#include <chrono>
#include <string>
#include <thread>

// Xlib's display, declared here so that its macros stay out of the tests.
struct _XDisplay;

namespace qvz {

// GTK and fontconfig keep process-wide caches until exit: the leak
// checker's suppressions for them, in its file format.
constexpr const char* GTK_LEAK_SUPPRESSIONS =
    "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\nleak:libgobject-2\nleak:libfontconfig\n"
    "leak:libdbus-1\nleak:libpango\nleak:libcairo\nleak:libgio-2\nleak:libX11\nleak:libatk\nleak:"
    "libharfbuzz\n";

// Uses $DISPLAY when GTK can open it, else starts an Xvfb of its own (one
// 1280x1024 screen) on a free display number with a window manager (both
// stopped when the tests end) and sets $DISPLAY. $XDG_DATA_HOME and $XDG_CONFIG_HOME become fresh
// folders, so no test reads or writes the user's.
bool EnsureDisplay();

// Whether a window manager runs on the tests' display (EnsureDisplay
// starts openbox on its own Xvfb), for what only a managed window does.
bool HasWindowManager();

// The bytes of the X property `name` of `window` if it has the type named
// `type` ("ATOM", "WINDOW", "UTF8_STRING"), "" otherwise; 32-bit items
// come as Xlib hands them over, one unsigned long each.
std::string WindowProperty(_XDisplay* display, unsigned long window, const char* name, const char* type);

template <typename Condition>
bool PumpUntil(Condition done, int milliseconds = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

inline void Pump(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

}  // namespace qvz
