// Real X programs are adopted and framed like the test clients.
#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace wmtest {
namespace {

// Installed programs are started on the test's X server, found by their window name and checked
// for the frame that the layout predicts. A shell lookup tells whether a program is present before
// it is started. The fixture remembers each process it starts and ends them all in its teardown,
// so programs from earlier steps keep running beside later ones.
bool Installed(const std::string& program) {
  const std::string cmd = "command -v " + program + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

class RealPrograms : public WindowsTest {
 protected:
  void TearDown() override {
    for (pid_t pid : pids_) {
      // The programs are signalled and reaped before the base fixture is torn down. The wait
      // blocks until the process has ended.
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    WindowsTest::TearDown();
  }
  // Starts a program on the test's server; its output is dropped.
  void Start(std::vector<std::string> argv) {
    const pid_t pid = StartProgram(std::move(argv));
    // Zero or a negative pid must not reach the list, because kill would then signal a whole group
    // of processes. The assertion only leaves this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_GT(pid, 0);
    pids_.push_back(pid);
  }
  Window WaitForName(const std::string& name) {
    Window w = None;
    // The result of the wait is not used: on a timeout w is still None, and callers must check for
    // that.
    orvtest::WaitFor([&] { return (w = client->FindByName(name)) != None; }, orvtest::Ms(15000));
    return w;
  }
  std::vector<pid_t> pids_;
};

TEST_F(RealPrograms, AreFramedWhereTheLayoutSays) {
  struct Row {
    std::vector<std::string> argv;
    std::string name;  // WM_NAME of its top-level window
    bool dialog = false;  // typed a dialog: a transient's decorations, owner or not
  } rows[] = {
      {{"xterm", "-geometry", "60x12", "-title", "an xterm"}, "an xterm"},
      {{"xlogo"}, "xlogo"},
      {{"xclock"}, "xclock"},
      {{"xeyes"}, "xeyes"},
      {{"xmessage", "-center", "hello"}, "xmessage"},
      {{"zenity", "--info", "--title", "gtk info", "--text", "a GTK 3 dialog"}, "gtk info", true},
  };
  for (const Row& r : rows) {
    // A missing program fails the test, but the remaining rows still run.
    if (!Installed(r.argv[0])) {
      ADD_FAILURE() << r.argv[0] << " is not installed (scripts/install-deps)";
      continue;
    }
    ASSERT_NO_FATAL_FAILURE(Start(r.argv));
    const Window w = WaitForName(r.name);
    ASSERT_TRUE(w) << r.name;
    ORV_EXPECT_WAIT(client->WMState(w) == 1L && client->Viewable(w) && FramedAt(w, r.dialog), 10000)
        << Describe(w);
    EXPECT_EQ(client->Attributes(w)->border_width, 1) << r.name;
  }
  EXPECT_TRUE(wm->Alive());
}

TEST_F(RealPrograms, AGtkDialogIsFramedAsATransient) {
  if (!Installed("zenity")) GTEST_SKIP() << "zenity is not installed (scripts/install-deps)";
  ASSERT_NO_FATAL_FAILURE(Start({"xlogo"}));
  const Window owner = WaitForName("xlogo");
  ASSERT_TRUE(owner);
  ORV_ASSERT_WAIT(Managed(owner), 10000);
  ASSERT_NO_FATAL_FAILURE(Start({"zenity", "--question", "--title", "gtk child", "--text", "sure?",
                                 "--attach", std::to_string(owner)}));
  const Window dialog = WaitForName("gtk child");
  ASSERT_TRUE(dialog);
  ORV_ASSERT_WAIT(client->WMState(dialog) == 1L && FramedAt(dialog, true), 10000) << Describe(dialog);
  const Rect o = *Outer(dialog);
  const Expected e = Layout(o.x, o.y, o.width, o.height);
  EXPECT_FALSE(FindPiece(e.iconify)) << "transients have no iconify button";
  EXPECT_FALSE(FindPiece(e.right)) << "nor resize corners";

  // The dialog goes away with its answer; its frame goes with it.
  const size_t before = DecorationCount();
  client->MovePointer(o.x + 10, o.y + 10);
  // The last pid is zenity's, as xlogo was started first. It stays in the list, so TearDown still
  // reaps it.
  kill(pids_.back(), SIGTERM);
  // A transient's frame has 3 pieces, so the owner's must be all that remains.
  ORV_EXPECT_WAIT(DecorationCount() == before - 3, 10000);
  EXPECT_TRUE(Managed(owner));
}

}  // namespace
}  // namespace wmtest
