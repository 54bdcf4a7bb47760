// Sound events of the real window manager: what a user does with a window,
// heard through a player script that logs when it starts and stops.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/keysym.h>
#include <sys/stat.h>

#include <optional>
#include <sstream>

namespace wmtest {
namespace {

using orvtest::Ms;

const char* const kEvents[] = {
    "SessionStart", "SessionEnd", "CreateWindow", "DestroyWindow", "ChangeWorkspace",
    "MoveFromVirtual", "SelectFromVirtual", "Iconify", "UnIconify", "ToBar",
    "FromBar", "Resize", "MapMenu", "SelectInMenu", "LaunchIcon",
    "SelectOnBar", "ClickOnBar", "Maximize", "UnMaximize"};

// Every event has a file of its own, so a wrong event shows by name.
std::string FullMapping() {
  std::string m = "! test sounds\n";
  for (const char* e : kEvents) m += std::string(e) + ": " + e + ".snd\n";
  return m;
}

struct LogLine {
  std::string what;  // "start", "term" or "end"
  double stamp = 0;  // seconds, monotonic
  std::string file;
};

class SoundWMTest : public WindowsTest {
 protected:
  std::string sound_enable = "True";
  std::optional<std::string> mapping = FullMapping();  // nullopt: no mapping file

  std::string GetResources() const override {
    return "ORV.HintEnable: False\nORV.TransitionSteps: 3\nORV.SoundEnable: " + sound_enable +
           "\nORV.SoundPlayer: " + home->File("player") + "\nORV.SoundsPath: " + home->File("sounds") + "\n";
  }
  // The theme has sounds here: what a test expects about them it allows itself.
  std::vector<std::string> AllowedErrors() const override { return {"Backing store cannot be enabled"}; }
  bool StartWMInSetUp() const override { return false; }
  void SetUp() override {
    WindowsTest::SetUp();
    if (HasFatalFailure()) return;
    // The root is claimed before the start-up scan, and a window made in
    // between would be taken by the scan, silently. A window that exists
    // unmapped is always the scan's; once its map request is served the
    // scan is over, and showing a known window plays nothing.
    const Window probe = client->CreateWindow(
        {.x = 20, .y = 600, .width = 40, .height = 30, .name = "probe", .normal_hints = At(20, 600), .map = false});
    ASSERT_NO_FATAL_FAILURE(StartWM());
    client->Map(probe);
    ORV_ASSERT_WAIT(client->Viewable(probe), 10000);
    client->Unmap(probe);
    ORV_ASSERT_WAIT(!client->Viewable(probe), 5000);
  }
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(WindowsTest::PrepareHome(h));
    for (const char* e : kEvents) ASSERT_TRUE(h.Write(std::string("sounds/") + e + ".snd", "x"));
    if (mapping) {
      ASSERT_TRUE(h.Write("sounds/SoundMapping", *mapping));
    }
    // Nobody writes the fifo: reading it with a time-out is a sleep that a
    // trapped TERM interrupts at once, without starting any program.
    ASSERT_EQ(mkfifo(h.File("idle").c_str(), 0600), 0);
    const std::string log = h.File("player.log");
    ASSERT_TRUE(h.Write("player", "#!/bin/bash\n"
                                  "trap 'read t _ < /proc/uptime; echo \"term $t $1\" >> " + log + "; exit 0' TERM\n"
                                  "read t _ < /proc/uptime\n"
                                  "echo \"start $t $1\" >> " + log + "\n"
                                  "read -t 1 <> " + h.File("idle") + "\n"
                                  "read t _ < /proc/uptime\n"
                                  "echo \"end $t $1\" >> " + log + "\n"));
    ASSERT_EQ(chmod(h.File("player").c_str(), 0755), 0);
  }

  std::vector<LogLine> Log() const {
    std::vector<LogLine> lines;
    std::istringstream in(home->Read("player.log").value_or(""));
    std::string text;
    while (std::getline(in, text)) {
      std::istringstream ls(text);
      LogLine l;
      ls >> l.what >> l.stamp >> l.file;
      lines.push_back(l);
    }
    return lines;
  }
  // The events heard, by the name of their file.
  std::vector<std::string> Played() const {
    std::vector<std::string> events;
    const std::string dir = home->File("sounds") + "/";
    for (const LogLine& l : Log()) {
      if (l.what != "start") continue;
      const bool ours = l.file.rfind(dir, 0) == 0 && l.file.size() > dir.size() + 4;
      events.push_back(ours ? l.file.substr(dir.size(), l.file.size() - dir.size() - 4) : l.file);
    }
    return events;
  }
  bool PlayedAtLeast(size_t n) const { return Played().size() >= n; }
  // Every player has ended; waiting for it keeps a late one from writing
  // into a home being removed.
  bool Quiet() const {
    const std::vector<LogLine> log = Log();
    return log.empty() || log.back().what != "start";
  }

  // Each player starts only once the one before has stopped or ended.
  static void ExpectOneAtATime(const std::vector<LogLine>& log) {
    ASSERT_EQ(log.size() % 2, 0u) << "a player never stopped";
    for (size_t i = 0; i < log.size(); i += 2) {
      SCOPED_TRACE(testing::Message() << "player " << i / 2 << " " << log[i].file);
      EXPECT_EQ(log[i].what, "start");
      EXPECT_TRUE(log[i + 1].what == "term" || log[i + 1].what == "end") << log[i + 1].what;
      EXPECT_EQ(log[i + 1].file, log[i].file);
      EXPECT_LE(log[i].stamp, log[i + 1].stamp);
      if (i + 2 < log.size()) {
        EXPECT_LE(log[i + 1].stamp, log[i + 2].stamp);
      }
    }
  }

  // A window at a user position with its whole frame.
  Window Framed(const std::string& name, Decor* decor) {
    return WindowsTest::Framed({.x = 200, .y = 200, .width = 300, .height = 200, .name = name,
                                .normal_hints = At(200, 200)},
                               decor);
  }
};

TEST_F(SoundWMTest, EachUserActionPlaysItsSoundOneAtATime) {
  ORV_ASSERT_WAIT(PlayedAtLeast(1), 3000);

  Decor d;
  Window w = Framed("sound", &d);
  ASSERT_TRUE(Complete(d));
  const Rect before = Geo(w);
  ORV_ASSERT_WAIT(PlayedAtLeast(2), 3000);

  auto t = Center(d.title);
  client->MovePointer(t.x, t.y);
  client->DoubleClick(1, Ms(30));
  ORV_ASSERT_WAIT(Geo(w).y == kTitleH, 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(3), 3000);

  PastDoubleClickWindow();
  ORV_ASSERT_WAIT(Complete(d = FindDecor(w)), 2000);
  t = Center(d.title);
  client->MovePointer(t.x, t.y);
  client->DoubleClick(1, Ms(30));
  ORV_ASSERT_WAIT(Geo(w) == before, 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(4), 3000);

  PastDoubleClickWindow();
  ORV_ASSERT_WAIT(Complete(d = FindDecor(w)), 2000);
  auto b = Center(d.to_bar);
  client->ClickAt(b.x, b.y);
  ORV_ASSERT_WAIT(!client->Viewable(w), 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(5), 3000);

  PastDoubleClickWindow();
  t = Center(d.title);  // the banner stays where it was
  client->ClickAt(t.x, t.y);
  ORV_ASSERT_WAIT(client->Viewable(w), 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(6), 3000);

  ORV_ASSERT_WAIT(Complete(d = FindDecor(w)), 2000);
  auto c = Center(d.right);
  client->MovePointer(c.x, c.y);
  client->Press(1);
  client->MovePointer(c.x + 30, c.y + 20);
  client->Release(1);
  ORV_ASSERT_WAIT(Geo(w).width == before.width + 30, 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(7), 3000);

  client->Destroy(w);
  ORV_ASSERT_WAIT(PlayedAtLeast(8), 3000);
  ORV_ASSERT_WAIT(Quiet(), 3000);

  // A corner resize is heard when it starts.
  EXPECT_EQ(Played(), (std::vector<std::string>{"SessionStart", "CreateWindow", "Maximize", "UnMaximize", "ToBar",
                                                "FromBar", "Resize", "DestroyWindow"}));
  ExpectOneAtATime(Log());
}

// The bar's and the icons' events. A probe of SyncWithWM would be heard,
// so what must stay silent is checked by the whole list at the end.
TEST_F(SoundWMTest, BarAndIconsPlayTheirSounds) {
  ORV_ASSERT_WAIT(PlayedAtLeast(1), 3000);
  Decor d;
  Window w = Framed("iconified", &d);
  ORV_ASSERT_WAIT(PlayedAtLeast(2), 3000);

  const Point b = Center(d.iconify);
  client->ClickAt(b.x, b.y);
  ORV_ASSERT_WAIT(client->WMState(w) == 3L, 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(3), 3000);
  // The state is published before the transition to the icon: a click
  // sent before the icon shows would reach the root.
  auto icon_shown = [&] {
    for (const Piece& p : Pieces())
      if (p.viewable && p.r.x == 10 && p.r.y == kBarH + 10) return true;
    return false;
  };
  ORV_ASSERT_WAIT(icon_shown(), 3000);
  // Iconifying an iconic window plays nothing; its icon restores it.
  client->SendClientMessage(client->Root(), "WM_CHANGE_STATE", {IconicState}, w);
  client->ClickAt(15, kBarH + 10 + 5);  // the first icon, below the bar
  ORV_ASSERT_WAIT(client->WMState(w) == 1L, 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(4), 3000);
  client->SendClientMessage(client->Root(), "WM_CHANGE_STATE", {NormalState}, w);

  // Its bar cell, once laid out, with either button; then the activity square.
  Window bar = None;
  for (const Piece& p : Pieces())
    if (p.r.width == 1024 && p.r.height == kBarH) bar = p.w;
  ASSERT_NE(bar, None);
  auto cell_shown = [&] {
    const std::vector<Window> cells = client->Children(bar);
    return cells.size() > 3 && client->Viewable(cells.back());
  };
  ORV_ASSERT_WAIT(cell_shown(), 3000);
  PastDoubleClickWindow();
  client->ClickAt(600, kBarH / 2);
  ORV_ASSERT_WAIT(PlayedAtLeast(5), 3000);
  PastDoubleClickWindow();
  client->ClickAt(600, kBarH / 2, 3);
  ORV_ASSERT_WAIT(PlayedAtLeast(6), 3000);
  PastDoubleClickWindow();
  client->ClickAt(kBarH / 2, kBarH / 2);
  ORV_ASSERT_WAIT(PlayedAtLeast(7), 3000);
  ORV_ASSERT_WAIT(Quiet(), 3000);
  EXPECT_EQ(Played(), (std::vector<std::string>{"SessionStart", "CreateWindow", "Iconify", "UnIconify",
                                                "ClickOnBar", "SelectOnBar", "ClickOnBar"}));
  ExpectOneAtATime(Log());
}

TEST_F(SoundWMTest, SwitchesAndTheOverviewsDragAndDoubleClickPlayTheirSounds) {
  ORV_ASSERT_WAIT(PlayedAtLeast(1), 3000);
  Decor d;
  const Window w = Framed("sound", &d);
  ORV_ASSERT_WAIT(PlayedAtLeast(2), 3000);

  auto step = [&](KeySym arrow) {
    client->MovePointer(900, 60);
    ASSERT_TRUE(client->KeyDown(XK_Alt_L));
    ASSERT_TRUE(client->Key(arrow));
    ASSERT_TRUE(client->KeyUp(XK_Alt_L));
  };
  ASSERT_NO_FATAL_FAILURE(step(XK_Right));
  ORV_ASSERT_WAIT(!client->Viewable(w), 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(3), 3000);
  ASSERT_NO_FATAL_FAILURE(step(XK_Left));
  ORV_ASSERT_WAIT(client->Viewable(w), 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(4), 3000);
  // Alt_L held grabs the pointer: the drag waits until its release is handled.
  ORV_ASSERT_WAIT(PointerFree(), 3000);

  // The window's miniature in the first cell of the overview (50 by 37
  // cells, 1024 / 50 and 768 / 37 screen pixels per cell pixel).
  Window overview = None;
  ORV_ASSERT_WAIT((overview = Overview()) != None, 3000);
  const std::vector<Window> cells = client->Children(overview);
  ASSERT_EQ(cells.size(), 4u);
  const Rect cell = *client->RootGeometry(cells[0]);
  const Point mini{cell.x + static_cast<int>(350 / 20.48), cell.y + static_cast<int>(300 / (768.0 / 37))};
  client->Drag(mini.x, mini.y, mini.x + 8, mini.y);
  ORV_ASSERT_WAIT(Geo(w).x > 300, 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(5), 3000);

  PastDoubleClickWindow();
  const Point moved{mini.x + 8, mini.y};
  client->MovePointer(moved.x, moved.y);
  client->DoubleClick(1, Ms(30));
  ORV_ASSERT_WAIT(PlayedAtLeast(6), 3000);
  ORV_ASSERT_WAIT(Quiet(), 3000);
  EXPECT_EQ(Played(), (std::vector<std::string>{"SessionStart", "CreateWindow", "ChangeWorkspace",
                                                "ChangeWorkspace", "MoveFromVirtual", "SelectFromVirtual"}));
  ExpectOneAtATime(Log());
}

// The root menu, an entry of it and a launch icon.
class SoundMenuTest : public SoundWMTest {
 protected:
  static constexpr int kIconW = 40, kIconH = 30;
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(SoundWMTest::PrepareHome(h));
    const std::string dir = theme_dir_ + "/ORV_LaunchIcons";
    ASSERT_TRUE(Write(dir + "/up.xpm", Xpm(kIconW, kIconH, "#60a0e0", false)));
    ASSERT_TRUE(Write(dir + "/down.xpm", Xpm(kIconW, kIconH, "#3060a0", false)));
    ASSERT_TRUE(Write(dir + "/quiet.info", "Quiet\nup.xpm\ndown.xpm\ntrue\n700 100\n"));
  }
  // A viewable override-redirect window of that size holding children.
  Window Shown(int width, int height, bool with_children) const {
    for (Window w : client->OverrideRedirectWindows(-1, false)) {
      const auto g = client->Geometry(w);
      if (g && g->width == width && g->height == height &&
          client->Children(w).empty() != with_children)
        return w;
    }
    return None;
  }
  Window MenuAt(int x, int y) const {
    for (Window w : client->OverrideRedirectWindows(-1, false)) {
      const auto g = client->RootGeometry(w);
      const std::vector<Window> entries = client->Children(w);
      if (g && g->x == x && g->y == y && !entries.empty() && client->Viewable(entries.back()))
        return w;
    }
    return None;
  }
};

TEST_F(SoundMenuTest, TheMenuItsEntriesAndLaunchIconsPlayTheirSounds) {
  ORV_ASSERT_WAIT(PlayedAtLeast(1), 3000);
  // The test theme's menu holds "Exit" alone: chosen, then answered "no".
  client->MovePointer(500, 400);
  client->Click(3);
  Window menu = None;
  ORV_ASSERT_WAIT((menu = MenuAt(500, 400)) != None, 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(2), 3000);
  const Point exit_entry = Center(client->Children(menu)[0]);
  client->MovePointer(exit_entry.x, exit_entry.y);
  client->Click(1);
  Window question = None;
  ORV_ASSERT_WAIT((question = Shown(300, 120, true)) != None, 3000);
  ORV_ASSERT_WAIT(PlayedAtLeast(3), 3000);
  const Point no = Center(client->Children(question)[0]);
  client->MovePointer(no.x, no.y);
  client->Click(1);
  ORV_ASSERT_WAIT(Shown(300, 120, true) == None, 3000);

  Window icon = None;
  ORV_ASSERT_WAIT((icon = Shown(kIconW, kIconH, false)) != None, 3000);
  const Point c = Center(icon);
  PastDoubleClickWindow();
  client->ClickAt(c.x, c.y);
  ORV_ASSERT_WAIT(PlayedAtLeast(4), 3000);
  ORV_ASSERT_WAIT(Quiet(), 3000);
  EXPECT_EQ(Played(), (std::vector<std::string>{"SessionStart", "MapMenu", "SelectInMenu", "LaunchIcon"}));
  ExpectOneAtATime(Log());
}

struct SettingsRow {
  const char* name;
  const char* sound_enable;
  std::optional<std::string> mapping;
  std::vector<std::string> played;  // after start-up and one new window
  std::string logged;               // a message naming the mapping file; "": none about sound
};

class SoundSettingsTest : public SoundWMTest, public testing::WithParamInterface<SettingsRow> {
 protected:
  void SetUp() override {
    sound_enable = GetParam().sound_enable;
    mapping = GetParam().mapping;
    if (!GetParam().logged.empty()) AllowError(GetParam().logged);
    SoundWMTest::SetUp();
  }
};

TEST_P(SoundSettingsTest, WhatIsHeardAndLogged) {
  const SettingsRow& r = GetParam();
  // The window manager goes on: a new window still gets its frame.
  Decor d;
  Window w = Framed("quiet", &d);
  ASSERT_TRUE(Complete(d));
  ASSERT_TRUE(client->Viewable(w));
  // A player the window manager started logs within a few milliseconds.
  orvtest::WaitFor([&] { return PlayedAtLeast(r.played.size() + 1); }, Ms(500));
  EXPECT_EQ(Played(), r.played);
  ORV_EXPECT_WAIT(Quiet(), 3000);

  // The mapping's and the player's messages; other areas may log their own.
  std::vector<std::string> about_sound;
  for (const std::string& line : ErrorLog())
    for (const char* mark : {"Can't open", "Keyword", "not a regular", "Erreur", "sound"})
      if (line.find(mark) != std::string::npos) {
        about_sound.push_back(line.substr(line.find(" : ") + 3));
        break;
      }
  if (r.logged.empty()) {
    EXPECT_EQ(about_sound, std::vector<std::string>{});
  } else {
    EXPECT_EQ(about_sound, std::vector<std::string>{r.logged + home->File("sounds/SoundMapping")});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SoundSettingsTest,
    testing::Values(SettingsRow{"Off", "False", FullMapping(), {}, ""},
                    SettingsRow{"Forced", "Force", FullMapping(), {"SessionStart", "CreateWindow"}, ""},
                    SettingsRow{"NoneKeepsAnEventSilent", "True", FullMapping() + "CreateWindow: None\n",
                             {"SessionStart"}, ""},
                    SettingsRow{"MissingMapping", "True", std::nullopt, {}, "Can't open "}),
    [](const testing::TestParamInfo<SettingsRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wmtest
