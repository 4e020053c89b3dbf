// Menu contents and states. The stage menu's removals go by item and by
// position in the order that keeps its separators between groups, for each
// of its four forms: no movie, menu hidden, one frame, several frames.
#include "shell/menu_model.h"

#include <algorithm>

namespace qvz {

namespace {

// Turns a ViewState into lists of menu items, and keys into command numbers, keeping no state
// between calls. A context menu starts as the full list from ContextMenuResource, loses items in
// BuildContextMenu, then gets its enabled and checked flags from UpdateMenuStates. The menu bar is
// built whole and takes the same flags, then further ones that depend on the movie being complete
// and on isProjector. CommandEnabled rebuilds these lists to answer for one command, so a change
// to an item's state here also changes which commands may run.
MenuItem Item(int command, const char* label, MenuMark mark = MenuMark::NONE) {
    MenuItem item;
    item.command = command;
    item.label = label;
    item.mark = mark;
    return item;
}

// A default MenuItem has command 0, which is what marks a separator; SetItem is called with real
// command numbers, so it passes separators by.
MenuItem Separator() { return MenuItem(); }

// Removes the first match alone, which is enough because a command occurs once in a context menu.
// A command already gone is ignored; the form without a movie relies on that.
void DeleteCommand(std::vector<MenuItem>& items, int command) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const MenuItem& item) { return item.command == command; });
    if (it != items.end()) items.erase(it);
}

// A position past the end is ignored. Each removal moves the later items down by one, so callers
// remove the higher position first.
void DeletePosition(std::vector<MenuItem>& items, size_t position) {
    if (position < items.size()) items.erase(items.begin() + long(position));
}

// Writes both flags, so leaving out `checked` clears a mark set earlier. A list without the
// command stays as it is, which lets one series of calls serve every menu.
void SetItem(std::vector<MenuItem>& items, int command, bool enabled, bool checked = false) {
    for (MenuItem& item : items) {
        if (item.command != command) continue;
        item.enabled = enabled;
        item.checked = checked;
    }
}

// 1: no movie; 2: menu shown, several frames; 3: menu shown, one frame;
// 0: menu hidden.
int StageMenuForm(const ViewState& state) {
    // The missing movie is tested first, so form 1 wins even when the menu is hidden as well.
    if (!state.loaded) return 1;
    if (!state.menuShown) return 0;
    return state.frameCount >= 2 ? 2 : 3;
}

}  // namespace

// Any number other than CONTEXT_MENU_TEXT_FIELD gives the stage menu.
std::vector<MenuItem> ContextMenuResource(int menu) {
    if (menu == CONTEXT_MENU_TEXT_FIELD) {
        return {Item(CMD_EDIT_CUT, "Cut"),     Item(CMD_EDIT_COPY, "Copy"),
                Item(CMD_EDIT_PASTE, "Paste"), Item(CMD_EDIT_CLEAR, "Delete"),
                Separator(),                   Item(CMD_EDIT_SELECT_ALL, "Select All"),
                Separator(),                   Item(CMD_ABOUT_PLAYER, "About QVZ Player…")};
    }
    // BuildContextMenu removes by position from this list, so adding, moving or dropping an entry
    // means working out those positions again. Counted from 0, the separators stand at 3, 7, 10,
    // 12, 16 and 20.
    return {Item(CMD_NO_MOVIE, "No Movie Loaded"),
            Item(CMD_SHOW_ALL, "Show All", MenuMark::CHECK),
            Item(CMD_ACTUAL_SIZE, "Actual Size", MenuMark::CHECK),
            Separator(),
            Item(CMD_REWIND, "Rewind"),
            Item(CMD_FORWARD, "Step Forward"),
            Item(CMD_BACK, "Step Back"),
            Separator(),
            Item(CMD_PLAY, "Play", MenuMark::CHECK),
            Item(CMD_LOOP, "Loop", MenuMark::CHECK),
            Separator(),
            Item(CMD_PRINT, "Print…"),
            Separator(),
            Item(CMD_ZOOM_IN, "Zoom In"),
            Item(CMD_ZOOM_OUT, "Zoom Out"),
            Item(CMD_ZOOM_IN_HERE, "Zoom In Here"),
            Separator(),
            Item(CMD_QUALITY_HIGH, "High Quality", MenuMark::RADIO),
            Item(CMD_QUALITY_MEDIUM, "Medium Quality", MenuMark::RADIO),
            Item(CMD_QUALITY_LOW, "Low Quality", MenuMark::RADIO),
            Separator(),
            Item(CMD_ABOUT_PLAYER, "About QVZ Player…")};
}

int ContextMenuFor(const ViewState& state) {
    return state.overTextField ? CONTEXT_MENU_TEXT_FIELD : CONTEXT_MENU_STAGE;
}

std::vector<MenuItem> BuildContextMenu(const ViewState& state) {
    int menu = ContextMenuFor(state);
    std::vector<MenuItem> items = ContextMenuResource(menu);
    if (menu == CONTEXT_MENU_STAGE) {
        // Form 2 keeps all but the No Movie item. Form 3 keeps Show All, Actual Size, Print, the
        // three zoom items, the qualities and About. Form 0 ends as the qualities, a separator and
        // About.
        int c = StageMenuForm(state);
        if (c != 1) DeleteCommand(items, CMD_NO_MOVIE);
        if (c != 2) {
            // With No Movie gone, positions 9 and 6 are the separators after Loop and after Step
            // Back. In form 1 that item still stands, so the same positions hold Loop and Step
            // Back, and the loop below finds those two already removed.
            DeletePosition(items, 9);
            DeletePosition(items, 6);
            for (int command : {CMD_PLAY, CMD_LOOP, CMD_REWIND, CMD_FORWARD, CMD_BACK})
                DeleteCommand(items, command);
        }
        if (c == 1 || c == 0) {
            // In form 0 the list now begins Show All, Actual Size, separator, Print, separator,
            // Zoom In, so 5 takes Zoom In and 4 the separator before it. In form 1 both positions
            // hold separators left by the playback items, and Zoom In stays, disabled by
            // UpdateMenuStates.
            DeletePosition(items, 5);
            DeletePosition(items, 4);
            for (int command : {CMD_SHOW_ALL, CMD_ACTUAL_SIZE, CMD_ZOOM_OUT, CMD_ZOOM_IN_HERE, CMD_PRINT})
                DeleteCommand(items, command);
            // Two separators are now adjacent, at 0 and 1 in form 0 and at 1 and 2 in form 1, so
            // the form number happens to be the position of the one to drop. Form 0 then loses its
            // other one too, since a menu should not open with a separator.
            DeletePosition(items, size_t(c));
            if (c == 0) DeletePosition(items, 0);
        }
    }
    // States are set after the removals, on the items that remain. Print is not among the commands
    // UpdateMenuStates sets, so its label rule follows separately.
    UpdateMenuStates(items, state);
    if (state.noPrintLabel) SetItem(items, CMD_PRINT, false);
    return items;
}

// Sets the flags that depend on the view alone. A command not named here keeps the defaults of
// MenuItem, enabled and unchecked.
void UpdateMenuStates(std::vector<MenuItem>& items, const ViewState& s) {
    bool loaded = s.loaded;
    int edit = s.editAbilities;
    SetItem(items, CMD_EDIT_CUT, (edit & EDIT_CAN_CUT) != 0);
    SetItem(items, CMD_EDIT_COPY, (edit & EDIT_CAN_COPY) != 0);
    SetItem(items, CMD_EDIT_CLEAR, (edit & EDIT_CAN_CLEAR) != 0);
    SetItem(items, CMD_EDIT_PASTE, (edit & EDIT_CAN_PASTE) != 0);
    SetItem(items, CMD_EDIT_SELECT_ALL, (edit & EDIT_CAN_SELECT_ALL) != 0);
    SetItem(items, CMD_EDIT_UNDO, true);
    SetItem(items, CMD_QUALITY_HIGH, true, s.quality == QUALITY_HIGH);
    SetItem(items, CMD_QUALITY_MEDIUM, true, s.quality == QUALITY_MEDIUM);
    SetItem(items, CMD_QUALITY_LOW, true, s.quality == QUALITY_LOW);
    SetItem(items, CMD_ZOOM_OUT, loaded && s.zoomed);
    SetItem(items, CMD_ZOOM_IN, loaded);
    SetItem(items, CMD_ACTUAL_SIZE, loaded, s.scaleMode == SCALE_NO_SCALE);
    // Show All is checked only for a loaded movie that is not zoomed, while Actual Size follows
    // the scale mode alone. A zoomed movie in SCALE_SHOW_ALL therefore has neither checked.
    SetItem(items, CMD_SHOW_ALL, loaded, loaded && !s.zoomed && s.scaleMode != SCALE_NO_SCALE);
    // The same limit as in StageMenuForm: two frames or more.
    bool animated = loaded && s.frameCount > 1;
    SetItem(items, CMD_PLAY, animated, s.playing);
    SetItem(items, CMD_LOOP, animated, s.looping);
    // Frames count from 0 here, so on the first frame there is nothing to go back to.
    SetItem(items, CMD_REWIND, loaded && s.currentFrame > 0);
    SetItem(items, CMD_BACK, loaded && s.currentFrame > 0);
    SetItem(items, CMD_FORWARD, loaded && !s.atEnd);
    // The level runs from 0 to 100, and each command is disabled at the end it cannot pass.
    SetItem(items, CMD_VOLUME_UP, s.volume < 100);
    SetItem(items, CMD_VOLUME_DOWN, s.volume > 0);
    SetItem(items, CMD_MUTE, true, s.muted);
}

// The underscores in the labels mark the mnemonic letters. The File section must stay first,
// because the projector's relabelling below reaches it as bar[0].
std::vector<MenuSection> BuildMenuBar(const ViewState& state) {
    std::vector<MenuSection> bar = {
        {"_File",
         {Item(CMD_OPEN_LOCATION, "_Open…"), Item(CMD_OPEN_ADDRESS, "Open _Address…"),
          Item(CMD_OPEN_RECENT, "Open _Recent"), Separator(), Item(CMD_CREATE_PROJECTOR, "Create _Projector…"),
          Item(CMD_PRINT, "_Print…"), Item(CMD_EXPORT_VIDEO, "Export _Video…"), Separator(),
          Item(CMD_MAKE_DEFAULT_PLAYER, "Make _Default Player"),
          Item(CMD_OPEN_IN_NEW_WINDOW, "Open Movies in a New _Window", MenuMark::CHECK), Separator(),
          Item(CMD_CLOSE_MOVIE, "_Close Movie"),
          Item(CMD_EXIT, "_Quit")}},
        {"_View",
         {Item(CMD_ZOOM_IN, "Zoom _In"), Item(CMD_ZOOM_OUT, "Zoom _Out"),
          Item(CMD_SHOW_ALL, "Show _All", MenuMark::CHECK),
          Item(CMD_ACTUAL_SIZE, "Actual _Size", MenuMark::CHECK), Separator(),
          Item(CMD_QUALITY_HIGH, "_High Quality", MenuMark::RADIO),
          Item(CMD_QUALITY_MEDIUM, "_Medium Quality", MenuMark::RADIO),
          Item(CMD_QUALITY_LOW, "_Low Quality", MenuMark::RADIO), Separator(),
          Item(CMD_FULL_SCREEN, "_Full Screen")}},
        {"_Control",
         {Item(CMD_PLAY, "_Play", MenuMark::CHECK), Item(CMD_LOOP, "_Loop", MenuMark::CHECK),
          Separator(), Item(CMD_REWIND, "_Rewind"), Item(CMD_FORWARD, "Step _Forward"),
          Item(CMD_BACK, "Step _Back"), Separator(), Item(CMD_VOLUME_UP, "Volume _Up"),
          Item(CMD_VOLUME_DOWN, "Volume _Down"), Item(CMD_MUTE, "_Mute", MenuMark::CHECK)}},
        {"_Help", {Item(CMD_ABOUT, "_About QVZ Player…")}},
    };
    // Every section gets every call, and those without the command ignore it. These calls come
    // after UpdateMenuStates so that theirs is the last word.
    for (MenuSection& section : bar) {
        UpdateMenuStates(section.items, state);
        SetItem(section.items, CMD_CREATE_PROJECTOR, state.complete && !state.isProjector);
        // Stricter than the context menu, where Print depends on noPrintLabel alone: here every
        // declared byte must be held too.
        SetItem(section.items, CMD_PRINT, state.complete && !state.noPrintLabel);
        SetItem(section.items, CMD_EXPORT_VIDEO, state.complete);
        SetItem(section.items, CMD_OPEN_LOCATION, !state.isProjector);
        SetItem(section.items, CMD_OPEN_ADDRESS, !state.isProjector);
        SetItem(section.items, CMD_OPEN_RECENT, !state.isProjector);
        SetItem(section.items, CMD_MAKE_DEFAULT_PLAYER, !state.isProjector);
        SetItem(section.items, CMD_OPEN_IN_NEW_WINDOW, !state.isProjector, state.openInNewWindow);
    }
    // A projector closes its window instead of its movie.
    if (state.isProjector)
        for (MenuItem& item : bar[0].items)
            if (item.command == CMD_CLOSE_MOVIE) item.label = "_Close";
    return bar;
}

// Searched from the top with the modifiers compared exactly, so Control+L is Loop and
// Control+Shift+L is Open Address. Letters must be written in lower case, as AcceleratorCommand
// folds the key before it compares.
const Accelerator ACCELERATORS[] = {
    {'o', MENU_CONTROL, CMD_OPEN_LOCATION},
    {'l', MENU_CONTROL | MENU_SHIFT, CMD_OPEN_ADDRESS},
    {'s', MENU_CONTROL | MENU_SHIFT, CMD_CREATE_PROJECTOR},
    {'p', MENU_CONTROL, CMD_PRINT},
    {'w', MENU_CONTROL, CMD_CLOSE_MOVIE},
    {'q', MENU_CONTROL, CMD_EXIT},
    {0xffc8, 0, CMD_FULL_SCREEN},  // F11
    {'f', MENU_CONTROL, CMD_FULL_SCREEN},
    {0xff1b, 0, CMD_LEAVE_FULL_SCREEN},  // Escape
    {'=', MENU_CONTROL, CMD_ZOOM_IN},
    {'-', MENU_CONTROL, CMD_ZOOM_OUT},
    {'0', MENU_CONTROL, CMD_SHOW_ALL},
    {'1', MENU_CONTROL, CMD_ACTUAL_SIZE},
    {' ', 0, CMD_PLAY},
    {'l', MENU_CONTROL, CMD_LOOP},
    {0xff52, MENU_CONTROL, CMD_VOLUME_UP},    // Up
    {0xff54, MENU_CONTROL, CMD_VOLUME_DOWN},  // Down
    {'m', MENU_CONTROL, CMD_MUTE},
    {'r', MENU_CONTROL, CMD_REWIND},
    {'.', MENU_CONTROL, CMD_FORWARD},
    {',', MENU_CONTROL, CMD_BACK},
    {'x', MENU_CONTROL, CMD_EDIT_CUT},
    {'c', MENU_CONTROL, CMD_EDIT_COPY},
    {'v', MENU_CONTROL, CMD_EDIT_PASTE},
    {'a', MENU_CONTROL, CMD_EDIT_SELECT_ALL},
};
// Computed here because the header declares the array without a size, so sizeof would not work
// elsewhere.
const size_t ACCELERATOR_COUNT = sizeof ACCELERATORS / sizeof ACCELERATORS[0];

int AcceleratorCommand(uint32_t keysym, int modifiers, bool fullScreen, bool keyFocused) {
    // Only a bare Space is left to the focused field or button; F11 and Escape keep working while
    // one has the focus.
    if (keyFocused && modifiers == 0 && keysym == ' ') return 0;
    // Shift or Caps Lock delivers capitals, and X keysyms for these letters equal their ASCII
    // codes: 'L' (76) becomes 'l' (108).
    if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
    for (size_t i = 0; i < ACCELERATOR_COUNT; i++) {
        const Accelerator& a = ACCELERATORS[i];
        if (a.keysym != keysym || a.modifiers != modifiers) continue;
        // Outside full screen Escape is reported as no accelerator, which leaves the key to the
        // view.
        if (a.command == CMD_LEAVE_FULL_SCREEN && !fullScreen) return 0;
        return a.command;
    }
    return 0;
}

bool CommandEnabled(int command, const ViewState& state) {
    // The bar is asked first, so for a command that is also in a context menu, such as Print, the
    // bar's stricter rule decides.
    for (const MenuSection& section : BuildMenuBar(state))
        for (const MenuItem& item : section.items)
            if (item.command == command) return item.enabled;
    // The edit commands are not in the bar; the text field's menu holds their states.
    std::vector<MenuItem> edit = ContextMenuResource(CONTEXT_MENU_TEXT_FIELD);
    UpdateMenuStates(edit, state);
    for (const MenuItem& item : edit)
        if (item.command == command) return item.enabled;
    // A command in neither list, such as CMD_LEAVE_FULL_SCREEN, has no state to forbid it.
    return true;
}

// Commands outside these five, CMD_EDIT_UNDO among them, give 0, which none of the five uses.
int EditCommandKeyNumber(int command) {
    switch (command) {
        case CMD_EDIT_CLEAR: return 7;
        case CMD_EDIT_CUT: return 9;
        case CMD_EDIT_COPY: return 10;
        case CMD_EDIT_PASTE: return 11;
        case CMD_EDIT_SELECT_ALL: return 12;
        default: return 0;
    }
}

}  // namespace qvz
