// The panel against the real Orvane: it finds it through its discovery
// file, shows its settings, and a change made in the window arrives in
// Orvane and in ~/.Xdefaults; a change Orvane refuses is reported.
#include "panel/panel_fixture.hpp"  // gtest before the X headers

#include <X11/Xatom.h>

#include <climits>
#include <cstdlib>

namespace paneltest {
namespace {

class PanelWithOrvane : public PanelWindowTest {
 protected:
  static void SetUpTestSuite() { StartSuite({}, kResources, false); }
  static void TearDownTestSuite() { StopSuite(); }

  static constexpr const char* kResources =
      "ORV.HintEnable: False\nORV.SoundEnable: True\nORV.GLEnable: False\nORV.NbScreens: 4\n"
      "ORV.TransitionSteps: 10\n";

  void SetUp() override {
    PanelWindowTest::SetUp();
    // Orvane and the panel share the home: its discovery file and ~/.Xdefaults.
    wm = std::make_unique<orvtest::WMProcess>(server_->WMDisplayName(), *home);
    ASSERT_TRUE(wm->WaitUntilOwnsRoot());
    ORV_ASSERT_WAIT(DiscoveryFile() != "", 10000);  // nothing of the panel's runs yet
  }
  void TearDown() override {
    disconnectFromORV();
    PanelWindowTest::TearDown();
    if (wm) {
      EXPECT_TRUE(wm->Alive()) << "Orvane ended";
    }
  }

  std::string DiscoveryFile() {
    const std::string name = ".Orvanesocket;" + thisHostName() + ";" + server_->WMDisplayName();
    return home->Exists(name) ? name : "";
  }
  // The overview window: a client named "* <workspace> *", one cell per workspace.
  Window Overview() {
    for (Window w : client_->RootChildren()) {
      auto a = client_->Attributes(w);
      if (!a || a->override_redirect || a->map_state != IsViewable) continue;
      const std::string n = client_->WMName(w).value_or("");
      if (n.size() >= 4 && n.compare(0, 2, "* ") == 0 && n.compare(n.size() - 2, 2, " *") == 0) return w;
    }
    return None;
  }
  int OverviewWidth() {
    const Window o = Overview();
    const auto g = o ? client_->Geometry(o) : std::nullopt;
    return g ? g->width : -1;
  }
  std::string Xdefaults() { return home->Read(".Xdefaults").value_or(""); }
  // Drags a scale's slider until it shows `value`, then lets it go.
  void DragTo(const char* name, double value) {
    GtkWidget* scale = W(name);
    GdkRectangle trough;
    gtk_range_get_range_rect(GTK_RANGE(scale), &trough);
    int start = 0, end = 0;
    gtk_range_get_slider_range(GTK_RANGE(scale), &start, &end);
    auto [x, y] = RootPoint(scale, (start + end) / 2, trough.y + trough.height / 2);
    client_->MovePointer(x, y);
    client_->Press();
    Settle();
    const int dir = value > Value(name) ? 1 : -1;
    for (int i = 0; i < 500 && Value(name) != value; i++) {
      x += dir;
      client_->MovePointer(x, y);
      Settle();
    }
    EXPECT_EQ(Value(name), value);
    client_->Release();
    Settle();
  }

  std::unique_ptr<orvtest::WMProcess> wm;
};

TEST_F(PanelWithOrvane, ShowsItsSettingsAndChangesThem) {
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].display, server_->WMDisplayName());
  ASSERT_TRUE(Visible("ResF"));
  char theme[PATH_MAX];
  ASSERT_NE(realpath(ORV_SOURCE_DIR "/themes/default", theme), nullptr);
  EXPECT_EQ(Text("entry1"), theme);
  EXPECT_TRUE(Active("EnableSoundR"));
  EXPECT_TRUE(Active("DisableOpenGLR"));
  EXPECT_EQ(Value("NScreenS"), 4);
  EXPECT_EQ(Value("TransitionS"), 10);
  EXPECT_TRUE(Visible("WidthE"));

  ASSERT_NO_FATAL_FAILURE(ShowPage(kSound));
  ClickOn("DisableSoundR");
  ASSERT_TRUE(PumpUntil([&] { return StatusText() == "OK"; }));
  EXPECT_NE(Xdefaults().find("ORV.SoundEnable:\tFalse\n"), std::string::npos) << Xdefaults();

  ASSERT_NO_FATAL_FAILURE(ShowPage(kScreens));
  const int four = OverviewWidth();
  ASSERT_GT(four, 0);
  ASSERT_NO_FATAL_FAILURE(DragTo("NScreenS", 6));
  // The overview is built again with a cell for each workspace (cells of
  // one width, and a pixel of border on each side).
  ASSERT_TRUE(PumpUntil([&] { return OverviewWidth() - 2 == (four - 2) / 4 * 6; })) << four << " " << OverviewWidth();
  ASSERT_TRUE(PumpUntil([&] { return Xdefaults().find("ORV.BackgroundPixmap.5:\tNone\n") != std::string::npos; }))
      << Xdefaults();
  EXPECT_NE(Xdefaults().find("ORV.NbScreens:\t6\n"), std::string::npos) << Xdefaults();
  EXPECT_NE(Xdefaults().find("ORV.WorkspaceName.4:\tNew Workspace\n"), std::string::npos) << Xdefaults();

  ASSERT_NO_FATAL_FAILURE(ShowPage(kSpeed));
  ASSERT_NO_FATAL_FAILURE(DragTo("TransitionS", 40));
  ASSERT_TRUE(PumpUntil([&] { return Xdefaults().find("ORV.TransitionSteps:\t40\n") != std::string::npos; }))
      << Xdefaults();
  EXPECT_EQ(StatusText(), "OK");

  // A name Orvane refuses (a control character would reach ~/.Xdefaults):
  // the panel says so and keeps what the user typed.
  ASSERT_NO_FATAL_FAILURE(ShowPage(kScreens));
  ClickOn("ScreenPlusE");
  gtk_entry_set_text(GTK_ENTRY(W("ScreenNameE")), "Web\tpages");
  ClickOn("ScreenNameB");
  ASSERT_TRUE(PumpUntil([&] { return StatusText() == "Orvane reported an error"; }));
  EXPECT_EQ(Xdefaults().find("ORV.WorkspaceName.1"), std::string::npos) << Xdefaults();
  EXPECT_EQ(Text("ScreenNameE"), "Web\tpages");
  gtk_entry_set_text(GTK_ENTRY(W("ScreenNameE")), "Web pages");
  ClickOn("ScreenNameB");
  ASSERT_TRUE(PumpUntil([&] { return StatusText() == "OK"; }));
  EXPECT_NE(Xdefaults().find("ORV.WorkspaceName.1:\tWeb pages\n"), std::string::npos) << Xdefaults();

  // A panel started now reads what Orvane holds.
  disconnectFromORV();
  destroy_Orvane_control_panel();
  window = nullptr;
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(Active("DisableSoundR"));
  EXPECT_EQ(Value("NScreenS"), 6);
  EXPECT_EQ(Value("TransitionS"), 40);
  ASSERT_NO_FATAL_FAILURE(ShowPage(kScreens));
  for (int i = 0; i < 5; i++) ClickOn("ScreenPlusE");
  EXPECT_EQ(Text("ScreenNumberE"), "5");
  EXPECT_EQ(Text("ScreenNameE"), "New Workspace");
  for (int i = 0; i < 4; i++) ClickOn("ScreenMinusE");
  EXPECT_EQ(Text("ScreenNameE"), "Web pages");
  EXPECT_NE(Shot("orvane-screens"), "");
}

}  // namespace
}  // namespace paneltest
