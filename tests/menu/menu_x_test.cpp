// The root menu of the real window manager, used with the pointer: opening
// by a click or a press-drag-release, submenus, commands and the built-in
// entries, and the switch to another program.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "menu/menu_fixture.hpp"  // gtest before the X headers

#include <signal.h>

namespace wmtest {
namespace {

// Entries of the root menu, in the order of their windows.
enum : size_t { kMarkA, kMarkB, kMore, kBar, kReread, kSession, kExit, kOther, kMissing, kRootEntries };
// Entries of "More".
enum : size_t { kMarkC, kMarkD };

const char kMenuFile[] =
    "# the suite's menu\n"
    "Menu \"Tests\"\n"
    "Item \"Mark A\" \"pwd > mark-a; echo $DISPLAY >> mark-a\"\n"
    "Item \"Mark B\" \"touch mark-b\"\n"
    "Menu \"More\"\n"
    "Bar\n"
    "Read\n"
    "Sess\n"
    "Exit\n"
    "Swic \"Other\" \"exec Orvane -norc\"\n"
    "Swic \"Missing\" \"no-such-window-manager --replace\"\n"
    "End\n"
    "Menu \"More\"\n"
    "Item \"Mark C\" \"touch mark-c\"\n"
    "Item \"Mark D\" \"touch mark-d\"\n"
    "End\n";

class MenuTest : public MenuFixture {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(MenuFixture::PrepareHome(h));
    ASSERT_TRUE(Write(theme_dir_ + "/ORV_Menu.def", kMenuFile));
  }
};

TEST_F(MenuTest, AClickOpensTheMenuAndAClickOnAnEntryRunsIt) {
  const Window menu = OpenRootMenu(300, 200);
  ASSERT_TRUE(menu);
  ASSERT_EQ(Entries(menu).size(), kRootEntries);
  // Let go where it was pressed: the menu stays.
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Viewable(menu));
  EXPECT_FALSE(home->Exists("mark-a"));

  ClickEntry(menu, kMarkA);
  ORV_ASSERT_WAIT(HasLines("mark-a", 2), 5000);
  const std::vector<std::string> lines = Lines("mark-a");
  EXPECT_EQ(lines[0], home->Path()) << "the command runs in HOME";
  EXPECT_EQ(lines[1], server->WMDisplayName()) << "with the window manager's display";
  ORV_EXPECT_WAIT(!client->Viewable(menu), 5000);

  // The shell is gone and left nothing behind: no zombie, no child at all.
  ORV_EXPECT_WAIT(ChildrenOf(wm->Pid()).empty(), 5000)
      << ChildrenOf(wm->Pid()).size() << " children, the first in state " << ChildrenOf(wm->Pid())[0].state;
}

TEST_F(MenuTest, PressDragReleaseRunsTheEntryUnderThePointer) {
  client->MovePointer(300, 200);
  client->Press(3);
  Window menu = None;
  ORV_ASSERT_WAIT((menu = MenuAt(300, 200)) != None, 5000);
  const Point p = EntryCenter(menu, kMarkB);
  client->MovePointer(p.x - 5, p.y);
  client->MovePointer(p.x, p.y);
  client->Release(3);
  ORV_ASSERT_WAIT(home->Exists("mark-b"), 5000);
  ORV_EXPECT_WAIT(OpenMenus().empty(), 5000);
  EXPECT_FALSE(home->Exists("mark-a"));
}

TEST_F(MenuTest, ReleasingOnTheTitleOrASeparatorLeavesTheMenuOpen) {
  client->MovePointer(300, 200);
  client->Press(3);
  Window menu = None;
  ORV_ASSERT_WAIT((menu = MenuAt(300, 200)) != None, 5000);
  // Dragged across an entry onto the separator.
  Point p = EntryCenter(menu, kMarkB);
  client->MovePointer(p.x, p.y);
  p = EntryCenter(menu, kBar);
  client->MovePointer(p.x, p.y);
  client->Release(3);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Viewable(menu));
  // A click on the title.
  client->MovePointer(310, 203);
  client->Click(1);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Viewable(menu));
  EXPECT_FALSE(home->Exists("mark-b"));
  // A press-drag-release on the desktop closes it and runs nothing.
  client->Drag(700, 600, 720, 620, 3);
  ORV_ASSERT_WAIT(!client->Viewable(menu), 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_FALSE(home->Exists("mark-b"));
}

TEST_F(MenuTest, ASubmenuOpensOnEnterBesideItsEntry) {
  const Window menu = OpenRootMenu(100, 100);
  ASSERT_TRUE(menu);
  const Rect root = *client->RootGeometry(menu);
  const Rect entry = *client->RootGeometry(Entries(menu)[kMore]);
  const Point p = EntryCenter(menu, kMore);
  client->MovePointer(p.x, p.y);
  // Beside its parent, level with its entry.
  const int x = root.x + 2 + root.width, y = entry.y;
  Window sub = None;
  ORV_ASSERT_WAIT((sub = MenuAt(x, y)) != None, 5000);
  EXPECT_EQ(Entries(sub).size(), 2u);
  EXPECT_TRUE(client->Viewable(menu));

  // Entering a plain entry of the root menu closes it again.
  const Point a = EntryCenter(menu, kMarkA);
  client->MovePointer(a.x, a.y);
  ORV_ASSERT_WAIT(!client->Viewable(sub), 5000);
  client->MovePointer(p.x, p.y);
  ORV_ASSERT_WAIT(client->Viewable(sub), 5000);
  // Along the entry to the submenu, and a click on its entry.
  const Point c = EntryCenter(sub, kMarkC);
  client->MovePointer(x + 2, c.y);
  ClickEntry(sub, kMarkC);
  ORV_ASSERT_WAIT(home->Exists("mark-c"), 5000);
  ORV_EXPECT_WAIT(OpenMenus().empty(), 5000);
}

TEST_F(MenuTest, MenusNearTheEdgesAreMovedOnTheScreen) {
  // Where "Mark B" lies in the menu, from a menu opened in the open.
  Window menu = OpenRootMenu(100, 100);
  ASSERT_TRUE(menu);
  const Rect free = *client->RootGeometry(menu);
  const Point b = EntryCenter(menu, kMarkB);
  client->Drag(700, 600, 720, 620, 3);
  ORV_ASSERT_WAIT(OpenMenus().empty(), 5000);

  // Opened where it would leave the screen, the menu is moved so that it
  // fits, and "Mark B" ends up under the pointer. The click that opened it
  // still only opens it.
  const int px = 1024 - free.width + (b.x - free.x), py = 768 - free.height + (b.y - free.y);
  // A user's click lasts long enough for the menu to show before the release.
  client->MovePointer(px, py);
  client->Press(3);
  ORV_ASSERT_WAIT((menu = MenuAt(1024 - free.width, 768 - free.height)) != None, 5000);
  ASSERT_TRUE(SyncWithWM());
  client->Release(3);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(client->Viewable(menu));
  EXPECT_FALSE(home->Exists("mark-b"));
  // Its submenu would leave the screen on the right: it covers its parent.
  const Point more = EntryCenter(menu, kMore);
  client->MovePointer(more.x, more.y);
  ORV_ASSERT_WAIT(OpenMenus().size() == 2u, 5000);
  Window sub = None;
  for (Window w : OpenMenus())
    if (w != menu) sub = w;
  const Rect s = *client->RootGeometry(sub);
  EXPECT_EQ(s.x + s.width, 1024);
  EXPECT_EQ(s.y, client->RootGeometry(Entries(menu)[kMore])->y);
  // The entry under the pointer still runs when clicked.
  ClickEntry(menu, kMarkB);
  ORV_ASSERT_WAIT(home->Exists("mark-b"), 5000);
  ORV_EXPECT_WAIT(OpenMenus().empty(), 5000);
}

TEST_F(MenuTest, RereadShowsTheEditedFileAndARemovedFileLeavesNoMenu) {
  std::string edited = kMenuFile;
  edited.insert(edited.find("Item \"Mark A\""), "Item \"New\" \"touch mark-new\"\n");
  ASSERT_TRUE(Write(theme_dir_ + "/ORV_Menu.def", edited));
  Window menu = OpenRootMenu(300, 200);
  ASSERT_EQ(Entries(menu).size(), kRootEntries);
  ClickEntry(menu, kReread);
  ORV_ASSERT_WAIT(OpenMenus().empty(), 5000);

  menu = OpenRootMenu(300, 200);
  ASSERT_TRUE(menu);
  ASSERT_EQ(Entries(menu).size(), kRootEntries + 1);
  ClickEntry(menu, 0);
  ORV_ASSERT_WAIT(home->Exists("mark-new"), 5000);

  ASSERT_EQ(unlink((theme_dir_ + "/ORV_Menu.def").c_str()), 0);
  AllowError("Cannot read file ORV_Menu.def");
  menu = OpenRootMenu(300, 200);
  ASSERT_TRUE(menu);
  ClickEntry(menu, kReread + 1);
  ORV_ASSERT_WAIT(OpenMenus().empty(), 5000);
  client->MovePointer(300, 200);
  client->Click(3);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_TRUE(OpenMenus().empty()) << "a menu opened without its file";
  bool logged = false;
  for (const std::string& line : ErrorLog()) logged = logged || line.find("Cannot read file ORV_Menu.def") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(MenuTest, ExitAsksAndEndsWithStatusZeroOnYes) {
  Window menu = OpenRootMenu(300, 200);
  ClickEntry(menu, kExit);
  ASSERT_NO_FATAL_FAILURE(Answer(false));
  ORV_ASSERT_WAIT(OpenQuestion() == None, 5000);
  ASSERT_TRUE(SyncWithWM());
  ASSERT_TRUE(wm->Alive()) << "no means no";

  menu = OpenRootMenu(300, 200);
  ClickEntry(menu, kExit);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  const std::optional<orvtest::ExitStatus> st = wm->WaitExit(orvtest::Ms(15000));
  ASSERT_TRUE(st.has_value()) << "still running";
  EXPECT_EQ(*st, (orvtest::ExitStatus{true, 0, 0})) << orvtest::Describe(*st);
  check_alive = false;
}

TEST_F(MenuTest, SwitchingReplacesTheProcessByTheProgram) {
  // The program is this window manager again: the same process, started
  // anew, takes the screen once the old connection is gone.
  Window menu = OpenRootMenu(300, 200);
  ClickEntry(menu, kOther);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  auto banners = [&] {
    const std::string out = wm->Stdout();
    size_t n = 0;
    for (size_t at = out.find("* ORV - "); at != std::string::npos; at = out.find("* ORV - ", at + 1)) n++;
    return n;
  };
  ORV_ASSERT_WAIT(banners() == 2u, 10000);
  // The new one takes the screen once the server has seen the old
  // connection go; a click on the desktop then opens the new one's menu.
  menu = None;
  ASSERT_TRUE(orvtest::WaitFor(
      [&] {
        client->MovePointer(300, 200);
        client->Click(3);
        return orvtest::WaitFor([&] { return !OpenMenus().empty(); }, orvtest::Ms(500));
      },
      orvtest::Ms(15000)))
      << wm->Stderr();
  menu = OpenMenus()[0];
  ASSERT_TRUE(wm->Alive());
  ClickEntry(menu, kMarkB);
  ORV_ASSERT_WAIT(home->Exists("mark-b"), 5000);
}

TEST_F(MenuTest, ASwitchToAMissingProgramIsLoggedAndChangesNothing) {
  AllowError("Cannot execute no-such-window-manager --replace ");
  Window menu = OpenRootMenu(300, 200);
  ClickEntry(menu, kMissing);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  bool logged = false;
  ORV_ASSERT_WAIT(([&] {
                    for (const std::string& line : ErrorLog())
                      logged = logged || line.find("Cannot execute no-such-window-manager --replace ") != std::string::npos;
                    return logged;
                  }()),
                  5000);
  ASSERT_TRUE(wm->Alive());
  menu = OpenRootMenu(300, 200);
  ASSERT_TRUE(menu);
  ClickEntry(menu, kMarkB);
  ORV_ASSERT_WAIT(home->Exists("mark-b"), 5000);
}

// A window manager started with another DISPLAY than the display it
// manages hands its children the one it manages.
class MenuNamedDisplayTest : public MenuTest {
 protected:
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o = MenuTest::GetWMOptions();
    o.env.push_back({"DISPLAY", ":4242"});
    o.args = {"-display", server->WMDisplayName()};
    return o;
  }
};

TEST_F(MenuNamedDisplayTest, ChildrenGetTheManagedDisplay) {
  const Window menu = OpenRootMenu(300, 200);
  ClickEntry(menu, kMarkA);
  ORV_ASSERT_WAIT(HasLines("mark-a", 2), 5000);
  EXPECT_EQ(Lines("mark-a")[1], server->WMDisplayName());
}

// With sounds, the exit plays SessionEnd to its end before the process ends.
class MenuSoundTest : public MenuTest {
 protected:
  std::string GetResources() const override {
    return "ORV.HintEnable: False\nORV.SoundEnable: True\nORV.SoundPlayer: " + home->File("player") +
           "\nORV.SoundsPath: " + home->File("sounds") + "\n";
  }
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(MenuTest::PrepareHome(h));
    std::string mapping;
    for (const char* e : {"SessionEnd", "MapMenu", "SelectInMenu"}) {
      mapping += std::string(e) + ": " + e + ".snd\n";
      ASSERT_TRUE(h.Write(std::string("sounds/") + e + ".snd", "x"));
    }
    ASSERT_TRUE(h.Write("sounds/SoundMapping", mapping));
    // A player that takes half a second, and a TERM ends it at once.
    ASSERT_NO_FATAL_FAILURE(WriteExecutable(
        h.File("player"), "#!/bin/bash\ntrap 'echo \"term $1\" >> " + h.File("player.log") +
                              "; exit 0' TERM\necho \"start $1\" >> " + h.File("player.log") +
                              "\nsleep 0.5 & wait\necho \"end $1\" >> " + h.File("player.log") + "\n"));
  }
};

TEST_F(MenuSoundTest, ExitWaitsForTheSessionEndSound) {
  const Window menu = OpenRootMenu(300, 200);
  // Opening the menu plays MapMenu (heard before the next sound stops it).
  const std::string map = "start " + home->File("sounds/MapMenu.snd");
  ORV_ASSERT_WAIT(!Lines("player.log").empty() && Lines("player.log")[0] == map, 5000);
  ClickEntry(menu, kExit);
  ASSERT_NO_FATAL_FAILURE(Answer(true));
  const std::optional<orvtest::ExitStatus> st = wm->WaitExit(orvtest::Ms(15000));
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(*st, (orvtest::ExitStatus{true, 0, 0}));
  check_alive = false;
  // Read as soon as it has ended: the sound was heard to its end first.
  const std::vector<std::string> log = Lines("player.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "end " + home->File("sounds/SessionEnd.snd"));
}

// The default theme's menu, as a user sees it.
class DefaultThemeMenuTest : public MenuFixture {
 protected:
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o = MenuFixture::GetWMOptions();
    o.theme_dir = ORV_SOURCE_DIR "/themes/default";
    return o;
  }
  // The theme's own resources (fonts, colours), as "make run" loads them.
  std::string GetResources() const override {
    std::ifstream in(ORV_SOURCE_DIR "/themes/default/Resources");
    std::stringstream text;
    text << in.rdbuf();
    return text.str() + "\nORV.HintEnable: False\nORV.SoundEnable: False\n";
  }
  // The suite's frame checks know the test theme only: the screen is ready
  // once a window is adopted.
  void SetUp() override {
    orvtest::WMTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SyncWithWM());
  }
};

TEST_F(DefaultThemeMenuTest, TheMenuWithItsSubmenu) {
  // Once the status line and the probe's frame are gone, only the root bar
  // and the two launch icons of the theme are up, besides the overview's
  // frame (and no tooltip once the pointer is off the bar).
  client->MovePointer(700, 500);
  ORV_ASSERT_WAIT(client->OverrideRedirectWindows().size() == 3u + OverviewFrame().size(), 5000);
  const Window menu = OpenRootMenu(160, 120);
  ASSERT_TRUE(menu);
  // Terminal, X utilities, the separator, Reread, Save Session, Exit.
  ASSERT_EQ(Entries(menu).size(), 6u);
  const Point utilities = EntryCenter(menu, 1);
  client->MovePointer(utilities.x, utilities.y);
  ORV_ASSERT_WAIT(OpenMenus().size() == 2u, 5000);
  Window sub = None;
  for (Window w : OpenMenus())
    if (w != menu) sub = w;
  ASSERT_EQ(Entries(sub).size(), 6u);
  const Point calc = EntryCenter(sub, 3);
  client->MovePointer(calc.x, calc.y);
  // The highlighted entry shows the theme's selection, the others the
  // menu's background.
  auto margin = [&](size_t i) {
    const auto img = orvtest::Capture(client->dpy(), Entries(sub)[i]);
    return img ? img->At(3, img->height / 2) : 0u;
  };
  ORV_ASSERT_WAIT(margin(3) != margin(4), 5000);
  EXPECT_EQ(margin(2), margin(4));
  Shot("menu-default");
  client->Drag(700, 600, 720, 620, 3);
  ORV_ASSERT_WAIT(OpenMenus().empty(), 5000);
}

}  // namespace
}  // namespace wmtest
