// Menus as data: the four forms of the stage menu, the text-field menu's
// edit items, check marks and greying, and the menu bar in a projector.
#include <gtest/gtest.h>

#include "shell/menu_model.h"

namespace qvz {
namespace {

// Checks the menus as plain data, without a window: each test fills in a ViewState, builds a
// context menu or menu bar from it and compares the items' commands, enabled flags and check
// marks. The helpers flatten a menu to its command numbers, look up one item, and make a loaded
// state for a test to adjust. Order and separators matter only where the whole command list is
// compared; the other tests look items up by command. Shortcut keys and the enabling of single
// commands are checked directly, without building a menu.
std::vector<int> Commands(const std::vector<MenuItem>& items) {
    std::vector<int> out;
    for (const MenuItem& item : items) out.push_back(item.command);
    return out;
}

// Returns a pointer into `items`, so the vector must outlive it; nullptr means the menu has no
// such item, which is different from a greyed one. Separators share command 0, so a lookup is
// useful only for real commands.
const MenuItem* Find(const std::vector<MenuItem>& items, int command) {
    for (const MenuItem& item : items)
        if (item.command == command) return &item;
    return nullptr;
}

// Sets both loading flags, since `complete` is checked separately from `loaded`; the other fields
// keep their defaults, and each test changes only those it is about.
ViewState Loaded(int frames) {
    ViewState s;
    s.loaded = s.complete = true;
    s.frameCount = frames;
    return s;
}

TEST(MenuModel, StageMenuForms) {
    ViewState none;
    ViewState hidden = Loaded(5);
    // With the menu hidden the movie is still loaded, yet only the quality items and the About
    // item remain.
    hidden.menuShown = false;
    const int Q2 = CMD_QUALITY_HIGH, Q1 = CMD_QUALITY_MEDIUM, Q0 = CMD_QUALITY_LOW;
    const int ABOUT = CMD_ABOUT_PLAYER;
    struct Case {
        // Names the case in failure messages, as the loop runs them all in one test.
        const char* name;
        ViewState state;
        // The full list in menu order, with 0 for each separator. One frame leaves out the
        // playback group from Rewind to Loop; two frames are enough to bring it in.
        std::vector<int> commands;
    } cases[] = {
        {"no movie", none, {CMD_NO_MOVIE, 0, CMD_ZOOM_IN, 0, Q2, Q1, Q0, 0, ABOUT}},
        {"menu hidden", hidden, {Q2, Q1, Q0, 0, ABOUT}},
        {"one frame",
         Loaded(1),
         {CMD_SHOW_ALL, CMD_ACTUAL_SIZE, 0, CMD_PRINT, 0, CMD_ZOOM_IN, CMD_ZOOM_OUT,
          CMD_ZOOM_IN_HERE, 0, Q2, Q1, Q0, 0, ABOUT}},
        {"several frames",
         Loaded(2),
         {CMD_SHOW_ALL, CMD_ACTUAL_SIZE, 0, CMD_REWIND, CMD_FORWARD, CMD_BACK, 0, CMD_PLAY,
          CMD_LOOP, 0, CMD_PRINT, 0, CMD_ZOOM_IN, CMD_ZOOM_OUT, CMD_ZOOM_IN_HERE, 0, Q2, Q1, Q0,
          0, ABOUT}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContextMenuFor(c.state), CONTEXT_MENU_STAGE) << c.name;
        EXPECT_EQ(Commands(BuildContextMenu(c.state)), c.commands) << c.name;
    }
}

TEST(MenuModel, TextFieldMenuFollowsTheField) {
    ViewState s = Loaded(3);
    s.overTextField = true;
    // Only Copy and Select All are granted, so Cut, Paste and Clear must be present but greyed,
    // not missing.
    s.editAbilities = EDIT_CAN_COPY | EDIT_CAN_SELECT_ALL;
    std::vector<MenuItem> menu = BuildContextMenu(s);
    EXPECT_EQ(ContextMenuFor(s), CONTEXT_MENU_TEXT_FIELD);
    struct Case {
        int command;
        bool enabled;
    } cases[] = {{CMD_EDIT_CUT, false},  {CMD_EDIT_COPY, true},        {CMD_EDIT_PASTE, false},
                 {CMD_EDIT_CLEAR, false}, {CMD_EDIT_SELECT_ALL, true}, {CMD_ABOUT_PLAYER, true}};
    for (const Case& c : cases) {
        const MenuItem* item = Find(menu, c.command);
        // A fatal check, because the next line dereferences the item.
        ASSERT_NE(item, nullptr) << c.command;
        EXPECT_EQ(item->enabled, c.enabled) << c.command;
    }
    // The field's menu replaces the stage's playback items, even though this movie has three
    // frames.
    EXPECT_EQ(Find(menu, CMD_PLAY), nullptr);
    struct Key {
        int command, number;
    } keys[] = {{CMD_EDIT_CLEAR, 7}, {CMD_EDIT_CUT, 9},  {CMD_EDIT_COPY, 10},
                {CMD_EDIT_PASTE, 11}, {CMD_EDIT_SELECT_ALL, 12}, {CMD_PLAY, 0}};
    // The last row covers a command outside the edit group: Play has no key number and gives 0.
    for (const Key& k : keys) EXPECT_EQ(EditCommandKeyNumber(k.command), k.number);
}

TEST(MenuModel, StatesOfThePlaybackItems) {
    struct Expect {
        int command;
        bool enabled, checked;
    };
    struct Case {
        const char* name;
        ViewState state;
        // Lists only the items a case is about; the others in the menu go unchecked.
        std::vector<Expect> items;
    };
    ViewState playing = Loaded(10);
    playing.playing = playing.looping = true;
    // Frame 4 of 10 has frames on both sides, so Rewind, Back and Forward are all enabled; at
    // frame 0, in the next case, Rewind and Back are greyed.
    playing.currentFrame = 4;
    // Moves the check mark to Medium; in the case that leaves `quality` at its default, High
    // carries it.
    playing.quality = 1;
    ViewState zoomed = Loaded(10);
    // Zooming enables Zoom Out and takes the check mark off Show All, although the scale mode is
    // unchanged.
    zoomed.zoomed = true;
    zoomed.atEnd = true;
    // Index 9 is the last of 10 frames, in keeping with `atEnd`; Forward is greyed here.
    zoomed.currentFrame = 9;
    zoomed.noPrintLabel = true;
    ViewState actual = Loaded(10);
    // Moves the check mark from Show All to Actual Size; both stay enabled.
    actual.scaleMode = 3;
    std::vector<Case> cases = {
        {"playing mid-way", playing,
         {{CMD_PLAY, true, true}, {CMD_LOOP, true, true}, {CMD_REWIND, true, false},
          {CMD_BACK, true, false}, {CMD_FORWARD, true, false}, {CMD_ZOOM_OUT, false, false},
          {CMD_SHOW_ALL, true, true}, {CMD_QUALITY_MEDIUM, true, true},
          {CMD_QUALITY_HIGH, true, false}, {CMD_PRINT, true, false}}},
        {"stopped at frame 0", Loaded(10),
         {{CMD_PLAY, true, false}, {CMD_REWIND, false, false}, {CMD_BACK, false, false},
          {CMD_QUALITY_HIGH, true, true}}},
        {"zoomed at the end, no printing", zoomed,
         {{CMD_ZOOM_OUT, true, false}, {CMD_SHOW_ALL, true, false}, {CMD_FORWARD, false, false},
          {CMD_PRINT, false, false}}},
        {"actual size", actual, {{CMD_ACTUAL_SIZE, true, true}, {CMD_SHOW_ALL, true, false}}},
    };
    for (const Case& c : cases) {
        std::vector<MenuItem> menu = BuildContextMenu(c.state);
        for (const Expect& e : c.items) {
            const MenuItem* item = Find(menu, e.command);
            ASSERT_NE(item, nullptr) << c.name << " " << e.command;
            EXPECT_EQ(item->enabled, e.enabled) << c.name << " " << e.command;
            EXPECT_EQ(item->checked, e.checked) << c.name << " " << e.command;
        }
    }
}

TEST(MenuModel, MenuBarGreying) {
    // Returns a copy because `item` points into `bar`, which is gone once the lambda returns. An
    // item that isn't found comes back as a default MenuItem, so its absence is not reported as
    // such.
    auto fileItem = [](const ViewState& s, int command) {
        std::vector<MenuSection> bar = BuildMenuBar(s);
        const MenuItem* item = Find(bar[0].items, command);
        return item ? *item : MenuItem();
    };
    struct Case {
        const char* name;
        bool complete, projector, noPrint;
        // Each item follows its own conditions: creating a projector needs a complete movie
        // outside a projector, printing a complete movie without the no-printing label, opening
        // only that this is no projector, and exporting only a complete movie.
        bool projectorItem, printItem, openItem, exportItem;
    } cases[] = {
        {"complete movie", true, false, false, true, true, true, true},
        {"still loading", false, false, false, false, false, true, false},
        {"projector", true, true, false, false, true, false, true},
        {"no-printing label", true, false, true, true, false, true, true},
    };
    for (const Case& c : cases) {
        ViewState s = Loaded(2);
        // Overrides what Loaded set, so the loading case has `loaded` true and `complete` false.
        s.complete = c.complete;
        s.isProjector = c.projector;
        s.noPrintLabel = c.noPrint;
        EXPECT_EQ(fileItem(s, CMD_CREATE_PROJECTOR).enabled, c.projectorItem) << c.name;
        EXPECT_EQ(fileItem(s, CMD_PRINT).enabled, c.printItem) << c.name;
        EXPECT_EQ(fileItem(s, CMD_OPEN_LOCATION).enabled, c.openItem) << c.name;
        EXPECT_EQ(fileItem(s, CMD_EXPORT_VIDEO).enabled, c.exportItem) << c.name;
    }
}

// The setting for a later start is a check item of the File menu that
// follows the view state; a projector runs alone whatever it says.
TEST(MenuModel, OpenInNewWindowSetting) {
    struct Case {
        const char* name;
        bool setting, projector;
        bool enabled, checked;
    } cases[] = {
        {"off", false, false, true, false},
        {"on", true, false, true, true},
        {"projector", true, true, false, true},
    };
    for (const Case& c : cases) {
        ViewState s = Loaded(2);
        s.openInNewWindow = c.setting;
        s.isProjector = c.projector;
        // Kept in a local for as long as `item` is used, since `item` points into it.
        std::vector<MenuSection> bar = BuildMenuBar(s);
        const MenuItem* item = Find(bar[0].items, CMD_OPEN_IN_NEW_WINDOW);
        ASSERT_NE(item, nullptr) << c.name;
        // `mark` says what kind of item this is and holds even when the setting is off; `checked`
        // carries the setting itself.
        EXPECT_EQ(item->mark, MenuMark::CHECK) << c.name;
        EXPECT_EQ(item->enabled, c.enabled) << c.name;
        EXPECT_EQ(item->checked, c.checked) << c.name;
    }
}

TEST(MenuModel, Accelerators) {
    struct Case {
        const char* name;
        uint32_t keysym;
        int modifiers;
        // Decides the Escape rows: the same key leaves full screen when this is true and gives 0,
        // no command, when it is false.
        bool fullScreen;
        int command;
    } cases[] = {
        {"open", 'o', MENU_CONTROL, false, CMD_OPEN_LOCATION},
        {"shifted letter", 'S', MENU_CONTROL | MENU_SHIFT, false, CMD_CREATE_PROJECTOR},
        {"plain letter is no command", 'o', 0, false, 0},
        {"escape in full screen", 0xff1b, 0, true, CMD_LEAVE_FULL_SCREEN},
        {"escape goes to the movie otherwise", 0xff1b, 0, false, 0},
        {"copy", 'c', MENU_CONTROL, false, CMD_EDIT_COPY},
        {"space plays and pauses", ' ', 0, false, CMD_PLAY},
        {"open address", 'L', MENU_CONTROL | MENU_SHIFT, false, CMD_OPEN_ADDRESS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AcceleratorCommand(c.keysym, c.modifiers, c.fullScreen), c.command) << c.name;
    // Space types into a focused field, or presses a focused button.
    EXPECT_EQ(AcceleratorCommand(' ', 0, false, true), 0);
    // Focus holds back the plain space but not a Control combination, so Open still works while a
    // field is being edited.
    EXPECT_EQ(AcceleratorCommand('o', MENU_CONTROL, false, true), CMD_OPEN_LOCATION);

    ViewState projector = Loaded(2);
    projector.isProjector = true;
    EXPECT_FALSE(CommandEnabled(CMD_CREATE_PROJECTOR, projector));
    EXPECT_FALSE(CommandEnabled(CMD_OPEN_LOCATION, projector));
    EXPECT_TRUE(CommandEnabled(CMD_EXIT, projector));
    // Copy follows the edit abilities, not the projector flag: it is off while none are set and on
    // once EDIT_CAN_COPY is.
    EXPECT_FALSE(CommandEnabled(CMD_EDIT_COPY, projector));
    projector.editAbilities = EDIT_CAN_COPY;
    EXPECT_TRUE(CommandEnabled(CMD_EDIT_COPY, projector));
}

}  // namespace
}  // namespace qvz
