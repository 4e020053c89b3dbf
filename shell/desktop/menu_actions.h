// The window's commands as GActions and its menus as GMenu models, both
// made from shell/menu_model, which stays the one source of items, labels,
// enabled and checked states. Every command is the action "win.cmdN" (N
// its number); a checked item's action holds a boolean state, a radio
// item's a string state that is "on" while it is the chosen one.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/menu_model.h"

namespace qvz {

// The group's prefix, under which the window holds the actions.
constexpr const char* ACTION_GROUP_PREFIX = "win";
// The action of Open Recent's entries; its target is the movie's path.
constexpr const char* OPEN_RECENT_ACTION = "open-recent";

// "cmdN", without the group's prefix.
std::string CommandActionName(int command);

// A menu of `items` (separators start new sections); the Open Recent item
// takes `recent` as its submenu. The caller owns the result.
GMenu* MenuModelOf(const std::vector<MenuItem>& items, GMenuModel* recent);
// The menu bar of `bar`, each section a submenu.
GMenu* MenuBarModel(const std::vector<MenuSection>& bar, GMenuModel* recent);

// Binds the accelerators of the menu model to the commands' actions.
void SetCommandAccelerators(GtkApplication* app);

class CommandActions {
public:
    // `run` is called with the command of an activated action.
    explicit CommandActions(std::function<void(int)> run);
    CommandActions(const CommandActions&) = delete;
    CommandActions& operator=(const CommandActions&) = delete;
    ~CommandActions();

    GActionGroup* Group() const { return G_ACTION_GROUP(group_); }
    // Makes the action of each item (of the kind its mark asks for) and sets
    // its enabled and checked state as the item shows it.
    void Apply(const std::vector<MenuItem>& items);
    void SetEnabled(int command, bool enabled);

private:
    GSimpleAction* ActionFor(const MenuItem& item);
    static void OnActivate(GSimpleAction* action, GVariant*, gpointer self);

    GSimpleActionGroup* group_;
    std::function<void(int)> run_;
};

}  // namespace qvz
