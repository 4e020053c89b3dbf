// The main window on GTK 3: menu bar with accelerators, the drawing area
// that shows the player's bitmap and feeds it mouse, keys and input-method
// text, the context menu, the open and save dialogs, dropped files, full
// screen, fitting to the movie and the video export. Everything runs on the
// GTK thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/desktop/glib_main_loop.h"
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
    // Called once the window is gone (the program quits the loop here).
    void OnDestroyed(std::function<void()> callback) { onDestroyed_ = std::move(callback); }
    void RunCommand(int command);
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
    void BuildMenuBar();
    void RefreshMenuBar();
    GtkWidget* MakeMenuItem(const MenuItem& item, bool forMenuBar);
    void ShowContextMenu(GdkEventButton* event);
    void UpdateCursor();
    bool HandleKey(GdkEventKey* event);
    void ViewKey(GdkEventKey* event);
    void OpenLocationDialog();
    void CreateProjector();
    void ExportVideo();
    void AboutDialog();
    void OpenDropped(const std::string& path);
    void ShowError(const std::string& text);
    void ApplyMenuVisibility();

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
    static void OnMenuItem(GtkMenuItem* item, gpointer self);
    static void OnMenuShow(GtkWidget*, gpointer self);
    static void OnContextMenuDone(GtkMenuShell*, gpointer self);

    PlayerViewHost& host_;
    GlibMainLoop loop_;
    const bool isProjector_;
    GtkWidget* window_ = nullptr;
    GtkWidget* menuBar_ = nullptr;
    GtkWidget* area_ = nullptr;
    GtkWidget* contextMenu_ = nullptr;
    GtkIMContext* inputMethod_ = nullptr;
    std::map<int, std::vector<GtkWidget*>> menuItems_;
    std::function<void()> onDestroyed_;
    std::string exportProgram_;
    bool updatingMenus_ = false;
    bool contextMenuUp_ = false;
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
