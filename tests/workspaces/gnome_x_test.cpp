// The GNOME window-manager hints as a pager or panel reads and writes them,
// with the real window manager.
// Designated initialisers of WindowSpec leave the other fields at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "wm/wm_fixture.hpp"  // gtest before the X headers

#include <X11/Xatom.h>

namespace wmtest {
namespace {

// The tests act as the pager: they write and read properties over their own connection while the
// window manager reacts in its own time. A result that depends on such a reaction is therefore
// waited for, and a plain EXPECT is used where an earlier wait already proves the reaction is
// over.
class GnomeTest : public WindowsTest {
 protected:
  bool ShareServer() const override { return true; }
  std::string GetResources() const override {
    // Workspace names count from 0, so WorkspaceName.1 renames the second of the four; the first
    // test expects "* Mail *" between the default labels 0 and 2.
    return "ORV.HintEnable: False\nORV.WorkspaceName.1: Mail\n";
  }

  Window Root() const { return client->Root(); }
  // An absent or empty property reads as -1, so a wait for workspace 0 cannot be satisfied before
  // the property has been written.
  long First(Window w, const char* property) const {
    const std::vector<long> v = client->GetLongs(w, property);
    return v.empty() ? -1 : v[0];
  }
  // Xlib takes format 32 data as an array of long, even where long has 64 bits, hence the type of
  // value. The sync proves only that the server has stored the property, not that the window
  // manager has acted on it.
  void PutCardinal(Window w, const char* property, long value) {
    XChangeProperty(client->dpy(), w, client->Intern(property), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    client->Sync();
  }
  std::vector<Window> ClientList() const {
    std::vector<Window> out;
    for (long v : client->GetLongs(Root(), "_WIN_CLIENT_LIST")) out.push_back(static_cast<Window>(v));
    return out;
  }
  // The property holds the names as one block of null-separated strings, split here in workspace
  // order. The list and the raw text are separate allocations and are freed separately; an absent
  // property gives an empty result.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    XTextProperty text{};
    if (!XGetTextProperty(client->dpy(), Root(), &text, client->Intern("_WIN_WORKSPACE_NAMES"))) return out;
    char** list = nullptr;
    int n = 0;
    if (XTextPropertyToStringList(&text, &list, &n)) {
      for (int i = 0; i < n; i++) out.push_back(list[i]);
      XFreeStringList(list);
    }
    XFree(text.value);
    return out;
  }
};

TEST_F(GnomeTest, TheCheckWindowAndTheWorkspacesArePublished) {
  const Window check = static_cast<Window>(First(Root(), "_WIN_SUPPORTING_WM_CHECK"));
  ASSERT_NE(check, None);
  ASSERT_TRUE(client->Exists(check));
  // The window carries its own id as well as being named by the root, so a reader can tell a live
  // check window from an id left behind on the root.
  EXPECT_EQ(First(check, "_WIN_SUPPORTING_WM_CHECK"), static_cast<long>(check));
  EXPECT_EQ(First(Root(), "_WIN_DESKTOP_BUTTON_PROXY"), static_cast<long>(check));
  EXPECT_EQ(First(check, "_WIN_DESKTOP_BUTTON_PROXY"), static_cast<long>(check));
  EXPECT_EQ(client->GetProperty(Root(), "_WIN_SUPPORTING_WM_CHECK")->type, XA_CARDINAL);
  EXPECT_FALSE(client->IsMapped(check));
  EXPECT_EQ(client->RootGeometry(check), (Rect{-200, -200, 5, 5}));

  std::vector<std::string> protocols;
  const auto p = client->GetProperty(Root(), "_WIN_PROTOCOLS");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type, XA_ATOM);
  for (long a : client->GetLongs(Root(), "_WIN_PROTOCOLS")) protocols.push_back(client->AtomName(a));
  // Compared as vectors, so the order of the atoms counts as well as their presence.
  EXPECT_EQ(protocols, (std::vector<std::string>{"_WIN_WORKSPACE", "_WIN_WORKSPACE_COUNT",
                                                 "_WIN_WORKSPACE_NAMES", "_WIN_CLIENT_LIST",
                                                 "_WIN_LAYER", "_WIN_STATE"}));
  EXPECT_EQ(First(Root(), "_WIN_WORKSPACE_COUNT"), 4);
  EXPECT_EQ(First(Root(), "_WIN_WORKSPACE"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"* Workspace - 0 *", "* Mail *", "* Workspace - 2 *",
                                               "* Workspace - 3 *"}));
}

// A client's properties are written after its frame shows (the frame is
// flushed first): what a test reads of them right after Framed is waited for.
TEST_F(GnomeTest, TheClientListAndTheClientsWorkspaces) {
  const Window a = Framed(Placed("a", 100, 100, 200, 150));
  const Window b = Framed(Placed("b", 400, 100, 200, 150));
  ORV_ASSERT_WAIT(ClientList() == (std::vector<Window>{b, a}), 5000) << "from the top down, without the overview";
  ORV_EXPECT_WAIT(First(a, "_WIN_WORKSPACE") == 0, 5000);
  ORV_EXPECT_WAIT(First(b, "_WIN_WORKSPACE") == 0, 5000);

  // Withdrawn clients leave the list when it is next written.
  client->Unmap(a);
  ORV_ASSERT_WAIT(client->WMState(a) == 0L, 5000);
  // Mapping another client makes the list be written again; c goes on top of b, and a must be
  // gone.
  const Window c = Framed(Placed("c", 100, 400, 200, 150));
  ORV_ASSERT_WAIT(ClientList() == (std::vector<Window>{c, b}), 5000);
  // Destroyed ones too.
  client->Destroy(b);
  ORV_EXPECT_WAIT(ClientList() == (std::vector<Window>{c}), 5000);
}

TEST_F(GnomeTest, AClientLeaderThatIsNoClientGetsTheWorkspaceToo) {
  // Never mapped, so it does not become a client and can get the property only through the windows
  // that name it as leader.
  const Window leader = client->CreateWindow({.name = "leader", .map = false});
  const Window a = Framed({.x = 100, .y = 100, .width = 200, .height = 150, .name = "led",
                           .normal_hints = PositionHints(100, 100, 200, 150), .client_leader = leader});
  ORV_ASSERT_WAIT(First(leader, "_WIN_WORKSPACE") == 0, 5000);
  ORV_EXPECT_WAIT(First(a, "_WIN_WORKSPACE") == 0, 5000);

  // A leader that is a managed client keeps its own workspace.
  const Window managed = Framed(Placed("managed leader", 400, 100, 200, 150));
  PutCardinal(Root(), "_WIN_WORKSPACE", 1);
  // Both windows must be hidden before b and c are mapped, which shows that workspace 1 is current
  // and will be the one they are adopted on.
  ORV_ASSERT_WAIT(!client->Viewable(a) && !client->Viewable(managed), 5000);
  const Window b = Framed({.x = 100, .y = 300, .width = 200, .height = 150, .name = "led on one",
                           .normal_hints = PositionHints(100, 300, 200, 150), .client_leader = managed});
  const Window c = Framed({.x = 400, .y = 300, .width = 200, .height = 150, .name = "also led",
                           .normal_hints = PositionHints(400, 300, 200, 150), .client_leader = leader});
  ORV_EXPECT_WAIT(First(b, "_WIN_WORKSPACE") == 1, 5000);
  // The leader follows the client adopted last: a gave it 0, c now gives it 1.
  ORV_EXPECT_WAIT(First(leader, "_WIN_WORKSPACE") == 1, 5000);
  ORV_EXPECT_WAIT(First(c, "_WIN_WORKSPACE") == 1, 5000);
  // Checked last and without a wait: b was framed before c, and c's workspace has been seen, so a
  // change b caused to its leader would show by now.
  EXPECT_EQ(First(managed, "_WIN_WORKSPACE"), 0);
}

TEST_F(GnomeTest, APagerSelectsTheWorkspaceLoweredToTheLast) {
  const Window a = Framed(Placed("on zero", 100, 100, 200, 150));
  PutCardinal(Root(), "_WIN_WORKSPACE", 7);
  // Workspaces run from 0 to 3; the window manager writes the lowered number back over the 7, and
  // that is what is waited for.
  ORV_ASSERT_WAIT(First(Root(), "_WIN_WORKSPACE") == 3, 5000) << "4 workspaces: 7 selects 3";
  ORV_ASSERT_WAIT(!client->Viewable(a), 5000);
  const Window b = Framed(Placed("on three", 300, 200, 200, 150));
  ORV_EXPECT_WAIT(First(b, "_WIN_WORKSPACE") == 3, 5000);

  PutCardinal(Root(), "_WIN_WORKSPACE", 0);
  ORV_ASSERT_WAIT(Managed(a) && !client->Viewable(b), 5000);
  EXPECT_EQ(First(Root(), "_WIN_WORKSPACE"), 0);
}

TEST_F(GnomeTest, APagerMovesAClientToAnotherWorkspace) {
  const Window a = Framed(Placed("moved", 100, 100, 200, 150));
  PutCardinal(a, "_WIN_WORKSPACE", 9);
  ORV_ASSERT_WAIT(!client->Viewable(a), 5000);
  // Hidden by its workspace, the client stays in the normal state (1) and is not withdrawn or
  // iconified.
  EXPECT_EQ(client->WMState(a), 1L);
  // Showing workspace 3 reveals where the client went: 9 was lowered to 3.
  PutCardinal(Root(), "_WIN_WORKSPACE", 3);
  ORV_ASSERT_WAIT(Managed(a), 5000) << "9 is lowered to the last workspace";
}

TEST_F(GnomeTest, LayeredWindowsAreShownWithoutAFrame) {
  const Window normal = Framed(Placed("normal", 300, 300, 200, 150));
  auto layered = [&](const char* name, long layer) {
    const Window w = client->CreateWindow({.x = 320, .y = 320, .width = 100, .height = 80, .name = name, .map = false});
    // The layer is set between creation and mapping, so that it is already there when the window
    // manager handles the map request.
    PutCardinal(w, "_WIN_LAYER", layer);
    client->Map(w);
    return w;
  };
  const Window below = layered("desktop", 2);
  ORV_ASSERT_WAIT(client->Viewable(below), 5000);
  ORV_EXPECT_WAIT(StackIndex(below) == 0, 5000) << "below all others";
  const Window top = layered("on top", 6);
  ORV_ASSERT_WAIT(client->Viewable(top), 5000);
  const Window dock = layered("dock", 10);
  ORV_ASSERT_WAIT(client->Viewable(dock), 5000);
  // The checks below are of things that must not happen, so everything sent so far has to be
  // handled first; otherwise they could pass too early.
  ASSERT_TRUE(SyncWithWM());
  EXPECT_GT(StackIndex(top), StackIndex(normal));
  EXPECT_GT(StackIndex(dock), StackIndex(top));
  for (Window w : {below, top, dock}) {
    // Tests that the property is absent; even a withdrawn state of 0 would fail.
    EXPECT_FALSE(client->WMState(w)) << "never managed";
    EXPECT_FALSE(FindTitle(*Outer(w), true)) << "no banner";
  }
  // The sync probe leaves the list once its destruction is handled.
  ORV_EXPECT_WAIT(ClientList() == (std::vector<Window>{normal}), 5000);
}

TEST_F(GnomeTest, RootClicksGoToTheButtonProxy) {
  const Window check = static_cast<Window>(First(Root(), "_WIN_SUPPORTING_WM_CHECK"));
  ASSERT_NE(check, None);
  // Events forwarded to the check window are delivered to clients that selected this mask on it.
  // The mask does not itself select button events, so a press that arrives was sent by a client.
  client->SelectInput(check, SubstructureNotifyMask);
  client->DrainEvents();
  client->ClickAt(700, 500, 1);
  // Sent unchanged: the event still names the root it happened on.
  XEvent ev;
  // No window is given to the wait, because the event names the root and not the window it was
  // sent to.
  ASSERT_TRUE(client->WaitForEvent(None, ButtonPress, &ev));
  EXPECT_TRUE(ev.xbutton.send_event);
  EXPECT_EQ(ev.xbutton.window, Root());
  EXPECT_EQ(ev.xbutton.button, 1u);
  EXPECT_EQ(ev.xbutton.x_root, 700);
  ASSERT_TRUE(client->WaitForEvent(None, ButtonRelease, &ev));
}

}  // namespace
}  // namespace wmtest
