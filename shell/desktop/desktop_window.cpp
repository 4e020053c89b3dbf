// The GTK main window and player view.
#include "shell/desktop/desktop_window.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/movie_root.h"
#include "platform/key_table.h"
#include "shell/address.h"
#include "shell/code_page.h"
#include "shell/desktop/default_player.h"
#include "shell/desktop/open_dialogs.h"
#include "shell/desktop/video_export_dialog.h"
#include "shell/file_types.h"
#include "shell/projector.h"
#include "shell/status_text.h"
#include "shell/video_encoder.h"

namespace qvz {

namespace {

// How often the status line follows the frames.
constexpr guint STATUS_PERIOD_MS = 200;

// Keeps just Shift and Control, so that Caps Lock, Num Lock or a held mouse button in the event
// state cannot spoil the match with an accelerator.
int MenuModifiers(guint state) {
    int modifiers = 0;
    if (state & GDK_SHIFT_MASK) modifiers |= MENU_SHIFT;
    if (state & GDK_CONTROL_MASK) modifiers |= MENU_CONTROL;
    return modifiers;
}

// The results are CSS cursor names, which gdk_cursor_new_from_name looks up in the user's cursor
// theme.
const char* CursorName(ViewCursor cursor) {
    switch (cursor) {
        case ViewCursor::HAND: return "pointer";
        case ViewCursor::TEXT: return "text";
        case ViewCursor::HIDDEN: return "none";
        case ViewCursor::MOVE: return "move";
        default: return "default";
    }
}

// The work area of the monitor that shows `widget` (or the primary one).
GdkRectangle WorkArea(GtkWidget* widget) {
    // If no monitor is found, this large area of 16384 by 16384 stays, and a size clamped to it is
    // still bounded.
    GdkRectangle area{0, 0, 1 << 14, 1 << 14};
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    // A widget that is not realized has no GdkWindow yet, so before the first show the primary
    // monitor decides. Some displays name no primary one; then the first monitor serves.
    GdkMonitor* monitor = window ? gdk_display_get_monitor_at_window(display, window)
                                 : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    return area;
}

}  // namespace

// Menu items and accelerators reach RunCommand through the callback given to actions_. The host is
// held by reference and must outlive the window, since even the destructor can call it.
DesktopWindow::DesktopWindow(PlayerViewHost& host, bool isProjector)
    : host_(host), isProjector_(isProjector), actions_([this](int command) { RunCommand(command); }) {}

// Whatever could still call back goes first: the timer, then the handler on the recent manager,
// which is shared and outlives this object. Destroying the window runs OnDestroy, which detaches
// the view from the host. The input method and the recent menu are released last, when no widget
// uses them.
DesktopWindow::~DesktopWindow() {
    if (statusTimer_) g_source_remove(statusTimer_);
    if (recentMenu_) g_signal_handlers_disconnect_by_data(gtk_recent_manager_get_default(), this);
    if (window_) gtk_widget_destroy(window_);
    if (contextMenu_) gtk_widget_destroy(contextMenu_);
    if (inputMethod_) g_object_unref(inputMethod_);
    if (recentMenu_) g_object_unref(recentMenu_);
}

// Builds the widgets from top to bottom but leaves the window itself hidden until Show, so that it
// can be given its size first. It must succeed before the other calls have an effect; many of them
// return at once while window_ is null.
bool DesktopWindow::Create() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    if (!window_) return false;
    gtk_window_set_title(GTK_WINDOW(window_), PLAYER_NAME);
    gtk_window_set_default_icon_name(ICON_NAME);
    gtk_window_set_default_size(GTK_WINDOW(window_), 550, 400);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
    // Menu items name their actions with this prefix, and GTK looks the group up from the widget
    // that holds the menu, so it is attached to the window that contains the bar.
    gtk_widget_insert_action_group(window_, ACTION_GROUP_PREFIX, actions_.Group());
    menuBar_ = BuildMenuBar();
    gtk_box_pack_start(GTK_BOX(box), menuBar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), messages_.Create(), FALSE, FALSE, 0);

    area_ = gtk_drawing_area_new();
    gtk_widget_set_can_focus(area_, TRUE);
    // A drawing area gets no mouse or key events by default; each kind the handlers below rely on
    // has to be asked for.
    gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_POINTER_MOTION_MASK | GDK_LEAVE_NOTIFY_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
    gtk_box_pack_start(GTK_BOX(box), area_, TRUE, TRUE, 0);
    status_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(status_), 0);
    gtk_widget_set_margin_start(status_, 6);
    gtk_widget_set_margin_top(status_, 2);
    gtk_widget_set_margin_bottom(status_, 2);
    gtk_box_pack_end(GTK_BOX(box), status_, FALSE, FALSE, 0);
    // The timer holds a plain pointer to this object, so its id is kept for the destructor to
    // remove it.
    statusTimer_ = g_timeout_add(STATUS_PERIOD_MS, OnStatusTimer, this);
    g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(area_, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
    g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButtonPress), this);
    g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
    g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
    g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnLeave), this);
    g_signal_connect(area_, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
    g_signal_connect(area_, "realize", G_CALLBACK(OnRealize), this);
    g_signal_connect(area_, "focus-in-event", G_CALLBACK(OnFocusIn), this);
    g_signal_connect(area_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
    // Keys are taken at the window so that accelerators can be skipped
    // when the movie traps all keys.
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
    g_signal_connect(window_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);

    gtk_drag_dest_set(area_, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(area_);
    g_signal_connect(area_, "drag-data-received", G_CALLBACK(OnDragData), this);

    // This has to exist before Show realizes the area, because OnRealize gives the input method
    // the area's window.
    inputMethod_ = gtk_im_multicontext_new();
    // The input method shows the text being composed itself, at the caret
    // (CaretSpot), since the field holds only committed characters.
    gtk_im_context_set_use_preedit(inputMethod_, FALSE);
    g_signal_connect(inputMethod_, "commit", G_CALLBACK(OnCommit), this);

    gtk_widget_show_all(box);
    // The view is attached last, since the host may call back into the window from then on and
    // needs the widgets in place.
    host_.AttachView(this);
    return true;
}

// The host knows the movie's state; the window adds the two facts that only it holds. Menus,
// accelerators and the status line all start from this result, so they agree with each other.
ViewState DesktopWindow::MenuState() {
    ViewState state = host_.State();
    state.isProjector = isProjector_;
    state.openInNewWindow = settings_.openInNewWindow;
    return state;
}

// The store is borrowed, not owned, and has to stay alive as long as the window may save. Without
// one, settings_ keeps its defaults and RefreshActions disables the toggle.
void DesktopWindow::UseSettings(SettingsStore* store) {
    store_ = store;
    if (store_) settings_ = store_->Load();
}

void DesktopWindow::ToggleOpenInNewWindow() {
    if (!store_ || isProjector_) return;
    // The change is made on a copy and taken over only once it is saved, so after a failed save
    // the menu still shows what the running player uses.
    PlayerSettings changed = settings_;
    changed.openInNewWindow = !changed.openInNewWindow;
    std::string error;
    if (!store_->Save(changed, error)) {
        ShowError("The setting could not be saved: " + error);
        return;
    }
    settings_ = changed;
    RefreshActions(MenuState());
}

// Needs the window from Create. A window added to the application keeps g_application_run going
// until it is destroyed, so this is also what ties the end of the program to the window.
void DesktopWindow::SetApplication(GtkApplication* app) {
    if (!window_) return;
    gtk_window_set_application(GTK_WINDOW(window_), app);
    SetCommandAccelerators(app);
}

void DesktopWindow::Show() {
    if (!window_) return;
    gtk_widget_show(window_);
    // Without this the keyboard focus could start on another widget, and the movie would get no
    // typed characters until it was clicked.
    gtk_widget_grab_focus(area_);
}

// Menus

GtkWidget* DesktopWindow::BuildMenuBar() {
    // This action stands apart from the numbered commands because it carries a parameter, the path
    // as bytes. It has to be added before RefreshActions below, which looks it up by name.
    GSimpleAction* openRecent = g_simple_action_new(OPEN_RECENT_ACTION, G_VARIANT_TYPE_BYTESTRING);
    g_signal_connect(openRecent, "activate", G_CALLBACK(OnOpenRecent), this);
    g_action_map_add_action(G_ACTION_MAP(actions_.Group()), G_ACTION(openRecent));
    g_object_unref(openRecent);
    // One menu model serves both the menu bar and the context menu. It is refilled in place, so a
    // bar built once still follows the list of recent movies.
    recentMenu_ = g_menu_new();
    FillRecentMenu();
    g_signal_connect(gtk_recent_manager_get_default(), "changed", G_CALLBACK(OnRecentChanged), this);
    ViewState state = MenuState();
    RefreshActions(state);
    GMenu* model = MenuBarModel(qvz::BuildMenuBar(state), G_MENU_MODEL(recentMenu_));
    GtkWidget* bar = gtk_menu_bar_new_from_model(G_MENU_MODEL(model));
    // The bar keeps its own reference to the model, so the one held here can go.
    g_object_unref(model);
    return bar;
}

// Brings the enabled and checked states of the actions in line with the player. The order matters:
// context menus first, then the menu bar, then the window's own exceptions, since a later call
// overrides an earlier one for the same command.
void DesktopWindow::RefreshActions(const ViewState& state) {
    for (int menu : {CONTEXT_MENU_STAGE, CONTEXT_MENU_TEXT_FIELD}) {
        std::vector<MenuItem> items = ContextMenuResource(menu);
        UpdateMenuStates(items, state);
        actions_.Apply(items);
    }
    // The menu bar's states win over the context menus' for shared commands.
    for (const MenuSection& section : qvz::BuildMenuBar(state)) actions_.Apply(section.items);
    // Only the window knows whether it is in full screen, so this state is set after those derived
    // from the movie.
    actions_.SetEnabled(CMD_LEAVE_FULL_SCREEN, fullScreen_);
    // Without a settings file there is nothing to toggle.
    if (!store_) actions_.SetEnabled(CMD_OPEN_IN_NEW_WINDOW, false);
    GAction* openRecent = g_action_map_lookup_action(G_ACTION_MAP(actions_.Group()), OPEN_RECENT_ACTION);
    g_simple_action_set_enabled(G_SIMPLE_ACTION(openRecent), CommandEnabled(CMD_OPEN_RECENT, state));
}

void DesktopWindow::FillRecentMenu() {
    g_menu_remove_all(recentMenu_);
    std::string action = std::string(ACTION_GROUP_PREFIX) + "." + OPEN_RECENT_ACTION;
    for (const std::string& path : RecentMoviePaths()) {
        // The label is a readable base name for display only; the full path travels as the
        // action's target, so two movies of the same name in different folders stay distinct.
        gchar* label = g_filename_display_basename(path.c_str());
        GMenuItem* item = g_menu_item_new(label, nullptr);
        // A path is bytes, not necessarily UTF-8.
        g_menu_item_set_action_and_target_value(item, action.c_str(), g_variant_new_bytestring(path.c_str()));
        g_menu_append_item(recentMenu_, item);
        g_object_unref(item);
        g_free(label);
    }
}

void DesktopWindow::OnOpenRecent(GSimpleAction*, GVariant* path, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    // A projector plays its own movie and opens no other; the same check guards the other ways to
    // open one.
    if (path && !window->isProjector_) window->OpenMovie(g_variant_get_bytestring(path));
}

void DesktopWindow::OnRecentChanged(GtkRecentManager*, gpointer self) {
    static_cast<DesktopWindow*>(self)->FillRecentMenu();
}

void DesktopWindow::ShowContextMenu(GdkEventButton* event) {
    // The previous menu is destroyed here and not when it closes: GTK sends "deactivate" before
    // the chosen item acts, so the widget and its actions must outlast that signal.
    if (contextMenu_) gtk_widget_destroy(contextMenu_);
    std::vector<MenuItem> items = ContextMenuItems();
    // While the menu is up its actions show its own states.
    actions_.Apply(items);
    GMenu* model = MenuModelOf(items, G_MENU_MODEL(recentMenu_));
    contextMenu_ = gtk_menu_new_from_model(G_MENU_MODEL(model));
    g_object_unref(model);
    // The popup is not inside the main window's widget tree, so it would not find the window's
    // action group; it gets the group itself.
    gtk_widget_insert_action_group(contextMenu_, ACTION_GROUP_PREFIX, actions_.Group());
    gtk_widget_show_all(contextMenu_);
    g_signal_connect(contextMenu_, "deactivate", G_CALLBACK(OnContextMenuDone), this);
    // The click position is kept because a command runs after the menu has closed; RunCommand
    // passes it on so that the host can tell what was clicked.
    menuPointX_ = int(event->x);
    menuPointY_ = int(event->y);
    // While this is set, the timer leaves the action states alone, the cursor is not changed and
    // leaving the area is not reported. OnContextMenuDone clears it.
    contextMenuUp_ = true;
    gtk_menu_popup_at_pointer(GTK_MENU(contextMenu_), reinterpret_cast<GdkEvent*>(event));
}

std::vector<MenuItem> DesktopWindow::ContextMenuItems() {
    ViewState state = MenuState();
    std::vector<MenuItem> items = BuildContextMenu(state);
    // Over the stage the window adds its own commands after the movie's.
    if (ContextMenuFor(state) != CONTEXT_MENU_STAGE) return items;
    // The label is given at each call because it can depend on the window's state; whether the
    // item is enabled follows from the same snapshot of the state as the rest of the menu.
    auto add = [&](int command, const char* label) {
        MenuItem item;
        item.command = command;
        item.label = label;
        item.enabled = CommandEnabled(command, state);
        items.push_back(item);
    };
    items.push_back(MenuItem{});
    if (!isProjector_) add(CMD_OPEN_LOCATION, "_Open…");
    if (!isProjector_) add(CMD_CREATE_PROJECTOR, "Create _Projector…");
    add(CMD_FULL_SCREEN, fullScreen_ ? "Leave _Full Screen" : "_Full Screen");
    return items;
}

void DesktopWindow::OnContextMenuDone(GtkMenuShell*, gpointer self) {
    static_cast<DesktopWindow*>(self)->contextMenuUp_ = false;
}

// Meeting point of menu bar, context menu and accelerators. Commands of the window are handled in
// the switch; what is left is tried as an editing key and then goes to the host.
void DesktopWindow::RunCommand(int command) {
    switch (command) {
        case CMD_OPEN_LOCATION: if (!isProjector_) OpenFile(); return;
        case CMD_OPEN_ADDRESS: if (!isProjector_) OpenAddress(); return;
        // Nothing to do: each recent movie is an item with a path of its own, and OnOpenRecent
        // opens it.
        case CMD_OPEN_RECENT: return;
        case CMD_EXIT: CloseWindow(); return;
        case CMD_ABOUT:
        case CMD_ABOUT_PLAYER: AboutDialog(); return;
        case CMD_CREATE_PROJECTOR: CreateProjector(); return;
        case CMD_EXPORT_VIDEO: ExportVideo(); return;
        case CMD_MAKE_DEFAULT_PLAYER: MakeDefault(); return;
        case CMD_OPEN_IN_NEW_WINDOW: ToggleOpenInNewWindow(); return;
        case CMD_FULL_SCREEN: SetFullScreen(!fullScreen_); return;
        // Leaving full screen concerns both sides: the window changes back first, then the host
        // gets the command too.
        case CMD_LEAVE_FULL_SCREEN:
            SetFullScreen(false);
            host_.Command(command, menuPointX_, menuPointY_);
            return;
        case CMD_CLOSE_MOVIE:
            // A projector has no other movie to go on with, so closing its movie closes the
            // window.
            if (isProjector_) {
                CloseWindow();
            } else {
                messages_.Hide();
                host_.CloseMovie();
                ShowMovieName("");
            }
            return;
        default: break;
    }
    // Editing commands are sent as the key number a field would get from the keyboard, without
    // modifiers, so menu and keyboard share one path. 0 means that the command is not one of them.
    if (int key = EditCommandKeyNumber(command)) {
        host_.KeyPressed(key, 0);
        return;
    }
    host_.Command(command, menuPointX_, menuPointY_);
}

// Dialogs. Frame ticks go on while a dialog is open, so what a dialog acts
// on is checked again after it closes.

// While the movie arrives the title says how much has, and then names the
// movie that plays: the new one, or the one an Open that failed left. A
// failure is told once in the message bar.
void DesktopWindow::ShowLoadProgress(const LoadProgress& progress) {
    if (!window_) return;
    if (progress.loading) {
        // A new load clears the mark, so its failure will be told even if the one before had
        // failed too. Later calls for the same failed load then find the mark set and stay silent.
        failureShown_ = false;
        std::string title = std::string(PLAYER_NAME) + " \u2014 " + LoadingTitle(progress);
        gtk_window_set_title(GTK_WINDOW(window_), title.c_str());
        return;
    }
    const MovieRoot* movie = host_.LevelZeroMovie();
    bool playing = movie && movie->headerParsed && movie->url;
    ShowTitle(playing ? movie->url.Get() : "");
    std::string failure = LoadFailureMessage(progress);
    if (failure.empty() || failureShown_) return;
    failureShown_ = true;
    messages_.ShowError(failure);
}

// Blocks in a nested main loop until the user answers. Timers and frames run meanwhile and the
// window may close, so a caller that goes on afterwards must check window_ again.
void DesktopWindow::ShowError(const std::string& text) {
    if (!window_) return;
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void DesktopWindow::MakeDefault() {
    if (isProjector_) return;
    // An empty text means success; otherwise it is a message ready for the user.
    std::string problem = MakeDefaultPlayer(OwnProgramPath());
    if (!problem.empty()) {
        ShowError(problem);
        return;
    }
    GtkWidget* dialog = gtk_message_dialog_new(GTK_WINDOW(window_), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s now opens QVZ movies.", PLAYER_NAME);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

void DesktopWindow::AboutDialog() {
    gtk_show_about_dialog(GTK_WINDOW(window_), "program-name", PLAYER_NAME, "version", PLAYER_VERSION,
                          "comments", "Plays animated, interactive vector movies.", "logo-icon-name", ICON_NAME,
                          "modal", TRUE, nullptr);
}

// For a movie that was really opened: besides the title it updates the recent list. Only a valid
// file address with a path gets there; network addresses are shown but not listed.
void DesktopWindow::ShowMovieName(const std::string& pathOrAddress) {
    ShowTitle(pathOrAddress);
    ParsedAddress address = ParseAddress(PathToAddress(pathOrAddress));
    if (window_ && address.kind == ADDRESS_FILE && address.valid && !address.path.empty())
        AddRecentMovie(address.path);
}

// Sets the title alone, so it can be called repeatedly while loading without touching the recent
// list. A file shows only its last part, "/films/a.qvz" giving "a.qvz", while a network address is
// shown whole. A path that ends in a slash is not cut, as nothing would remain.
void DesktopWindow::ShowTitle(const std::string& pathOrAddress) {
    if (!window_) return;
    if (pathOrAddress.empty()) {
        gtk_window_set_title(GTK_WINDOW(window_), PLAYER_NAME);
        return;
    }
    ParsedAddress address = ParseAddress(PathToAddress(pathOrAddress));
    bool local = address.kind == ADDRESS_FILE && address.valid;
    std::string shown = local ? address.path : pathOrAddress;
    size_t slash = shown.find_last_of('/');
    if (local && slash != std::string::npos && slash + 1 < shown.size()) shown = shown.substr(slash + 1);
    gtk_window_set_title(GTK_WINDOW(window_), (shown + " \u2014 " + PLAYER_NAME).c_str());
}

namespace {

// The file name a save dialog was accepted with, "" when cancelled; the
// dialog takes `filter` when one is given.
std::string ChooseSavePath(GtkWindow* parent, const char* title, const char* accept, const char* suggested,
                           GtkFileFilter* filter) {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(title, parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Cancel",
                                                     GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    // The dialog itself asks before an existing file is replaced, so the callers do not ask again.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), suggested);
    if (filter) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    std::string target;
    // The name is read before the dialog is destroyed, as it lives in the chooser.
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) target = ChosenFileName(GTK_FILE_CHOOSER(chooser));
    gtk_widget_destroy(chooser);
    return target;
}

}  // namespace

void DesktopWindow::OpenFile() {
    std::string path = ChooseMovieFile(GTK_WINDOW(window_));
    // The window can be closed while the dialog is up, hence the second look at window_; an empty
    // path means the user cancelled.
    if (!path.empty() && window_) OpenMovie(path);
}

void DesktopWindow::OpenAddress() {
    std::string address = AskMovieAddress(GTK_WINDOW(window_));
    if (!address.empty() && window_) OpenMovie(address);
}

// Common path for menu, drop, recent list, command line and a second start of the player. A
// refusal leaves title and window size as they are. The result is also returned, because the
// command line turns a failure into its exit status.
OpenResult DesktopWindow::OpenMovie(const std::string& pathOrAddress) {
    OpenResult result = host_.OpenMovie(pathOrAddress);
    if (!result.opened) {
        messages_.ShowError(result.message);
        return result;
    }
    if (result.message.empty()) messages_.Hide();
    else messages_.ShowWarning(result.message);
    // A network movie names itself and fits the window once it arrives.
    if (result.pending) return result;
    ShowMovieName(pathOrAddress);
    FitWindowToMovie();
    return result;
}

void DesktopWindow::CreateProjector() {
    std::string target = ChooseSavePath(GTK_WINDOW(window_), "Create Projector", "_Save", "movie-player", nullptr);
    if (target.empty() || !window_) return;
    // The movie is fetched only now, after the dialog: a pointer taken before it could belong to a
    // movie that was replaced meanwhile.
    const MovieRoot* movie = host_.LevelZeroMovie();
    if (!movie || !CommandEnabled(CMD_CREATE_PROJECTOR, MenuState())) {
        ShowError("The movie is no longer complete; no projector was written.");
        return;
    }
    std::string error;
    if (!WriteProjector(*movie, OwnProgramPath(), target, error))
        ShowError("The projector could not be written: " + error);
}

void DesktopWindow::ExportVideo() {
    GtkFileFilter* videos = gtk_file_filter_new();
    gtk_file_filter_set_name(videos, "Video files (.mp4, .webm, .mkv)");
    for (const char* pattern : {"*.mp4", "*.webm", "*.mkv"}) gtk_file_filter_add_pattern(videos, pattern);
    std::string target = ChooseSavePath(GTK_WINDOW(window_), "Export Video", "_Export", "movie.mp4", videos);
    if (!target.empty() && window_) ExportVideoTo(target);
}

void DesktopWindow::ExportVideoTo(const std::string& path) {
    // The ending of the file name selects the container, so an unknown one is turned down before
    // anything is started.
    if (!FindVideoContainer(path)) {
        ShowError("A video file name ends in .mp4, .webm or .mkv.");
        return;
    }
    const MovieRoot* movie = host_.LevelZeroMovie();
    if (!movie || !CommandEnabled(CMD_EXPORT_VIDEO, MenuState())) {
        ShowError("The movie is not complete; no video was written.");
        return;
    }
    static const char* const QUALITIES[] = {"low", "medium", "high"};
    // The quality indexes the three names above, so it is held to 0 to 2: a state of 3 would
    // export as "high".
    int quality = std::clamp(host_.State().quality, 0, 2);
    std::vector<std::string> arguments = {"--headless", "--progress", "--quality", QUALITIES[quality],
                                          "--video", path};
    // A projector's export plays the payload of the program itself.
    if (!isProjector_) {
        // The export is described by a program and its arguments, so the movie has to be named by
        // a file path. A missing address is treated as empty, and a movie from the network is
        // refused.
        ParsedAddress address = ParseAddress(movie->url ? movie->url.Get() : "");
        if (address.kind != ADDRESS_FILE || !address.valid || address.path.empty()) {
            ShowError("Only a movie opened from a file can be exported to video.");
            return;
        }
        arguments.push_back(address.path);
    }
    // exportProgram_ replaces the program to start when it is set; otherwise the player's own
    // program is used.
    std::string program = exportProgram_.empty() ? OwnProgramPath() : exportProgram_;
    VideoExportResult result = RunVideoExportDialog(GTK_WINDOW(window_), program, arguments);
    if (!result.written) ShowError("The video could not be written: " + result.message);
}

void DesktopWindow::OpenDropped(const std::string& path) {
    if (!path.empty()) OpenMovie(path);
}

// Window state

void DesktopWindow::CloseWindow() {
    // All cleanup for a closing window hangs on "destroy", so this and the title bar's close
    // button end in OnDestroy alike. A second call finds window_ null and does nothing.
    if (window_) gtk_widget_destroy(window_);
}

// The widgets are going away while this object lives on, so the pointers to them become null and
// later calls from host, timer or dialogs turn into no-ops. The null status_ also makes the timer
// end itself at its next tick.
void DesktopWindow::OnDestroy(GtkWidget*, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    window->host_.DetachView();
    window->window_ = nullptr;
    window->area_ = nullptr;
    window->menuBar_ = nullptr;
    window->status_ = nullptr;
}

// Only marks the area for redrawing; the pixels are fetched later, in OnDraw. Empty areas are
// skipped, and so are calls that come after the window has closed.
void DesktopWindow::Invalidate(const ViewArea& area) {
    if (area_ && area.width > 0 && area.height > 0)
        gtk_widget_queue_draw_area(area_, area.x, area.y, area.width, area.height);
}

void DesktopWindow::ViewSize(int& width, int& height) {
    width = area_ ? gtk_widget_get_allocated_width(area_) : 0;
    height = area_ ? gtk_widget_get_allocated_height(area_) : 0;
}

// The area must hold the focus and its window must be the active one. ViewKey asks this before it
// passes on a numbered key.
bool DesktopWindow::HasKeyboardFocus() {
    return area_ && gtk_widget_has_focus(area_) && gtk_window_is_active(GTK_WINDOW(window_));
}

// Sizes the window so that the area inside gets the movie's size, limited to the desktop. With a
// 1920 by 1080 work area and 50 pixels of bars, a 5000 by 5000 movie is held to 1920 by 1030, and
// the window becomes 1920 by 1080.
void DesktopWindow::FitWindowToMovie() {
    int width = 0, height = 0;
    if (!window_ || !host_.MovieFrameSize(width, height) || width <= 0 || height <= 0) return;
    int menuHeight = fullScreen_ ? 0 : ChromeHeight();
    // A movie header may ask for any size: keep the window on the desktop.
    GdkRectangle desk = WorkArea(window_);
    width = std::clamp(width, 1, std::max(1, desk.width));
    height = std::clamp(height, 1, std::max(1, desk.height - menuHeight));
    // A full-screen window is not resized; the size is kept without the bars, and SetFullScreen
    // applies it on the way back.
    if (fullScreen_) {
        refitWidth_ = width;
        refitHeight_ = height;
        refitAfterFullScreen_ = true;
        return;
    }
    gtk_window_resize(GTK_WINDOW(window_), width, height + menuHeight);
}

// Adds up the preferred heights instead of the allocated ones, as the bars may not have been laid
// out yet. The message bar counts whenever it is visible. Call it only while the window exists,
// since menuBar_ is used without a check.
int DesktopWindow::ChromeHeight() const {
    int height = 0, part = 0;
    if (menuShown_ && !fullScreen_) gtk_widget_get_preferred_height(menuBar_, nullptr, &height);
    if (status_ && !fullScreen_) {
        gtk_widget_get_preferred_height(status_, nullptr, &part);
        height += part;
    }
    if (GtkWidget* bar = messages_.Widget(); bar && gtk_widget_get_visible(bar)) {
        gtk_widget_get_preferred_height(bar, nullptr, &part);
        height += part;
    }
    return height;
}

// The menu bar needs two conditions, shown by the user's or movie's choice and no full screen, so
// leaving full screen does not bring back a bar that was switched off.
void DesktopWindow::ApplyMenuVisibility() {
    if (menuBar_) gtk_widget_set_visible(menuBar_, menuShown_ && !fullScreen_);
    if (status_) gtk_widget_set_visible(status_, !fullScreen_);
}

std::string DesktopWindow::StatusLine() const {
    return status_ ? gtk_label_get_text(GTK_LABEL(status_)) : std::string();
}

gboolean DesktopWindow::OnStatusTimer(gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    if (!window->status_) {
        // GLib drops a source whose callback returns G_SOURCE_REMOVE, so the id is cleared as
        // well; otherwise the destructor would try to remove it a second time.
        window->statusTimer_ = 0;
        return G_SOURCE_REMOVE;
    }
    ViewState state = window->MenuState();
    // The menus follow the player; the context menu keeps its own states while up.
    if (!window->contextMenuUp_) window->RefreshActions(state);
    std::string text = StatusText(state);
    // The label is set only when its text changes, which spares a new layout of the window at each
    // of the five ticks a second.
    if (text != gtk_label_get_text(GTK_LABEL(window->status_)))
        gtk_label_set_text(GTK_LABEL(window->status_), text.c_str());
    return G_SOURCE_CONTINUE;
}

void DesktopWindow::SetMenuShown(bool shown) {
    if (shown == menuShown_) return;
    menuShown_ = shown;
    ApplyMenuVisibility();
}

void DesktopWindow::SetFullScreen(bool on) {
    if (on == fullScreen_ || !window_) return;
    if (on) {
        // The size has to be read before the switch; afterwards it would be that of the
        // full-screen window.
        gtk_window_get_size(GTK_WINDOW(window_), &savedWidth_, &savedHeight_);
        // Set before ApplyMenuVisibility, which reads it to hide the bars.
        fullScreen_ = true;
        ApplyMenuVisibility();
        gtk_window_fullscreen(GTK_WINDOW(window_));
        return;
    }
    // Cleared first, so that ApplyMenuVisibility shows the bars again and ChromeHeight counts
    // them.
    fullScreen_ = false;
    gtk_window_unfullscreen(GTK_WINDOW(window_));
    ApplyMenuVisibility();
    // A movie that asked for a size during full screen gets it now: 550 by 400 with 50 pixels of
    // bars makes a window of 550 by 450. Otherwise the window returns to its size from before.
    if (refitAfterFullScreen_) {
        refitAfterFullScreen_ = false;
        int menuHeight = ChromeHeight();
        gtk_window_resize(GTK_WINDOW(window_), refitWidth_, refitHeight_ + menuHeight);
    } else {
        gtk_window_resize(GTK_WINDOW(window_), savedWidth_, savedHeight_);
    }
}

void DesktopWindow::UpdateCursor() {
    if (contextMenuUp_ || !area_) return;
    ViewCursor cursor = host_.Cursor();
    GdkWindow* window = gtk_widget_get_window(area_);
    // cursor_ remembers what was last set, so mouse moves do not create a new cursor each time.
    // Without a GdkWindow it is left unchanged, and a later call tries again.
    if (cursor == cursor_ || !window) return;
    cursor_ = cursor;
    GdkCursor* shape = gdk_cursor_new_from_name(gtk_widget_get_display(area_), CursorName(cursor));
    gdk_window_set_cursor(window, shape);
    if (shape) g_object_unref(shape);
}

// Painting

gboolean DesktopWindow::OnDraw(GtkWidget* widget, cairo_t* cr, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    int width = gtk_widget_get_allocated_width(widget);
    int height = gtk_widget_get_allocated_height(widget);
    ViewBitmap bitmap;
    // Without a usable bitmap the area is filled with the background colour. The stride is checked
    // because cairo refuses a surface whose rows are shorter than the format needs.
    if (!window->host_.RenderView(bitmap) || !bitmap.pixels || bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.stride < cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, bitmap.width)) {
        RGBA background = window->host_.BackgroundColor();
        cairo_set_source_rgb(cr, RedOf(background) / 255.0, GreenOf(background) / 255.0, BlueOf(background) / 255.0);
        cairo_paint(cr);
        return TRUE;
    }
    // The surface uses the host's pixels without copying them, so they must stay valid until it is
    // destroyed below. The cast only meets cairo's signature; as a source the surface is just
    // read.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        const_cast<unsigned char*>(bitmap.pixels), CAIRO_FORMAT_RGB24, bitmap.width, bitmap.height, bitmap.stride);
    cairo_save(cr);
    // Plain copy when the bitmap fits the view, else stretched to it.
    if (bitmap.width != width || bitmap.height != height)
        cairo_scale(cr, double(width) / bitmap.width, double(height) / bitmap.height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
    int caretX = 0, caretY = 0;
    if (window->inputMethod_ && window->host_.CaretSpot(caretX, caretY)) {
        // The caret is in bitmap pixels and is scaled like the picture: at 50 in a bitmap 200
        // wide, shown 400 wide, it lies at 100. The input method places its window of candidates
        // there.
        GdkRectangle caret{caretX * width / bitmap.width, caretY * height / bitmap.height, 1, 1};
        gtk_im_context_set_cursor_location(window->inputMethod_, &caret);
    }
    return TRUE;
}

void DesktopWindow::OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    // GTK may allocate the same size again, for instance when a neighbouring widget changes; the
    // host hears only of real changes.
    if (allocation->width == window->viewWidth_ && allocation->height == window->viewHeight_) return;
    window->viewWidth_ = allocation->width;
    window->viewHeight_ = allocation->height;
    window->host_.ViewResized(allocation->width, allocation->height);
}

// Mouse

gboolean DesktopWindow::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    // A double click also arrives as a second plain press.
    if (event->type != GDK_BUTTON_PRESS) return TRUE;
    if (event->button == GDK_BUTTON_PRIMARY) {
        // The click takes the keyboard focus before the host sees the press, so a text field
        // chosen by it can receive keys at once.
        gtk_widget_grab_focus(widget);
        window->host_.MouseDown(int(event->x), int(event->y));
        window->UpdateCursor();
    } else if (event->button == GDK_BUTTON_SECONDARY) {
        window->ShowContextMenu(event);
    }
    return TRUE;
}

gboolean DesktopWindow::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    if (event->button == GDK_BUTTON_PRIMARY) {
        window->host_.MouseUp(int(event->x), int(event->y));
        window->UpdateCursor();
    }
    return TRUE;
}

gboolean DesktopWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    // The last argument tells whether the primary button is held, read from the event itself, so
    // it holds even if a press was missed.
    window->host_.MouseMove(int(event->x), int(event->y), (event->state & GDK_BUTTON1_MASK) != 0);
    window->UpdateCursor();
    return TRUE;
}

gboolean DesktopWindow::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    // Only a real exit counts. Crossings caused by a grab have another mode, a drag with the
    // button down may go outside the area, and an open context menu covers the movie without the
    // mouse having left.
    if (event->mode == GDK_CROSSING_NORMAL && !(event->state & GDK_BUTTON1_MASK) && !window->contextMenuUp_)
        window->host_.MouseGone(true);
    return FALSE;
}

// When another window takes the grab, the release of a held button may not arrive here, so the
// host is told that the mouse is gone whatever the button state.
gboolean DesktopWindow::OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<DesktopWindow*>(self)->host_.MouseGone(false);
    return FALSE;
}

// Keys and text

// The application's accelerators and the menu mnemonics go through
// gtk_window_activate_key, unless the movie traps all keys or the key is one
// a focused field or button of the movie takes (Space).
bool DesktopWindow::HandleKey(GdkEventKey* event) {
    int modifiers = MenuModifiers(event->state);
    if (!trapKeys_) {
        ViewState state = MenuState();
        // Brings the actions up to date before the key is looked up, as the timer's last refresh
        // can be 200 ms old.
        if (!contextMenuUp_) RefreshActions(state);
        if (AcceleratorCommand(event->keyval, modifiers, fullScreen_, state.keyFocused) != 0) {
            // A disabled command's key reaches the movie no more than an enabled one's.
            gtk_window_activate_key(GTK_WINDOW(window_), event);
            return true;
        }
        // Asked without the focus state, the lookup also finds keys that are accelerators only
        // while nothing in the movie has the focus. Such a key, Space for example, skips the
        // window's handling and goes to the movie.
        bool keptForTheMovie = AcceleratorCommand(event->keyval, modifiers, fullScreen_) != 0;
        if (!keptForTheMovie && gtk_window_activate_key(GTK_WINDOW(window_), event)) return true;
    }
    ViewKey(event);
    // Each press counts as handled, so GTK's default handler does not act on the key a second
    // time.
    return true;
}

// Passes a key to the movie by up to three ways: as a raw key going down or up, as a numbered key
// on the press alone, and to the input method, whose characters come back through OnCommit. Keys
// without a virtual key take only the last way.
void DesktopWindow::ViewKey(GdkEventKey* event) {
    bool down = event->type == GDK_KEY_PRESS;
    bool shift = (event->state & GDK_SHIFT_MASK) != 0;
    bool control = (event->state & GDK_CONTROL_MASK) != 0;
    int virtualKey = VirtualKeyFromKeysym(event->keyval);
    if (virtualKey != 0) {
        TranslatedKey key = TranslateKey(virtualKey, shift, (event->state & GDK_LOCK_MASK) != 0);
        host_.KeyEvent(down, key.virtualKey, key.character);
        int number = down ? KeyNumberForVirtualKey(virtualKey) : 0;
        if (number != 0 && HasKeyboardFocus())
            host_.KeyPressed(number, (shift ? KEY_MODIFIER_SHIFT : 0) | (control ? KEY_MODIFIER_CONTROL : 0));
    }
    if (inputMethod_) gtk_im_context_filter_keypress(inputMethod_, event);
}

gboolean DesktopWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<DesktopWindow*>(self)->HandleKey(event);
}

gboolean DesktopWindow::OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
    // Releases skip the accelerators: the movie hears of a key going up even when its press ran a
    // menu command.
    static_cast<DesktopWindow*>(self)->ViewKey(event);
    return TRUE;
}

// One commit can hold several characters; each becomes a key of its own in the default code page,
// "é" arriving as 233. Characters that the page lacks are dropped by the conversion.
void DesktopWindow::OnCommit(GtkIMContext*, gchar* text, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    // Backspace, Tab and Enter come through the key table instead.
    for (int code : Utf8ToCodePage(text))
        if (code != 8 && code != 9 && code != 13) window->host_.KeyPressed(code, 0);
}

void DesktopWindow::OnRealize(GtkWidget* widget, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    // The input method can only be tied to the area's GdkWindow once that exists, which "realize"
    // announces.
    gtk_im_context_set_client_window(window->inputMethod_, gtk_widget_get_window(widget));
}

gboolean DesktopWindow::OnFocusIn(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    gtk_im_context_focus_in(window->inputMethod_);
    window->host_.KeyboardFocus(true);
    // FALSE lets GTK go on with its own focus handling; the handler only passes the news to the
    // input method and the host.
    return FALSE;
}

gboolean DesktopWindow::OnFocusOut(GtkWidget*, GdkEvent*, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    gtk_im_context_focus_out(window->inputMethod_);
    window->host_.KeyboardFocus(false);
    return FALSE;
}

void DesktopWindow::OnDragData(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                               guint time, gpointer self) {
    auto* window = static_cast<DesktopWindow*>(self);
    std::string path;
    gchar** uris = gtk_selection_data_get_uris(data);
    // Only the first of several dropped files is taken. An address that is not a local file gives
    // no name, the path stays empty and the drop is reported as failed.
    if (uris && uris[0]) {
        gchar* name = g_filename_from_uri(uris[0], nullptr, nullptr);
        if (name) path = ChooseDroppedFile({name});
        g_free(name);
    }
    g_strfreev(uris);
    // The drag is finished before the movie opens, so the program it came from need not wait for
    // the loading. The path is a copy and outlives the freed list.
    gtk_drag_finish(context, !path.empty(), FALSE, time);
    if (!window->isProjector_) window->OpenDropped(path);
}

}  // namespace qvz
