// A restart of the window manager, after a crash or a plain stop and
// start, gives every window back as it was: normal, iconic, on the bar,
// on its workspace, and listed on the root once the scan is over.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "bar/bar_fixture.hpp"  // gtest before the X headers

#include <signal.h>
#include <X11/Xatom.h>
#include <sys/resource.h>

namespace bartest {
namespace {

class RestartKeeps : public BarTest {
 protected:
  void PrepareHome(orvtest::Home& h) override {
    ASSERT_NO_FATAL_FAILURE(BarTest::PrepareHome(h));
    // The crash leaves a core image otherwise; the child inherits the limit.
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }

  struct Set {
    Window normal = None, iconic = None, on_bar = None, elsewhere = None;
  };
  Set Populate() {
    Set s;
    s.normal = Framed(Placed("normal", 300, 200, 200, 150));
    s.iconic = Framed(Placed("iconic", 550, 200, 200, 150));
    Iconify(s.iconic);
    EXPECT_TRUE(orvtest::WaitFor([&] { return Iconic(s.iconic); }));
    Decor decor;
    s.on_bar = Framed(Placed("on bar", 300, 450, 200, 150), &decor);
    const Point b = Center(decor.to_bar);
    client->ClickAt(b.x, b.y);
    EXPECT_TRUE(orvtest::WaitFor([&] { return OnBar(s.on_bar); }));
    // A window moved to the second workspace, hidden from the one on show.
    s.elsewhere = Framed(Placed("elsewhere", 550, 450, 200, 150));
    const long one = 1;
    XChangeProperty(client->dpy(), s.elsewhere, client->Intern("_WIN_WORKSPACE"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&one), 1);
    client->Sync();
    EXPECT_TRUE(orvtest::WaitFor([&] { return client->WMState(s.elsewhere) == 1L && !client->Viewable(s.elsewhere); }));
    return s;
  }
  bool OnBar(Window w) const {
    return client->WMState(w) == 1L && !client->Viewable(w) &&
           client->GetLongs(w, "_ORV_ON_BAR") == std::vector<long>{1};
  }
  bool Listed(const std::vector<Window>& windows) const {
    const std::vector<long> list = client->GetLongs(client->Root(), "_WIN_CLIENT_LIST");
    for (Window w : windows)
      if (std::find(list.begin(), list.end(), static_cast<long>(w)) == list.end()) return false;
    return true;
  }
  void ExpectKept(const Set& s) {
    // Published when the scan ends, before any other window maps.
    ORV_EXPECT_WAIT(Listed({s.normal, s.iconic, s.on_bar, s.elsewhere}), 5000);
    ORV_EXPECT_WAIT(Managed(s.normal), 5000) << Describe(s.normal);
    ORV_EXPECT_WAIT(Iconic(s.iconic) && IconAt(10, kIconsTop).has_value(), 5000) << Describe(s.iconic);
    ORV_EXPECT_WAIT(OnBar(s.on_bar), 5000) << Describe(s.on_bar);
    EXPECT_EQ(client->GetLongs(s.elsewhere, "_WIN_WORKSPACE"), std::vector<long>{1});
    ORV_EXPECT_WAIT(!client->Viewable(s.elsewhere), 5000) << Describe(s.elsewhere);
    // Each comes back to the user the way it went.
    Restore(s.iconic);
    ORV_EXPECT_WAIT(Managed(s.iconic), 5000) << Describe(s.iconic);
    // On the bar only the banner shows; a click on it brings the window back.
    const Window banner = FindTitle(*Outer(s.on_bar), true);
    ASSERT_NE(banner, None) << Describe(s.on_bar);
    const Point t = Center(banner);
    client->ClickAt(t.x, t.y);
    ORV_EXPECT_WAIT(Managed(s.on_bar), 5000) << Describe(s.on_bar);
  }
};

TEST_F(RestartKeeps, APlainRestartKeepsEveryWindow) {
  const Set s = Populate();
  ASSERT_NO_FATAL_FAILURE(RestartWM());
  ExpectKept(s);
}

TEST_F(RestartKeeps, TheCrashRestartLetsGoAtOnceAndKeepsEveryWindow) {
  AllowError("Orvane aborted due to SIGSEGV");
  AllowError("Now restarting Orvane in 5 secs...");
  const Set s = Populate();
  ASSERT_EQ(kill(wm->Pid(), SIGSEGV), 0);
  // The root is free long before the restart, so a window mapped meanwhile
  // is mapped by the server and adopted by the new instance.
  ORV_ASSERT_WAIT(!orvtest::RootIsOwned(client->dpy()), 3000);
  const Window meanwhile = client->CreateWindow(Placed("meanwhile", 100, 500, 120, 80));
  ORV_ASSERT_WAIT(client->Viewable(meanwhile), 3000);
  ASSERT_TRUE(wm->WaitUntilOwnsRoot(orvtest::Ms(20000)));
  ExpectKept(s);
  ORV_EXPECT_WAIT(Managed(meanwhile), 5000) << Describe(meanwhile);
  // The fixture's own check would call the restart a crash.
  check_alive = false;
  EXPECT_TRUE(wm->Alive());
  wm->Stop();
}

}  // namespace
}  // namespace bartest
