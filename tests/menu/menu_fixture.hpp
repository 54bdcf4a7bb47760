// What the suites of the root menu and the launchers share: the pop-ups and
// the question dialog found as a user sees them, processes seen in /proc,
// and marker files written by the commands under test.
#pragma once

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wmtest {

struct ProcessInfo {
  pid_t pid;
  char state;  // 'Z' for a zombie
  std::string comm;
};

// The children of a process, from /proc.
inline std::vector<ProcessInfo> ChildrenOf(pid_t parent) {
  std::vector<ProcessInfo> kids;
  DIR* proc = opendir("/proc");
  if (!proc) return kids;
  while (const dirent* e = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = '?';
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) kids.push_back({pid, state, stat.substr(open + 1, close - open - 1)});
  }
  closedir(proc);
  return kids;
}

class MenuFixture : public WindowsTest {
 protected:
  bool ShareServer() const override { return true; }

  // A pop-up: a viewable override-redirect window holding entry windows,
  // shown once its last entry is (the entries are mapped after it).
  std::vector<Window> OpenMenus() const {
    std::vector<Window> v;
    for (Window w : client->OverrideRedirectWindows(-1, false)) {
      const std::vector<Window> entries = client->Children(w);
      if (!entries.empty() && client->Viewable(entries.back()) && !IsQuestion(w)) v.push_back(w);
    }
    return v;
  }
  // The open pop-up whose top-left corner is at x, y.
  Window MenuAt(int x, int y) const {
    for (Window w : OpenMenus()) {
      const auto g = client->RootGeometry(w);
      if (g && g->x == x && g->y == y) return w;
    }
    return None;
  }
  // Entry windows of a pop-up, in the file's order.
  std::vector<Window> Entries(Window menu) const { return client->Children(menu); }
  Point EntryCenter(Window menu, size_t i) const {
    const std::vector<Window> e = Entries(menu);
    return i < e.size() ? Center(e[i]) : Point{-1, -1};
  }

  // A secondary click on the desktop opens the root menu there.
  Window OpenRootMenu(int x, int y) {
    client->MovePointer(x, y);
    client->Click(3);
    Window menu = None;
    EXPECT_TRUE(orvtest::WaitFor([&] { return (menu = MenuAt(x, y)) != None; })) << "no menu at " << x << "," << y;
    return menu;
  }
  void ClickEntry(Window menu, size_t i, unsigned button = 1) {
    const Point p = EntryCenter(menu, i);
    client->MovePointer(p.x, p.y);
    client->Click(button);
  }

  // The question dialog of the test theme: 300x120, "no" its first child
  // and "yes" its second.
  bool IsQuestion(Window w) const {
    const auto g = client->Geometry(w);
    return g && g->width == 300 && g->height == 120 && client->Children(w).size() == 2;
  }
  Window OpenQuestion() const {
    for (Window w : client->OverrideRedirectWindows(-1, false))
      if (IsQuestion(w)) return w;
    return None;
  }
  void Answer(bool yes) {
    Window q = None;
    ASSERT_TRUE(orvtest::WaitFor([&] { return (q = OpenQuestion()) != None; })) << "no question";
    const std::vector<Window> buttons = client->Children(q);
    const Point p = Center(buttons[yes ? 1 : 0]);
    client->MovePointer(p.x, p.y);
    client->Click(1);
  }

  // Lines of a file of the home, without their newlines.
  std::vector<std::string> Lines(const std::string& name) const {
    std::vector<std::string> v;
    std::istringstream in(home->Read(name).value_or(""));
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }
  bool HasLines(const std::string& name, size_t n) const { return Lines(name).size() >= n; }

  // Screenshots stay in the home; ORV_SHOT_DIR keeps a copy for a person to look at.
  void Shot(const std::string& name) {
    const std::string path = SaveScreenshot(name);
    const char* dir = getenv("ORV_SHOT_DIR");
    if (dir && !path.empty())
      std::filesystem::copy_file(path, std::string(dir) + "/" + name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
  }

  void WriteExecutable(const std::string& path, const std::string& text) {
    ASSERT_TRUE(Write(path, text));
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }
};

}  // namespace wmtest
