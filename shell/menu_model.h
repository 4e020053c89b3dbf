// The player's menus as data: the menu bar, the view's context menu for the
// stage (116) and for a text field (121), which items each shows for the
// state of the movie, and which are enabled or checked. The desktop window
// only turns these lists into widgets, so all of it is testable headless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/view_mapping.h"

namespace qvz {

// Command numbers of the menus and accelerators.
constexpr int CMD_OPEN_LOCATION = 20002;
constexpr int CMD_EXIT = 20007;
constexpr int CMD_ABOUT = 20017;
constexpr int CMD_REWIND = 20025;
constexpr int CMD_ZOOM_OUT = 20030;
constexpr int CMD_ZOOM_IN = 20033;
constexpr int CMD_SHOW_ALL = 20034;
constexpr int CMD_QUALITY_LOW = 20035;
constexpr int CMD_QUALITY_MEDIUM = 20036;
constexpr int CMD_QUALITY_HIGH = 20037;
constexpr int CMD_PLAY = 20039;
constexpr int CMD_FORWARD = 20040;
constexpr int CMD_BACK = 20041;
constexpr int CMD_ZOOM_IN_HERE = 20042;
constexpr int CMD_LOOP = 20043;
constexpr int CMD_ABOUT_PLAYER = 20044;
constexpr int CMD_NO_MOVIE = 20045;
constexpr int CMD_ACTUAL_SIZE = 20046;
constexpr int CMD_CREATE_PROJECTOR = 20047;
constexpr int CMD_FULL_SCREEN = 20048;
constexpr int CMD_LEAVE_FULL_SCREEN = 20050;
constexpr int CMD_CLOSE_MOVIE = 20051;
constexpr int CMD_PRINT = 20054;
constexpr int CMD_EXPORT_VIDEO = 20060;
constexpr int CMD_MAKE_DEFAULT_PLAYER = 20061;
constexpr int CMD_OPEN_ADDRESS = 20062;
// The Open Recent item: the window hangs the recent movies under it.
constexpr int CMD_OPEN_RECENT = 20063;
constexpr int CMD_VOLUME_UP = 20064;
constexpr int CMD_VOLUME_DOWN = 20065;
constexpr int CMD_MUTE = 20066;
// The user setting: a later `qvzplay MOVIE` runs a window of its own.
constexpr int CMD_OPEN_IN_NEW_WINDOW = 20067;
constexpr int CMD_EDIT_CLEAR = 57632;
constexpr int CMD_EDIT_COPY = 57634;
constexpr int CMD_EDIT_CUT = 57635;
constexpr int CMD_EDIT_PASTE = 57637;
constexpr int CMD_EDIT_SELECT_ALL = 57642;
constexpr int CMD_EDIT_UNDO = 57643;

constexpr int CONTEXT_MENU_STAGE = 116;
constexpr int CONTEXT_MENU_TEXT_FIELD = 121;

// Edit abilities of the focused text field.
constexpr int EDIT_CAN_CUT = 0x02;
constexpr int EDIT_CAN_COPY = 0x04;
constexpr int EDIT_CAN_PASTE = 0x08;
constexpr int EDIT_CAN_CLEAR = 0x10;
constexpr int EDIT_CAN_SELECT_ALL = 0x20;

enum class MenuMark { NONE, CHECK, RADIO };

struct MenuItem {
    int command = 0;  // 0: a separator
    std::string label;
    MenuMark mark = MenuMark::NONE;
    bool enabled = true;
    bool checked = false;
};

struct MenuSection {
    std::string title;
    std::vector<MenuItem> items;
};

// What the menus depend on, as the player reports it.
struct ViewState {
    bool loaded = false;    // load status 0 and the header read
    bool complete = false;  // every declared byte held
    bool isProjector = false;
    bool menuShown = true;
    int frameCount = 0;
    int currentFrame = 0;
    bool atEnd = false;
    bool playing = false;
    bool looping = false;
    bool zoomed = false;
    int scaleMode = SCALE_SHOW_ALL;
    int quality = QUALITY_HIGH;
    int editAbilities = 0;  // of the focused text field
    bool noPrintLabel = false;
    bool overTextField = false;
    // A text field or a button of the movie has the keyboard focus.
    bool keyFocused = false;
    // The sound's level in percent, and whether it is muted.
    int volume = 100;
    bool muted = false;
    // The user's setting that a later start opens a window of its own.
    bool openInNewWindow = false;
    // Bytes of the level-0 movie held and declared (0 while unknown).
    int64_t bytesLoaded = 0;
    int64_t bytesDeclared = 0;
};

// Menu 121 over a text field, else 116 reduced to what the state allows,
// with UpdateMenuStates applied.
std::vector<MenuItem> BuildContextMenu(const ViewState& state);
int ContextMenuFor(const ViewState& state);

// Enables and checks the items of any of the menus.
void UpdateMenuStates(std::vector<MenuItem>& items, const ViewState& state);

// The menu bar with its states; a projector cannot open or write projectors.
std::vector<MenuSection> BuildMenuBar(const ViewState& state);

// The key number an edit command sends to the focused field, or 0.
int EditCommandKeyNumber(int command);

// Accelerators, translated before the view sees a key unless the movie
// traps all keys. `keysym` is an X keysym with letters in lower case;
// `modifiers` holds MENU_SHIFT and MENU_CONTROL.
constexpr int MENU_SHIFT = 0x01;
constexpr int MENU_CONTROL = 0x02;
struct Accelerator {
    uint32_t keysym;
    int modifiers;
    int command;
};
extern const Accelerator ACCELERATORS[];
extern const size_t ACCELERATOR_COUNT;

// The command of a key, 0 for none; Escape leaves full screen only there,
// and a key without modifiers (Space) goes to a focused field or button.
int AcceleratorCommand(uint32_t keysym, int modifiers, bool fullScreen, bool keyFocused = false);
// Whether a command may run now, as its menu item would show it.
bool CommandEnabled(int command, const ViewState& state);

// The menu resources before any item is removed (for tests and the window).
std::vector<MenuItem> ContextMenuResource(int menu);

}  // namespace qvz
