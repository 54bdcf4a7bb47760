// The panel's window in the test process, on a private Xvfb managed by the
// real Orvane: the window is driven through XTest at the places GTK gives
// its widgets, and through GTK where no input is involved.
#pragma once

#include "support/orvtest.hpp"  // gtest before the X headers

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panel/fake_orvane.hpp"
#include "panel/api.hpp"
#include "panel/interface.hpp"

namespace paneltest {

using orvtest::Ms;

// Where the screenshots of the pages go (kept for looking at them).
inline std::string ShotDir() {
  const std::string dir = std::string(ORV_BIN_DIR) + "/../tests/panel-shots";
  std::filesystem::create_directories(dir);
  return dir;
}

// The notebook's pages: a test shows the page it works on before it clicks.
enum PageIndex { kTheme = 0, kOpenGL, kSound, kMouse, kPanel, kScreens, kSpeed, kUpperBar, kPolicy, kHint };

class PanelWindowTest : public ::testing::Test {
 protected:
  // The Xvfb options and Orvane's resources of the suite.
  static orvtest::ServerOptions SuiteServerOptions() { return {}; }

  static void StartSuite(const orvtest::ServerOptions& options, const std::string& resources,
                         bool start_wm = true) {
    server_ = new orvtest::Server(options);
    ASSERT_TRUE(server_->Ok());
    wm_home_ = new orvtest::Home();
    client_ = new orvtest::Client(server_->DisplayName());
    ASSERT_TRUE(client_->Ok());
    orvtest::LoadResources(client_->dpy(), resources);
    if (start_wm) {
      wm_ = new orvtest::WMProcess(server_->WMDisplayName(), *wm_home_);
      ASSERT_TRUE(wm_->WaitUntilOwnsRoot());
    }
    // The toolkit with nothing of the desktop's: no settings files, no
    // accessibility bus, no settings daemon.
    setenv("DISPLAY", server_->DisplayName().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("XDG_CONFIG_HOME", wm_home_->File("config").c_str(), 1);
    setenv("XDG_DATA_HOME", wm_home_->File("data").c_str(), 1);
    unsetenv("GTK_THEME");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // A toolkit warning is a fault of the panel's.
    for (const char* domain : {"Gtk", "Gdk", "GLib", "GLib-GObject", "GLib-GIO", "Pango"})
      g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL),
                        [](const gchar* d, GLogLevelFlags, const gchar* message, gpointer) {
                          ADD_FAILURE() << d << ": " << message;
                        },
                        nullptr);
    struct sigaction sa {};
    sa.sa_handler = sigpipe;
    sigaction(SIGPIPE, &sa, nullptr);
  }
  static void StopSuite() {
    if (wm_) {
      EXPECT_TRUE(wm_->Alive()) << "Orvane ended during the suite";
      delete wm_;
    }
    delete client_;
    delete wm_home_;
    delete server_;
    wm_ = nullptr, client_ = nullptr, wm_home_ = nullptr, server_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(server_, nullptr);
    home = std::make_unique<orvtest::Home>();
    setenv("HOME", home->Path().c_str(), 1);
  }
  void TearDown() override {
    if (HasFailure() && window) {
      Shot("failure-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
      std::string tree;
      DescribeTree(window, 0, tree);
      fprintf(stderr, "%s", tree.c_str());
    }
    destroy_Orvane_control_panel();
    window = nullptr;
    Pump();
  }

  // A discovery file of this host for `port`.
  void Discover(const std::string& display, int port) {
    ASSERT_TRUE(home->Write(".Orvanesocket;" + thisHostName() + ";" + display, std::to_string(port)));
  }
  // Searches, builds and shows the window, and waits until it is on the screen.
  void Open() {
    ASSERT_EQ(lookforORV(servers), 0);
    window = create_Orvane_control_panel(servers);
    gtk_widget_add_events(window, GDK_PROPERTY_CHANGE_MASK);
    g_signal_connect(window, "property-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventProperty* e, gpointer self) {
                       if (e->atom == gdk_atom_intern_static_string("ORV_TEST_MARK"))
                         static_cast<PanelWindowTest*>(self)->marks_seen_++;
                       return FALSE;
                     }),
                     this);
    gtk_widget_show(window);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(window) && client_->Viewable(Xid()); }, 10000));
    // The first frame drawn, so that screenshots and clicks find it.
    ASSERT_TRUE(PumpUntil([&] { return Drawn(); }, 5000));
  }

  // Runs the toolkit's pending work.
  static void Pump() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  // Runs the toolkit until `pred` holds.
  static bool PumpUntil(const std::function<bool()>& pred, int timeout_ms = 5000) {
    return orvtest::WaitFor(
        [&] {
          Pump();
          return pred();
        },
        Ms(timeout_ms));
  }
  // Everything sent to the window so far handled: the test changes a
  // property of the window, and the window hears of it after every event
  // that came before (GDK holds events back between two frames, so a
  // round trip alone is not enough).
  void Settle() {
    if (!window) {
      Pump();
      return;
    }
    const Atom mark = client_->Intern("ORV_TEST_MARK");
    const long serial = ++mark_serial_;
    XChangeProperty(client_->dpy(), Xid(), mark, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&serial), 1);
    client_->Sync();
    EXPECT_TRUE(PumpUntil([&] { return marks_seen_ >= serial; }, 10000)) << "the window hears nothing";
    Pump();
  }

  GtkWidget* W(const char* name) {
    GtkWidget* w = lookup_widget(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  Window Xid() { return gdk_x11_window_get_xid(gtk_widget_get_window(window)); }

  // Root coordinates of a point of `w` (its centre by default).
  std::pair<int, int> RootPoint(GtkWidget* w, int dx = -1, int dy = -1) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int x = 0, y = 0, ox = 0, oy = 0;
    gtk_widget_translate_coordinates(w, window, dx < 0 ? a.width / 2 : dx, dy < 0 ? a.height / 2 : dy, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(window), &ox, &oy);
    return {ox + x, oy + y};
  }
  void ClickOn(const char* name) {
    auto [x, y] = RootPoint(W(name));
    client_->ClickAt(x, y);
    Settle();
  }
  void ShowPage(int page) {
    gtk_notebook_set_current_page(GTK_NOTEBOOK(W("notebook1")), page);
    Settle();
    ASSERT_TRUE(PumpUntil([&] { return Drawn(); }, 5000));
  }
  // The window as the server shows it, into the shots directory.
  std::string Shot(const std::string& name) {
    // Drawn anew, and the drawing on the server, before it is read back.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    int painted = 0;
    const gulong id = g_signal_connect(clock, "after-paint",
                                       G_CALLBACK(+[](GdkFrameClock*, gpointer n) { ++*static_cast<int*>(n); }),
                                       &painted);
    gtk_widget_queue_draw(window);
    EXPECT_TRUE(PumpUntil([&] { return painted > 0; }, 5000)) << "the window is not drawn";
    g_signal_handler_disconnect(clock, id);
    gdk_display_sync(gdk_display_get_default());
    const auto img = orvtest::Capture(client_->dpy(), Xid());
    const std::string path = ShotDir() + "/" + name + ".png";
    if (!img || !orvtest::WritePng(*img, path)) {
      ADD_FAILURE() << "no screenshot " << path;
      return "";
    }
    return path;
  }

  std::string Text(const char* entry) { return gtk_entry_get_text(GTK_ENTRY(W(entry))); }
  bool Active(const char* radio) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(W(radio))); }
  double Value(const char* scale) { return gtk_range_get_value(GTK_RANGE(W(scale))); }
  bool Visible(const char* name) { return gtk_widget_get_visible(W(name)); }
  // The message on top of the status bar ("" when none).
  std::string StatusText() {
    GtkWidget* area = gtk_statusbar_get_message_area(GTK_STATUSBAR(W("statusbar1")));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    std::string t = children ? gtk_label_get_text(GTK_LABEL(children->data)) : "";
    g_list_free(children);
    return t;
  }

  static orvtest::Server* server_;
  static orvtest::Home* wm_home_;
  static orvtest::Client* client_;
  static orvtest::WMProcess* wm_;

  std::unique_ptr<orvtest::Home> home;  // the panel's HOME, with the discovery files
  std::vector<ServerEntry> servers;
  GtkWidget* window = nullptr;
  long mark_serial_ = 0, marks_seen_ = 0;

 private:
  // Every widget with its place and the size it needs, for a failure.
  static void DescribeTree(GtkWidget* w, int depth, std::string& out) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    int min_w = 0, min_h = 0, nat = 0;
    gtk_widget_get_preferred_width(w, &min_w, &nat);
    gtk_widget_get_preferred_height(w, &min_h, &nat);
    char line[256];
    snprintf(line, sizeof line, "%*s%s %s %d,%d %dx%d needs %dx%d%s\n", depth * 2, "", G_OBJECT_TYPE_NAME(w),
             gtk_widget_get_name(w), a.x, a.y, a.width, a.height, min_w, min_h,
             gtk_widget_get_visible(w) ? "" : " hidden");
    out += line;
    if (!GTK_IS_CONTAINER(w)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* c = children; c; c = c->next) DescribeTree(GTK_WIDGET(c->data), depth + 1, out);
    g_list_free(children);
  }
  // True once the window shows more than its background colour.
  bool Drawn() {
    gdk_display_sync(gdk_display_get_default());
    const auto img = orvtest::Capture(client_->dpy(), Xid());
    if (!img || img->pixels.empty()) return false;
    const uint32_t bg = img->pixels[0];
    return img->Count(bg) < img->pixels.size() * 9 / 10;
  }
};

inline orvtest::Server* PanelWindowTest::server_ = nullptr;
inline orvtest::Home* PanelWindowTest::wm_home_ = nullptr;
inline orvtest::Client* PanelWindowTest::client_ = nullptr;
inline orvtest::WMProcess* PanelWindowTest::wm_ = nullptr;

}  // namespace paneltest
