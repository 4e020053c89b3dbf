// The main window on GTK 3: menu bar and context menu made from menu
// models over the window's command actions, with the application's
// accelerators (skipped while the movie traps all keys), the message bar
// of loads, the drawing area that shows the player's bitmap and feeds it
// mouse, keys and input-method text, the status line, the context menu,
// the open and save dialogs, dropped files, the title that names the
// movie, full screen, fitting to the movie, the video export and the
// user's setting for a later start.
// Everything runs on the GTK thread.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "shell/desktop/glib_main_loop.h"
#include "shell/desktop/menu_actions.h"
#include "shell/desktop/message_bar.h"
#include "shell/player_settings.h"
#include "shell/player_view_host.h"

namespace qvz {

class DesktopWindow : public PlayerView {
public:
    DesktopWindow(PlayerViewHost& host, bool isProjector);
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;
    ~DesktopWindow() override;

    // Creates the window and attaches the view; false when GTK cannot.
    bool Create();
    void Show();
    // Joins the window to `app`, whose accelerators run its actions.
    void SetApplication(GtkApplication* app);
    // The user's settings, read now and written when File > Open Movies in
    // a New Window is toggled; without a store the item is disabled.
    void UseSettings(SettingsStore* store);
    void RunCommand(int command);
    // Opens a movie the user chose (the command line, Open, a drop): a
    // failure or a partial movie is told in the message bar, and a movie
    // that failed leaves the one that plays. A network movie's failure is
    // told there once its first bytes are in, or the transfer ended.
    OpenResult OpenMovie(const std::string& pathOrAddress);
    // The message bar's text, "" when it is hidden.
    std::string MessageText() const { return messages_.Text(); }
    // The context menu's items over the stage or the focused field.
    std::vector<MenuItem> ContextMenuItems();
    // The status line's text as shown.
    std::string StatusLine() const;
    // Exports the movie to `path` under the progress dialog, as File >
    // Export Video does after its save dialog; errors are shown.
    void ExportVideoTo(const std::string& path);
    // The program that exports (it must take the headless options): this
    // one unless set.
    void SetExportProgram(const std::string& program) { exportProgram_ = program; }

    GtkWidget* Window() const { return window_; }
    GtkWidget* DrawingArea() const { return area_; }
    bool IsFullScreen() const { return fullScreen_; }
    bool IsMenuShown() const { return menuShown_; }

    // PlayerView
    MainLoop& Loop() override { return loop_; }
    void Invalidate(const ViewArea& area) override;
    void ShowLoadProgress(const LoadProgress& progress) override;
    void ViewSize(int& width, int& height) override;
    bool HasKeyboardFocus() override;
    void FitWindowToMovie() override;
    void SetFullScreen(bool on) override;
    void SetMenuShown(bool shown) override;
    void SetTrapKeys(bool trap) override { trapKeys_ = trap; }
    void CloseWindow() override;

private:
    // The player's state for the menus, with what the window itself knows.
    ViewState MenuState();
    void ToggleOpenInNewWindow();
    GtkWidget* BuildMenuBar();
    // Sets the actions' enabled and checked states from the menus.
    void RefreshActions(const ViewState& state);
    void FillRecentMenu();
    void ShowContextMenu(GdkEventButton* event);
    void UpdateCursor();
    bool HandleKey(GdkEventKey* event);
    void ViewKey(GdkEventKey* event);
    void OpenFile();
    void OpenAddress();
    // The title names the movie, and a local one joins the recent files;
    // "" gives the plain title.
    void ShowMovieName(const std::string& pathOrAddress);
    void ShowTitle(const std::string& pathOrAddress);
    void CreateProjector();
    void ExportVideo();
    void MakeDefault();
    void AboutDialog();
    void OpenDropped(const std::string& path);
    void ShowError(const std::string& text);
    void ApplyMenuVisibility();
    // What the window holds above the stage: the menu bar and the message bar.
    int ChromeHeight() const;

    static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
    static void OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self);
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self);
    static gboolean OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self);
    static void OnCommit(GtkIMContext*, gchar* text, gpointer self);
    static void OnRealize(GtkWidget*, gpointer self);
    static gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean OnFocusOut(GtkWidget*, GdkEvent*, gpointer self);
    static void OnDragData(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data,
                           guint, guint time, gpointer self);
    static void OnDestroy(GtkWidget*, gpointer self);
    static gboolean OnStatusTimer(gpointer self);
    static void OnOpenRecent(GSimpleAction*, GVariant* path, gpointer self);
    static void OnRecentChanged(GtkRecentManager*, gpointer self);
    static void OnContextMenuDone(GtkMenuShell*, gpointer self);

    PlayerViewHost& host_;
    GlibMainLoop loop_;
    const bool isProjector_;
    GtkWidget* window_ = nullptr;
    GtkWidget* menuBar_ = nullptr;
    GtkWidget* area_ = nullptr;
    MessageBar messages_;
    // Frame, loading and sound level under the stage, hidden in full screen.
    GtkWidget* status_ = nullptr;
    guint statusTimer_ = 0;
    GtkWidget* contextMenu_ = nullptr;
    CommandActions actions_;
    // The recent movies under File > Open Recent.
    GMenu* recentMenu_ = nullptr;
    GtkIMContext* inputMethod_ = nullptr;
    std::string exportProgram_;
    SettingsStore* store_ = nullptr;
    PlayerSettings settings_;
    bool contextMenuUp_ = false;
    // The failure of the last level-0 load is in the message bar.
    bool failureShown_ = false;
    bool fullScreen_ = false;
    bool menuShown_ = true;
    bool trapKeys_ = false;
    bool refitAfterFullScreen_ = false;
    int refitWidth_ = 0, refitHeight_ = 0;
    int savedWidth_ = 0, savedHeight_ = 0;
    int viewWidth_ = 0, viewHeight_ = 0;
    int menuPointX_ = 0, menuPointY_ = 0;
    ViewCursor cursor_ = ViewCursor::ARROW;
};

}  // namespace qvz
