// The desktop window on a real X server (its own Xvfb when no display is
// set): the painted bitmap read back from the screen, a click and key
// presses sent through the server, fitting to the movie, menu and full
// screen toggles.
#include <gtest/gtest.h>

// The engine's headers come before X11's, whose macros (AttachClass) would
// rewrite engine names.
#include "player/player_clip_host.h"
#include "player/player_fields.h"
#include "script/targets.h"
#include "script/value.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/assembler_syntax.h"
#include "authoring/source_compiler.h"
#include "platform/key_table.h"
#include "shell/desktop/desktop_window.h"
#include "shell/desktop/player_window_host.h"
#include "shell/desktop/print_operation.h"
#include "player/print_movie.h"
#include "platform/clipboard.h"
#include "shell/local_file.h"
#include "shell/projector.h"
#include "desktop/x_display.h"
#include "loopback_server.h"
#include "run_program.h"
#include "temp_folder.h"

// GTK and fontconfig keep process-wide caches until exit.
extern "C" const char* __lsan_default_suppressions() { return qvz::GTK_LEAK_SUPPRESSIONS; }

namespace qvz {
namespace {

// One application for the windows of the tests, as the player has one:
// its accelerators run the windows' actions.
GtkApplication* TestApplication() {
    static GtkApplication* app = [] {
        GtkApplication* made = gtk_application_new("org.qvzplayer.WindowTest", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(made), nullptr, nullptr);
        return made;
    }();
    return app;
}

// Pixels of the view on screen that differ from a 32-bit bitmap (blue,
// green, red, unused); the screenshot is saved to `path`.
int ScreenMismatches(GtkWidget* view, const uint8_t* bits, int stride, int width, int height,
                     const std::string& path) {
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(view), 0, 0, width, height);
    // A failed grab counts as all pixels wrong, so a polling caller tries again and cannot pass by
    // accident.
    if (!shot) return width * height;
    // Each call overwrites the file, so the picture left on disk belongs to the last comparison,
    // the one a failure message points to.
    gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
    int channels = gdk_pixbuf_get_n_channels(shot), rowstride = gdk_pixbuf_get_rowstride(shot);
    const guchar* data = gdk_pixbuf_read_pixels(shot);
    int mismatches = 0;
    for (int y = 0; y < height; y++) {
        const uint8_t* row = bits + size_t(y) * size_t(stride);
        for (int x = 0; x < width; x++) {
            // Rows may be padded and a pixel may have three or four bytes, so the position is
            // computed from the pixbuf's own rowstride and channel count.
            const guchar* s = data + y * rowstride + x * channels;
            // The pixbuf stores red first and the bitmap blue first, so the indexes cross: bitmap
            // bytes 20 80 E0 must appear on screen as E0 80 20.
            if (s[0] != row[4 * x + 2] || s[1] != row[4 * x + 1] || s[2] != row[4 * x]) mismatches++;
        }
    }
    g_object_unref(shot);
    return mismatches;
}

// Whether the window manager has taken the window on, with full screen
// among the actions it allows (it moves and focuses the window first, so
// input and requests wait for this); true without a manager.
bool Managed(GtkWidget* widget) {
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return false;
    if (!HasWindowManager()) return true;
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
    std::string actions =
        WindowProperty(display, gdk_x11_window_get_xid(window), "_NET_WM_ALLOWED_ACTIONS", "ATOM");
    unsigned long fullScreen = XInternAtom(display, "_NET_WM_ACTION_FULLSCREEN", False);
    for (size_t at = 0; at + sizeof fullScreen <= actions.size(); at += sizeof fullScreen)
        if (std::memcmp(actions.data() + at, &fullScreen, sizeof fullScreen) == 0) return true;
    return false;
}

std::string ShotPath(const char* name) {
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder ? folder : "/tmp") + "/" + name;
}

// A player stand-in: a two-colour bitmap of the movie's size, and a record
// of what the window delivered.
class FakeViewHost : public PlayerViewHost {
public:
    // RenderView describes pixels with these sizes, so they must match the last Repaint. A test
    // that changes them alone has to clear paint, or the window would be told to read beyond the
    // buffer.
    int width = 200, height = 150;
    std::vector<uint8_t> pixels;
    std::vector<std::string> events;
    int renders = 0;
    bool paint = true;
    PlayerView* view = nullptr;

    FakeViewHost() { Repaint(width, height); }
    void Repaint(int w, int h) {
        pixels.assign(size_t(w) * size_t(h) * 4, 0);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                uint8_t* p = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                bool left = x < w / 2;  // blue, green, red, unused
                p[0] = left ? 0x20 : 0xE0;
                p[1] = y < h / 2 ? 0x80 : 0x40;
                p[2] = left ? 0xE0 : 0x20;
            }
        }
    }
    void AttachView(PlayerView* v) override { view = v; }
    void DetachView() override { view = nullptr; }
    bool RenderView(ViewBitmap& bitmap) override {
        renders++;
        if (!paint) return false;
        bitmap = {pixels.data(), width, height, width * 4};
        return true;
    }
    bool MovieFrameSize(int& w, int& h) override {
        w = width, h = height;
        return true;
    }
    bool playing = false;
    bool keyFocused = false;
    ViewState State() override {
        ViewState s;
        s.loaded = s.complete = true;
        s.frameCount = 2;
        s.playing = playing;
        s.keyFocused = keyFocused;
        return s;
    }
    void MouseDown(int x, int y) override { events.push_back("down " + std::to_string(x) + " " + std::to_string(y)); }
    void MouseUp(int x, int y) override { events.push_back("up " + std::to_string(x) + " " + std::to_string(y)); }
    void KeyEvent(bool down, int vk, int character) override {
        events.push_back(std::string(down ? "keydown " : "keyup ") + std::to_string(vk) + " " +
                         std::to_string(character));
    }
    void KeyPressed(int key, int modifiers) override {
        events.push_back("key " + std::to_string(key) + " " + std::to_string(modifiers));
    }
    void Command(int command, int, int) override { events.push_back("command " + std::to_string(command)); }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
        window = std::make_unique<DesktopWindow>(host, false);
        ASSERT_TRUE(window->Create());
        window->SetApplication(TestApplication());
        window->FitWindowToMovie();
        window->Show();
        ASSERT_TRUE(PumpUntil([&] {
            int w = 0, h = 0;
            window->ViewSize(w, h);
            return w == host.width && h == host.height && host.renders > 0 && gtk_widget_get_mapped(window->Window()) &&
                   Managed(window->Window());
        }));
        Pump(100);
    }
    void TearDown() override {
        window.reset();
        if (EnsureDisplay()) Pump(20);
    }
    GdkWindow* AreaWindow() { return gtk_widget_get_window(window->DrawingArea()); }

    // Members are destroyed in reverse order, so the host outlives the window that was built on
    // it.
    FakeViewHost host;
    std::unique_ptr<DesktopWindow> window;
};

TEST_F(WindowTest, PaintsTheBitmapPixelForPixel) {
    std::string path = ShotPath("qvz-window-test.png");
    // Starts at -1 so that the check below cannot pass unless a comparison has really run. Polling
    // is needed because the painted frame reaches the screen some time after the draw.
    int mismatches = -1;
    PumpUntil([&] {
        mismatches = ScreenMismatches(window->DrawingArea(), host.pixels.data(), host.width * 4, host.width,
                                      host.height, path);
        return mismatches == 0;
    }, 10000);
    EXPECT_EQ(mismatches, 0) << "screenshot in " << path;
}

// Real input through the server's test extension, at a point of the view.
class ServerInput {
public:
    ServerInput(GtkWidget* view, int x, int y) : display_(gdk_x11_display_get_xdisplay(gtk_widget_get_display(view))) {
        GdkWindow* window = gtk_widget_get_window(view);
        int rootX = 0, rootY = 0;
        gdk_window_get_origin(window, &rootX, &rootY);
        XTestFakeMotionEvent(display_, -1, rootX + x, rootY + y, 0);
        XFlush(display_);
    }
    void Click() {
        XTestFakeButtonEvent(display_, 1, True, 0);
        XTestFakeButtonEvent(display_, 1, False, 0);
        XFlush(display_);
    }
    void Key(KeySym keysym) {
        KeyCode code = XKeysymToKeycode(display_, keysym);
        XTestFakeKeyEvent(display_, code, True, 0);
        XTestFakeKeyEvent(display_, code, False, 0);
        XFlush(display_);
    }
    // The key with Control held.
    void ControlKey(KeySym keysym) {
        KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
        XTestFakeKeyEvent(display_, control, True, 0);
        Key(keysym);
        XTestFakeKeyEvent(display_, control, False, 0);
        XFlush(display_);
    }

private:
    Display* display_;
};

TEST_F(WindowTest, ClickAndKeysThroughTheServer) {
    ServerInput input(window->DrawingArea(), 50, 40);
    // Gives the window time to process the pointer motion before the button goes down.
    Pump(50);
    input.Click();
    ASSERT_TRUE(PumpUntil([&] { return host.events.size() >= 2; })) << host.events.size();
    EXPECT_EQ(host.events, (std::vector<std::string>{"down 50 40", "up 50 40"}));

    host.events.clear();
    input.Key(XK_a);
    input.Key(XK_Left);
    // Each key yields three events: key down, the player's key, key up. Without the clear above,
    // the two click events would count towards the six.
    ASSERT_TRUE(PumpUntil([&] { return host.events.size() >= 6; }));
    EXPECT_EQ(host.events, (std::vector<std::string>{
                               "keydown 65 97", "key 97 0", "keyup 65 97",  // the letter, and its text
                               "keydown 37 0", "key 1 0", "keyup 37 0",     // left arrow: key number 1
                           }));
}

// Accelerators run the commands' actions; Space goes to a focused field or
// button instead, and a movie that traps all keys gets every key.
TEST_F(WindowTest, AcceleratorsRunTheActionsUnlessTheMovieTakesTheKey) {
    // What the keys did, without the releases and Control's own press.
    auto pressed = [&] {
        std::vector<std::string> seen;
        for (const std::string& event : host.events)
            if (event.rfind("keyup", 0) != 0 && event != "keydown 17 0") seen.push_back(event);
        return seen;
    };
    ServerInput input(window->DrawingArea(), 50, 40);
    Pump(50);
    input.Key(XK_space);
    input.ControlKey(XK_m);
    ASSERT_TRUE(PumpUntil([&] { return pressed().size() >= 2; }));
    EXPECT_EQ(pressed(), (std::vector<std::string>{"command " + std::to_string(CMD_PLAY),
                                                   "command " + std::to_string(CMD_MUTE)}));

    host.events.clear();
    host.keyFocused = true;
    input.Key(XK_space);
    Pump(50);
    window->SetTrapKeys(true);
    input.ControlKey(XK_m);
    ASSERT_TRUE(PumpUntil([&] { return pressed().size() >= 3; }));
    EXPECT_EQ(pressed(), (std::vector<std::string>{"keydown 32 32", "key 32 0", "keydown 77 109"}));
}

// Whether the boolean state of a command's action is on.
bool ActionChecked(GActionGroup* actions, int command) {
    GVariant* state = g_action_group_get_action_state(actions, CommandActionName(command).c_str());
    bool checked = state && g_variant_get_boolean(state);
    if (state) g_variant_unref(state);
    return checked;
}

// The menus' actions follow the player's state: Play is checked while it plays.
TEST_F(WindowTest, ActionStatesFollowThePlayer) {
    GActionGroup* actions = gtk_widget_get_action_group(window->Window(), ACTION_GROUP_PREFIX);
    ASSERT_NE(actions, nullptr);
    auto playChecked = [&] { return ActionChecked(actions, CMD_PLAY); };
    EXPECT_FALSE(playChecked());
    host.playing = true;
    EXPECT_TRUE(PumpUntil(playChecked));
    std::string quality = CommandActionName(CMD_QUALITY_HIGH);
    GVariant* chosen = g_action_group_get_action_state(actions, quality.c_str());
    ASSERT_NE(chosen, nullptr);
    EXPECT_STREQ(g_variant_get_string(chosen, nullptr), "on");
    g_variant_unref(chosen);
    EXPECT_FALSE(g_action_group_get_action_enabled(actions, CommandActionName(CMD_LEAVE_FULL_SCREEN).c_str()));
}

// File > Open Movies in a New Window is checked as the settings file says
// and saves it when toggled; without a settings file it is disabled.
TEST_F(WindowTest, TheNewWindowSettingIsSavedWhenToggled) {
    GActionGroup* actions = gtk_widget_get_action_group(window->Window(), ACTION_GROUP_PREFIX);
    std::string name = CommandActionName(CMD_OPEN_IN_NEW_WINDOW);
    auto checked = [&] { return ActionChecked(actions, CMD_OPEN_IN_NEW_WINDOW); };
    EXPECT_TRUE(PumpUntil([&] { return !g_action_group_get_action_enabled(actions, name.c_str()); }));

    test::TempFolder temp{"setting-toggle"};
    KeyFileSettings store(temp.Path() + "/qvzplay/settings.ini");
    window->UseSettings(&store);
    EXPECT_TRUE(PumpUntil([&] { return g_action_group_get_action_enabled(actions, name.c_str()); }));
    EXPECT_FALSE(checked());
    window->RunCommand(CMD_OPEN_IN_NEW_WINDOW);
    EXPECT_TRUE(store.Load().openInNewWindow);
    EXPECT_TRUE(PumpUntil(checked));
    window->RunCommand(CMD_OPEN_IN_NEW_WINDOW);
    EXPECT_FALSE(store.Load().openInNewWindow);
    EXPECT_TRUE(PumpUntil([&] { return !checked(); }));
}

TEST_F(WindowTest, MenuAndFullScreenActOnlyOnAChange) {
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(window->Window()));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    // The menu bar is the first child packed into the window's box. The list returned by GTK is
    // ours to free, but the widgets in it are not.
    GtkWidget* menuBar = GTK_WIDGET(children->data);
    g_list_free(children);
    window->SetMenuShown(false);
    window->SetMenuShown(false);
    EXPECT_FALSE(gtk_widget_get_visible(menuBar));
    window->SetMenuShown(true);
    EXPECT_TRUE(gtk_widget_get_visible(menuBar));

    window->SetFullScreen(true);
    window->SetFullScreen(true);
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_FALSE(gtk_widget_get_visible(menuBar));
    window->SetFullScreen(false);
    EXPECT_FALSE(window->IsFullScreen());
    EXPECT_TRUE(gtk_widget_get_visible(menuBar));
    // Leaving full screen also goes to the player (it stops level 0).
    window->SetFullScreen(true);
    window->RunCommand(CMD_LEAVE_FULL_SCREEN);
    EXPECT_FALSE(window->IsFullScreen());
    EXPECT_EQ(host.events.back(), "command " + std::to_string(CMD_LEAVE_FULL_SCREEN));
}

TEST_F(WindowTest, AHugeMovieIsFittedToTheDesktop) {
    // The sizes change without a Repaint, so pixels still holds 200 x 150 pixels. With painting
    // off no bitmap claiming 20000 x 20000 is handed out.
    host.paint = false;
    host.width = host.height = 20000;
    window->FitWindowToMovie();
    Pump(200);
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window->Window()), &w, &h);
    GdkRectangle desk{};
    GdkDisplay* display = gtk_widget_get_display(window->Window());
    GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gtk_widget_get_window(window->Window()));
    ASSERT_NE(monitor, nullptr);
    // The work area leaves out panels and docks, so it is a stricter limit than the monitor's full
    // size.
    gdk_monitor_get_workarea(monitor, &desk);
    EXPECT_LE(w, desk.width);
    EXPECT_LE(h, desk.height);
}

TEST_F(WindowTest, EditCommandsBecomeKeyNumbers) {
    // Copy reaches the host through KeyPressed as key 10, while zooming passes through Command
    // with its number unchanged.
    window->RunCommand(CMD_EDIT_COPY);
    window->RunCommand(CMD_ZOOM_IN);
    EXPECT_EQ(host.events, (std::vector<std::string>{"key 10 0", "command " + std::to_string(CMD_ZOOM_IN)}));
}

// The real player in the window shows frame 0 of the demo exactly as the
// headless player renders it.
TEST(PlayerWindow, ShowsTheHeadlessFrame) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    const char* movie = "examples/demo.qvz";
    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(window.Create());
    host.OpenMovie(movie);
    ASSERT_TRUE(host.State().complete);
    // No tick has run yet; without a view none will.
    host.DetachView();
    int width = 0, height = 0;
    ASSERT_TRUE(host.MovieFrameSize(width, height));
    window.FitWindowToMovie();
    window.Show();
    ASSERT_TRUE(PumpUntil([&] {
        int w = 0, h = 0;
        window.ViewSize(w, h);
        return w == width && h == height && gtk_widget_get_mapped(window.Window());
    }));
    gtk_widget_queue_draw(window.DrawingArea());

    VirtualClock clock;
    PlayerHost quiet;
    Player headless(clock, quiet);
    ASSERT_EQ(FeedLocalFile(movie, [&](const uint8_t* bytes, size_t n) {
                  headless.PushBytes(bytes, n);
                  headless.CheckFirstFrame();
              }),
              FeedResult::DONE);
    headless.FinishLoad(true);
    ASSERT_TRUE(headless.display.SetViewSize(width, height));
    headless.display.Render();

    std::string path = ShotPath("qvz-player-window-test.png");
    const DeviceBitmap& bitmap = headless.display.deviceBitmap;
    int mismatches = -1;
    PumpUntil([&] {
        mismatches = ScreenMismatches(window.DrawingArea(), bitmap.bits, bitmap.stride, width, height, path);
        return mismatches == 0;
    }, 10000);
    EXPECT_EQ(host.GetPlayer().currentFrame, 0);
    EXPECT_EQ(mismatches, 0) << "screenshot in " << path;
}

// examples/NAME.qvzs compiled into FOLDER/NAME.qvz; its path, or "" when
// it does not compile.
std::string CompileExample(const std::string& name, const std::string& folder) {
    std::ifstream in("examples/" + name + ".qvzs");
    std::ostringstream source;
    source << in.rdbuf();
    AssemblerSyntax actions;
    CompileOptions options;
    options.actions = &actions;
    std::vector<uint8_t> movie;
    SourceError error;
    if (!in || !CompileMovieSource(source.str(), options, movie, error)) {
        ADD_FAILURE() << name << ": " << error.line << ": " << error.message;
        return "";
    }
    std::string path = folder + "/" + name + ".qvz";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()), std::streamsize(movie.size()));
    return path;
}

// Opens the movie in the window and shows it: true once the window is
// mapped with its view at the movie's size.
bool ShowMovie(PlayerWindowHost& host, DesktopWindow& window, const std::string& path, int width, int height) {
    if (!window.Create()) return false;
    window.SetApplication(TestApplication());
    host.OpenMovie(path);
    if (!host.State().complete) return false;
    window.FitWindowToMovie();
    window.Show();
    return PumpUntil([&] {
        int w = 0, h = 0;
        window.ViewSize(w, h);
        return w == width && h == height && gtk_widget_get_mapped(window.Window()) && Managed(window.Window());
    });
}

// A real click on a button of the buttons example runs its release actions:
// the panel turns red in the player's bitmap.
TEST(PlayerWindow, AClickOnAButtonChangesTheStage) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    test::TempFolder temp{"click-test"};
    const std::string folder = temp.Path();
    std::string path = CompileExample("buttons", folder);
    ASSERT_FALSE(path.empty());

    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(ShowMovie(host, window, path, 320, 240));
    Player& player = host.GetPlayer();
    auto panel = [&] { return player.display.deviceBitmap.bits ? PixelAt(player.display.deviceBitmap, 160, 80) & 0xFFFFFF : 0u; };
    ASSERT_TRUE(PumpUntil([&] { return panel() == 0x707070; }));
    ServerInput input(window.DrawingArea(), 50, 190);
    ASSERT_TRUE(PumpUntil([&] { return player.input.buttons.current != nullptr; }));
    input.Click();
    EXPECT_TRUE(PumpUntil([&] { return panel() == 0xE04040; })) << std::hex << panel();
}

// The variable `name` of the movie's root clip, as text.
std::string NameVariable(Player& player) {
    ScriptValue value;
    GetVariable(player.scripts->engine, &player, "name", value);
    char* text = value.tag == VALUE_UNDEFINED ? nullptr : ToString(player.scripts->engine.Rules(), value);
    std::string result = text ? text : "";
    FreeText(text);
    DestroyValue(value);
    return result;
}

// The example's input field (20, 60 to 160, 84 in view pixels) typed into
// and pasted into through the X server: the bound variable follows, and the
// field on screen is the headless player's after the same edits.
TEST(PlayerWindow, TypingAndPastingIntoTheInputField) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    test::TempFolder temp{"typing-window-test"};
    const std::string folder = temp.Path();
    std::string path = CompileExample("fields", folder);
    ASSERT_FALSE(path.empty());

    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(ShowMovie(host, window, path, 320, 240));
    Player& player = host.GetPlayer();
    ServerInput input(window.DrawingArea(), 100, 72);
    Pump(50);
    input.Click();
    ASSERT_TRUE(PumpUntil([&] { return player.input.textFocus != nullptr; }));
    input.Key(XK_End);
    for (KeySym key : {XK_z, XK_e, XK_d}) input.Key(key);
    EXPECT_TRUE(PumpUntil([&] { return NameVariable(player) == "Your namezed"; })) << NameVariable(player);

    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "Ada", -1);
    // The player hears of the new text without waiting for it.
    ASSERT_TRUE(PumpUntil([&] { return (FocusedFieldAbilities(player) & EDIT_ABILITY_PASTE) != 0; }));
    input.ControlKey(XK_a);
    input.ControlKey(XK_v);
    EXPECT_TRUE(PumpUntil([&] { return NameVariable(player) == "Ada"; })) << NameVariable(player);

    // The same clicks and keys headless, with the same text on its clipboard.
    VirtualClock clock;
    PlayerHost quiet;
    Player headless(clock, quiet);
    PlayerClipHost scripts(headless);
    MemoryClipboard clipboard;
    clipboard.WriteText("Ada", 3);
    headless.clipboard = &clipboard;
    ASSERT_EQ(FeedLocalFile(path, [&](const uint8_t* bytes, size_t n) {
                  headless.PushBytes(bytes, n);
                  headless.CheckFirstFrame();
              }),
              FeedResult::DONE);
    headless.FinishLoad(true);
    ASSERT_TRUE(headless.display.SetViewSize(320, 240));
    headless.display.Render();
    headless.input.MouseMove({100, 72}, false);
    headless.input.MouseDown({100, 72});
    headless.input.MouseUp({100, 72});
    for (uint32_t key : {4u, uint32_t('z'), uint32_t('e'), uint32_t('d'), 12u, 11u}) headless.input.KeyPressed(key, 0);
    headless.display.Render();
    ASSERT_EQ(NameVariable(headless), "Ada");

    // Only the field: the score beside it counts frames, which differ.
    const DeviceBitmap& bitmap = headless.display.deviceBitmap;
    const uint8_t* field = bitmap.bits + 60 * size_t(bitmap.stride) + 20 * 4;
    std::string shot = ShotPath("qvz-typing-window-test.png");
    int mismatches = -1;
    PumpUntil([&] {
        GdkPixbuf* all = gdk_pixbuf_get_from_window(gtk_widget_get_window(window.DrawingArea()), 0, 0, 320, 240);
        if (!all) return false;
        GdkPixbuf* part = gdk_pixbuf_new_subpixbuf(all, 20, 60, 140, 24);
        int channels = gdk_pixbuf_get_n_channels(part), rowstride = gdk_pixbuf_get_rowstride(part);
        const guchar* data = gdk_pixbuf_read_pixels(part);
        mismatches = 0;
        for (int y = 0; y < 24; y++)
            for (int x = 0; x < 140; x++) {
                const guchar* s = data + y * rowstride + x * channels;
                const uint8_t* d = field + size_t(y) * size_t(bitmap.stride) + size_t(x) * 4;
                if (s[0] != d[2] || s[1] != d[1] || s[2] != d[0]) mismatches++;
            }
        gdk_pixbuf_save(all, shot.c_str(), "png", nullptr, nullptr);
        g_object_unref(part);
        g_object_unref(all);
        return mismatches == 0;
    }, 5000);
    EXPECT_EQ(mismatches, 0) << "screenshot in " << shot;
}

// File > Export Video after its save dialog: the player program exports the
// window's movie under the progress dialog, into a file ffprobe reads whole.
TEST(PlayerWindow, ExportVideoWritesAFile) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(window.Create());
    host.OpenMovie("examples/demo.qvz");
    ASSERT_TRUE(host.State().complete);
    window.FitWindowToMovie();
    window.Show();
    window.SetExportProgram(QVZPLAY_PROGRAM);
    test::TempFolder temp{"export-test"};
    const std::string folder = temp.Path();
    std::string video = folder + "/demo.mp4";
    window.ExportVideoTo(video);
    std::string probe = test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                          "stream=codec_type,width,nb_read_frames", "-of", "compact=p=0", video})
                            .output;
    EXPECT_EQ(probe.substr(0, probe.find('\n')), "codec_type=video|width=320|nb_read_frames=24") << probe;
    EXPECT_NE(probe.find("codec_type=audio"), std::string::npos) << probe;
}

// Counts the pages of a PDF with pdfinfo (poppler-utils); -1 when it fails.
int PdfPages(const std::string& path) {
    test::ProgramRun run = test::RunProgram({"pdfinfo", path});
    size_t at = run.output.find("Pages:");
    return run.status == 0 && at != std::string::npos ? std::atoi(run.output.c_str() + at + 6) : -1;
}

TEST(PlayerWindow, PrintOpensTheDialogAndExportsEveryFrame) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(window.Create());
    host.OpenMovie("examples/demo.qvz");
    ASSERT_TRUE(host.State().complete);
    window.Show();
    Player& player = host.GetPlayer();
    // The dialog is cancelled as soon as it shows; the mouse is ignored
    // meanwhile.
    struct Seen {
        Player& player;
        bool dialog = false;
        bool mouseIgnored = false;
    } seen{player};
    guint timer = g_timeout_add(50, [](gpointer data) -> gboolean {
        auto* s = static_cast<Seen*>(data);
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next) {
            if (std::string(G_OBJECT_TYPE_NAME(w->data)) != "GtkPrintUnixDialog" || !gtk_widget_get_visible(GTK_WIDGET(w->data)))
                continue;
            s->dialog = true;
            s->mouseIgnored = s->player.printDialogOpen;
            gtk_dialog_response(GTK_DIALOG(w->data), GTK_RESPONSE_CANCEL);
        }
        g_list_free(windows);
        return G_SOURCE_CONTINUE;
    }, &seen);
    window.RunCommand(CMD_PRINT);
    g_source_remove(timer);
    EXPECT_TRUE(seen.dialog);
    EXPECT_TRUE(seen.mouseIgnored);
    EXPECT_FALSE(player.printDialogOpen);

    test::TempFolder temp{"print-test"};
    const std::string folder = temp.Path();
    std::string pdf = folder + "/demo.pdf";
    auto print = [&](PrintDevice& printer) { PrintMovie(player, printer, {}, PRINT_FROM_REQUEST); };
    EXPECT_EQ(PrintThroughGtk(player, nullptr, print, GTK_PRINT_OPERATION_ACTION_EXPORT, pdf),
              GTK_PRINT_OPERATION_RESULT_APPLY);
    EXPECT_EQ(PdfPages(pdf), 24);
}

// A projector's payload plays as level 0, with the program as its address.
TEST(PlayerWindow, PlaysAProjectorPayload) {
    std::vector<uint8_t> movie;
    ASSERT_EQ(FeedLocalFile("examples/demo.qvz",
                            [&](const uint8_t* bytes, size_t n) { movie.insert(movie.end(), bytes, bytes + n); }),
              FeedResult::DONE);
    test::TempFolder temp{"payload-test"};
    const std::string folder = temp.Path();
    std::string program = folder + "/program", projector = folder + "/projector";
    FILE* out = std::fopen(program.c_str(), "wb");
    std::fputs("not really a program", out);
    std::fclose(out);
    std::string error;
    ASSERT_TRUE(WriteProjectorFile(program, movie.data(), movie.size(), projector, error)) << error;

    int fd = open(projector.c_str(), O_RDONLY | O_CLOEXEC);
    ProjectorPayload payload = FindProjectorPayload(fd);
    ASSERT_TRUE(payload.found);
    PlayerWindowHost host;
    EXPECT_TRUE(host.LoadPayload(fd, payload, projector));
    close(fd);
    ViewState state = host.State();
    EXPECT_TRUE(state.complete);
    EXPECT_EQ(host.GetPlayer().declaredLength, int32_t(movie.size()));
    EXPECT_EQ(host.BaseUrl(), PathToAddress(projector));
}

}  // namespace
}  // namespace qvz

namespace qvz {
namespace {

// Opening a file that is no playable movie shows the file and the reason in
// the message bar and leaves the movie that plays; a cut-off movie plays
// what it has and says how much that is.
TEST(PlayerWindow, AFailedOpenKeepsThePlayingMovie) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    std::vector<uint8_t> demo;
    ASSERT_EQ(FeedLocalFile("examples/demo.qvz",
                            [&](const uint8_t* bytes, size_t n) { demo.insert(demo.end(), bytes, bytes + n); }),
              FeedResult::DONE);
    test::TempFolder temp{"open-test"};
    const std::string folder = temp.Path();
    auto write = [&](const std::string& name, const void* bytes, size_t size) {
        std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary).write(static_cast<const char*>(bytes), std::streamsize(size));
        return path;
    };
    std::string text = write("text.qvz", "just some text\n", 15);
    std::string shortFile = write("short.qvz", "QVZ", 3);
    // A header that declares nearly 2 GiB, more than the budget holds.
    std::string huge = write("huge.qvz", "QVZ\x06\xF0\xFF\xFF\x7F\x50\x00", 10);
    std::string cut = write("cut.qvz", demo.data(), 300);
    std::string missing = folder + "/missing.qvz";

    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(window.OpenMovie("examples/demo.qvz").opened);
    EXPECT_EQ(window.MessageText(), "");
    struct Case {
        std::string path, message;
    };
    const Case failures[] = {
        {missing, "cannot read " + missing + ": No such file or directory"},
        {folder, "cannot read " + folder + ": Is a directory"},
        {text, text + " is not a movie"},
        {shortFile, shortFile + " is not a movie"},
        {huge, huge + " is larger than the memory budget allows"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.path);
        OpenResult result = window.OpenMovie(c.path);
        EXPECT_FALSE(result.opened);
        EXPECT_EQ(window.MessageText(), c.message);
        EXPECT_TRUE(host.State().complete) << "the demo still plays";
        EXPECT_EQ(host.GetPlayer().declaredLength, int32_t(demo.size()));
    }

    OpenResult partial = window.OpenMovie(cut);
    EXPECT_TRUE(partial.opened);
    EXPECT_EQ(window.MessageText(), cut + ": incomplete (300 of " + std::to_string(demo.size()) + " bytes)");
    EXPECT_TRUE(host.State().loaded);
    EXPECT_FALSE(host.State().complete);

    window.RunCommand(CMD_CLOSE_MOVIE);
    EXPECT_EQ(window.MessageText(), "");
}

// A movie opened from an address: until its first bytes are in, the movie
// that plays goes on; bytes that are no movie, or a transfer that fails,
// leave it playing and say so in the message bar; a movie replaces it and
// names the window.
TEST(PlayerWindow, AnAddressReplacesThePlayingMovieOnlyWithAMovie) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    std::string demo;
    FeedLocalFile("examples/demo.qvz", [&](const uint8_t* bytes, size_t n) {
        demo.append(reinterpret_cast<const char*>(bytes), n);
    });
    testing::LoopbackServer server([&](const testing::HttpRequest& request) {
        testing::HttpReply reply;
        if (request.target == "/demo.qvz") reply.body = demo;
        else if (request.target == "/text.qvz") reply.body = "just some text\n";
        else reply.status = 404;
        return reply;
    });
    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(window.Create());
    test::TempFolder temp{"address-open-test"};
    std::string local = temp.Path() + "/local.qvz";
    std::filesystem::copy_file("examples/demo.qvz", local);
    ASSERT_TRUE(window.OpenMovie(local).opened);
    auto title = [&] { return std::string(gtk_window_get_title(GTK_WINDOW(window.Window()))); };
    struct Case {
        std::string address, message;
    };
    const Case failures[] = {
        {server.Url("/text.qvz"), server.Url("/text.qvz") + " is not a movie"},
        {server.Url("/missing.qvz"), "cannot read " + server.Url("/missing.qvz") + ": the transfer failed"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.address);
        OpenResult result = window.OpenMovie(c.address);
        EXPECT_TRUE(result.opened && result.pending);
        EXPECT_TRUE(PumpUntil([&] { return window.MessageText() == c.message; })) << window.MessageText();
        EXPECT_TRUE(host.State().complete) << "the local movie still plays";
        EXPECT_STREQ(host.GetPlayer().url.Get(), PathToAddress(local).c_str());
        EXPECT_EQ(title(), "local.qvz \u2014 QVZ Player");
    }
    EXPECT_TRUE(window.OpenMovie(server.Url("/demo.qvz")).opened);
    EXPECT_EQ(window.MessageText(), "");
    EXPECT_TRUE(PumpUntil([&] { return host.State().complete && title() == server.Url("/demo.qvz") + " \u2014 QVZ Player"; }))
        << title();
    EXPECT_STREQ(host.GetPlayer().url.Get(), server.Url("/demo.qvz").c_str());
}

// The title names the movie that plays, which joins the recent files; the
// context menu over the stage ends with the window's own commands; the
// status line shows the frame and the sound's level.
TEST(PlayerWindow, TitleRecentFilesAndContextMenu) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(window.Create());
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window.Window())), "QVZ Player");
    ASSERT_TRUE(window.OpenMovie("examples/demo.qvz").opened);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window.Window())), "demo.qvz \u2014 QVZ Player");
    gchar* uri = g_filename_to_uri(std::filesystem::absolute("examples/demo.qvz").c_str(), nullptr, nullptr);
    EXPECT_TRUE(gtk_recent_manager_has_item(gtk_recent_manager_get_default(), uri)) << uri;
    g_free(uri);
    EXPECT_FALSE(window.OpenMovie("/nonexistent.qvz").opened);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window.Window())), "demo.qvz \u2014 QVZ Player");

    std::vector<int> tail;
    for (const MenuItem& item : window.ContextMenuItems()) tail.push_back(item.command);
    ASSERT_GE(tail.size(), 4u);
    tail.erase(tail.begin(), tail.end() - 4);
    EXPECT_EQ(tail, (std::vector<int>{0, CMD_OPEN_LOCATION, CMD_CREATE_PROJECTOR, CMD_FULL_SCREEN}));

    // The status line follows the frames and the sound's level.
    window.RunCommand(CMD_MUTE);
    EXPECT_TRUE(host.State().muted);
    std::string frames = " of " + std::to_string(host.GetPlayer().frameCount);
    EXPECT_TRUE(PumpUntil([&] {
        std::string line = window.StatusLine();
        return line.rfind("Frame ", 0) == 0 && line.find(frames) != std::string::npos &&
               line.find("Muted") != std::string::npos;
    }, 2000)) << window.StatusLine();
    window.RunCommand(CMD_MUTE);
    window.RunCommand(CMD_VOLUME_DOWN);
    EXPECT_FALSE(host.State().muted);
    EXPECT_EQ(host.State().volume, 90);

    window.RunCommand(CMD_CLOSE_MOVIE);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window.Window())), "QVZ Player");
    EXPECT_TRUE(PumpUntil([&] { return window.StatusLine().empty(); }, 2000)) << window.StatusLine();
}

}  // namespace
}  // namespace qvz

namespace qvz {
namespace {

// The demo played by the headless player at a given view size, stepped to
// the frames the window reaches.
class HeadlessDemo {
public:
    HeadlessDemo(int width, int height) : player_(clock_, quiet_) {
        FeedLocalFile("examples/demo.qvz", [&](const uint8_t* bytes, size_t n) {
            player_.PushBytes(bytes, n);
            player_.CheckFirstFrame();
        });
        player_.FinishLoad(true);
        player_.display.SetViewSize(width, height);
    }
    // Ticks as the headless run does until the root timeline is at `frame`.
    void StepTo(int frame) {
        for (int guard = 0; player_.currentFrame != frame && guard < 10000; guard++) {
            ticks_++;
            clock_.Set(int64_t(ticks_) * player_.frameInterval);
            player_.Tick(true);
        }
    }
    // The whole view drawn afresh, so that nothing an earlier frame drew
    // can stay behind in it.
    const DeviceBitmap& Render() {
        player_.InvalidateAll();
        player_.display.Render();
        return player_.display.deviceBitmap;
    }
    Player& Get() { return player_; }

private:
    VirtualClock clock_;
    PlayerHost quiet_;
    Player player_;
    int ticks_ = 0;
};

// Every repaint of the window's view (width x height) shows exactly the
// headless render of the same frame at the same size, frame after frame as
// the demo's stroked triangle outline spins, and after Close Movie the stage
// is the headless empty stage, with nothing of the last frame. The test
// steps the frames itself, on the window's own loop.
void ExpectRepaintsMatchHeadless(PlayerWindowHost& host, DesktopWindow& window, int width, int height,
                                 const char* shotName) {
    Player& player = host.GetPlayer();
    HeadlessDemo headless(width, height);
    std::string path = ShotPath(shotName);
    auto matches = [&](const DeviceBitmap& expected) {
        int mismatches = -1;
        PumpUntil([&] {
            mismatches = ScreenMismatches(window.DrawingArea(), expected.bits, expected.stride, width, height, path);
            return mismatches == 0;
        }, 5000);
        return mismatches;
    };
    int frames = 0;
    for (int round = 0; round < 12; round++) {
        SCOPED_TRACE("frame " + std::to_string(player.currentFrame));
        headless.StepTo(player.currentFrame);
        ASSERT_EQ(matches(headless.Render()), 0) << "screenshot in " << path; if (round == 5) std::filesystem::copy_file(path, path + ".frame5.png", std::filesystem::copy_options::overwrite_existing);
        int before = player.currentFrame;
        ASSERT_TRUE(PumpUntil([&] {
            player.Tick(true);
            return player.currentFrame != before;
        }));
        frames++;
    }
    EXPECT_GE(frames, 12);

    window.RunCommand(CMD_CLOSE_MOVIE);
    headless.Get().CloseMovie();
    EXPECT_EQ(matches(headless.Render()), 0) << "after Close Movie; screenshot in " << path;
}

// The view scaled to 1.5 times the movie.
TEST(PlayerWindow, RepaintsMatchHeadlessRendersFrameAfterFrame) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    constexpr int WIDTH = 480, HEIGHT = 360;
    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(window.Create());
    ASSERT_TRUE(window.OpenMovie("examples/demo.qvz").opened);
    host.GetPlayer().StopTimer();
    gtk_widget_set_size_request(window.DrawingArea(), WIDTH, HEIGHT);
    window.Show();
    ASSERT_TRUE(PumpUntil([&] {
        int w = 0, h = 0;
        window.ViewSize(w, h);
        return w == WIDTH && h == HEIGHT && gtk_widget_get_mapped(window.Window());
    }));
    ExpectRepaintsMatchHeadless(host, window, WIDTH, HEIGHT, "qvz-repaint-test.png");
}

// Full screen under a window manager (F11's action): the view covers the
// whole 1280x1024 screen, a scale of 3.2 with bands above and below, and
// shows exactly the headless frames of that size.
TEST(PlayerWindow, FullScreenRepaintsMatchHeadlessUnderAWindowManager) {
    if (!EnsureDisplay()) GTEST_SKIP() << "no X server (install xvfb)";
    constexpr int WIDTH = 1280, HEIGHT = 1024;
    GdkRectangle screen{};
    gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &screen);
    if (screen.width != WIDTH || screen.height != HEIGHT)
        GTEST_SKIP() << "the display is not " << WIDTH << "x" << HEIGHT;
    ASSERT_TRUE(HasWindowManager()) << "no window manager (install openbox)";
    PlayerWindowHost host;
    DesktopWindow window(host, false);
    ASSERT_TRUE(window.Create());
    window.SetApplication(TestApplication());
    ASSERT_TRUE(window.OpenMovie("examples/demo.qvz").opened);
    host.GetPlayer().StopTimer();
    window.FitWindowToMovie();
    window.Show();
    // The manager acts on a request for full screen once it manages the window.
    ASSERT_TRUE(PumpUntil([&] { return Managed(window.Window()); }));
    window.RunCommand(CMD_FULL_SCREEN);
    // The manager has made it full screen once the window says so and the
    // view has been given the whole screen.
    ASSERT_TRUE(PumpUntil([&] {
        int w = 0, h = 0;
        window.ViewSize(w, h);
        GdkWindow* frame = gtk_widget_get_window(window.Window());
        return frame && (gdk_window_get_state(frame) & GDK_WINDOW_STATE_FULLSCREEN) && w == WIDTH && h == HEIGHT;
    })) << "the window did not become full screen";
    ExpectRepaintsMatchHeadless(host, window, WIDTH, HEIGHT, "qvz-full-screen-test.png");
}

}  // namespace
}  // namespace qvz
