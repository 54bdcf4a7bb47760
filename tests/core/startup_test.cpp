// The real binary on private servers: start-up, screens, the failures of
// start-up and initialisation, the start-up script and idleness (the crash
// restart is in restart_test).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/orvtest.hpp"
#include "wm/wm_theme.hpp"

namespace {

using orvtest::Ms;

std::vector<std::string> Messages(const orvtest::Home& home) {
  std::vector<std::string> out;
  for (const std::string& line : home.ErrorLog()) {
    const size_t at = line.find(" : ");
    out.push_back(at == std::string::npos ? line : line.substr(at + 3));
  }
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += "  " + l + "\n";
  return s;
}

constexpr const char* kQuiet =
    "ORV.HintEnable: False\nORV.BackingStoreEnable: False\nORV.SoundEnable: False\n";

// User and system CPU seconds of a process.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string f;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; i++) {
    if (i == 14) utime = std::stol(f);
    if (i == 15) stime = std::stol(f);
  }
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

// CPU seconds a process uses over `span`. A measurement, not a wait for
// something to happen: it always takes the whole span.
double CpuSecondsOver(pid_t pid, Ms span) {
  const double before = CpuSeconds(pid);
  orvtest::WaitFor([] { return false; }, span);
  return CpuSeconds(pid) - before;
}

// Children of a process that have ended and were never reaped.
std::vector<pid_t> ZombieChildren(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and the read.
    std::ifstream in(entry.path() / "stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent && state == 'Z') out.push_back(std::stoi(name));
  }
  return out;
}

// The status panel: an override-redirect child of the root, 400 wide at
// 100,100; only a mapped one unless `all`.
Window StatusPanel(orvtest::Client& c, int screen = -1, bool all = false) {
  for (Window w : c.OverrideRedirectWindows(screen, all)) {
    const auto g = c.Geometry(w);
    if (g && g->x == 100 && g->y == 100 && g->width == 400) return w;
  }
  return None;
}

class Startup : public orvtest::WMTest {
 protected:
  std::string GetResources() const override { return kQuiet; }
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_TRUE(wmtest::WriteTheme(h.File("theme")));
  }
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o;
    o.theme_dir = home->File("theme");
    return o;
  }
};

// Claims the root, shows its progress on the status line until the timed
// "Initialization completed" hides it, logs nothing and then sleeps.
TEST_F(Startup, ClaimsRootShowsProgressAndIdles) {
  Window panel = None;
  ORV_ASSERT_WAIT((panel = StatusPanel(*client)) != None, 5000);
  EXPECT_EQ(client->Geometry(panel)->height, 3 * 13 + 16);  // "fixed" is 13 high
  ORV_EXPECT_WAIT(!client->IsMapped(panel), 3000);
  EXPECT_TRUE(Messages(*home).empty()) << Join(Messages(*home));

  // The status line's time-out, the last timer of start-up, has passed.
  // A loop that spins takes the whole 2 s; the clock's second costs a
  // sanitizer tree on a loaded machine a few hundredths.
  EXPECT_LT(CpuSecondsOver(wm->Pid(), Ms(2000)), 0.4);
  EXPECT_TRUE(wm->Alive());
}

// The shipped theme with its own resources, as a user starts it: the only
// message on a server without backing store is that one, and it idles.
class DefaultTheme : public orvtest::WMTest {
 protected:
  std::string GetResources() const override {
    std::ifstream in(ORV_SOURCE_DIR "/themes/default/Resources");
    std::stringstream text;
    text << in.rdbuf();
    return text.str() + "\nORV.HintEnable: False\n";
  }
  bool StartWMInSetUp() const override { return false; }
};

TEST_F(DefaultTheme, StartsQuietlyAndIdles) {
  if (access(ORV_SOURCE_DIR "/themes/default/Resources", R_OK) != 0)
    GTEST_SKIP() << "no default theme";
  ASSERT_NO_FATAL_FAILURE(StartWM());
  Window panel = None;
  ORV_ASSERT_WAIT((panel = StatusPanel(*client, -1, true)) != None, 5000);
  ORV_EXPECT_WAIT(!client->IsMapped(panel), 3000);
  EXPECT_LT(CpuSecondsOver(wm->Pid(), Ms(2000)), 0.4);  // no spin; see above
  EXPECT_EQ(Messages(*home), std::vector<std::string>{"Backing store cannot be enabled"})
      << Join(Messages(*home));
}

struct Outcome {
  std::optional<orvtest::ExitStatus> exit;  // nullopt: still running after start-up
  std::vector<std::string> log;
};

// Runs the binary on its own server; waits for its exit, or (expect_running)
// until it owns the root and its start-up has ended.
Outcome RunWM(const orvtest::ServerOptions& so, const std::string& resources,
            std::vector<std::string> args, bool expect_running,
            const std::function<void(const std::string& theme)>& damage = {},
            const std::function<void(orvtest::Client&)>& before_start = {}) {
  Outcome out;
  orvtest::Server server(so);
  if (!server.Ok()) return out;
  orvtest::Home home;
  const std::string theme = home.File("theme");
  EXPECT_TRUE(wmtest::WriteTheme(theme));
  if (damage) damage(theme);
  orvtest::Client client(server.DisplayName());
  orvtest::LoadResources(client.dpy(), resources);
  if (before_start) before_start(client);
  orvtest::WMOptions o;
  o.theme_dir = theme;
  o.args = std::move(args);
  orvtest::WMProcess wm(server.DisplayName(), home, o);
  if (expect_running) {
    EXPECT_TRUE(wm.WaitUntilOwnsRoot(Ms(10000)));
    Window panel = None;
    EXPECT_TRUE(orvtest::WaitFor([&] { return (panel = StatusPanel(client)) != None; }));
    EXPECT_TRUE(orvtest::WaitFor([&] { return !client.IsMapped(panel); }, Ms(3000)));
    EXPECT_TRUE(wm.Alive());
  } else {
    out.exit = wm.WaitExit(Ms(10000));
  }
  out.log = Messages(home);
  wm.Stop();
  return out;
}

void Remove(const std::string& path) { EXPECT_EQ(unlink(path.c_str()), 0) << path; }

TEST(StartupFailures, EndTheProgramWithTheirMessages) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::function<void(const std::string&)> damage;
    std::function<void(orvtest::Client&)> before_start;
    int status;
    std::vector<std::string> log;
  };
  const Row rows[] = {
      {"-display without argument", {"-display"}, {}, {}, 1,
       {"Option -display : no argument", "Error while reading options"}},
      {"-display twice", {"-display", ":1", "-display", ":2"}, {}, {}, 1,
       {"Option -display : used twice !", "Error while reading options"}},
      {"unknown option", {"-bogus"}, {}, {}, 1,
       {"Unknown option -bogus", "Error while reading options"}},
      {"display cannot be opened", {"-display", ":4093"}, {}, {}, 1,
       {"Cannot open display ':4093'", "Cannot initialize display :4093"}},
      {"another window manager", {}, {},
       [](orvtest::Client& c) {
         c.SelectInput(c.Root(), SubstructureRedirectMask);
         c.Sync();
       },
       1, {"Is another window manager running ?", "Cannot initialize display %s"}},
      {"no font named fixed", {}, {},
       [](orvtest::Client& c) {
         // A font path without the misc fonts: neither "fixed" nor the cursors.
         char dir[] = "/usr/share/fonts/X11/100dpi";
         char* path[] = {dir};
         XSetFontPath(c.dpy(), path, 1);
         c.Sync();
       },
       1, {"Font not found : fixed", "Font not found : fixed !"}},
      {"frame pixmap missing", {},
       [](const std::string& t) { Remove(t + "/ORV_WinIcons/ORV_iconify_down.xpm"); }, {}, 1,
       {"Error while opening ./ORV_WinIcons/ORV_iconify_down.xpm",
        "Error while initializing graphics", "Cannot initialize display %s"}},
      {"default icon missing", {},
       [](const std::string& t) { Remove(t + "/ORV_WinIcons/ORV_DefaultIcon.xpm"); }, {}, 1,
       {"Error while opening ./ORV_WinIcons/./ORV_DefaultIcon.xpm",
        "Cannot access default icon file ./ORV_WinIcons/./ORV_DefaultIcon.xpm"}},
      {"question pixmap missing", {},
       [](const std::string& t) { Remove(t + "/ORV_Question/question_no.xpm"); }, {}, 1,
       {"Error while opening ./ORV_Question/question_no.xpm",
        "Cannot find pixmap ./ORV_Question/question_no.xpm",
        "Error while initializing question window", "Cannot initialize display %s"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Outcome o = RunWM({}, kQuiet, r.args, false, r.damage, r.before_start);
    ASSERT_TRUE(o.exit.has_value()) << "still running";
    EXPECT_TRUE(o.exit->exited);
    EXPECT_EQ(o.exit->code, r.status);
    // Lines naming the display are compared up to the name.
    ASSERT_EQ(o.log.size(), r.log.size()) << Join(o.log);
    for (size_t i = 0; i < r.log.size(); i++) {
      const std::string& want = r.log[i];
      const size_t hole = want.find("%s");
      if (hole == std::string::npos) EXPECT_EQ(o.log[i], want);
      else EXPECT_EQ(o.log[i].substr(0, hole), want.substr(0, hole));
    }
  }
}

// One 1024x768 screen of the given depth (8: PseudoColor).
orvtest::ServerOptions Options(int depth, bool shape) {
  orvtest::ServerOptions o;
  o.screens.assign(1, orvtest::ScreenSpec{1024, 768, depth});
  o.shape = shape;
  return o;
}

TEST(StartupFailures, GoOnWithTheirMessages) {
  struct Row {
    const char* what;
    orvtest::ServerOptions server;
    std::string resources;
    std::function<void(const std::string&)> damage;
    std::vector<std::string> log;
  };
  const orvtest::ServerOptions plain = Options(24, true);
  const orvtest::ServerOptions pseudo = Options(8, true);
  const orvtest::ServerOptions no_shape = Options(24, false);
  const Row rows[] = {
      {"backing store asked for", plain, "ORV.HintEnable: False\nORV.SoundEnable: False\n", {},
       {"Backing store cannot be enabled"}},
      {"unknown title font", plain, std::string(kQuiet) + "ORV.TitleFont: no-such-font\n", {},
       {"Font not found : no-such-font"}},
      {"unknown colour", plain, std::string(kQuiet) + "ORV.BorderColor: nosuchcolour\n", {},
       {"Color not found: nosuchcolour"}},
      // Xvfb offers no GLX on a screen of depth 8.
      {"too many cells", pseudo, std::string(kQuiet) + "ORV.MinColorForApplications: 300\n", {},
       {"Free cells to allocate too high : 300", "No GLX extension found", "OpenGL disabled"}},
      {"cells on TrueColor", plain, std::string(kQuiet) + "ORV.MinColorForApplications: 300\n", {},
       {}},
      {"no SHAPE", no_shape, kQuiet, {},
       {"SHAPE EXTENSION NOT SUPPORTED", "No SHAPE extension for the OpenGL window", "OpenGL disabled"}},
      {"background missing", plain, kQuiet,
       [](const std::string& t) { Remove(t + "/ORV_Background.xpm"); },
       {"Error while opening ./ORV_Background.xpm", "Error while reading backgrounds",
        "Error while opening ./ORV_Background.xpm", "Error while reading backgrounds",
        "Error while opening ./ORV_Background.xpm", "Error while reading backgrounds",
        "Error while opening ./ORV_Background.xpm", "Error while reading backgrounds"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Outcome o = RunWM(r.server, r.resources, {}, true, r.damage);
    EXPECT_EQ(o.log, r.log) << Join(o.log);
  }
}

// Screens of one server: all of them in display threads, only the named one
// with -onedisplay, and all of them again when the name designates screen 1.
TEST(Screens, OneThreadPerScreen) {
  orvtest::ServerOptions so;
  so.screens = {{640, 480, 24}, {800, 600, 24}, {640, 480, 24}};
  orvtest::Server server(so);
  ASSERT_TRUE(server.Ok());
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::vector<int> owned, free;
  } rows[] = {
      {"whole display", {}, {0, 1, 2}, {}},
      {"screen 1 named", {"-display", server.ScreenName(1)}, {0, 1, 2}, {}},
      {"one display", {"-onedisplay"}, {0}, {1, 2}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    orvtest::Home home;
    ASSERT_TRUE(wmtest::WriteTheme(home.File("theme")));
    orvtest::Client client(server.DisplayName());
    orvtest::LoadResources(client.dpy(), kQuiet);
    orvtest::WMOptions o;
    o.theme_dir = home.File("theme");
    o.args = r.args;
    orvtest::WMProcess wm(server.DisplayName(), home, o);
    ASSERT_TRUE(wm.WaitUntilOwnsRoot(Ms(10000), r.owned));
    // Each managed screen has its own panel, hidden once its start-up ended.
    for (int s : r.owned) {
      Window panel = None;
      EXPECT_TRUE(orvtest::WaitFor([&] { return (panel = StatusPanel(client, s, true)) != None; }))
          << "screen " << s;
      EXPECT_TRUE(orvtest::WaitFor([&] { return !client.IsMapped(panel); }, Ms(3000)));
    }
    for (int s : r.free) EXPECT_FALSE(orvtest::RootIsOwned(client.dpy(), s)) << "screen " << s;
    EXPECT_TRUE(Messages(home).empty()) << Join(Messages(home));
    wm.Stop();
  }
}

// A screen whose initialisation fails after it claimed the root lets go of
// it, so that screen is not frozen: its windows map without a manager while
// the other screens stay managed.
TEST(Screens, FailedScreenIsLeftFree) {
  orvtest::ServerOptions so;
  so.screens = {{640, 480, 24}, {640, 480, 24}, {640, 480, 24}};
  orvtest::Server server(so);
  ASSERT_TRUE(server.Ok());
  orvtest::Home home;
  ASSERT_TRUE(wmtest::WriteTheme(home.File("theme")));
  orvtest::Client client(server.DisplayName());
  orvtest::LoadResources(client.dpy(), kQuiet);
  orvtest::LoadScreenResources(client.dpy(), 1, "ORV.QuestionNoPixmap: ./missing.xpm\n");
  orvtest::WMOptions o;
  o.theme_dir = home.File("theme");
  orvtest::WMProcess wm(server.DisplayName(), home, o);
  ASSERT_TRUE(wm.WaitUntilOwnsRoot(Ms(10000), {0, 2}));
  const std::string failed = "Cannot initialize display " + server.ScreenName(1);
  ORV_ASSERT_WAIT(!Messages(home).empty() && Messages(home).back() == failed, 5000)
      << Join(Messages(home));
  EXPECT_FALSE(orvtest::RootIsOwned(client.dpy(), 1));
  const Window w = client.CreateWindow({.screen = 1});
  EXPECT_TRUE(client.WaitForEvent(w, MapNotify, nullptr, Ms(3000)));
  EXPECT_TRUE(client.Viewable(w));
  EXPECT_TRUE(orvtest::RootIsOwned(client.dpy(), 0));
  EXPECT_TRUE(orvtest::RootIsOwned(client.dpy(), 2));
  EXPECT_TRUE(wm.Alive());
  wm.Stop();
  // The failed screen's messages and nothing else.
  EXPECT_EQ(Messages(home), (std::vector<std::string>{"Error while opening ./missing.xpm",
                                                      "Cannot find pixmap ./missing.xpm",
                                                      "Error while initializing question window", failed}))
      << Join(Messages(home));
}

// ~/.Orvanerc runs when its owner may read and execute it, in the home
// directory; otherwise xterm starts; -norc starts neither. A child that ends
// at once, before start-up is over, does not stay a zombie.
TEST(StartupScript, ScriptOrXterm) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  struct Row {
    const char* what;
    bool norc;
    int rc_mode;  // -1: no .Orvanerc
    std::string started;
  } rows[] = {
      {"no script", false, -1, "xterm"},
      {"script not executable", false, 0644, "xterm"},
      {"script", false, 0755, "rc"},
      {"-norc", true, 0755, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    orvtest::Home home;
    ASSERT_TRUE(wmtest::WriteTheme(home.File("theme")));
    ASSERT_TRUE(home.Write("fakebin/xterm", "#!/bin/sh\necho \"xterm $(pwd)\" >> \"$HOME/started\"\n"));
    chmod(home.File("fakebin/xterm").c_str(), 0755);
    if (r.rc_mode >= 0) {
      ASSERT_TRUE(home.Write(".Orvanerc", "#!/bin/sh\necho \"rc $(pwd)\" >> \"$HOME/started\"\n"));
      chmod(home.File(".Orvanerc").c_str(), r.rc_mode);
    }
    orvtest::Client client(server.DisplayName());
    orvtest::LoadResources(client.dpy(), kQuiet);
    orvtest::WMOptions o;
    o.norc = r.norc;
    o.theme_dir = home.File("theme");
    o.env = {{"PATH", home.File("fakebin") + ":" ORV_BIN_DIR ":/usr/bin:/bin"}};
    orvtest::WMProcess wm(server.DisplayName(), home, o);
    ASSERT_TRUE(wm.WaitUntilOwnsRoot());
    if (r.started.empty()) {
      // Nothing to wait for: give a child the time it would have needed.
      EXPECT_FALSE(orvtest::WaitFor([&] { return home.Exists("started"); }, Ms(1000)));
    } else {
      ORV_EXPECT_WAIT(home.Exists("started"), 5000);
      orvtest::WaitFor([&] { return home.Read("started").value_or("").find('\n') != std::string::npos; });
      EXPECT_EQ(home.Read("started").value_or(""), r.started + " " + home.Path() + "\n");
    }
    Window panel = None;
    ORV_EXPECT_WAIT((panel = StatusPanel(client, -1, true)) != None, 5000);
    ORV_EXPECT_WAIT(!client.IsMapped(panel), 3000);
    // A panel not mapped yet looks the same: a served map request says
    // start-up is over.
    const Window probe = client.CreateWindow({.name = "probe"});
    ORV_EXPECT_WAIT(client.WMState(probe) == 1L, 10000);
    const std::vector<pid_t> zombies = ZombieChildren(wm.Pid());
    std::string names;
    for (pid_t z : zombies) {
      std::ifstream comm("/proc/" + std::to_string(z) + "/comm");
      std::string name;
      std::getline(comm, name);
      names += std::to_string(z) + " " + name + "; ";
    }
    EXPECT_TRUE(zombies.empty()) << names;
    wm.Stop();
    EXPECT_TRUE(Messages(home).empty()) << Join(Messages(home));
  }
}

}  // namespace
