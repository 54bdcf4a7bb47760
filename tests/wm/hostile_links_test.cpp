// The links clients make between their windows (owners, icon windows)
// may form any graph: every walk along them ends, and a window's death
// leaves nothing of its record.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/Xatom.h>

#include <functional>
#include <map>

namespace wmtest {
namespace {

class HostileLinks : public WindowsTest {
 protected:
  bool ShareServer() const override { return true; }
  std::vector<std::string> AllowedErrors() const override {
    std::vector<std::string> v = WindowsTest::AllowedErrors();
    v.push_back("is not its own: ignored");
    v.push_back("message repeated");  // the refusals of one client, folded
    return v;
  }

  void SetIconWindow(Window w, Window icon) {
    XWMHints h{};
    h.flags = IconWindowHint;
    h.icon_window = icon;
    client->SetWMHints(w, h);
  }
  bool Listed(Window w) const {
    const std::vector<long> list = client->GetLongs(client->Root(), "_WIN_CLIENT_LIST");
    return std::find(list.begin(), list.end(), static_cast<long>(w)) != list.end();
  }
};

// Each row builds windows named a, b, c (unmapped), links them, maps them,
// destroys some and then expects the window manager to frame a new window
// at once and to keep no trace of the dead ones.
TEST_F(HostileLinks, EveryWalkEndsAndNothingOutlivesItsWindow) {
  Display* dpy = client->dpy();
  using Ws = std::map<char, Window>;
  struct Row {
    const char* what;
    std::function<void(Ws&)> link;
    std::string destroy;  // in this order
  } rows[] = {
      {"an owner whose transient is another window's icon",
       [&](Ws& w) {
         XSetTransientForHint(dpy, w['b'], w['a']);
         SetIconWindow(w['c'], w['b']);
       },
       "a"},
      {"an icon window that is a managed client, then both die",
       [&](Ws& w) { SetIconWindow(w['a'], w['b']); }, "ba"},
      {"a loop of three owners", [&](Ws& w) {
         XSetTransientForHint(dpy, w['a'], w['c']);
         XSetTransientForHint(dpy, w['b'], w['a']);
         XSetTransientForHint(dpy, w['c'], w['b']);
       },
       "b"},
      {"an owner of its own that names itself as icon",
       [&](Ws& w) {
         XSetTransientForHint(dpy, w['a'], w['a']);
         SetIconWindow(w['a'], w['a']);
       },
       "a"},
      {"owners that died before their transients map",
       [&](Ws& w) {
         XSetTransientForHint(dpy, w['b'], w['a']);
         XSetTransientForHint(dpy, w['c'], w['b']);
         XDestroyWindow(dpy, w['a']);
       },
       "bc"},
      {"each the icon of the next", [&](Ws& w) {
         SetIconWindow(w['a'], w['b']);
         SetIconWindow(w['b'], w['c']);
         SetIconWindow(w['c'], w['a']);
       },
       "cab"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Ws w;
    int x = 150;
    for (char name : {'a', 'b', 'c'}) {
      w[name] = client->CreateWindow(Placed(std::string(1, name), x, 300, 150, 100));
      client->Unmap(w[name]);
      x += 250;
    }
    client->Sync();
    ASSERT_TRUE(SyncWithWM());
    r.link(w);
    for (auto& [name, window] : w) XMapWindow(dpy, window);
    client->Sync();
    ASSERT_TRUE(SyncWithWM());
    for (char name : r.destroy) XDestroyWindow(dpy, w[name]);
    client->Sync();
    // A new window is framed at once: nothing spins.
    ASSERT_TRUE(SyncWithWM(orvtest::Ms(5000))) << "the window manager stopped managing";
    for (char name : r.destroy) EXPECT_FALSE(Listed(w[name])) << name;
    for (auto& [name, window] : w) XDestroyWindow(dpy, window);
    client->Sync();
    ORV_EXPECT_WAIT(DecorationCount() == 0u, 5000);
    ASSERT_TRUE(SyncWithWM());
    for (auto& [name, window] : w) EXPECT_FALSE(Listed(window)) << name;
  }
  EXPECT_TRUE(wm->Alive());
}

}  // namespace
}  // namespace wmtest
