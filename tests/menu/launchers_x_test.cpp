// Launch icons, docks and sessions of the real window manager.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "menu/menu_fixture.hpp"  // gtest before the X headers

#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wmtest {
namespace {

// ---------------------------------------------------------------- launch icons

constexpr int kIconW = 40, kIconH = 30;

// The fixture puts one valid icon and three unusable files in the theme. The tests then find the
// button purely by its 40x30 size, so no other override-redirect window on the screen may share
// that size.
class LaunchIconTest : public MenuFixture {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(MenuFixture::PrepareHome(h));
    const std::string dir = theme_dir_ + "/ORV_LaunchIcons";
    // The two images differ in colour so that a single captured pixel tells the released look
    // (#60a0e0) from the pressed one (#3060a0).
    ASSERT_TRUE(Write(dir + "/up.xpm", Xpm(kIconW, kIconH, "#60a0e0", true)));
    ASSERT_TRUE(Write(dir + "/down.xpm", Xpm(kIconW, kIconH, "#3060a0", true)));
    // Counted from the right edge.
    ASSERT_TRUE(Write(dir + "/marker.info", "Marker\nup.xpm\ndown.xpm\npwd > launched; echo >> launched\n-64 100\n"));
    // Ignored: not ".info", incomplete, an image that is missing.
    ASSERT_TRUE(Write(dir + "/other.txt", "Other\nup.xpm\ndown.xpm\ntouch other\n0 0\n"));
    ASSERT_TRUE(Write(dir + "/short.info", "Short\nup.xpm\n"));
    ASSERT_TRUE(Write(dir + "/lost.info", "Lost\nup.xpm\nnone.xpm\ntouch lost\n0 0\n"));
  }
  // Extends the inherited list instead of replacing it. The two additions match what short.info
  // and lost.info from PrepareHome put in the error log.
  std::vector<std::string> AllowedErrors() const override {
    std::vector<std::string> v = MenuFixture::AllowedErrors();
    v.push_back("Incomplete launch icon file ORV_LaunchIcons/short.info");
    v.push_back("none.xpm");
    return v;
  }
  // The button: an override-redirect window of the image's size.
  Window Button() const {
    // The first window of matching size wins, and None means there is none. Geometry can come back
    // empty, hence the test of g before its fields are read.
    for (Window w : client->OverrideRedirectWindows(-1, false)) {
      const auto g = client->Geometry(w);
      if (g && g->width == kIconW && g->height == kIconH) return w;
    }
    return None;
  }
  size_t Buttons() const {
    size_t n = 0;
    for (Window w : client->OverrideRedirectWindows(-1, true)) {
      const auto g = client->Geometry(w);
      // Adds 1 for a match and 0 otherwise, so a second button made from one of the bad files
      // would raise the count above 1.
      n += g && g->width == kIconW && g->height == kIconH;
    }
    return n;
  }
};

TEST_F(LaunchIconTest, AClickRunsTheCommandAndASidewaysDragOnlyMoves) {
  const Window b = Button();
  ASSERT_TRUE(b);
  EXPECT_EQ(Buttons(), 1u) << "only the complete .info file with both images";
  // A position of -64 puts the left edge 64 pixels from the right edge of the 1024 wide screen: x
  // = 960. The icon's own width is not subtracted.
  EXPECT_EQ(*client->RootGeometry(b), (Rect{1024 - 64, 100, kIconW, kIconH}));
  EXPECT_EQ(StackIndex(b), 0) << "at the bottom of the stacking order";

  client->ClickAt(1024 - 64 + 20, 115);
  // The command writes two lines, the directory and then an empty one. Waiting for both means the
  // shell has finished writing before the file is read and removed.
  ORV_ASSERT_WAIT(HasLines("launched", 2), 5000);
  EXPECT_EQ(Lines("launched")[0], home->Path());
  // The file is the only sign of a launch, so it has to go before the next gesture can be judged.
  ASSERT_EQ(unlink(home->File("launched").c_str()), 0);

  // Sideways by 4 pixels: a move, and nothing runs.
  client->Drag(1024 - 64 + 20, 115, 1024 - 64 + 16, 115, 1, 4);
  // The pointer goes from 980 to 976, so the icon moves from 960 to 956. Waiting for the move
  // first ensures the drag was handled before the missing file is taken as proof.
  ORV_ASSERT_WAIT(client->RootGeometry(b)->x == 1024 - 64 - 4, 5000);
  ASSERT_TRUE(SyncWithWM());
  EXPECT_FALSE(home->Exists("launched"));

  // Straight down: it moves and still runs.
  client->Drag(1024 - 64 + 16, 115, 1024 - 64 + 16, 165, 1, 5);
  ORV_ASSERT_WAIT(home->Exists("launched"), 5000);
  // The 50 pixels of vertical travel take y from 100 to 150, and x keeps the 956 of the earlier
  // drag. Only sideways travel decides whether the command runs: 3 pixels still launch, 4 do not.
  EXPECT_EQ(*client->RootGeometry(b), (Rect{1024 - 64 - 4, 150, kIconW, kIconH}));
  // Sideways by 3 pixels is still a click.
  ASSERT_EQ(unlink(home->File("launched").c_str()), 0);
  client->Drag(1024 - 64 + 16, 165, 1024 - 64 + 19, 165, 1, 3);
  ORV_ASSERT_WAIT(home->Exists("launched"), 5000);
  // ChildrenOf also lists zombies, so this passes only once the window manager has reaped every
  // shell it started.
  ORV_EXPECT_WAIT(ChildrenOf(wm->Pid()).empty(), 5000) << "children left behind";
}

TEST_F(LaunchIconTest, ThePressedLookShowsWhileTheButtonIsDown) {
  const Window b = Button();
  ASSERT_TRUE(b);
  auto colour = [&] {
    // Reads one pixel at the centre of the icon. A failed capture gives 0, which equals neither
    // colour, so the waits below simply try again.
    const auto img = orvtest::Capture(client->dpy(), b, 20, 15, 1, 1);
    return img ? img->At(0, 0) : 0u;
  };
  ORV_ASSERT_WAIT(colour() == 0x60a0e0u, 5000);
  client->MovePointer(1024 - 64 + 20, 115);
  // Press and release are sent separately, so the pressed image stays up long enough to be seen.
  client->Press(1);
  ORV_EXPECT_WAIT(colour() == 0x3060a0u, 5000);
  client->Release(1);
  ORV_EXPECT_WAIT(colour() == 0x60a0e0u, 5000);
  // Releasing without moving counts as a click, so the command runs here too. Waiting for its file
  // keeps it from still running when the test ends.
  ORV_ASSERT_WAIT(home->Exists("launched"), 5000);
}

TEST_F(LaunchIconTest, ALaunchShowsTheStatusLineForAWhile) {
  // The status panel of the test theme is 400 wide; start-up's goes first.
  auto status = [&] {
    for (Window w : client->OverrideRedirectWindows(-1, false))
      if (client->Geometry(w)->width == 400) return w;
    return Window(None);
  };
  // Without this wait the panel left from start-up would satisfy the next check before anything
  // was launched.
  ORV_ASSERT_WAIT(status() == None, 5000);
  client->ClickAt(1024 - 64 + 20, 115);
  ORV_ASSERT_WAIT(status() != None, 5000);
  // Timed in whole seconds of the clock: it goes by itself within two.
  ORV_ASSERT_WAIT(status() == None, 4000);
  ORV_ASSERT_WAIT(home->Exists("launched"), 5000);
}

// ---------------------------------------------------------------- docks

class DockTest : public MenuFixture {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(MenuFixture::PrepareHome(h));
    // Each line holds a match kind, a text, x and y. E needs the whole instance name to be equal,
    // and C needs it only to contain the text: "part" matches "apartial", but "dockme" does not
    // match "dockme2".
    ASSERT_TRUE(Write(theme_dir_ + "/ORV_Docks", "E dockme -100 50\nC part 10 -60\n"));
  }
  Window WithInstance(const std::string& instance, int w = 48, int h = 48) {
    // Asks for 300,300, away from both dock positions, so a window found at its dock must have
    // been moved there.
    return client->CreateWindow({.x = 300, .y = 300, .width = static_cast<unsigned>(w),
                                 .height = static_cast<unsigned>(h), .name = instance,
                                 .wm_class = std::make_pair(instance, std::string("Dock"))});
  }
};

TEST_F(DockTest, DockedWindowsArePlacedAndNeverFramed) {
  const Window exact = WithInstance("dockme");
  const Window part = WithInstance("apartial");
  ORV_ASSERT_WAIT(client->Viewable(exact) && client->Viewable(part), 5000);
  EXPECT_EQ(*client->RootGeometry(exact), (Rect{924, 50, 48, 48}));
  // Negative y counts from the bottom edge, as negative x does from the right: 768 - 60 = 708. The
  // window's height is not subtracted.
  EXPECT_EQ(*client->RootGeometry(part), (Rect{10, 708, 48, 48}));
  // Another window is framed as usual; the docked ones never are.
  const Window other = WithInstance("dockme2");
  // This window was mapped last, so once it is managed the two docked ones have had their turn and
  // the checks for missing frames are not made too early.
  ORV_ASSERT_WAIT(Managed(other), 5000);
  ASSERT_TRUE(SyncWithWM());
  for (Window w : {exact, part}) {
    EXPECT_FALSE(client->WMState(w).has_value()) << "a docked window has no WM_STATE";
    // Framing would reparent the window, so a parent that is still the root shows it was left
    // alone.
    EXPECT_EQ(client->Parent(w), client->Root());
    const Decor d = FindDecor(w);
    EXPECT_FALSE(d.title || d.close || d.to_bar || d.iconify || d.left || d.right);
  }
  EXPECT_EQ(client->Attributes(exact)->border_width, 0);
}

TEST_F(DockTest, WindowsThereAtStartAreDockedToo) {
  // The title differs from the instance name, so the match must come from WM_CLASS. The client
  // never maps the window, so its becoming viewable after the restart is the window manager's
  // doing.
  const Window w = client->CreateWindow({.x = 300, .y = 300, .width = 48, .height = 48, .name = "early",
                                         .wm_class = std::make_pair(std::string("dockme"), std::string("Dock")),
                                         .map = false});
  ASSERT_NO_FATAL_FAILURE(RestartWM());
  ORV_ASSERT_WAIT(client->Viewable(w), 5000);
  EXPECT_EQ(*client->RootGeometry(w), (Rect{924, 50, 48, 48}));
  ASSERT_TRUE(SyncWithWM());
  EXPECT_FALSE(client->WMState(w).has_value());
}

// ---------------------------------------------------------------- sessions

class SessionTest : public MenuFixture {
 protected:
  // Read whenever the options are built for a start. Tests begin with it true and set it to false
  // before RestartWM when the saved session should run.
  bool norc_ = true;
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o = MenuFixture::GetWMOptions();
    o.norc = norc_;
    return o;
  }
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(MenuFixture::PrepareHome(h));
    // The menu has a single entry, which is why SaveFromTheMenu clicks index 0.
    ASSERT_TRUE(Write(theme_dir_ + "/ORV_Menu.def", "Menu \"S\"\nSess\nEnd\n"));
    // A start-up script that does nothing, so no xterm is started instead.
    ASSERT_NO_FATAL_FAILURE(WriteExecutable(h.File(".Orvanerc"), "#!/bin/sh\nexit 0\n"));
  }
  void TearDown() override {
    // The programs are stopped and reaped before the base class takes the rest down. Only pids not
    // yet waited for may be in the list.
    for (pid_t pid : pids_) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    MenuFixture::TearDown();
  }
  // The display name is part of the file name, so each display has its own session. The path is
  // relative to the home.
  std::string SessionFile() const { return ".Orvanesession-" + server->WMDisplayName(); }

  // Starts an X program on the test's server, as the user would.
  pid_t Start(std::vector<std::string> argv) {
    const pid_t pid = StartProgram(std::move(argv));
    // Failed starts are not recorded: in TearDown, kill with -1 would signal every process the
    // user may signal, and with 0 the test's own process group.
    if (pid > 0) pids_.push_back(pid);
    return pid;
  }
  Window WaitForName(const std::string& name) {
    Window w = None;
    // The lookup is repeated until the window is managed as well as named. On a timeout the last
    // result is returned, which is None if no window has that title.
    orvtest::WaitFor([&] { return (w = client->FindByName(name)) != None && Managed(w); }, orvtest::Ms(15000));
    return w;
  }
  void SetWorkspace(Window w, long workspace) {
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the value
    // must not be narrowed to int.
    XChangeProperty(client->dpy(), w, client->Intern("_WIN_WORKSPACE"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&workspace), 1);
    client->Sync();
  }
  void SaveFromTheMenu() {
    const Window menu = OpenRootMenu(300, 200);
    ASSERT_TRUE(menu);
    ClickEntry(menu, 0);
    ASSERT_NO_FATAL_FAILURE(Answer(true));
  }
  std::vector<pid_t> pids_;
};

TEST_F(SessionTest, SavedInTreeOrderAndRestoredAtTheNextStart) {
  ASSERT_GT(Start({"xlogo", "-name", "s1", "-title", "session one"}), 0);
  const Window one = WaitForName("session one");
  ASSERT_TRUE(one);
  ASSERT_GT(Start({"xlogo", "-name", "s2", "-title", "session two"}), 0);
  const Window two = WaitForName("session two");
  ASSERT_TRUE(two);
  SetWorkspace(one, 2);
  SetWorkspace(two, 2);
  // Not saved: no WM_COMMAND, a leader that is another window, an empty command.
  auto own_leader = [&](const char* name, int x, bool empty_command) {
    const Window w = Framed(Placed(name, x, 400, 80, 60));
    const Atom leader = client->Intern("WM_CLIENT_LEADER");
    XChangeProperty(client->dpy(), w, leader, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&w), 1);
    if (empty_command)
      XChangeProperty(client->dpy(), w, XA_WM_COMMAND, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(""), 0);
    client->Sync();
    return w;
  };
  ASSERT_TRUE(own_leader("no command", 400, false));
  ASSERT_TRUE(own_leader("empty command", 500, true));
  const Window led = Framed({.x = 600, .y = 400, .width = 80, .height = 60, .name = "led",
                             .normal_hints = At(600, 400), .command = {"led"}, .client_leader = one});
  ASSERT_TRUE(led);

  ASSERT_NO_FATAL_FAILURE(SaveFromTheMenu());
  const std::vector<std::string> expected = {"2 xlogo -name s1 -title 'session one' ",
                                             "2 xlogo -name s2 -title 'session two' "};
  ORV_ASSERT_WAIT(Lines(SessionFile()) == expected, 5000) << home->Read(SessionFile()).value_or("(none)");

  // The programs end; the next start runs the saved commands in HOME.
  for (pid_t pid : pids_) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  pids_.clear();
  ORV_ASSERT_WAIT(!client->Exists(one) && !client->Exists(two), 5000);
  norc_ = false;
  ASSERT_NO_FATAL_FAILURE(RestartWM());
  const Window again_one = WaitForName("session one");
  const Window again_two = WaitForName("session two");
  ASSERT_TRUE(again_one && again_two) << "the session did not come back";
  // The saved workspace comes back, as the GNOME hints publish it.
  for (Window w : {again_one, again_two})
    ORV_EXPECT_WAIT(client->GetLongs(w, "_WIN_WORKSPACE") == std::vector<long>{2}, 5000);
  // And the view is there, the windows on show.
  ORV_EXPECT_WAIT(client->GetLongs(client->Root(), "_WIN_WORKSPACE") == std::vector<long>{2}, 5000);
  for (Window w : {again_one, again_two}) ORV_EXPECT_WAIT(Managed(w), 5000);
}

TEST_F(SessionTest, StartingWithNorcStartsNothing) {
  ASSERT_TRUE(home->Write(SessionFile(), "0 touch restored \n"));
  ASSERT_NO_FATAL_FAILURE(RestartWM());
  ASSERT_TRUE(SyncWithWM());
  EXPECT_FALSE(home->Exists("restored"));
  // The same file now does run its command, which shows that the first start skipped it because of
  // norc and not because the line was unusable.
  norc_ = false;
  ASSERT_NO_FATAL_FAILURE(RestartWM());
  ORV_ASSERT_WAIT(home->Exists("restored"), 5000);
}

// Every line of the file is run by the shell: only lines of the form the
// window manager writes run, whatever else the file holds.
TEST_F(SessionTest, OnlySavedCommandsRunFromTheFile) {
  AllowError("is not a saved command: skipped");
  AllowError("more lines skipped");
  // Run head first, that is from the last line up: the lines that must not
  // run would start before the one that must, which waits a while.
  std::string text = "0 sleep 1; touch kept \n";
  text += "x touch letter \n";
  text += "-1 touch negative \n";
  text += "touch nospace\n";
  text += "3 \n";
  text += std::string("\x9c\x01\xfe touch random \n\xff\x02 ;touch random2\n", 36);
  for (int i = 0; i < 20; i++) text += "?? touch many" + std::to_string(i) + " \n";
  ASSERT_TRUE(home->Write(SessionFile(), text));
  norc_ = false;
  ASSERT_NO_FATAL_FAILURE(RestartWM());
  ORV_ASSERT_WAIT(home->Exists("kept"), 10000);
  for (const char* name : {"letter", "negative", "nospace", "random", "random2", "many0", "many19"})
    EXPECT_FALSE(home->Exists(name)) << name;
  // A line each for the first ten, then one for the rest.
  size_t named = 0, rest = 0;
  for (const std::string& line : ErrorLog()) {
    named += line.find(SessionFile() + ", line ") != std::string::npos;
    rest += line.find("16 more lines skipped") != std::string::npos;
  }
  EXPECT_EQ(named, 10u);
  EXPECT_EQ(rest, 1u);
}

TEST_F(SessionTest, AnEntryWhoseProgramIsNotThereTakesOverNoLaterWindow) {
  ASSERT_TRUE(home->Write(SessionFile(), "2 orv-no-such-program \n"));
  norc_ = false;
  ASSERT_NO_FATAL_FAILURE(RestartWM());
  // Mapped during the start-up scan, the window would not be checked at all.
  ASSERT_NO_FATAL_FAILURE(WaitUntilReady());
  const Window w = Framed({.name = "same command", .command = {"orv-no-such-program"}});
  ASSERT_TRUE(SyncWithWM());
  EXPECT_EQ(client->GetLongs(w, "_WIN_WORKSPACE"), std::vector<long>{0});
  EXPECT_EQ(client->GetLongs(client->Root(), "_WIN_WORKSPACE"), std::vector<long>{0}) << "the view stays";
}

TEST_F(SessionTest, AnUnwritableSessionFileIsReported) {
  // A directory in the file's place makes opening it for writing fail even for root, whom
  // permission bits would not stop.
  ASSERT_EQ(mkdir(home->File(SessionFile()).c_str(), 0755), 0);
  AllowError("Cannot open file " + home->File(SessionFile()));
  AllowError("Error while saving the session");
  ASSERT_NO_FATAL_FAILURE(SaveFromTheMenu());
  ORV_ASSERT_WAIT(([&] {
                    for (const std::string& line : ErrorLog())
                      if (line.find("Error while saving the session") != std::string::npos) return true;
                    return false;
                  }()),
                  5000);
  // A failed save is only reported, and the window manager keeps running.
  EXPECT_TRUE(wm->Alive());
}

}  // namespace
}  // namespace wmtest
