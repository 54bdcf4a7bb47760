// The real Orvane_control_panel program on a private Xvfb managed by the
// real Orvane, talking to fake window managers: how it starts, what it
// prints, and every way it ends.
#include "panel/panel_fixture.hpp"  // gtest before the X headers

#include <X11/Xatom.h>
#include <signal.h>
#include <sys/stat.h>

#include <memory>

namespace paneltest {
namespace {

using orvtest::Ms;

const char* const kTitle = "Orvane control panel - V1.3";

class PanelProgram : public PanelWindowTest {
 protected:
  static void SetUpTestSuite() { StartSuite({}, "ORV.HintEnable: False\n"); }
  static void TearDownTestSuite() { StopSuite(); }

  // Where a widget's centre lies inside the program's window: measured on
  // the same window built in this process, with the same style and fonts.
  std::pair<int, int> OffsetInWindow(const char* name) {
    FakeOrvane fake;
    Discover(":9.0", fake.Port());
    Open();
    int x = -1, y = -1;
    GtkAllocation a;
    gtk_widget_get_allocation(W(name), &a);
    gtk_widget_translate_coordinates(W(name), window, a.width / 2, a.height / 2, &x, &y);
    destroy_Orvane_control_panel();
    window = nullptr;
    Pump();
    EXPECT_EQ(unlink(home->File(".Orvanesocket;" + thisHostName() + ";:9.0").c_str()), 0);
    return {x, y};
  }
  void Start() {
    orvtest::WMOptions o;
    o.norc = false;
    o.binary = ORV_BIN_DIR "/Orvane_control_panel";
    o.theme_dir = home->Path();
    o.env = {{"GDK_BACKEND", "x11"}, {"NO_AT_BRIDGE", "1"}, {"GSETTINGS_BACKEND", "memory"},
             {"XDG_CONFIG_HOME", home->File("config")}};
    panel = std::make_unique<orvtest::WMProcess>(server_->DisplayName(), *home, o);
  }
  void TearDown() override {
    PanelWindowTest::TearDown();
    panel.reset();
  }
  // The panel's window once it is on the screen.
  Window PanelWindow() {
    Window w = None;
    EXPECT_TRUE(orvtest::WaitFor(
        [&] {
          w = client_->FindByName(kTitle);
          return w != None && client_->Viewable(w);
        },
        Ms(15000)))
        << panel->Stderr();
    return w;
  }
  // Waits for the program to end by itself, with status 0.
  void ExpectExitZero() {
    const auto st = panel->WaitExit(Ms(10000));
    ASSERT_TRUE(st.has_value()) << "still running";
    EXPECT_EQ(*st, (orvtest::ExitStatus{true, 0, 0})) << orvtest::Describe(*st) << "\n" << panel->Stderr();
  }

  std::unique_ptr<orvtest::WMProcess> panel;
};

TEST_F(PanelProgram, WithoutWindowManagersItEndsBeforeAWindow) {
  struct Row {
    const char* what;
    bool unreadable;
    const char* message;
  } rows[] = {
      {"no discovery file", false, "Error: no config files found\n"},
      {"an unreadable one", true, "fread"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    home = std::make_unique<orvtest::Home>();
    if (r.unreadable) {
      ASSERT_EQ(mkdir(home->File(".Orvanesocket;elsewhere;:0.0").c_str(), 0700), 0);
    }
    Start();
    ASSERT_NO_FATAL_FAILURE(ExpectExitZero());
    EXPECT_NE(panel->Stderr().find(r.message), std::string::npos) << panel->Stderr();
    EXPECT_EQ(client_->FindByName(kTitle), static_cast<Window>(None));
  }
}

TEST_F(PanelProgram, StartsOnTheLeftEdgeAndCloses) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  // A window manager that is gone left its file behind.
  const int dead = [] {
    FakeOrvane gone;
    return gone.Port();
  }();
  Discover(":1.0", dead);
  // The cascade then places the next window further right.
  const Window first = client_->CreateWindow({});
  ORV_ASSERT_WAIT(client_->Viewable(first), 5000);
  Start();
  const Window w = PanelWindow();
  ASSERT_NE(w, static_cast<Window>(None));
  ASSERT_TRUE(fake.WaitFor([](auto& m) { return !m.empty() && m.back().code == AskForInfos; }));
  EXPECT_NE(panel->Stdout().find("Removing " + home->File(".Orvanesocket;" + thisHostName() + ";:1.0") + "\n"),
            std::string::npos)
      << panel->Stdout();
  EXPECT_FALSE(home->Exists(".Orvanesocket;" + thisHostName() + ";:1.0"));
  EXPECT_NE(panel->Stdout().find("Connecting to " + thisHostName() + "...\n"), std::string::npos);
  // The cascade put it right of the first window; it asks for the left
  // edge, which Orvane gives as the leftmost place right of its buttons.
  ORV_EXPECT_WAIT(client_->RootGeometry(w) && client_->RootGeometry(w)->x < client_->RootGeometry(first)->x, 5000)
      << client_->RootGeometry(w)->x << " " << client_->RootGeometry(first)->x;


  // The Close button, where the layout puts it inside the 5-pixel border.
  const auto g = client_->RootGeometry(w);
  client_->ClickAt(g->x + 5 + 439 + 48, g->y + 5 + 416 + 12);
  ASSERT_NO_FATAL_FAILURE(ExpectExitZero());
  ASSERT_TRUE(fake.WaitClosed(2));
  EXPECT_EQ(fake.Received().back().code, CloseRequest);
  EXPECT_NE(panel->Stdout().find("Disconnect\n"), std::string::npos);
  client_->Destroy(first);
}

TEST_F(PanelProgram, DeleteAndSignalsDisconnectAndEnd) {
  struct Row {
    const char* what;
    int signal;  // 0: the window manager's delete request
  } rows[] = {{"delete", 0}, {"terminate", SIGTERM}, {"interrupt", SIGINT}, {"hang-up", SIGHUP}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    home = std::make_unique<orvtest::Home>();
    FakeOrvane fake;
    Discover(":0.0", fake.Port());
    Start();
    const Window w = PanelWindow();
    ASSERT_NE(w, static_cast<Window>(None));
    ASSERT_TRUE(fake.WaitFor([](auto& m) { return !m.empty() && m.back().code == AskForInfos; }));
    if (r.signal) {
      kill(panel->Pid(), r.signal);
    } else {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = w;
      e.xclient.message_type = client_->Intern("WM_PROTOCOLS");
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(client_->Intern("WM_DELETE_WINDOW"));
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(client_->dpy(), w, False, NoEventMask, &e);
      client_->Sync();
    }
    ASSERT_NO_FATAL_FAILURE(ExpectExitZero());
    ASSERT_TRUE(fake.WaitClosed(2));
    EXPECT_EQ(fake.Received().back().code, CloseRequest);
  }
}

TEST_F(PanelProgram, ThemeRestartSendsTheDirectoryAndEnds) {
  const auto restart = OffsetInWindow("RestartB");
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  Start();
  const Window w = PanelWindow();
  ASSERT_NE(w, static_cast<Window>(None));
  ASSERT_TRUE(fake.WaitFor([](auto& m) { return !m.empty() && m.back().code == AskForInfos; }));
  const auto g = client_->RootGeometry(w);
  client_->ClickAt(g->x + restart.first, g->y + restart.second);
  ASSERT_NO_FATAL_FAILURE(ExpectExitZero());
  EXPECT_EQ(fake.Changes(), (std::vector<Message>{{ChangeResource, {}, {FakeSettings().theme}}}));
  EXPECT_NE(panel->Stdout().find("Exiting; relaunch the control panel when Orvane is\n\trestarted\n"),
            std::string::npos)
      << panel->Stdout();
}

}  // namespace
}  // namespace paneltest
