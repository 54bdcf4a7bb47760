// The crash restart of the real binary, started the way a session script
// starts it: by its full path, with the display named on the command line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/orvtest.hpp"
#include "wm/wm_theme.hpp"

namespace {

using orvtest::Ms;

std::string ReadProc(pid_t pid, const char* what) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + what);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every process whose parent is `parent`, with its command name.
std::vector<std::string> Children(pid_t parent) {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = ReadProc(std::stoi(name), "stat");
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent)
      out.push_back(text.substr(open + 1, close - open - 1) + " " + state);
  }
  return out;
}

// What each thread of `pid` is doing, for a restart that never comes.
std::string Threads(pid_t pid) {
  std::string out;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string task = entry.path().string();
    std::ifstream stat(task + "/stat"), wchan(task + "/wchan"), syscall(task + "/syscall");
    std::string s, w, c;
    std::getline(stat, s);
    std::getline(wchan, w);
    std::getline(syscall, c);
    out += s + " | wchan " + w + " | syscall " + c + "\n";
  }
  return out;
}

// The window manager's 10x10 image window at 0,0; None while there is none.
// Its id may come back in the next instance (the server reuses a closed
// connection's resource base), so a new instance is told by the old
// window's destruction.
Window ImageWindow(orvtest::Client& c) {
  for (Window w : c.OverrideRedirectWindows(-1, true)) {
    const auto g = c.Geometry(w);
    if (g && g->width == 10 && g->height == 10 && g->x == 0 && g->y == 0) return w;
  }
  return None;
}

// Five crashes in a row, each followed about 5 seconds later by a fresh
// instance that owns the root again: the same process, the same binary and
// display, without DISPLAY and without the binary on PATH, and no shell.
TEST(CrashRestart, FiveCrashesInARow) {
  orvtest::Server server;
  ASSERT_TRUE(server.Ok());
  orvtest::Home home;
  ASSERT_TRUE(wmtest::WriteTheme(home.File("theme")));
  orvtest::Client client(server.DisplayName());
  orvtest::LoadResources(client.dpy(),
                         "ORV.HintEnable: False\nORV.BackingStoreEnable: False\n"
                         "ORV.SoundEnable: False\n");
  const rlimit no_core = {0, 0};  // inherited: the aborting children leave no cores
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);

  const std::string binary = ORV_BIN_DIR "/Orvane";
  // env replaces itself with the binary, so the pid is the window manager's.
  orvtest::WMOptions o;
  o.norc = false;
  o.binary = "/usr/bin/env";
  o.args = {"-u", "DISPLAY", "PATH=/usr/bin:/bin", binary, "-display", server.DisplayName(),
            "-norc"};
  o.theme_dir = home.File("theme");
  orvtest::WMProcess wm(server.DisplayName(), home, o);
  ASSERT_TRUE(wm.WaitUntilOwnsRoot());
  Window image = None;
  ORV_ASSERT_WAIT((image = ImageWindow(client)) != None, 5000);
  const std::string restarted_cmdline =
      binary + '\0' + "-display" + '\0' + server.DisplayName() + '\0' + "-norc" + '\0';

  for (int crash = 1; crash <= 5; crash++) {
    SCOPED_TRACE("crash " + std::to_string(crash));
    client.SelectInput(image, StructureNotifyMask);
    ASSERT_EQ(client.Sync(), 0);
    const auto at = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(wm.Pid(), SIGSEGV), 0);
    ASSERT_TRUE(client.WaitForEvent(image, DestroyNotify, nullptr, Ms(20000)))
        << "threads:\n" << Threads(wm.Pid()) << "children: " << testing::PrintToString(Children(wm.Pid()))
        << "\nstderr:\n" << wm.Stderr() << "\nerror log:\n" << home.Read(".Orvane-errors").value_or("");
    ASSERT_TRUE(orvtest::WaitFor(
        [&] { return (image = ImageWindow(client)) != None && orvtest::RootIsOwned(client.dpy()); },
        Ms(10000)))
        << "no new instance; alive " << wm.Alive() << " "
        << (wm.Ended() ? orvtest::Describe(*wm.Ended()) : std::string()) << "\nthreads:\n" << Threads(wm.Pid())
        << "children: " << testing::PrintToString(Children(wm.Pid())) << "\nstderr:\n" << wm.Stderr()
        << "\nerror log:\n" << home.Read(".Orvane-errors").value_or("");
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
    EXPECT_GT(after, 4.5);
    ASSERT_TRUE(wm.Alive());
    EXPECT_EQ(ReadProc(wm.Pid(), "cmdline"), restarted_cmdline);
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(wm.Pid()) + "/exe"),
              std::filesystem::canonical(binary));
    // The aborted copy may still be on its way out; nothing else is left.
    EXPECT_TRUE(orvtest::WaitFor([&] { return Children(wm.Pid()).empty(); }, Ms(5000)))
        << testing::PrintToString(Children(wm.Pid()));
  }

  std::vector<std::string> messages;
  for (const std::string& line : home.ErrorLog()) messages.push_back(line.substr(line.find(" : ") + 3));
  std::vector<std::string> expected;
  for (int crash = 0; crash < 5; crash++) {
    expected.push_back("Orvane aborted due to SIGSEGV");
    expected.push_back("Now restarting Orvane in 5 secs...");
  }
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(wm.Stderr().find("not found"), std::string::npos) << wm.Stderr();
}

}  // namespace
