// The control interface of the real binary, through a raw socket client
// speaking the wire protocol: the report, the code table, every change
// seen live and saved in ~/.Xdefaults, the panel's comings and goings,
// the security rules, and the theme change that restarts Orvane.
#include <dirent.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/ORV_ApiCode.hpp"
#include "support/orvtest.hpp"

namespace {

using orvtest::Ms;

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- the raw panel

class Panel {
 public:
  explicit Panel(int port) : fd_(orvtest::ConnectLoopback(port)) {}
  ~Panel() {
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  Panel& Int(int32_t v) {
    unsigned char b[4];
    for (int i = 0; i < 4; i++) b[i] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> (8 * i));
    out_.append(reinterpret_cast<char*>(b), 4);
    return *this;
  }
  Panel& Str(const std::string& s) {
    Int(static_cast<int32_t>(s.size()));
    out_ += s;
    return *this;
  }
  // Sends what was put together, at once as the panel does.
  bool Send() {
    const bool ok = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(out_.size());
    out_.clear();
    return ok;
  }
  bool Request(int32_t code) { return Int(code).Send(); }

  std::optional<int32_t> ReadInt(Ms timeout = Ms(10000)) {
    std::string b;
    if (!ReadBytes(4, timeout, &b)) return std::nullopt;
    uint32_t u = 0;
    for (int i = 0; i < 4; i++) u |= static_cast<uint32_t>(static_cast<unsigned char>(b[i])) << (8 * i);
    return static_cast<int32_t>(u);
  }
  std::optional<std::string> ReadStr() {
    const auto n = ReadInt();
    std::string s;
    if (!n || *n < 0 || *n > 1 << 20 || !ReadBytes(*n, Ms(10000), &s)) return std::nullopt;
    return s;
  }
  // True once the window manager has closed the connection without sending
  // anything more.
  bool ClosedWithin(Ms timeout) {
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(timeout.count())) != 1) return false;
    char c;
    return recv(fd_, &c, 1, 0) <= 0;
  }
  // Nothing arrives within the time.
  bool Quiet(Ms timeout) {
    pollfd p = {fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(timeout.count())) == 0;
  }

 private:
  bool ReadBytes(int n, Ms timeout, std::string* out) {
    out->clear();
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (static_cast<int>(out->size()) < n) {
      const auto left = std::chrono::duration_cast<Ms>(end - std::chrono::steady_clock::now()).count();
      pollfd p = {fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return false;
      char buf[4096];
      const ssize_t k = recv(fd_, buf, std::min<size_t>(sizeof buf, n - out->size()), 0);
      if (k <= 0) return false;
      out->append(buf, static_cast<size_t>(k));
    }
    return true;
  }

  int fd_;
  std::string out_;
};

// The settings report, read tag by tag in the order it must come.
struct Report {
  bool ok = false;
  std::string problem;
  std::vector<int32_t> tags;
  std::string directory;
  int count = 0;
  std::vector<std::string> names, backgrounds;
  int steps = 0, x = 0, y = 0, width = 0;
  // The two-state tags: gl, sound, mouse, panel, bar, raise, select, hint.
  int32_t gl = 0, sound = 0, mouse = 0, panel = 0, bar = 0, raise = 0, select = 0, hint = 0;
};

Report Ask(Panel& p) {
  Report r;
  auto fail = [&](const std::string& why) {
    r.problem = why;
    return r;
  };
  if (!p.Request(AskForInfos)) return fail("cannot send");
  auto tag = [&](std::initializer_list<int32_t> allowed, int32_t* out) {
    const auto t = p.ReadInt();
    if (!t) return false;
    r.tags.push_back(*t);
    if (std::find(allowed.begin(), allowed.end(), *t) == allowed.end()) return false;
    if (out) *out = *t;
    return true;
  };
  auto number = [&](int* out) {
    const auto v = p.ReadInt();
    if (v) *out = *v;
    return v.has_value();
  };
  int n = 0;
  if (!tag({0}, nullptr)) return fail("tag 0");
  if (auto d = p.ReadStr()) r.directory = *d;
  else return fail("directory");
  if (!tag({1, 2}, &r.gl) || !tag({3, 4}, &r.sound) || !tag({5, 6}, &r.mouse) || !tag({7, 8}, &r.panel))
    return fail("two-state tags");
  if (!tag({9}, nullptr) || !number(&r.count)) return fail("count");
  if (!tag({10}, nullptr) || !number(&n) || n != r.count) return fail("names' count");
  for (int i = 0; i < n; i++) {
    auto s = p.ReadStr();
    if (!s) return fail("name");
    r.names.push_back(*s);
  }
  if (!tag({14}, nullptr) || !number(&n) || n != r.count) return fail("backgrounds' count");
  for (int i = 0; i < n; i++) {
    auto s = p.ReadStr();
    if (!s) return fail("background");
    r.backgrounds.push_back(*s);
  }
  if (!tag({11}, nullptr) || !number(&r.steps)) return fail("steps");
  if (!tag({12}, nullptr) || !number(&r.x) || !number(&r.y)) return fail("coordinates");
  if (!tag({16}, nullptr) || !number(&r.width)) return fail("width");
  if (!tag({17, 18}, &r.bar) || !tag({19, 20}, &r.raise) || !tag({21, 22}, &r.select) ||
      !tag({23, 24}, &r.hint))
    return fail("last two-state tags");
  const auto ack = p.ReadInt();
  if (!ack || *ack != AckOk) return fail("acknowledgement");
  r.ok = true;
  return r;
}

// ---------------------------------------------------------------- the fixture

class Api : public orvtest::WMTest {
 protected:
  std::string GetResources() const override {
    return "ORV.HintEnable: False\nORV.SoundEnable: False\nORV.GLEnable: False\n" + resources_;
  }
  bool StartWMInSetUp() const override { return false; }

  // Starts Orvane with these resources and waits for its discovery file.
  void Start(const std::string& resources = "") {
    resources_ = resources;
    orvtest::LoadResources(client->dpy(), GetResources());
    ASSERT_NO_FATAL_FAILURE(StartWM());
    ORV_ASSERT_WAIT(Port() > 0, 10000);
  }

  std::string DiscoveryFile() const {
    std::string found;
    if (DIR* dir = opendir(home->Path().c_str())) {
      while (dirent* e = readdir(dir))
        if (std::string(e->d_name).rfind(".Orvanesocket;", 0) == 0) found = e->d_name;
      closedir(dir);
    }
    return found;
  }
  int Port() const {
    const std::string name = DiscoveryFile();
    if (name.empty()) return 0;
    const std::string digits = home->Read(name).value_or("");
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(digits);
  }
  // A connected panel that the window manager has taken.
  std::unique_ptr<Panel> Connect() {
    auto p = std::make_unique<Panel>(Port());
    EXPECT_TRUE(p->Ok());
    // Accepted once the first request is answered.
    p->Request(GetPanelWidth);
    EXPECT_TRUE(p->ReadInt().has_value());
    EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
    return p;
  }
  std::string Xdefaults() const { return home->Read(".Xdefaults").value_or("<none>"); }
  int CountInLog(const std::string& text) const {
    int n = 0;
    for (const std::string& line : ErrorLog()) n += line.find(text) != std::string::npos;
    return n;
  }
  Window Overview() const {
    for (Window w : client->RootChildren()) {
      const auto name = client->WMName(w);
      if (name && name->size() > 4 && name->rfind("* ", 0) == 0 && client->Viewable(w)) return w;
    }
    return None;
  }
  // The root bar: the root child along the top edge that holds the cells.
  Window Bar() const {
    for (Window w : client->RootChildren()) {
      const auto g = client->RootGeometry(w);
      if (g && g->x == 0 && g->y == 0 && g->width == 1024 && client->IsOverrideRedirect(w) &&
          client->Viewable(w) && client->Children(w).size() >= 3)
        return w;
    }
    return None;
  }

  std::string resources_;
};

// The three workspaces of the example: every item in order, then 103.
TEST_F(Api, ReportOfThreeWorkspaces) {
  ASSERT_NO_FATAL_FAILURE(Start(
      "ORV.NbScreens: 3\nORV.WorkspaceName.0: Mail\nORV.WorkspaceName.1: Web\nORV.WorkspaceName.2: Work\n"
      "ORV.BackgroundPixmap.0: None\nORV.BackgroundPixmap.1: None\nORV.BackgroundPixmap.2: None\n"));
  // The discovery file: the port's digits alone, for the user only.
  const std::string file = DiscoveryFile();
  EXPECT_GE(Port(), 7000);
  struct stat st;
  ASSERT_EQ(stat(home->File(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Panel p(Port());
  ASSERT_TRUE(p.Ok());
  const Report r = Ask(p);
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(r.tags, (std::vector<int32_t>{0, 2, 4, 6, 8, 9, 10, 14, 11, 12, 16, 17, 20, 21, 24}));
  EXPECT_EQ(r.directory, std::filesystem::canonical(ORV_SOURCE_DIR "/themes/default").string());
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(r.names, (std::vector<std::string>{"Mail", "Web", "Work"}));
  EXPECT_EQ(r.backgrounds, (std::vector<std::string>{"None", "None", "None"}));
  EXPECT_EQ(r.steps, 30);
  EXPECT_EQ(r.width, 50);
  // Where the overview's window is, border included, as its attributes say.
  const Window overview = Overview();
  ASSERT_NE(overview, None);
  EXPECT_EQ(client->Attributes(overview)->x, r.x);
  EXPECT_EQ(client->Attributes(overview)->y, r.y);
  ASSERT_TRUE(p.Request(CloseRequest));
  EXPECT_TRUE(p.ClosedWithin(Ms(3000)));
}

// Codes without an operation get 104 and nothing else is read; so do
// requests an operation refuses. The next message is understood.
TEST_F(Api, RefusedRequestsKeepTheStreamAligned) {
  ASSERT_NO_FATAL_FAILURE(Start());
  AllowError("Screen number too high");
  AllowError("Error while changing workspace name");
  AllowError("Api error on screen numbers");
  AllowError("Error while changing screens number");
  AllowError("Api error on transition steps");
  AllowError("Error while changing speed");
  AllowError("Api error on panel width");
  AllowError("Error while getting panel width");
  Panel p(Port());
  struct Row {
    const char* what;
    std::vector<int32_t> words;
    std::optional<std::string> text;
  } rows[] = {
      {"25", {25}, {}},
      {"99", {99}, {}},
      {"101", {101}, {}},
      {"5000", {5000}, {}},
      {"-1", {-1}, {}},
      {"an acknowledgement", {AckOk}, {}},
      {"workspace 7 of 4", {WorkspaceName, 7}, std::string("Seven")},
      {"workspace -1", {WorkspaceName, -1}, std::string("")},
      {"background of workspace 4 of 4", {Background, 4}, std::string("None")},
      {"no workspace", {NbScreens, 0}, {}},
      {"too many workspaces", {NbScreens, 100000}, {}},
      {"steps out of range", {TransitionSteps, 100000}, {}},
      {"cells too narrow", {SetPanelWidth, 2}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int32_t w : r.words) p.Int(w);
    if (r.text) p.Str(*r.text);
    ASSERT_TRUE(p.Send());
    EXPECT_EQ(p.ReadInt(), std::optional<int32_t>(AckError));
    ASSERT_TRUE(p.Request(GetPanelWidth));
    EXPECT_EQ(p.ReadInt(), std::optional<int32_t>(50));
    EXPECT_EQ(p.ReadInt(), std::optional<int32_t>(AckOk));
  }
  EXPECT_EQ(CountInLog("Screen number too high"), 3);
  EXPECT_EQ(Xdefaults(), "<none>");
  EXPECT_TRUE(Ask(p).ok);
}

// Every change shows in the next report and is saved as the next start
// will read it.
TEST_F(Api, ChangesAreLiveAndSaved) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto p = Connect();
  struct Row {
    const char* what;
    std::vector<int32_t> words;
    std::optional<std::string> text;
    std::function<bool(const Report&)> live;
    std::vector<std::string> saved;  // lines ~/.Xdefaults must hold
  } rows[] = {
      {"sound on", {SoundOn}, {}, [](const Report& r) { return r.sound == SoundOn; }, {"ORV.SoundEnable:\tTrue"}},
      {"sound off", {SoundOff}, {}, [](const Report& r) { return r.sound == SoundOff; }, {"ORV.SoundEnable:\tFalse"}},
      {"left-handed", {LeftHanded}, {}, [](const Report& r) { return r.mouse == LeftHanded; }, {"ORV.LeftHanded:\tTrue"}},
      {"right-handed", {RightHanded}, {}, [](const Report& r) { return r.mouse == RightHanded; }, {"ORV.LeftHanded:\tFalse"}},
      {"raise on entry", {RaiseOnEnter}, {}, [](const Report& r) { return r.raise == RaiseOnEnter; },
       {"ORV.RaiseWindowPolicy:\tWindowEnter"}},
      {"raise on click", {RaiseOnClick}, {}, [](const Report& r) { return r.raise == RaiseOnClick; },
       {"ORV.RaiseWindowPolicy:\tBannerClick"}},
      {"select on click", {SelectOnClick}, {}, [](const Report& r) { return r.select == SelectOnClick; },
       {"ORV.SelectWindowPolicy:\tBannerClick"}},
      {"select on entry", {SelectOnEnter}, {}, [](const Report& r) { return r.select == SelectOnEnter; },
       {"ORV.SelectWindowPolicy:\tWindowEnter"}},
      {"steps", {TransitionSteps, 12}, {}, [](const Report& r) { return r.steps == 12; }, {"ORV.TransitionSteps:\t12"}},
      {"width", {SetPanelWidth, 80}, {}, [](const Report& r) { return r.width == 80; }, {"ORV.PanelWidth:\t80"}},
      {"fixed", {FixedPanel}, {}, [](const Report& r) { return r.panel == FixedPanel; }, {"ORV.FixedPanel:\tTrue"}},
      {"position", {SetPanelCoord, 300, 400}, {}, [](const Report& r) { return r.x == 300 && r.y == 400; },
       {"ORV.Panel.x:\t300", "ORV.Panel.y:\t400"}},
      {"movable", {UnfixedPanel}, {}, [](const Report& r) { return r.panel == UnfixedPanel; }, {"ORV.FixedPanel:\tFalse"}},
      {"name", {WorkspaceName, 1}, std::string("Web ; $HOME `x`"),
       [](const Report& r) { return r.names[1] == "Web ; $HOME `x`"; }, {"ORV.WorkspaceName.1:\tWeb ; $HOME `x`"}},
      {"background", {Background, 2}, std::string("None"), [](const Report& r) { return r.backgrounds[2] == "None"; },
       {"ORV.BackgroundPixmap.2:\tNone"}},
      {"bar off", {UpperBarOff}, {}, [](const Report& r) { return r.bar == UpperBarOff; }, {"ORV.BarUnmapped:\tTrue"}},
      {"bar on", {UpperBarOn}, {}, [](const Report& r) { return r.bar == UpperBarOn; }, {"ORV.BarUnmapped:\tFalse"}},
      {"hint off is only saved", {StartupHintOff}, {}, [](const Report& r) { return r.hint == StartupHintOff; },
       {"ORV.HintEnable:\tFalse"}},
      {"hint on is only saved", {StartupHintOn}, {}, [](const Report& r) { return r.hint == StartupHintOff; },
       {"ORV.HintEnable:\tTrue"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    for (int32_t w : r.words) p->Int(w);
    if (r.text) p->Str(*r.text);
    ASSERT_TRUE(p->Send());
    EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
    const Report report = Ask(*p);
    ASSERT_TRUE(report.ok) << report.problem;
    EXPECT_TRUE(r.live(report));
    const std::string saved = Xdefaults();
    for (const std::string& line : r.saved) EXPECT_NE(saved.find(line + "\n"), std::string::npos) << saved;
  }
  // Each key once, however often it was saved.
  const std::string saved = Xdefaults();
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 13) << saved;

  // What the server shows follows: the new position and cell width.
  const Window overview = Overview();
  ASSERT_NE(overview, None);
  const auto a = client->Attributes(overview);
  EXPECT_EQ(a->x, 300);
  EXPECT_EQ(a->y, 400);
  EXPECT_EQ(a->width, 4 * 80 + 2);

  // OpenGL: on when it can be loaded (else 104 and "OpenGL disabled"), off.
  AllowError("OpenGL disabled");
  AllowError("Error while switching openGL ON");
  ASSERT_TRUE(p->Request(OpenGLOn));
  const auto on = p->ReadInt();
  EXPECT_EQ(Ask(*p).gl, on == AckOk ? OpenGLOn : OpenGLOff);
  ASSERT_TRUE(p->Request(OpenGLOff));
  EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
  EXPECT_EQ(Ask(*p).gl, OpenGLOff);
}

// Saved into the example file: the comment stays, the line changes in
// place, the backup holds the old file.
TEST_F(Api, TransitionStepsRewriteTheExampleFile) {
  const std::string before = "! my settings\nORV.TransitionSteps:\t30\n";
  ASSERT_TRUE(home->Write(".Xdefaults", before));
  ASSERT_NO_FATAL_FAILURE(Start());
  auto p = Connect();
  ASSERT_TRUE(p->Int(TransitionSteps).Int(40).Send());
  EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
  EXPECT_EQ(Xdefaults(), "! my settings\nORV.TransitionSteps:\t40\n");
  EXPECT_EQ(home->Read(".Xdefaults.OvSave"), before);
  EXPECT_EQ(Ask(*p).steps, 40);

  // Twice the same: both acknowledged, both saved.
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(p->Request(LeftHanded));
    EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
  }
  EXPECT_EQ(Xdefaults(), "! my settings\nORV.TransitionSteps:\t40\nORV.LeftHanded:\tTrue\n");
  EXPECT_EQ(home->Read(".Xdefaults.OvSave"), Xdefaults());
  EXPECT_EQ(Ask(*p).mouse, LeftHanded);
}

// Started with the hint on, the report keeps saying so after the panel
// switched it off: only the saved setting changes.
TEST_F(Api, StartupHintOffChangesOnlyTheSavedSetting) {
  ASSERT_NO_FATAL_FAILURE(Start("ORV.HintEnable: True\n"));
  auto p = Connect();
  EXPECT_EQ(Ask(*p).hint, StartupHintOn);
  ASSERT_TRUE(p->Request(StartupHintOff));
  EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
  EXPECT_EQ(Ask(*p).hint, StartupHintOn);
  EXPECT_EQ(Xdefaults(), "ORV.HintEnable:\tFalse\n");
}

Atom AtomOf(Display* dpy, const char* name) { return XInternAtom(dpy, name, False); }

void SetCardinal(orvtest::Client& c, Window w, const char* property, long value) {
  XChangeProperty(c.dpy(), w, AtomOf(c.dpy(), property), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
  XFlush(c.dpy());
}

std::optional<long> Cardinal(orvtest::Client& c, Window w, const char* property) {
  const std::vector<long> v = c.GetLongs(w, property);
  if (v.empty()) return std::nullopt;
  return v[0];
}

// From 6 workspaces to 3 while windows sit on 4 and 5 and 5 is on show:
// they move to 2, which is shown. Back to 5: the new ones are named and
// have no background.
TEST_F(Api, WorkspaceCountChangesMoveWindows) {
  ASSERT_NO_FATAL_FAILURE(Start("ORV.NbScreens: 6\n"));
  auto p = Connect();
  std::vector<Window> windows;
  for (long workspace : {4L, 5L}) {
    // A pager's switch; the overview is then named after the workspace.
    SetCardinal(*client, client->Root(), "_WIN_WORKSPACE", workspace);
    const std::string shown = "* Workspace - " + std::to_string(workspace) + " *";
    ORV_ASSERT_WAIT(client->WMName(Overview()) == std::optional<std::string>(shown), 5000);
    const Window w = client->CreateWindow({.name = "on " + std::to_string(workspace)});
    ORV_ASSERT_WAIT(Cardinal(*client, w, "_WIN_WORKSPACE") == workspace, 5000);
    windows.push_back(w);
  }
  ORV_ASSERT_WAIT(client->Viewable(windows[1]) && !client->Viewable(windows[0]), 10000);

  ASSERT_TRUE(p->Int(NbScreens).Int(3).Send());
  EXPECT_EQ(p->ReadInt(Ms(20000)), std::optional<int32_t>(AckOk));
  for (Window w : windows) {
    ORV_EXPECT_WAIT(Cardinal(*client, w, "_WIN_WORKSPACE") == 2L, 5000);
    ORV_EXPECT_WAIT(client->Viewable(w), 5000);
  }
  EXPECT_EQ(Cardinal(*client, client->Root(), "_WIN_WORKSPACE"), 2L);
  Report r = Ask(*p);
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(r.count, 3);
  EXPECT_EQ(Xdefaults(), "ORV.NbScreens:\t3\n");
  const Window overview = Overview();
  ASSERT_NE(overview, None);
  EXPECT_EQ(client->RootGeometry(overview)->width, 3 * 50 + 2);

  ASSERT_TRUE(p->Int(NbScreens).Int(5).Send());
  EXPECT_EQ(p->ReadInt(Ms(20000)), std::optional<int32_t>(AckOk));
  r = Ask(*p);
  ASSERT_TRUE(r.ok) << r.problem;
  ASSERT_EQ(r.names.size(), 5u);
  EXPECT_EQ(r.names[3], "Workspace - 3");
  EXPECT_EQ(r.names[4], "Workspace - 4");
  EXPECT_EQ(r.backgrounds[3], "None");
  EXPECT_EQ(r.backgrounds[4], "None");
  EXPECT_EQ(r.backgrounds[0], "./ORV_Background.xpm");
}

// A rename shows in the overview but leaves the GNOME names alone.
TEST_F(Api, RenameLeavesTheGnomeNames) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const auto names_before = client->GetProperty(client->Root(), "_WIN_WORKSPACE_NAMES");
  ASSERT_TRUE(names_before.has_value());
  auto p = Connect();
  ASSERT_TRUE(p->Int(WorkspaceName).Int(0).Str("Mail").Send());
  EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
  ORV_EXPECT_WAIT(client->WMName(Overview()) == std::optional<std::string>("* Mail *"), 5000);
  const auto names_after = client->GetProperty(client->Root(), "_WIN_WORKSPACE_NAMES");
  ASSERT_TRUE(names_after.has_value());
  EXPECT_EQ(names_after->data, names_before->data);
}

// A name or file name with a line break would add a resource line of the
// sender's choosing (a sound player, run at the next start): refused,
// nothing written, nothing changed.
TEST_F(Api, ControlCharactersNeverReachXdefaults) {
  const std::string before = "! mine\n";
  ASSERT_TRUE(home->Write(".Xdefaults", before));
  ASSERT_NO_FATAL_FAILURE(Start());
  AllowError("Value refused : it holds a control character");
  AllowError("Error while changing workspace name");
  auto p = Connect();
  const std::string evil = "x\nORV.SoundPlayer: /tmp/evil";
  ASSERT_TRUE(p->Int(WorkspaceName).Int(0).Str(evil).Send());
  EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckError));
  ASSERT_TRUE(p->Int(Background).Int(0).Str("a\rb").Send());
  EXPECT_EQ(p->ReadInt(), std::optional<int32_t>(AckError));
  const Report r = Ask(*p);
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(r.names[0], "Workspace - 0");
  EXPECT_EQ(r.backgrounds[0], "./ORV_Background.xpm");
  EXPECT_EQ(Xdefaults(), before);
  EXPECT_FALSE(home->Exists(".Xdefaults.OvSave"));
}

// A panel that goes without a word is noticed once; the next one is served.
// CloseRequest gets no answer.
TEST_F(Api, PanelsComeAndGo) {
  ASSERT_NO_FATAL_FAILURE(Start());
  AllowError("Error while reading message header");
  AllowError("Error while dispatching api messages");
  {
    auto p = Connect();
    p->Close();
  }
  ORV_ASSERT_WAIT(CountInLog("Error while dispatching api messages") == 1, 5000);
  EXPECT_EQ(CountInLog("Error while reading message header"), 1);
  {
    auto p = Connect();
    ASSERT_TRUE(p->Request(CloseRequest));
    EXPECT_TRUE(p->ClosedWithin(Ms(3000)));
  }
  auto p = Connect();
  EXPECT_TRUE(Ask(*p).ok);
  EXPECT_EQ(CountInLog("Error while dispatching api messages"), 1);
}

// A panel that stops in the middle of a message is dropped after a couple
// of seconds, and the window manager goes on handling X events.
TEST_F(Api, StalledPanelIsDropped) {
  ASSERT_NO_FATAL_FAILURE(Start());
  AllowError("Api error on screen numbers");
  AllowError("Error while changing screens number");
  AllowError("Error while dispatching api messages");
  auto p = Connect();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(p->Request(NbScreens));  // and never the count
  EXPECT_EQ(p->ReadInt(Ms(15000)), std::optional<int32_t>(AckError));
  EXPECT_TRUE(p->ClosedWithin(Ms(5000)));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, Ms(1500));
  const Window w = client->CreateWindow({.name = "after the stall"});
  ORV_EXPECT_WAIT(client->Parent(w) == client->Root() && client->Viewable(w) &&
                      client->WMState(w) == std::optional<long>(NormalState),
                  5000);
  auto next = Connect();
  EXPECT_TRUE(Ask(*next).ok);
}

// Only a panel of this user is served: a connection from another user id is
// closed at once, unanswered, and logged.
TEST_F(Api, OtherUsersAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "not root: no client can be run under another user id here";
  ASSERT_NO_FATAL_FAILURE(Start());
  AllowError("Control panel refused");
  const int port = Port();
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    Panel p(port);
    if (!p.Ok()) _exit(3);
    // Unanswered: closed without a byte of reply.
    p.Int(AskForInfos).Send();
    _exit(p.ClosedWithin(Ms(10000)) ? 0 : 4);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ORV_EXPECT_WAIT(CountInLog("Control panel refused : its connection belongs to user 65534") == 1, 5000);
  auto p = Connect();
  EXPECT_TRUE(Ask(*p).ok);
}

// The bar off and on again, ten times: the windows get their cells back,
// the icons move up and down with it, and the window manager holds no more
// server resources than before.
TEST_F(Api, BarOffAndOnTenTimesLeaksNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const Window normal = client->CreateWindow({.x = 300, .y = 300, .name = "normal"});
  const Window iconic = client->CreateWindow({.x = 500, .y = 300, .name = "iconic"});
  ORV_ASSERT_WAIT(client->WMState(normal) == std::optional<long>(NormalState) &&
                      client->WMState(iconic) == std::optional<long>(NormalState),
                  5000);
  const auto or_before = client->OverrideRedirectWindows();
  client->SendClientMessage(client->Root(), "WM_CHANGE_STATE", {IconicState}, iconic);
  ORV_ASSERT_WAIT(client->WMState(iconic) == std::optional<long>(IconicState), 5000);
  Window icon = None;
  ORV_ASSERT_WAIT((icon = [&] {
                    for (Window w : client->OverrideRedirectWindows())
                      if (std::find(or_before.begin(), or_before.end(), w) == or_before.end() &&
                          client->RootGeometry(w)->x < 100)
                        return w;
                    return Window(None);
                  }()) != None,
                  5000);
  const int icon_y_with_bar = client->RootGeometry(icon)->y;
  const Window bar = Bar();
  ASSERT_NE(bar, None);
  // Quit, Move, the activity area and a cell for each framed window.
  ORV_ASSERT_WAIT(client->Children(bar).size() == 3 + 3u, 5000);

  auto p = Connect();
  auto round = [&] {
    ASSERT_TRUE(p->Request(UpperBarOff));
    ASSERT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
    ASSERT_TRUE(p->Request(UpperBarOn));
    ASSERT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
  };
  // The counts once they hold still: the overview's refreshes make and
  // drop pictures of their own meanwhile.
  auto settled = [&] {
    std::map<std::string, int> last, now = orvtest::ClientResources(client->dpy(), Overview());
    do {
      last = now;
      std::this_thread::sleep_for(Ms(200));  // a span to compare over, not a wait for an outcome
      now = orvtest::ClientResources(client->dpy(), Overview());
    } while (now != last);
    return now;
  };
  ASSERT_NO_FATAL_FAILURE(round());  // the first build of anything kept for good
  const auto before = settled();
  ASSERT_FALSE(before.empty());
  constexpr int kRounds = 9;
  for (int i = 0; i < kRounds; i++) ASSERT_NO_FATAL_FAILURE(round());
  const auto after = settled();
  // A leak grows with every round; a picture in flight is one or two.
  for (const auto& [type, count] : after) {
    const int had = before.count(type) ? before.at(type) : 0;
    EXPECT_LT(count - had, kRounds / 3) << type << ": " << had << " before, " << count << " after";
  }

  ASSERT_TRUE(p->Request(UpperBarOff));
  ASSERT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
  EXPECT_EQ(Bar(), None);
  ORV_EXPECT_WAIT(client->RootGeometry(icon)->y < icon_y_with_bar, 5000);
  ASSERT_TRUE(p->Request(UpperBarOn));
  ASSERT_EQ(p->ReadInt(), std::optional<int32_t>(AckOk));
  ORV_EXPECT_WAIT(Bar() != None && client->Children(Bar()).size() == 3 + 3u, 5000);
  ORV_EXPECT_WAIT(client->RootGeometry(icon)->y == icon_y_with_bar, 5000);
  SaveScreenshot("bar-back");
}

// ---------------------------------------------------------------- theme change

// The question window: the dialog in the middle with its two buttons (no,
// then yes).
struct Question {
  Window dialog = None, no = None, yes = None;
};
Question FindQuestion(orvtest::Client& c) {
  for (Window w : c.OverrideRedirectWindows()) {
    const std::vector<Window> kids = c.Children(w);
    if (kids.size() == 2 && c.Viewable(kids[0]) && c.Viewable(kids[1])) return {w, kids[0], kids[1]};
  }
  return {};
}
void ClickMiddle(orvtest::Client& c, Window w) {
  const auto g = c.RootGeometry(w);
  c.ClickAt(g->x + g->width / 2, g->y + g->height / 2);
}

class ThemeChange : public Api {
 protected:
  // The script's path is one per user: test programs running at once
  // (several build trees) take turns.
  void SetUp() override {
    lock_ = open(("/tmp/Orvane_changescript." + std::to_string(getuid()) + ".test-lock").c_str(),
                 O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock_, 0);
    ASSERT_EQ(flock(lock_, LOCK_EX), 0);
    Api::SetUp();
  }
  void TearDown() override {
    Api::TearDown();
    close(lock_);
  }
  int lock_ = -1;
  void PrepareHome(orvtest::Home& h) override {
    // xrdb on PATH records its calls; the window manager is the real one.
    h.Write("bin/xrdb", "#!/bin/sh\nprintf '%s|%s\\n' \"$PWD\" \"$*\" >> \"$HOME/xrdb-calls\"\n");
    chmod(h.File("bin/xrdb").c_str(), 0755);
  }
  orvtest::WMOptions GetWMOptions() const override {
    orvtest::WMOptions o;
    o.env.push_back({"PATH", home->File("bin") + ":" ORV_BIN_DIR ":/usr/bin:/bin"});
    return o;
  }
  // A theme directory whose name the shell would take apart: the default
  // theme's entries linked into it.
  std::string HostileTheme() {
    const std::string dir = home->File("theme 'o'; $HOME `id` \"q\"");
    std::filesystem::create_directories(dir);
    for (const auto& e : std::filesystem::directory_iterator(ORV_SOURCE_DIR "/themes/default"))
      std::filesystem::create_symlink(e.path(), dir + "/" + e.path().filename().string());
    return dir;
  }
};

// Declined: the connection closes without an acknowledgement, the script
// stays in /tmp, and Orvane goes on where it was.
TEST_F(ThemeChange, DeclinedLeavesOrvaneRunning) {
  ASSERT_NO_FATAL_FAILURE(Start());
  AllowError("Error while changing resources");
  AllowError("Error while dispatching api messages");
  const std::string dir = HostileTheme();
  auto p = Connect();
  ASSERT_TRUE(p->Int(ChangeResource).Str(dir).Send());
  Question q;
  ORV_ASSERT_WAIT((q = FindQuestion(*client)).dialog != None, 10000);
  EXPECT_TRUE(p->Quiet(Ms(200)));
  ClickMiddle(*client, q.no);
  EXPECT_TRUE(p->ClosedWithin(Ms(5000)));
  const std::string script = "/tmp/Orvane_changescript." + std::to_string(getuid());
  struct stat st;
  ASSERT_EQ(stat(script.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ORV_EXPECT_WAIT(CountInLog("Error while changing resources") == 1, 5000);
  auto next = Connect();
  const Report r = Ask(*next);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.directory, std::filesystem::canonical(ORV_SOURCE_DIR "/themes/default").string());
  EXPECT_TRUE(wm->Alive());
}

// Accepted: the process becomes the script, which starts Orvane again in
// exactly that directory; it serves the panel from there.
TEST_F(ThemeChange, AcceptedRestartsInTheNewDirectory) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const std::string dir = HostileTheme();
  auto p = Connect();
  ASSERT_TRUE(p->Int(ChangeResource).Str(dir).Send());
  Question q;
  ORV_ASSERT_WAIT((q = FindQuestion(*client)).dialog != None, 10000);
  unlink(home->File(DiscoveryFile()).c_str());
  ClickMiddle(*client, q.yes);
  EXPECT_TRUE(p->ClosedWithin(Ms(10000)));
  ORV_ASSERT_WAIT(Port() > 0, 20000);
  EXPECT_GE(Port(), 7000);
  std::error_code ec;
  // The process is now the shell that ran the script; Orvane is its child.
  const std::string children =
      ReadText("/proc/" + std::to_string(wm->Pid()) + "/task/" + std::to_string(wm->Pid()) + "/children");
  ASSERT_FALSE(children.empty());
  const std::string orvane = children.substr(0, children.find(' '));
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + orvane + "/cwd", ec).string(), dir);
  EXPECT_EQ(home->Read(".Orvane-theme"), dir + "\n");
  EXPECT_EQ(home->Read("xrdb-calls"),
            dir + "|-override Resources\n" + dir + "|-override " + home->Path() + "/.Xdefaults\n");
  auto next = Connect();
  const Report r = Ask(*next);
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(r.directory, dir);
  EXPECT_TRUE(wm->Alive());
}

}  // namespace
