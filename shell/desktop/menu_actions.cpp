// Command actions, menu models and the accelerators bound to them.
#include "shell/desktop/menu_actions.h"

#include <map>

namespace qvz {

namespace {

// Turns the shared menu items into GMenu models, application accelerators and a
// GSimpleActionGroup, tied together only by action names derived from command numbers. The models
// carry labels and names but no state. Apply pushes enabled and checked states into the group's
// actions, creating missing ones through ActionFor, and GTK redraws the menus from those. An
// activation runs the other way, through OnActivate to the run_ callback with the command number,
// and leaves the action's state alone until the next Apply.
constexpr const char* COMMAND_KEY = "qvz-command";
constexpr const char* RADIO_CHOSEN = "on";
constexpr const char* RADIO_OTHER = "off";

// Command 7 gives "win.cmd7", the form that menus and accelerators refer to. The group itself
// stores and looks up the bare "cmd7".
std::string DetailedActionName(int command) {
    return std::string(ACTION_GROUP_PREFIX) + "." + CommandActionName(command);
}

GMenuItem* ModelItem(const MenuItem& item, GMenuModel* recent) {
    if (item.command == CMD_OPEN_RECENT) return g_menu_item_new_submenu(item.label.c_str(), recent);
    GMenuItem* entry = g_menu_item_new(item.label.c_str(), nullptr);
    std::string action = DetailedActionName(item.command);
    // GTK draws a radio item as chosen when its action's state equals the item's target. Each
    // radio item has its own action, so the target is "on" for all of them and Apply decides which
    // state matches.
    if (item.mark == MenuMark::RADIO)
        g_menu_item_set_action_and_target_value(entry, action.c_str(), g_variant_new_string(RADIO_CHOSEN));
    else
        g_menu_item_set_action_and_target_value(entry, action.c_str(), nullptr);
    return entry;
}

}  // namespace

std::string CommandActionName(int command) { return "cmd" + std::to_string(command); }

GMenu* MenuModelOf(const std::vector<MenuItem>& items, GMenuModel* recent) {
    GMenu* menu = g_menu_new();
    GMenu* section = g_menu_new();
    // An empty section is dropped, so leading, trailing or doubled separators leave no trace. The
    // menu holds its own reference to an appended section, so ours is released either way, and
    // section must be reassigned before it is used again.
    auto closeSection = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
            g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
    };
    for (const MenuItem& item : items) {
        if (item.command == 0) {
            closeSection();
            section = g_menu_new();
            continue;
        }
        GMenuItem* entry = ModelItem(item, recent);
        g_menu_append_item(section, entry);
        g_object_unref(entry);
    }
    closeSection();
    return menu;
}

GMenu* MenuBarModel(const std::vector<MenuSection>& bar, GMenuModel* recent) {
    GMenu* menu = g_menu_new();
    for (const MenuSection& section : bar) {
        GMenu* submenu = MenuModelOf(section.items, recent);
        g_menu_append_submenu(menu, section.title.c_str(), G_MENU_MODEL(submenu));
        g_object_unref(submenu);
    }
    return menu;
}

void SetCommandAccelerators(GtkApplication* app) {
    // Setting accelerators replaces an action's whole list, so the keys are gathered by command
    // first. Otherwise a command with two shortcuts would keep only the last.
    std::map<int, std::vector<std::string>> keys;
    for (size_t i = 0; i < ACCELERATOR_COUNT; i++) {
        const Accelerator& accelerator = ACCELERATORS[i];
        guint mods = 0;
        if (accelerator.modifiers & MENU_SHIFT) mods |= GDK_SHIFT_MASK;
        if (accelerator.modifiers & MENU_CONTROL) mods |= GDK_CONTROL_MASK;
        gchar* name = gtk_accelerator_name(accelerator.keysym, GdkModifierType(mods));
        keys[accelerator.command].push_back(name);
        g_free(name);
    }
    for (const auto& [command, names] : keys) {
        std::vector<const gchar*> list;
        for (const std::string& name : names) list.push_back(name.c_str());
        // GTK expects a null-terminated array. The pointers borrow from names, which outlives the
        // call.
        list.push_back(nullptr);
        gtk_application_set_accels_for_action(app, DetailedActionName(command).c_str(), list.data());
    }
}

CommandActions::CommandActions(std::function<void(int)> run)
    : group_(g_simple_action_group_new()), run_(std::move(run)) {}

CommandActions::~CommandActions() { g_object_unref(group_); }

GSimpleAction* CommandActions::ActionFor(const MenuItem& item) {
    std::string name = CommandActionName(item.command);
    // The kind of an action is settled when it is first made; later items with the same command
    // reuse it whatever their mark.
    if (GAction* found = g_action_map_lookup_action(G_ACTION_MAP(group_), name.c_str()))
        return G_SIMPLE_ACTION(found);
    GSimpleAction* action;
    if (item.mark == MenuMark::CHECK)
        action = g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(FALSE));
    else if (item.mark == MenuMark::RADIO)
        action = g_simple_action_new_stateful(name.c_str(), G_VARIANT_TYPE_STRING, g_variant_new_string(RADIO_OTHER));
    else
        action = g_simple_action_new(name.c_str(), nullptr);
    // The number is stored in the pointer value itself, so there is nothing to free and OnActivate
    // need not parse the name.
    g_object_set_data(G_OBJECT(action), COMMAND_KEY, GINT_TO_POINTER(item.command));
    // The player changes the state; the next Apply shows it.
    g_signal_connect(action, "activate", G_CALLBACK(OnActivate), this);
    g_action_map_add_action(G_ACTION_MAP(group_), G_ACTION(action));
    // The group now holds the reference, so the returned pointer is borrowed from it.
    g_object_unref(action);
    return action;
}

void CommandActions::Apply(const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        // Separators have no action, and Open Recent is a submenu rather than a command.
        if (item.command == 0 || item.command == CMD_OPEN_RECENT) continue;
        GSimpleAction* action = ActionFor(item);
        g_simple_action_set_enabled(action, item.enabled);
        // The action is asked for its type, not the item for its mark, because a new state must
        // have the type the action was made with.
        const GVariantType* type = g_action_get_state_type(G_ACTION(action));
        if (!type) continue;
        GVariant* state = g_variant_type_equal(type, G_VARIANT_TYPE_BOOLEAN)
                              ? g_variant_new_boolean(item.checked)
                              : g_variant_new_string(item.checked ? RADIO_CHOSEN : RADIO_OTHER);
        g_simple_action_set_state(action, state);
    }
}

void CommandActions::SetEnabled(int command, bool enabled) {
    MenuItem item;
    item.command = command;
    g_simple_action_set_enabled(ActionFor(item), enabled);
}

void CommandActions::OnActivate(GSimpleAction* action, GVariant*, gpointer self) {
    static_cast<CommandActions*>(self)->run_(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(action), COMMAND_KEY)));
}

}  // namespace qvz
