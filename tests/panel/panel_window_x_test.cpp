// The panel's window against fake window managers: the layout of every
// page, and what each widget sends when a user works it through XTest.
#include "panel/panel_fixture.hpp"  // gtest before the X headers

#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <map>


namespace paneltest {
namespace {

// Opens the panel's window on one or more FakeOrvane servers, works it, and compares what the
// widgets show with the messages the fakes recorded. Each test calls Discover for its fakes before
// Open, because Open connects to the first server in the list and fills the pages from its report.
// ShowPage then brings up the page whose widgets are clicked. The page tables and geometry helpers
// at the top serve the layout test, and DragScaleTo and Knob serve the slider test. Messages
// arrive asynchronously, so the tests pump events until an expected state appears before they
// compare.
class PanelWindow : public PanelWindowTest {
 protected:
  // Runs once before the first test of the class, so what StartSuite sets up is shared by all of
  // them and goes away only in TearDownTestSuite.
  static void SetUpTestSuite() { StartSuite({}, "ORV.HintEnable: False\n"); }
  static void TearDownTestSuite() { StopSuite(); }
};

// Position is relative to the container given to ExpectPlace, not to the window. Position must
// match exactly, while w is a lower bound that a wide text may exceed.
struct Place {
  const char* name;
  int x, y, w, h;
};

// Every widget of the pages, where the layout puts it inside its page.
const std::vector<std::vector<Place>> kPagePlaces = {
    {{"LabDir5", 16, 24, 401, 16}, {"SelectDirectoryB", 8, 72, 116, 24}, {"entry1", 132, 72, 316, 24},
     {"RestartB", 88, 144, 288, 24}},
    {{"EnableOpenGLR", 176, 16, 176, 24}, {"DisableOpenGLR", 176, 40, 208, 24}},
    {{"EnableSoundR", 176, 16, 128, 24}, {"DisableSoundR", 176, 40, 136, 24}},
    {{"LeftMouseR", 176, 16, 160, 24}, {"RightMouseR", 176, 40, 176, 24}},
    {{"NotFixedPanelB", 48, 16, 216, 24}, {"FixedPanelR", 48, 40, 216, 24}, {"XCoordL", 72, 96, 104, 16},
     {"XCoordE", 168, 96, 48, 16}, {"YCoordL", 232, 96, 120, 16}, {"YCoordE", 336, 96, 48, 16},
     {"GetCoordB", 24, 130, 200, 24}, {"SetCoordB", 232, 130, 200, 24}, {"WidthL", 130, 186, 104, 16},
     {"WidthE", 168, 186, 48, 16}, {"GetWidthB", 24, 217, 200, 24}, {"SetWidthB", 232, 217, 200, 24}},
    {{"NScreensL", 0, 32, 184, 16}, {"NScreenS", 176, 16, 272, 32}, {"hseparator1", 16, 64, 416, 16},
     {"ScreenNumberL", 168, 88, 104, 24}, {"ScreenMinusE", 176, 112, 24, 24}, {"ScreenNumberE", 208, 112, 24, 24},
     {"ScreenPlusE", 240, 112, 24, 24}, {"ScreenNameL", 176, 150, 98, 17}, {"ScreenNameE", 104, 170, 248, 24},
     {"ScreenNameB", 360, 170, 70, 24}, {"BackgroundL", 176, 203, 98, 17}, {"NoneB", 30, 223, 40, 24},
     {"SelectBackgroundB", 72, 223, 24, 24}, {"BackgroundE", 104, 223, 248, 24}, {"BackgroundB", 360, 223, 70, 24}},
    {{"TransitionL", 32, 40, 352, 17}, {"TransitionS", 16, 72, 424, 24}},
    {{"EnableUpperBarR", 176, 16, 176, 24}, {"DisableUpperBarR", 176, 40, 208, 24}},
    {{"PolicyRaiseL", 32, 20, 352, 17}, {"PolicyRaiseClickR", 176, 50, 176, 24},
     {"PolicyRaiseEnterR", 176, 74, 208, 24}, {"hseparator2", 16, 100, 416, 16},
     {"PolicySelectL", 32, 120, 352, 17}, {"PolicySelectClickR", 176, 150, 176, 24},
     {"PolicySelectEnterR", 176, 174, 208, 24}},
    {{"EnableHintR", 176, 16, 176, 24}, {"DisableHintR", 176, 40, 208, 24}},
};
// Same order as kPagePlaces and as the notebook's pages: the layout test uses one index for all
// three, so a new page has to go in at the same position in each.
const char* const kPageNames[] = {"Theme", "OpenGL", "Sound", "Mouse", "Panel",
                                  "Screens", "Speed", "Upper Bar", "Policy", "Startup Hint"};

// Text for failure messages. The x,y here are the raw allocation, which need not be relative to
// the container that ExpectPlace measures against, so they can differ from the compared numbers.
std::string Describe(GtkWidget* w) {
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int min = 0, nat = 0, hmin = 0, hnat = 0;
  gtk_widget_get_preferred_width(w, &min, &nat);
  gtk_widget_get_preferred_height(w, &hmin, &hnat);
  return std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(a.width) + "x" +
         std::to_string(a.height) + " (needs " + std::to_string(min) + "x" + std::to_string(hmin) + ")";
}

struct Box {
  int x0, y0, x1, y1;
  // The right and bottom edges are exclusive, so boxes that only touch do not meet: a button at y
  // 16 to 40 and the next at 40 to 64 pass, because 40 < 40 is false.
  bool Meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A widget sits exactly where the layout says, at its size unless it needs
// more: then it gets what it needs (so nothing of it is cut) and must
// overlap nothing, which the page check below sees.
void ExpectPlace(GtkWidget* container, GtkWidget* w, const Place& p) {
  SCOPED_TRACE(p.name);
  int x = -1, y = -1;
  // The translation fails when the two widgets share no toplevel or are not realized. The ASSERT
  // then leaves only this helper, and the calling test goes on to the next place.
  ASSERT_TRUE(gtk_widget_translate_coordinates(w, container, 0, 0, &x, &y));
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int min_w = 0, min_h = 0, nat = 0;
  gtk_widget_get_preferred_width(w, &min_w, &nat);
  gtk_widget_get_preferred_height(w, &min_h, &nat);
  // The expected size is the larger of the table's and the widget's minimum: a place 98 wide whose
  // text needs 110 expects 110.
  EXPECT_EQ((std::vector<int>{x, y, a.width, a.height}),
            (std::vector<int>{p.x, p.y, std::max(p.w, min_w), std::max(p.h, min_h)}))
      << Describe(w);
  // Only the width may grow. With a place 24 high and a minimum of 30, the comparison above
  // accepts 30 and this one still fails.
  EXPECT_EQ(a.height, p.h) << "taller than its place: " << Describe(w);
}

// What a widget shows inside `container`: a label's text where its
// alignment puts it, a radio button's indicator and text from its left
// edge, anything else its whole allocation.
Box Shown(GtkWidget* container, GtkWidget* w) {
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(w, container, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  int width = a.width, height = a.height;
  // Label places overlap their neighbours on purpose of the table: XCoordL spans 72 to 176 while
  // XCoordE starts at 168. Only the text counts, otherwise the overlap check would fail on empty
  // label space.
  if (GTK_IS_LABEL(w)) {
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(w)), &tw, &th);
    // The free space is shared out by the alignment and truncated to whole pixels: 104 wide with a
    // text of 60 at 0.5 moves x by 22.
    x += static_cast<int>((a.width - tw) * gtk_label_get_xalign(GTK_LABEL(w)));
    y += static_cast<int>((a.height - th) * gtk_label_get_yalign(GTK_LABEL(w)));
    width = tw, height = th;
  } else if (GTK_IS_RADIO_BUTTON(w)) {
    // The minimum width stands for indicator plus text. The height stays that of the allocation.
    int nat = 0;
    gtk_widget_get_preferred_width(w, &width, &nat);
  }
  return {x, y, x + width, y + height};
}

// No two widgets of a page show over each other.
void ExpectNoOverlap(GtkWidget* container, const std::vector<Place>& places, GtkWidget* (*find)(const char*)) {
  // Starting j at i + 1 checks each pair once and never a widget against itself.
  for (size_t i = 0; i < places.size(); i++) {
    GtkWidget* a = find(places[i].name);
    // A missing or hidden widget covers nothing, so it is passed over here; its absence is not
    // reported by this check.
    if (!a || !gtk_widget_get_visible(a)) continue;
    for (size_t j = i + 1; j < places.size(); j++) {
      GtkWidget* b = find(places[j].name);
      if (!b || !gtk_widget_get_visible(b)) continue;
      const Box ba = Shown(container, a), bb = Shown(container, b);
      EXPECT_FALSE(ba.Meets(bb)) << places[i].name << " and " << places[j].name << ": " << ba.x0 << "," << ba.y0
                                 << "-" << ba.x1 << "," << ba.y1 << " / " << bb.x0 << "," << bb.y0 << "-"
                                 << bb.x1 << "," << bb.y1;
    }
  }
}

// Checks the frame around the notebook first, then goes through the pages by index, testing
// places, overlaps and the notebook's bounds on each.
TEST_F(PanelWindow, EveryPageFollowsTheLayout) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  // An ASSERT that fails inside Open returns only from Open. The wrapper ends the test as well, so
  // the lookups below do not run on a window that failed to open.
  ASSERT_NO_FATAL_FAILURE(Open());
  GtkWidget* fixed1 = W("fixed1");
  const std::vector<Place> main = {{"statusbar1", 0, 416, 436, 24}, {"CloseB", 439, 416, 97, 24},
                                   {"WmF", 8, 0, 520, 120}, {"ResF", 8, 128, 520, 280}};
  for (const Place& p : main) ExpectPlace(fixed1, W(p.name), p);
  ExpectNoOverlap(fixed1, main, lookup_widget);
  // The manager's button lives in fixed9, so its place is measured there and not in fixed1 like
  // the four widgets above.
  ExpectPlace(W("fixed9"), W("WmR.0"), {"WmR.0", 20, 24, 500, 24});
  GtkAllocation notebook;
  gtk_widget_get_allocation(W("notebook1"), &notebook);

  for (size_t page = 0; page < kPagePlaces.size(); page++) {
    SCOPED_TRACE(kPageNames[page]);
    ASSERT_NO_FATAL_FAILURE(ShowPage(static_cast<int>(page)));
    GtkWidget* fixed = gtk_notebook_get_nth_page(GTK_NOTEBOOK(W("notebook1")), static_cast<int>(page));
    for (const Place& p : kPagePlaces[page]) ExpectPlace(fixed, W(p.name), p);
    ExpectNoOverlap(fixed, kPagePlaces[page], lookup_widget);
    // The page holds all its widgets: nothing reaches past the notebook.
    int px = 0, py = 0;
    // Places are relative to the page, but the limit is the notebook's size, so the page's own
    // offset is added: a page at x 10 with a widget ending at 448 needs a notebook at least 458
    // wide.
    gtk_widget_translate_coordinates(fixed, W("notebook1"), 0, 0, &px, &py);
    for (const Place& p : kPagePlaces[page]) {
      SCOPED_TRACE(p.name);
      // Uses the shown part, so a label whose box is larger than its text is judged by the text
      // alone.
      const Box b = Shown(fixed, W(p.name));
      EXPECT_LE(px + b.x1, notebook.width);
      EXPECT_LE(py + b.y1, notebook.height);
    }
    std::string file = kPageNames[page];
    // Keeps blanks out of the screenshot's name: page 7 becomes page-7-Upper-Bar.
    std::replace(file.begin(), file.end(), ' ', '-');
    EXPECT_NE(Shot("page-" + std::to_string(page) + "-" + file), "");
  }
}


// With a single server the window chooses it by itself, so all values below come from the fake's
// default settings without a click.
TEST_F(PanelWindow, OneWindowManagerShowsItsSettings) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  EXPECT_TRUE(Active("WmR.0"));
  // The right side is a std::string, so this compares the characters and not two pointers.
  EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(W("WmR.0"))), "Orvane on host " + thisHostName() + ", on display :0.0");
  EXPECT_TRUE(Visible("ResF"));
  // The first connection's messages come before the status bar exists.
  EXPECT_EQ(StatusText(), "");
  EXPECT_EQ(Text("entry1"), FakeSettings().theme);
  // One button out of each pair on the pages; the Policy page has two independent pairs, for
  // raising and for selecting.
  for (const char* on : {"DisableOpenGLR", "EnableSoundR", "RightMouseR", "NotFixedPanelB", "EnableUpperBarR",
                         "PolicyRaiseClickR", "PolicySelectEnterR", "EnableHintR"})
    EXPECT_TRUE(Active(on)) << on;
  EXPECT_EQ(Value("NScreenS"), 4);
  EXPECT_EQ(Value("TransitionS"), 10);
  // Workspaces are numbered from 0, so the four counted above are 0 to 3 and the page opens on the
  // first.
  EXPECT_EQ((std::vector<std::string>{Text("ScreenNumberE"), Text("ScreenNameE"), Text("BackgroundE")}),
            (std::vector<std::string>{"0", "Mail", "None"}));
  EXPECT_EQ((std::vector<std::string>{Text("XCoordE"), Text("YCoordE"), Text("WidthE")}),
            (std::vector<std::string>{"12", "34", "96"}));
  EXPECT_TRUE(Visible("WidthE"));
  // The probe's close, then the report; filling the widgets sent nothing.
  EXPECT_EQ(fake.Received(), (std::vector<Message>{{CloseRequest, {}, {}}, {AskForInfos, {}, {}}}));
}

// Three managers with different settings, so each switch shows in the widgets: a has the defaults,
// b offers no width and 55 steps, c has two workspaces. The test moves to b and then to c,
// checking that the manager left behind gets a CloseRequest.
TEST_F(PanelWindow, ChoosingAnotherWindowManager) {
  FakeSettings old_one;
  old_one.width.reset();  // offers no width
  old_one.steps = 55;
  FakeSettings other;
  other.names = {"One", "Two"};
  other.backgrounds = {"a.png", "None"};
  FakeOrvane a, b(old_one), c(other);
  Discover(":0.0", a.Port());
  Discover(":1.0", b.Port());
  Discover(":2.0", c.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_EQ(servers.size(), 3u);
  // The list follows the directory; find each one's button.
  std::map<std::string, std::string> button;
  // The order of the servers is not fixed, so buttons are looked up by display. Row i sits at y 24
  // + 30 * i: 24, 54 and 84.
  for (size_t i = 0; i < servers.size(); i++) {
    const std::string name = "WmR." + std::to_string(i);
    button[servers[i].display] = name;
    int x = -1, y = -1;
    gtk_widget_translate_coordinates(W(name.c_str()), W("fixed9"), 0, 0, &x, &y);
    EXPECT_EQ((std::vector<int>{x, y}), (std::vector<int>{20, static_cast<int>(24 + 30 * i)}));
  }
  // Open has connected to whichever server came first; the checks below depend on which fake that
  // is.
  FakeOrvane* first = servers[0].display == ":0.0" ? &a : servers[0].display == ":1.0" ? &b : &c;
  // Waits until the opening connection has asked for its report, so the switch below starts from a
  // manager that is really in use.
  ASSERT_TRUE(first->WaitFor([](auto& m) { return !m.empty() && m.back().code == AskForInfos; }));

  ClickOn(button[":1.0"].c_str());
  // The status bar is still empty after Open, so this text can come only from the click.
  ASSERT_TRUE(PumpUntil([&] { return StatusText() == "Resources loaded"; }));
  EXPECT_TRUE(Active(button[":1.0"].c_str()));
  EXPECT_EQ(Value("TransitionS"), 55);
  // A manager that reports no width has all four width widgets hidden, not just the entry.
  for (const char* w : {"WidthL", "WidthE", "GetWidthB", "SetWidthB"}) EXPECT_FALSE(Visible(w)) << w;
  // If b was already the first choice, the click left no other manager, and there is no close to
  // look for.
  if (first != &b) {
    ASSERT_TRUE(first->WaitClosed(2));
    EXPECT_EQ(first->Received().back().code, CloseRequest);
  }

  ClickOn(button[":2.0"].c_str());
  // Waits for a value and not for the status text, which still reads "Resources loaded" from the
  // previous choice and would match at once.
  ASSERT_TRUE(PumpUntil([&] { return Value("NScreenS") == 2; }));
  for (const char* w : {"WidthL", "WidthE", "GetWidthB", "SetWidthB"}) EXPECT_TRUE(Visible(w)) << w;
  EXPECT_EQ(Text("ScreenNameE"), "One");
  EXPECT_EQ(Text("BackgroundE"), "a.png");
  // Connections to b are the probe and the click, plus the one made by Open when b came first: 2
  // or 3.
  ASSERT_TRUE(b.WaitClosed(first == &b ? 3 : 2));
  EXPECT_EQ(b.Received().back().code, CloseRequest);
  // Filling the widgets with c's values must not be taken for a user's changes and sent back.
  EXPECT_EQ(c.Changes(), std::vector<Message>{});
}

// An accepted change keeps the clicked button active; a refused one brings the former button back.
// Two pages are used so that an accepted and a refused change also stand side by side.
TEST_F(PanelWindow, RadioButtonsSendAndRefusedChangesGoBack) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(ShowPage(kSound));
  ClickOn("DisableSoundR");
  ASSERT_TRUE(PumpUntil([&] { return fake.Changes().size() == 1; }));
  EXPECT_EQ(fake.Changes()[0].code, SoundOff);
  EXPECT_EQ(StatusText(), "OK");
  EXPECT_TRUE(Active("DisableSoundR"));
  // The state it has: nothing.
  ClickOn("DisableSoundR");
  // Has to be set before the click, since the answer to the message is what makes the button go
  // back.
  fake.Refuse(SoundOn);
  ClickOn("EnableSoundR");
  ASSERT_TRUE(PumpUntil([&] { return StatusText() == "Orvane reported an error"; }));
  EXPECT_TRUE(Active("DisableSoundR"));
  // Two messages for three clicks: the second click on DisableSoundR sent nothing, and the refused
  // SoundOn is recorded all the same.
  EXPECT_EQ(fake.Changes(), (std::vector<Message>{{SoundOff, {}, {}}, {SoundOn, {}, {}}}));
  ASSERT_NO_FATAL_FAILURE(Shot("refused-sound"));

  ASSERT_NO_FATAL_FAILURE(ShowPage(kPolicy));
  fake.Refuse(SelectOnClick);
  ClickOn("PolicyRaiseEnterR");
  ClickOn("PolicySelectClickR");
  // The count runs on from the sound page: two messages there and two here, hence the indices 2
  // and 3 below.
  ASSERT_TRUE(PumpUntil([&] { return fake.Changes().size() == 4; }));
  EXPECT_EQ(fake.Changes()[2].code, RaiseOnEnter);
  EXPECT_EQ(fake.Changes()[3].code, SelectOnClick);
  EXPECT_TRUE(Active("PolicyRaiseEnterR"));
  // The refusal of SelectOnClick undoes the selecting pair only; the raising pair just above keeps
  // its change.
  EXPECT_TRUE(Active("PolicySelectEnterR"));
  EXPECT_EQ(fake.Model().raise_enter, 1);
}

// Moves the pointer held on a scale's slider until the scale shows `value`.
bool DragScaleTo(orvtest::Client* client, GtkWidget* scale, std::pair<int, int> knob, double value,
                 const std::function<void()>& settle) {
  // The caller holds the button down before the call and releases it after. If the scale already
  // shows the value, nothing moves and the result is true.
  int x = knob.first;
  // The direction is chosen once. A value that is jumped over is not approached again, and the
  // loop then runs out after 400 pixels and returns false.
  const int dir = value > gtk_range_get_value(GTK_RANGE(scale)) ? 1 : -1;
  for (int i = 0; i < 400 && gtk_range_get_value(GTK_RANGE(scale)) != value; i++) {
    x += dir;
    client->MovePointer(x, knob.second);
    // The motion has to be handled before the loop reads the scale again, or the pointer would run
    // ahead of the value.
    settle();
  }
  return gtk_range_get_value(GTK_RANGE(scale)) == value;
}

// The middle of the slider in the scale's own coordinates, for a horizontal scale: the slider's
// range gives x and the trough gives y. Callers turn it into a root position before moving the
// pointer.
std::pair<int, int> Knob(PanelWindow* t, GtkWidget* scale) {
  GdkRectangle trough;
  gtk_range_get_range_rect(GTK_RANGE(scale), &trough);
  int start = 0, end = 0;
  gtk_range_get_slider_range(GTK_RANGE(scale), &start, &end);
  (void)t;
  return {(start + end) / 2, trough.y + trough.height / 2};
}

// Covers three ways to move a scale: dragging, which sends when the button is let go, the
// keyboard, which sends nothing, and a click in the trough.
TEST_F(PanelWindow, SlidersSendOnReleaseOnly) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(ShowPage(kScreens));
  GtkWidget* count = W("NScreenS");
  const auto [kx, ky] = Knob(this, count);
  const auto knob = RootPoint(count, kx, ky);
  client_->MovePointer(knob.first, knob.second);
  client_->Press();
  Settle();
  ASSERT_TRUE(DragScaleTo(client_, count, knob, 6, [&] { Settle(); }));
  // The scale already shows 6 here with the button still down, so any message sent during the drag
  // would be caught.
  EXPECT_TRUE(fake.Changes().empty()) << Describe(fake.Changes());
  client_->Release();
  Settle();
  // One message for the count and two for each workspace added: going from 4 to 6 adds numbers 4
  // and 5, so 1 + 2 * 2 = 5.
  ASSERT_TRUE(PumpUntil([&] { return fake.Changes().size() == 5; }));
  const std::vector<Message> want = {{NbScreens, {6}, {}},
                                     {WorkspaceName, {4}, {"New Workspace"}},
                                     {Background, {4}, {"None"}},
                                     {WorkspaceName, {5}, {"New Workspace"}},
                                     {Background, {5}, {"None"}}};
  EXPECT_EQ(fake.Changes(), want) << Describe(fake.Changes());
  EXPECT_EQ(StatusText(), "OK");

  // The keyboard moves it and sends nothing.
  gtk_widget_grab_focus(count);
  Settle();
  ASSERT_TRUE(client_->Key(XK_Right));
  ASSERT_TRUE(PumpUntil([&] { return Value("NScreenS") == 7; }));
  // Gives a message wrongly sent by the key time to go out before the count is checked.
  Settle();
  EXPECT_EQ(fake.Changes().size(), 5u);

  // A click in the trough pages, as the old scales did, and sends on release.
  ASSERT_NO_FATAL_FAILURE(ShowPage(kSpeed));
  GtkWidget* steps = W("TransitionS");
  GdkRectangle trough;
  gtk_range_get_range_rect(GTK_RANGE(steps), &trough);
  // A point 20 pixels short of the trough's right end, beyond the slider, so the click lands in
  // the trough and not on the knob.
  const auto far = RootPoint(steps, trough.x + trough.width - 20, trough.y + trough.height / 2);
  client_->ClickAt(far.first, far.second);
  ASSERT_TRUE(PumpUntil([&] { return fake.Changes().size() == 6; }));
  // The scale started at 10, so a single click took it to 20, and the message below carries the
  // new value.
  EXPECT_EQ(Value("TransitionS"), 20);
  EXPECT_EQ(fake.Changes().back(), (Message{TransitionSteps, {20}, {}}));
}

// Presses and releases the first step separately to see the arrow's pressed look, then clicks past
// both ends of the list.
TEST_F(PanelWindow, ArrowsStepThroughTheWorkspacesWithoutWrapping) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(ShowPage(kScreens));
  // Two widgets make up the arrow: ScreenPlusE takes the pointer's events, and ScreenPlus carries
  // the pressed state under "shadow-in".
  GtkWidget* plus = W("ScreenPlus");
  auto [px, py] = RootPoint(W("ScreenPlusE"));
  client_->MovePointer(px, py);
  client_->Press();
  Settle();
  // Data that was never set also reads as 0, so it is this check for 1 that gives the later check
  // for 0 its meaning.
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(plus), "shadow-in")), 1);
  EXPECT_EQ(Text("ScreenNumberE"), "0") << "steps on release";
  ASSERT_NO_FATAL_FAILURE(Shot("arrow-pressed"));
  client_->Release();
  Settle();
  EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(plus), "shadow-in")), 0);
  EXPECT_EQ((std::vector<std::string>{Text("ScreenNumberE"), Text("ScreenNameE"), Text("BackgroundE")}),
            (std::vector<std::string>{"1", "Web", "sky.png"}));
  // From 1 the clicks give 2, 3, 3, 3: the last workspace is number 3 and the extra clicks stay
  // there.
  for (int i = 0; i < 4; i++) ClickOn("ScreenPlusE");
  EXPECT_EQ(Text("ScreenNumberE"), "3");
  EXPECT_EQ(Text("ScreenNameE"), "Games");
  // From 3 the clicks give 2, 1, 0, 0, 0.
  for (int i = 0; i < 5; i++) ClickOn("ScreenMinusE");
  EXPECT_EQ(Text("ScreenNumberE"), "0");
  EXPECT_EQ(Text("ScreenNameE"), "Mail");
  EXPECT_TRUE(fake.Changes().empty());
}

// Filling an entry and sending it are separate steps: NoneB only writes the text, while
// BackgroundB and ScreenNameB send their entry for the workspace shown, here number 1.
TEST_F(PanelWindow, NamesAndBackgrounds) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(ShowPage(kScreens));
  ClickOn("ScreenPlusE");
  ASSERT_EQ(Text("BackgroundE"), "sky.png");
  ClickOn("NoneB");
  EXPECT_EQ(Text("BackgroundE"), "None");
  EXPECT_TRUE(fake.Changes().empty()) << "None only fills the entry";
  ClickOn("BackgroundB");
  gtk_entry_set_text(GTK_ENTRY(W("ScreenNameE")), "Web pages");
  ClickOn("ScreenNameB");
  ASSERT_TRUE(PumpUntil([&] { return fake.Changes().size() == 2; }));
  EXPECT_EQ(fake.Changes(), (std::vector<Message>{{Background, {1}, {"None"}}, {WorkspaceName, {1}, {"Web pages"}}}));
  EXPECT_EQ(fake.Model().names[1], "Web pages");
  // The panel keeps its copy: back and forth shows it.
  ClickOn("ScreenMinusE");
  ClickOn("ScreenPlusE");
  EXPECT_EQ(Text("ScreenNameE"), "Web pages");
}

// Sets the coordinates and the width from entries with awkward contents, then reads them back from
// the manager.
TEST_F(PanelWindow, CoordinatesAndWidth) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  ASSERT_NO_FATAL_FAILURE(ShowPage(kPanel));
  gtk_entry_set_text(GTK_ENTRY(W("XCoordE")), "12345");
  EXPECT_EQ(Text("XCoordE"), "1234") << "four characters at most";
  gtk_entry_set_text(GTK_ENTRY(W("YCoordE")), "high");
  ClickOn("SetCoordB");
  ASSERT_TRUE(PumpUntil([&] { return fake.Changes().size() == 1; }));
  // What is not a number sends what the entry showed last.
  EXPECT_EQ(fake.Changes()[0], (Message{SetPanelCoord, {1234, 34}, {}}));
  EXPECT_EQ(Text("YCoordE"), "34");
  gtk_entry_set_text(GTK_ENTRY(W("WidthE")), " 150 ");
  ClickOn("SetWidthB");
  // Emptied before the Get buttons are clicked, so the numbers found in these entries afterwards
  // must have come from the manager.
  gtk_entry_set_text(GTK_ENTRY(W("XCoordE")), "");
  gtk_entry_set_text(GTK_ENTRY(W("WidthE")), "");
  ClickOn("GetCoordB");
  ClickOn("GetWidthB");
  // Requests for values count here too: SetPanelCoord, SetPanelWidth and the two Get buttons make
  // four.
  ASSERT_TRUE(PumpUntil([&] { return fake.Changes().size() == 4; }));
  // The blanks around " 150 " do not make it fail as a number.
  EXPECT_EQ(fake.Changes()[1], (Message{SetPanelWidth, {150}, {}}));
  EXPECT_EQ((std::vector<std::string>{Text("XCoordE"), Text("YCoordE"), Text("WidthE")}),
            (std::vector<std::string>{"1234", "34", "150"}));
  EXPECT_EQ(StatusText(), "OK");
}

// One chooser dialog serves both buttons, picking a folder for the theme and a file for the
// background. OK copies the choice into the matching entry, and nothing is sent to the manager.
TEST_F(PanelWindow, FileChooserOnlyFillsTheEntries) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  ASSERT_TRUE(home->Write("themes/mine/Resources", "! a theme\n"));
  ASSERT_TRUE(home->Write("images/sea.png", "not really a picture"));
  ASSERT_NO_FATAL_FAILURE(Open());
  GtkWidget* chooser = panelWindow().FileSelection;
  // The dialog's buttons are attached to it as named object data, so a renamed key gives null,
  // which the asserts below catch.
  GtkWidget* ok = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(chooser), "ok_button1"));
  GtkWidget* cancel = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(chooser), "cancel_button1"));
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(chooser)), std::string("Selection"));
  // GTK returns a new string or null. It is compared before being freed, and g_free accepts null.
  auto chosen = [&](const std::string& path) {
    char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
    const bool there = f && path == f;
    g_free(f);
    return there;
  };

  ClickOn("SelectDirectoryB");
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(chooser); }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  const std::string dir = home->File("themes/mine");
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir.c_str());
  // The chooser takes up a new folder asynchronously; clicking OK before it reports the folder
  // could pick up an earlier selection.
  ASSERT_TRUE(PumpUntil([&] { return chosen(dir); }));
  // The predicate is never true, so this pumps events for the whole limit instead of stopping
  // early.
  PumpUntil([&] { return false; }, 300);  // the folder's list drawn
  EXPECT_TRUE(orvtest::Screenshot(client_->dpy(), 0, ShotDir() + "/chooser-folder.png"));
  gtk_button_clicked(GTK_BUTTON(ok));
  Settle();
  EXPECT_FALSE(gtk_widget_get_visible(chooser));
  EXPECT_EQ(Text("entry1"), dir);

  ASSERT_NO_FATAL_FAILURE(ShowPage(kScreens));
  ClickOn("SelectBackgroundB");
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(chooser); }));
  // The same dialog was selecting folders a moment ago, so its action has to be switched each time
  // it is opened.
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
  const std::string file = home->File("images/sea.png");
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
  ASSERT_TRUE(PumpUntil([&] { return chosen(file); }));
  // Cancelled with the file already selected, which shows that selecting alone does not fill the
  // entry.
  gtk_button_clicked(GTK_BUTTON(cancel));
  Settle();
  EXPECT_FALSE(gtk_widget_get_visible(chooser));
  EXPECT_EQ(Text("BackgroundE"), "None") << "Cancel changes nothing";
  ClickOn("SelectBackgroundB");
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(chooser); }));
  // Selected anew after the dialog is reopened, so the result does not rest on what it kept from
  // the cancelled round.
  gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(chooser), file.c_str());
  ASSERT_TRUE(PumpUntil([&] { return chosen(file); }));
  gtk_button_clicked(GTK_BUTTON(ok));
  Settle();
  EXPECT_EQ(Text("BackgroundE"), file);
  EXPECT_TRUE(fake.Changes().empty()) << Describe(fake.Changes());
}

// The first failed change is reported and undone; the second also hides the settings. Clicking the
// manager's button then makes a fresh connection.
TEST_F(PanelWindow, LostConnectionHidesTheSettingsUntilChosenAgain) {
  FakeOrvane fake;
  Discover(":0.0", fake.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  fake.Drop();
  ASSERT_TRUE(fake.WaitClosed(1));
  ASSERT_NO_FATAL_FAILURE(ShowPage(kUpperBar));
  ClickOn("DisableUpperBarR");
  ASSERT_TRUE(PumpUntil([&] { return StatusText() == "Protocol error"; }));
  EXPECT_TRUE(Active("EnableUpperBarR"));
  // The button went back to EnableUpperBarR, so the same click is a change again and makes a
  // second attempt.
  ClickOn("DisableUpperBarR");
  ASSERT_TRUE(PumpUntil([&] { return !Visible("ResF"); }));
  EXPECT_EQ(StatusText(), "Protocol error");
  // A GTK status bar is a stack: removing the top message uncovers the one pushed before it, so
  // both texts can be checked.
  gtk_statusbar_pop(GTK_STATUSBAR(W("statusbar1")), panelWindow().context_id);
  EXPECT_EQ(StatusText(), "Control panel disconnected");
  ASSERT_NO_FATAL_FAILURE(Shot("disconnected"));
  // Choosing it again connects again.
  ClickOn("WmR.0");
  ASSERT_TRUE(PumpUntil([&] { return Visible("ResF"); }));
  EXPECT_EQ(StatusText(), "Resources loaded");
  EXPECT_EQ(fake.Connections(), 3) << "the probe, the first choice, the second";
}

// The bad manager may be first or second in the list, so the test takes either path and ends by
// choosing the bad one while the good one's settings are showing.
TEST_F(PanelWindow, UnreadableReportHidesTheSettings) {
  FakeOrvane good, bad;
  // The report holds just a ChangeResource with "/x" and a SoundOn, too little for the panel to
  // fill its pages from.
  bad.ReportOverride(Wire().i(ChangeResource).s("/x").i(SoundOn).bytes);
  Discover(":0.0", good.Port());
  Discover(":1.0", bad.Port());
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string bad_button = servers[0].display == ":1.0" ? "WmR.0" : "WmR.1";
  const std::string good_button = bad_button == "WmR.0" ? "WmR.1" : "WmR.0";
  if (bad_button == "WmR.0") {
    // Chosen first, while the window was built.
    EXPECT_FALSE(Visible("ResF"));
    ClickOn(good_button.c_str());
    ASSERT_TRUE(PumpUntil([&] { return Visible("ResF"); }));
    // Given again before the next choice, so that the report asked for by the click below is
    // unreadable too.
    bad.ReportOverride(Wire().i(ChangeResource).s("/x").i(SoundOn).bytes);
  }
  ClickOn(bad_button.c_str());
  ASSERT_TRUE(PumpUntil([&] { return !Visible("ResF"); }));
  EXPECT_EQ(StatusText(), "Error retrieving informations");
  // The panel still says goodbye to a manager whose report it could not read, instead of just
  // dropping the connection.
  ASSERT_TRUE(bad.WaitFor([](auto& m) { return !m.empty() && m.back().code == CloseRequest; }));
  // The probe and the click make two connections; Open adds a third when the bad manager was first
  // in the list.
  ASSERT_TRUE(bad.WaitClosed(bad_button == "WmR.0" ? 3 : 2));
}

}  // namespace
}  // namespace paneltest
