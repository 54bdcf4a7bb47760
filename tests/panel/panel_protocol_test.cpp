// The panel's protocol side against a fake window manager on the loopback
// address, with the window's widgets replaced by plain values. No display.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <thread>

#include "panel/api.hpp"
#include "fake_orvane.hpp"

namespace {

using paneltest::FakeOrvane;
using paneltest::FakeSettings;
using paneltest::Message;
using paneltest::Wire;

// The window as plain values. Like the toolkit, a radio setter that changes
// which button is active runs the newly active button's handler, which
// sends unless the report is being read.
class FakeWidgets : public PanelWidgets {
 public:
  // Messages are kept in arrival order and compared as a whole vector in most tests, so a message
  // too many fails a test just as a missing one does.
  std::vector<std::string> messages;
  // The bg string stands for both the shown background and the text in its entry: setScreen and
  // setBackgroundEntry write it, getBackground reads it back.
  std::string theme, name, bg, bg_entry;
  // The buttons start at 1, so a report that carries 0 flips them and takes the path through the
  // handler, which has to stay silent while the report is read.
  int opengl = 1, sound = 1, left = 1, fixed = 1, bar = 1, hint = 1;
  int raise = RaiseOnClick, select = SelectOnClick;
  // Workspace indices begin at 0, so -1 in screen shows that setScreen has not run yet.
  int nscreens = 1, steps = 1, screen = -1, x = 0, y = 0, width = 0;
  bool selections = true, width_shown = true;
  // What the user has put into the sliders and entries.
  int slider_screens = 1, slider_steps = 1, entry_x = 0, entry_y = 0, entry_width = 0;

  void PrintMessage(const std::string& t) override { messages.push_back(t); }
  void setResourceText(const std::string& d) override { theme = d; }
  void setOpenGL(int v) override { Radio(opengl, v, SendOpenGL); }
  void setSound(int v) override { Radio(sound, v, SendSound); }
  void setLeftMouse(int v) override { Radio(left, v, SendMouseLeft); }
  void setFixedPanel(int v) override { Radio(fixed, v, SendFixedPanel); }
  void setUpperBar(int v) override { Radio(bar, v, SendUpperBar); }
  void setHint(int v) override { Radio(hint, v, SendHint); }
  // One code selects both the button pair and the side within it. RaiseOnEnter, for example,
  // changes raise and leaves select alone; a code that is neither of the raise codes is taken as a
  // select code.
  void setPolicy(int code) override {
    const bool is_raise = code == RaiseOnEnter || code == RaiseOnClick;
    int& shown = is_raise ? raise : select;
    const int now = is_raise ? code : (code == SelectOnEnter ? SelectOnEnter : SelectOnClick);
    // A button that is already active does not toggle, so its handler must not run. This also ends
    // the exchange when the panel sets a policy that is already shown.
    if (shown == now) return;
    shown = now;
    // While retrieve is set the panel is copying the report into the widgets. Running the handler
    // then would send the window manager's own settings back to it as changes.
    if (!panelState().retrieve) SendPolicy(now);
  }
  // The setter moves the slider along with the shown number, so readNScreens returns the reported
  // count until a test moves slider_screens itself.
  void setScreensNumber(int n) override { nscreens = slider_screens = n; }
  void setTransistionSteps(int n) override { steps = slider_steps = n; }
  void setScreen(int i, const std::string& n, const std::string& b) override { screen = i, name = n, bg = b; }
  void setBackgroundEntry(const std::string& f) override { bg = f; }
  // Shown and typed coordinates are set together here but read separately: readCoords looks at
  // entry_x and entry_y. A test can therefore type a value by writing the entry fields and still
  // see in x and y whether the panel changed what it shows.
  void setCoords(int a, int b) override { x = entry_x = a, y = entry_y = b; }
  void setWidth(int w) override { width = entry_width = w; }
  std::string getResourceText() override { return theme; }
  std::string getWorkspaceName() override { return name; }
  std::string getBackground() override { return bg; }
  void readCoords(int& a, int& b) override { a = entry_x, b = entry_y; }
  int readWidth() override { return entry_width; }
  int readTransitionSteps() override { return slider_steps; }
  int readNScreens() override { return slider_screens; }
  void showSelections() override { selections = true; }
  void hideSelections() override { selections = false; }
  void showWidth() override { width_shown = true; }
  void hideWidth() override { width_shown = false; }

  std::string Last() const { return messages.empty() ? "" : messages.back(); }

 private:
  // The common path of the two-state setters. Any value other than 1 counts as 0, an unchanged
  // value does nothing, and a change runs the handler unless a report is being read.
  void Radio(int& shown, int v, void (*handler)(int)) {
    v = v == 1 ? 1 : 0;
    if (shown == v) return;
    // The new value is stored before the handler runs. If the request is refused, the handler puts
    // the button back through this same setter; that nested call must find the new value to count
    // as a change, and nothing may overwrite its result afterwards.
    shown = v;
    if (!panelState().retrieve) handler(v);
  }
};

// A private HOME for the discovery files.
class TempHome {
 public:
  // HOME belongs to the whole process, so every lookup of discovery files made while this object
  // lives goes to the new directory. mkdtemp writes the final name into its argument, which is why
  // the template is a writable array.
  TempHome() {
    char tmpl[] = "/tmp/orv-panel-XXXXXX";
    path_ = mkdtemp(tmpl);
    const char* old = getenv("HOME");
    // The old value is copied before setenv runs, because setenv may invalidate the pointer that
    // getenv returned.
    old_ = old ? old : "";
    setenv("HOME", path_.c_str(), 1);
  }
  // The original HOME and the directory path are both held in members, so the clean-up works even
  // when a test has pointed HOME somewhere else in between, as SearchFails does.
  ~TempHome() {
    setenv("HOME", old_.c_str(), 1);
    (void)!system(("rm -rf '" + path_ + "'").c_str());
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& content) const {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement
    // and its content can be read as soon as Write returns.
    std::ofstream(File(name), std::ios::binary) << content;
  }
  bool Exists(const std::string& name) const {
    struct stat st;
    return stat(File(name).c_str(), &st) == 0;
  }

 private:
  std::string path_, old_;
};

// A port on the loopback address where nothing listens.
int DeadPort() {
  // The address is bound with port 0, so the kernel picks a free port, and getsockname reads the
  // number back. The socket is closed without ever listening, so a later connection to that port
  // is refused as long as no other program takes it.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), len);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// Builds the name that fillentry takes apart again: prefix, host and display joined by semicolons,
// as in ".Orvanesocket;alpha;:0.0".
std::string Socketfile(const std::string& host, const std::string& display) {
  return ".Orvanesocket;" + host + ";" + display;
}

// The panel keeps its connection and settings in one global state, so each test starts by
// resetting it and binding it to this fixture's own widgets. Tests then move a fake slider or
// entry, call the panel's function, and compare what the fake window manager received with what
// the widgets and the state now hold.
class PanelProtocol : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // By default SIGPIPE ends the process, and VanishedWindowManager writes to a connection whose
    // other end is gone. The handler is installed for the whole process and stays in place after
    // this suite.
    struct sigaction sa {};
    sa.sa_handler = sigpipe;
    sigaction(SIGPIPE, &sa, nullptr);
  }
  void SetUp() override { resetPanelState(&w); }
  // The global state must let go of w here, before the fixture and its widgets are destroyed.
  void TearDown() override { resetPanelState(nullptr); }

  // Connects to `fake` and reads its report.
  void Connect(FakeOrvane& fake) {
    entry = ServerEntry{thisHostName(), ":0.0", fake.Port(), true};
    // An ASSERT leaves only the function it stands in, so callers wrap Connect in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on without a connection.
    ASSERT_EQ(connectToORV(entry), 0);
    ASSERT_EQ(retrieveAll(), 0) << ::testing::PrintToString(w.messages);
    // Reading the report leaves "Resources loaded" in the messages and one request at the fake.
    // Both are cleared so that later comparisons hold just what the test itself caused.
    w.messages.clear();
    fake.ClearReceived();
  }
  // Drops the connection without the close request's pause, and starts
  // from a new window.
  void Fresh() {
    // The widgets are replaced in place, so w keeps its address and the pointer handed to
    // resetPanelState refers to the new values.
    w = FakeWidgets();
    resetPanelState(&w);
  }

  FakeWidgets w;
  ServerEntry entry;
};

// ---------------------------------------------------------------------------
// Framing

TEST_F(PanelProtocol, FramingRoundTrips) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // The negative and extreme values show that all 32 bits, the sign included, survive the trip.
  const int ints[] = {0, 1, -1, 7000, INT_MIN, INT_MAX};
  for (int v : ints) {
    SCOPED_TRACE(v);
    // Mind the differing conventions: WriteInt and ReadInt return 1 on success, while WriteString
    // and ReadString return 0.
    ASSERT_EQ(WriteInt(sv[0], v), 1);
    int got = 0;
    ASSERT_EQ(ReadInt(sv[1], got), 1);
    EXPECT_EQ(got, v);
  }
  // Little-endian on the wire whatever the machine.
  ASSERT_EQ(WriteInt(sv[0], 0x01020304), 1);
  // 0x01020304 must leave as the bytes 4, 3, 2, 1. Reading them raw bypasses ReadInt, which would
  // hide a byte order that is wrong in both directions.
  unsigned char raw[4];
  ASSERT_EQ(recv(sv[1], raw, 4, 0), 4);
  EXPECT_EQ(raw[0], 4);
  EXPECT_EQ(raw[3], 1);
  // The texts include separators, a quote and bytes that are not valid UTF-8, which must pass
  // unchanged. The 5000-byte one checks a length that does not fit in a single byte.
  const std::string strings[] = {"", "Mail", "a;b c'd", std::string("\xe9t\xe9", 3), std::string(5000, 'x')};
  for (const auto& s : strings) {
    SCOPED_TRACE(s.size());
    ASSERT_EQ(WriteString(sv[0], s), 0);
    // The old content makes sure that reading an empty string really clears the result and does
    // not just leave it untouched.
    std::string got = "stale";
    ASSERT_EQ(ReadString(sv[1], got), 0);
    EXPECT_EQ(got, s);
  }
  // An empty string is its length word alone.
  ASSERT_EQ(WriteString(sv[0], ""), 0);
  ASSERT_EQ(recv(sv[1], raw, 4, MSG_DONTWAIT), 4);
  // With the writing end still open, -1 means that nothing is queued; after a close the result
  // would be 0. That is why this check comes before the sockets are closed. MSG_DONTWAIT keeps it
  // from blocking.
  EXPECT_EQ(recv(sv[1], raw, 1, MSG_DONTWAIT), -1);
  close(sv[0]);
  close(sv[1]);
}

TEST_F(PanelProtocol, BadStringsFail) {
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"no length", ""},
      {"half a length", "\x05\x00"},
      {"fewer bytes than announced", Wire().i(10).bytes + "abc"},
      {"negative length", Wire().i(-1).bytes},
      {"absurd length", Wire().i(1 << 30).bytes + "abc"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    ASSERT_EQ(send(sv[0], r.bytes.data(), r.bytes.size(), 0), static_cast<ssize_t>(r.bytes.size()));
    // Bytes already sent stay readable after the close, and behind them the reader finds the end
    // of the stream. On this blocking socket an open but silent peer could make the read wait
    // without end.
    close(sv[0]);
    std::string got;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadString(sv[1], got), 1);
    // A closed peer costs one second chance, not more.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    close(sv[1]);
  }
}

TEST_F(PanelProtocol, ReadGivesASecondChance) {
  int sv[2];
  // Non-blocking sockets let the first receive return empty-handed at once. On a blocking one it
  // would simply wait for the bytes, and the second attempt would not be tested.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
  // The rest arrives while the first receive finds nothing.
  std::thread late([&] {
    // 100 ms falls well inside the pause between the two receives, which the second half of the
    // test measures as at least 450 ms.
    usleep(100 * 1000);
    (void)!send(sv[0], "\x02\x00\x00\x00", 4, 0);
  });
  int v = 0;
  EXPECT_EQ(ReadInt(sv[1], v), 1);
  EXPECT_EQ(v, 2);
  // The thread uses sv by reference and must be finished before the next read expects silence and
  // before the sockets are closed.
  late.join();
  // Nothing at all: two empty receives end the read.
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadInt(sv[1], v), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(450));
  close(sv[0]);
  close(sv[1]);
}

// The second argument is the result for text that is not one whole number. Blanks around the
// number are accepted, but "12abc" and "1 2" are rejected instead of being cut to 12 and 1. Both
// ends of the int range are accepted, while 99999999999 gives the fallback and does not wrap.
TEST(PanelParse, Decimal) {
  struct Row {
    const char* text;
    int want;
  } rows[] = {{"0", 0},         {"42", 42},         {" 17 ", 17},      {"-30", -30}, {"+5", 5},
              {"", -1},         {"   ", -1},        {"12abc", -1},     {"abc", -1},  {"1 2", -1},
              {"99999999999", -1}, {"2147483647", INT_MAX}, {"-2147483648", INT_MIN}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(parseDecimal(r.text, -1), r.want);
  }
}

// ---------------------------------------------------------------------------
// Discovery files

TEST_F(PanelProtocol, FillEntrySplitsTheNameAndReadsThePort) {
  TempHome home;
  // The name is split at its first two semicolons, so a further one stays in the display, and a
  // missing second one leaves the display empty. For the port, leading blanks are skipped and
  // reading stops at the first non-digit: "70a2" gives 70 and an empty file 0. Of an overlong
  // number only the first six digits count, 123456.
  struct Row {
    std::string file, content, host, display;
    int port;
  } rows[] = {
      {".Orvanesocket;alpha;:0.0", "7000", "alpha", ":0.0", 7000},
      {".Orvanesocket;alpha", "7001", "alpha", "", 7001},
      {".Orvanesocket;alpha;:1.0;odd", "  7002\n", "alpha", ":1.0;odd", 7002},
      {".Orvanesocket;beta;:0", "70a2", "beta", ":0", 70},
      {".Orvanesocket;beta;:1", "", "beta", ":1", 0},
      {".Orvanesocket;beta;:2", "123456789012345678", "beta", ":2", 123456},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    home.Write(r.file, r.content);
    ServerEntry e;
    ASSERT_EQ(fillentry(e, r.file), 0);
    EXPECT_EQ(e.host, r.host);
    EXPECT_EQ(e.display, r.display);
    EXPECT_EQ(e.port, r.port);
    EXPECT_FALSE(e.local);
  }
  ServerEntry mine;
  home.Write(Socketfile(thisHostName(), ":0.0"), "7000");
  ASSERT_EQ(fillentry(mine, Socketfile(thisHostName(), ":0.0")), 0);
  // The flag comes from comparing the file's host with thisHostName().
  // SearchKeepsLiveFilesAndRemovesStaleOnesOfThisHost depends on that distinction, since stale
  // files of other hosts must stay.
  EXPECT_TRUE(mine.local);
}

TEST_F(PanelProtocol, SearchKeepsLiveFilesAndRemovesStaleOnesOfThisHost) {
  TempHome home;
  FakeOrvane live;
  const std::string host = thisHostName();
  home.Write(Socketfile(host, ":0.0"), std::to_string(live.Port()));
  home.Write(Socketfile(host, ":1.0"), std::to_string(DeadPort()));
  // Another machine's file: its Orvane may live there; never removed.
  home.Write(Socketfile("elsewhere.invalid", ":0.0"), std::to_string(DeadPort()));
  // The semicolon after the prefix is missing here, so the search has to pass over this file;
  // counting it would make three servers.
  home.Write(".Orvanesocket-not-ours", "1");

  std::vector<ServerEntry> servers;
  ::testing::internal::CaptureStdout();
  ASSERT_EQ(lookforORV(servers), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_EQ(servers.size(), 2u);
  // Directory entries come in no fixed order, so the result is compared as a set.
  std::set<std::string> listed;
  for (const auto& s : servers) listed.insert(s.host + " " + s.display);
  EXPECT_EQ(listed, (std::set<std::string>{host + " :0.0", "elsewhere.invalid :0.0"}));
  EXPECT_NE(out.find("Removing " + home.File(Socketfile(host, ":1.0")) + "\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Removing " + home.File(Socketfile("elsewhere.invalid", ":0.0"))), std::string::npos);
  EXPECT_TRUE(home.Exists(Socketfile(host, ":0.0")));
  EXPECT_FALSE(home.Exists(Socketfile(host, ":1.0")));
  EXPECT_TRUE(home.Exists(Socketfile("elsewhere.invalid", ":0.0")));
  // The probe closed its connection properly; nothing reached the window.
  ASSERT_TRUE(live.WaitClosed(1));
  EXPECT_EQ(live.Received(), (std::vector<Message>{{CloseRequest, {}, {}}}));
  // Probing the dead port must stay silent in the window, unlike connectToORV on behalf of the
  // user, which reports "Cannot connect to Orvane" there.
  EXPECT_TRUE(w.messages.empty()) << ::testing::PrintToString(w.messages);
  EXPECT_EQ(panelState().sock, -1);
}

TEST_F(PanelProtocol, SearchFails) {
  {
    SCOPED_TRACE("an unreadable discovery file");
    TempHome home;
    home.Write(Socketfile("elsewhere.invalid", ":0.0"), "7000");
    // A directory can be opened for reading, but reading from it fails, which gives a read error
    // that does not depend on file permissions. The valid file beside it must not be listed
    // either: one failure empties the whole result.
    ASSERT_EQ(mkdir(home.File(Socketfile("elsewhere.invalid", ":1.0")).c_str(), 0700), 0);
    std::vector<ServerEntry> servers;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lookforORV(servers), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("fread"), std::string::npos);
    EXPECT_TRUE(servers.empty());
  }
  {
    SCOPED_TRACE("no home directory");
    TempHome home;
    setenv("HOME", "/nonexistent/orvane", 1);
    std::vector<ServerEntry> servers;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lookforORV(servers), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("opendir()"), std::string::npos);
  }
}

TEST_F(PanelProtocol, ConnectFailures) {
  ::testing::internal::CaptureStderr();
  ServerEntry dead{thisHostName(), ":0.0", DeadPort(), true};
  EXPECT_EQ(connectToORV(dead), 1);
  // 72536 is 65536 + 7000, so cutting it to 16 bits would quietly connect to port 7000. The range
  // has to be checked before the number is narrowed.
  ServerEntry out_of_range{thisHostName(), ":0.0", 72536, true};
  EXPECT_EQ(connectToORV(out_of_range), 1);
  // Names under .invalid are reserved and do not resolve, so this reaches the lookup failure and
  // not a refused connection.
  ServerEntry unknown{"unknown-host.invalid", ":0.0", 7000, false};
  EXPECT_EQ(connectToORV(unknown), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unknown-host.invalid : Unknown server name !!"), std::string::npos) << err;
  EXPECT_EQ(w.messages, (std::vector<std::string>{"Cannot connect to Orvane", "Cannot connect to Orvane",
                                                  "Unknown server name"}));
  EXPECT_EQ(panelState().sock, -1);
}

TEST_F(PanelProtocol, DisconnectSendsCloseAndWaits) {
  FakeOrvane fake;
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  const auto t0 = std::chrono::steady_clock::now();
  disconnectFromORV();
  // After the close request the panel pauses for about a second before the call returns; the bound
  // leaves a little room for timer inaccuracy.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(950));
  EXPECT_EQ(panelState().sock, -1);
  // Waiting for the close first makes sure the request has arrived before the received list is
  // compared.
  ASSERT_TRUE(fake.WaitClosed(1));
  EXPECT_EQ(fake.Received(), (std::vector<Message>{{CloseRequest, {}, {}}}));
  disconnectFromORV();  // not connected: nothing
}

// ---------------------------------------------------------------------------
// The settings report

TEST_F(PanelProtocol, ReportFillsEveryWidget) {
  FakeSettings s;
  s.gl = 1, s.sound = 0, s.left = 1, s.fixed = 0, s.steps = 40, s.x = -5, s.y = 700, s.width = 120;
  s.bar = 0, s.raise_enter = 1, s.select_enter = 0, s.hint = 0;
  FakeOrvane fake(s);
  // The test connects by hand because the fixture's Connect would clear the "Resources loaded"
  // message and the request count that are checked below.
  entry = ServerEntry{thisHostName(), ":0.0", fake.Port(), true};
  ASSERT_EQ(connectToORV(entry), 0);
  ASSERT_EQ(retrieveAll(), 0);
  EXPECT_EQ(w.messages, std::vector<std::string>{"Resources loaded"});
  EXPECT_EQ(w.theme, s.theme);
  EXPECT_EQ((std::vector<int>{w.opengl, w.sound, w.left, w.fixed, w.bar, w.hint}),
            (std::vector<int>{1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(w.raise, RaiseOnEnter);
  EXPECT_EQ(w.select, SelectOnClick);
  EXPECT_EQ(w.nscreens, 4);
  EXPECT_EQ(w.screen, 0);
  EXPECT_EQ(w.name, "Mail");
  EXPECT_EQ(w.bg, "None");
  EXPECT_EQ(w.steps, 40);
  EXPECT_EQ(w.x, -5);
  EXPECT_EQ(w.y, 700);
  EXPECT_EQ(w.width, 120);
  EXPECT_TRUE(w.width_shown);
  const PanelState& st = panelState();
  EXPECT_EQ(st.retrieve, 0);
  EXPECT_EQ(st.nbscreens, 4);
  EXPECT_EQ(st.workspace[3], "Games");
  EXPECT_EQ(st.background[1], "sky.png");
  // A slot past the reported count is unset, which is different from an empty name.
  // RaisingTheCountRenamesTheNewWorkspaces depends on this: unset slots get the default name and
  // background.
  EXPECT_FALSE(st.workspace[4]);
  EXPECT_EQ(st.PolicyRaiseClickIsEnabled, 0);
  EXPECT_EQ(st.PolicySelectClickIsEnabled, 1);
  // Filling the radio buttons sent nothing.
  EXPECT_EQ(fake.Received().size(), 1u) << paneltest::Describe(fake.Received());
}

TEST_F(PanelProtocol, ShortReportHidesTheWidth) {
  FakeSettings s;
  // Without a value the fake leaves the width item out, so the panel meets the next item where the
  // width would be and must treat that as a valid report.
  s.width.reset();
  FakeOrvane fake(s);
  entry = ServerEntry{thisHostName(), ":0.0", fake.Port(), true};
  ASSERT_EQ(connectToORV(entry), 0);
  ASSERT_EQ(retrieveAll(), 0);
  EXPECT_EQ(w.messages, std::vector<std::string>{"Resources loaded"});
  EXPECT_FALSE(w.width_shown);
  EXPECT_EQ(w.x, 12);
  // If retrieve stayed set after the short report, the widgets' handlers would go on being held
  // back and the user's clicks would send nothing.
  EXPECT_EQ(panelState().retrieve, 0);
  // The connection is still in step: the next request is understood.
  SendSound(0);
  EXPECT_EQ(w.Last(), "OK");
  // A window manager that does offer a width shows the controls again.
  FakeOrvane full;
  disconnectFromORV();
  entry.port = full.Port();
  ASSERT_EQ(connectToORV(entry), 0);
  ASSERT_EQ(retrieveAll(), 0);
  EXPECT_TRUE(w.width_shown);
}

TEST_F(PanelProtocol, BadReportsFail) {
  const FakeSettings s;
  const std::string good = paneltest::ReportBytes(s);
  // Offsets into the report: the tag of the sound item, of the count, of
  // the names, of the width; the ack.
  auto replaced = [&](size_t at, int v) {
    // One four-byte word is exchanged and the length stays the same, so everything behind it keeps
    // its offset and just that word is wrong.
    std::string b = good;
    b.replace(at, 4, Wire().i(v).bytes);
    return b;
  };
  // The theme item is a tag word, a length word and the text. With a 20-byte theme it ends at 28,
  // which puts the sound tag at 32, the count tag at 44 and the names tag at 52: four one-word
  // items come before the count, and the count item itself takes two words.
  const size_t theme_end = 4 + 4 + s.theme.size();
  const size_t sound_tag = theme_end + 4;
  const size_t count_tag = theme_end + 16;
  const size_t names_tag = count_tag + 8;
  const size_t ack = good.size() - 4;
  // Counted from the end: four single words stand between the width item and the ack, and the
  // width item is a tag and a value, so its tag lies 24 bytes before the ack.
  const size_t width_tag = ack - 4 * 4 - 8;
  struct Row {
    const char* what;
    std::string bytes;
    std::string message;  // the only message shown, if any
  } rows[] = {
      {"wrong first tag", replaced(0, 1), ""},
      {"sound tag out of its pair", replaced(sound_tag, 5), ""},
      {"count tag missing", replaced(count_tag, 10), ""},
      {"names tag wrong", replaced(names_tag, 14), ""},
      {"negative name count", replaced(names_tag + 4, -1), ""},
      {"width tag wrong", replaced(width_tag, 15), ""},
      {"cut in the names", good.substr(0, names_tag + 12), ""},
      {"cut before the ack", good.substr(0, ack), "Protocol error"},
      {"refused at the end", replaced(ack, AckError), "Orvane reported an error"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FakeOrvane fake;
    // A report cut short ends with the connection.
    fake.ReportOverride(r.bytes, r.bytes.size() < good.size());
    entry = ServerEntry{thisHostName(), ":0.0", fake.Port(), true};
    ASSERT_EQ(connectToORV(entry), 0);
    EXPECT_NE(retrieveAll(), 0);
    // A malformed item ends the reading with an error result but no message. Only a missing or
    // refusing ack, at the very end, is reported in the window.
    if (*r.message.c_str()) {
      EXPECT_EQ(w.messages, std::vector<std::string>{r.message});
    } else {
      EXPECT_TRUE(w.messages.empty()) << ::testing::PrintToString(w.messages);
    }
    // The failed report leaves a connection that is out of step, and it must be dropped before the
    // next row connects.
    Fresh();
  }
}

TEST_F(PanelProtocol, ReportWithMoreThan25WorkspacesStaysInStep) {
  FakeSettings s;
  // The default names and backgrounds are removed first, so that both lists hold exactly 30
  // entries with matching indices.
  s.names.clear();
  s.backgrounds.clear();
  for (int i = 0; i < 30; i++) {
    s.names.push_back("W" + std::to_string(i));
    s.backgrounds.push_back("bg" + std::to_string(i));
  }
  FakeOrvane fake(s);
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  EXPECT_EQ(panelState().workspace[24], "W24");
  EXPECT_EQ(panelState().background[24], "bg24");
  // The width comes after the names in the report. Reading it correctly proves that the five pairs
  // beyond the panel's 25 slots were taken off the stream and not left to be read as later items.
  EXPECT_EQ(w.width, 96);
  // The arrows stop at the last slot the panel has.
  for (int i = 0; i < 40; i++) dspScreenPlus();
  EXPECT_EQ(w.screen, 24);
  EXPECT_EQ(w.name, "W24");
}

// ---------------------------------------------------------------------------
// Two-state settings and policies

struct TwoState {
  const char* what;
  void (*send)(int);
  // The same setting is seen in three places: model is what the fake window manager holds, shown
  // is the button in the window, and held is what the panel believes. The tests check that they
  // agree after an accepted change and that shown and held return together after a refused one.
  int FakeSettings::*model;
  int FakeWidgets::*shown;
  int PanelState::*held;
  int on_code, off_code;
};

// The order of the codes matters: the first belongs to the value 1, the second to 0. Left-handed
// and fixed are therefore the "on" sides of their pairs.
const TwoState kTwoStates[] = {
    {"OpenGL", SendOpenGL, &FakeSettings::gl, &FakeWidgets::opengl, &PanelState::openGLIsEnabled, OpenGLOn, OpenGLOff},
    {"sound", SendSound, &FakeSettings::sound, &FakeWidgets::sound, &PanelState::soundIsEnabled, SoundOn, SoundOff},
    {"mouse", SendMouseLeft, &FakeSettings::left, &FakeWidgets::left, &PanelState::mouseIsLeft, LeftHanded,
     RightHanded},
    {"panel", SendFixedPanel, &FakeSettings::fixed, &FakeWidgets::fixed, &PanelState::panelIsFixed, FixedPanel,
     UnfixedPanel},
    {"bar", SendUpperBar, &FakeSettings::bar, &FakeWidgets::bar, &PanelState::upperBarIsEnabled, UpperBarOn,
     UpperBarOff},
    {"hint", SendHint, &FakeSettings::hint, &FakeWidgets::hint, &PanelState::hintIsEnabled, StartupHintOn,
     StartupHintOff},
};

TEST_F(PanelProtocol, TwoStateChanges) {
  for (const TwoState& t : kTwoStates) {
    SCOPED_TRACE(t.what);
    for (int start : {0, 1}) {
      SCOPED_TRACE(start);
      FakeSettings s;
      s.*t.model = start;
      FakeOrvane fake(s);
      ASSERT_NO_FATAL_FAILURE(Connect(fake));
      // The state it already has: nothing is sent.
      t.send(start);
      EXPECT_TRUE(fake.Changes().empty());
      EXPECT_TRUE(w.messages.empty());

      // Accepted: the user's button, as the toolkit would toggle it.
      (w.*t.shown) = 1 - start;
      // The button was set by writing the field directly. Going through the setter would have run
      // the handler and sent the change once already.
      t.send(1 - start);
      EXPECT_EQ(fake.Changes(), (std::vector<Message>{{start ? t.off_code : t.on_code, {}, {}}}));
      EXPECT_EQ(panelState().*t.held, 1 - start);
      EXPECT_EQ(fake.Model().*t.model, 1 - start);
      EXPECT_EQ(w.messages, std::vector<std::string>{"OK"});

      // Refused: the buttons go back, and that sends nothing more.
      fake.ClearReceived();
      w.messages.clear();
      // Both codes are refused, so a put-back that wrongly sent a request would show up as a
      // second entry in the changes.
      fake.Refuse(t.on_code);
      fake.Refuse(t.off_code);
      (w.*t.shown) = start;
      t.send(start);
      EXPECT_EQ(fake.Changes(), (std::vector<Message>{{start ? t.on_code : t.off_code, {}, {}}}));
      // The accepted step above moved everything to 1 - start, so that is the state to return to.
      // With start 0, the setting went to 1, the attempt to go back to 0 was refused, and the
      // button must show 1 again.
      EXPECT_EQ(w.*t.shown, 1 - start);
      EXPECT_EQ(panelState().*t.held, 1 - start);
      EXPECT_EQ(w.messages, std::vector<std::string>{"Orvane reported an error"});
      Fresh();
    }
  }
}

TEST_F(PanelProtocol, PolicyChanges) {
  struct Row {
    const char* what;
    int code, opposite;
    int FakeWidgets::*shown;
    // The state keeps a single flag for each pair, named after the click side: 1 for click, 0 for
    // enter.
    int PanelState::*click;
  } rows[] = {
      {"raise on click", RaiseOnClick, RaiseOnEnter, &FakeWidgets::raise, &PanelState::PolicyRaiseClickIsEnabled},
      {"raise on enter", RaiseOnEnter, RaiseOnClick, &FakeWidgets::raise, &PanelState::PolicyRaiseClickIsEnabled},
      {"select on click", SelectOnClick, SelectOnEnter, &FakeWidgets::select,
       &PanelState::PolicySelectClickIsEnabled},
      {"select on enter", SelectOnEnter, SelectOnClick, &FakeWidgets::select,
       &PanelState::PolicySelectClickIsEnabled},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const bool raise = r.code == RaiseOnEnter || r.code == RaiseOnClick;
    const bool to_click = r.code == RaiseOnClick || r.code == SelectOnClick;
    FakeSettings s;
    // The window manager starts with the opposite policy.
    (raise ? s.raise_enter : s.select_enter) = to_click ? 1 : 0;
    FakeOrvane fake(s);
    ASSERT_NO_FATAL_FAILURE(Connect(fake));
    EXPECT_EQ(w.*r.shown, r.opposite);
    // The opposite policy is already in force, so asking for it again must not reach the window
    // manager.
    SendPolicy(r.opposite);
    EXPECT_TRUE(fake.Changes().empty());

    fake.Refuse(r.code);
    w.*r.shown = r.code;
    SendPolicy(r.code);
    EXPECT_EQ(fake.Changes(), (std::vector<Message>{{r.code, {}, {}}}));
    EXPECT_EQ(w.*r.shown, r.opposite);
    EXPECT_EQ(panelState().*r.click, to_click ? 0 : 1);
    EXPECT_EQ(w.messages, std::vector<std::string>{"Orvane reported an error"});
    Fresh();

    // A second fake is built from the same settings and again starts with the opposite policy, so
    // the accepted change is a real change too.
    FakeOrvane accepting(s);
    ASSERT_NO_FATAL_FAILURE(Connect(accepting));
    w.*r.shown = r.code;
    SendPolicy(r.code);
    EXPECT_EQ(accepting.Changes(), (std::vector<Message>{{r.code, {}, {}}}));
    EXPECT_EQ(panelState().*r.click, to_click ? 1 : 0);
    EXPECT_EQ(w.Last(), "OK");
    Fresh();
  }
}

// ---------------------------------------------------------------------------
// Workspaces

TEST_F(PanelProtocol, RaisingTheCountRenamesTheNewWorkspaces) {
  FakeOrvane fake;  // 4 workspaces
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  w.slider_screens = 6;
  SendNScreens();
  // The count goes first because the other requests address workspaces 4 and 5, which exist only
  // once it is accepted. Each new workspace then gets a name and a background, which makes 1 + 2 *
  // 2 = 5 requests and as many "OK" messages.
  const std::vector<Message> want = {
      {NbScreens, {6}, {}},
      {WorkspaceName, {4}, {"New Workspace"}},
      {Background, {4}, {"None"}},
      {WorkspaceName, {5}, {"New Workspace"}},
      {Background, {5}, {"None"}},
  };
  EXPECT_EQ(fake.Changes(), want) << paneltest::Describe(fake.Changes());
  EXPECT_EQ(w.messages, std::vector<std::string>(5, "OK"));
  EXPECT_EQ(panelState().nbscreens, 6);
  EXPECT_EQ(fake.Model().names[5], "New Workspace");
}

TEST_F(PanelProtocol, ReturningWorkspacesGetTheirNamesBack) {
  FakeSettings s;
  s.names = {"A", "B", "C", "D", "E", "F"};
  s.backgrounds = {"None", "None", "None", "None", "e.png", "None"};
  FakeOrvane fake(s);
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  for (int i = 0; i < 5; i++) dspScreenPlus();
  EXPECT_EQ(w.screen, 5);

  w.slider_screens = 4;
  SendNScreens();
  // Lowering the count sends nothing about the workspaces that disappear, and the panel keeps
  // their names and backgrounds in its slots for a later increase.
  EXPECT_EQ(fake.Changes(), (std::vector<Message>{{NbScreens, {4}, {}}}));
  // The page showed a workspace that is gone: it shows the last one.
  EXPECT_EQ(panelState().curscreen, 3);
  EXPECT_EQ(w.screen, 3);
  EXPECT_EQ(w.name, "D");

  fake.ClearReceived();
  w.slider_screens = 6;
  SendNScreens();
  const std::vector<Message> want = {
      {NbScreens, {6}, {}},  {WorkspaceName, {4}, {"E"}}, {Background, {4}, {"e.png"}},
      {WorkspaceName, {5}, {"F"}}, {Background, {5}, {"None"}},
  };
  EXPECT_EQ(fake.Changes(), want) << paneltest::Describe(fake.Changes());
  // The window manager ends with the six original names, although the panel alone restored the
  // last two.
  EXPECT_EQ(fake.Model().names, s.names);
}

TEST_F(PanelProtocol, RefusedCountSendsNoRenames) {
  FakeOrvane fake;
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  fake.Refuse(NbScreens);
  w.slider_screens = 8;
  SendNScreens();
  // After a refusal workspaces 4 to 7 do not exist, so no names may follow for them, and the
  // panel's own count has to stay at 4.
  EXPECT_EQ(fake.Changes(), (std::vector<Message>{{NbScreens, {8}, {}}}));
  EXPECT_EQ(w.messages, std::vector<std::string>{"Orvane reported an error"});
  EXPECT_EQ(panelState().nbscreens, 4);
}

TEST_F(PanelProtocol, ArrowsDoNotWrap) {
  FakeOrvane fake;
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  dspScreenMinus();
  EXPECT_EQ(w.screen, 0);
  EXPECT_EQ(w.name, "Mail");
  dspScreenPlus();
  EXPECT_EQ(w.screen, 1);
  EXPECT_EQ(w.bg, "sky.png");
  // From workspace 1, two presses reach the last one, index 3, and the remaining three must change
  // nothing.
  for (int i = 0; i < 5; i++) dspScreenPlus();
  EXPECT_EQ(w.screen, 3);
  EXPECT_EQ(w.name, "Games");
  EXPECT_TRUE(fake.Changes().empty());
}

TEST_F(PanelProtocol, NameAndBackgroundOfTheShownWorkspace) {
  FakeOrvane fake;
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  dspScreenPlus();
  w.name = "Web pages";
  changeScreenName();
  w.bg = "None";  // what the "None" button puts into the entry
  changeBackground();
  // The refusal is set after the first rename, so of the two renames just the second one fails.
  fake.Refuse(WorkspaceName);
  w.name = "Refused";
  changeScreenName();
  const std::vector<Message> want = {
      {WorkspaceName, {1}, {"Web pages"}}, {Background, {1}, {"None"}}, {WorkspaceName, {1}, {"Refused"}}};
  EXPECT_EQ(fake.Changes(), want) << paneltest::Describe(fake.Changes());
  EXPECT_EQ(w.messages, (std::vector<std::string>{"OK", "OK", "Orvane reported an error"}));
  // The panel keeps what the user typed, refused or not.
  EXPECT_EQ(panelState().workspace[1], "Refused");
  EXPECT_EQ(panelState().background[1], "None");
  EXPECT_EQ(fake.Model().names[1], "Web pages");
}

// ---------------------------------------------------------------------------
// Numbers

TEST_F(PanelProtocol, NumberRequests) {
  FakeOrvane fake;
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  w.slider_steps = 40;
  SendTransitionSteps();
  w.entry_x = 300, w.entry_y = -20;
  SetCoords();
  w.entry_width = 64;
  SetWidth();
  // Clearing the shown values proves that the numbers checked below come from the window manager's
  // replies and not from the earlier setters.
  w.x = w.y = w.width = 0;
  GetCoords();
  GetWidth();
  const std::vector<Message> want = {{TransitionSteps, {40}, {}}, {SetPanelCoord, {300, -20}, {}},
                                     {SetPanelWidth, {64}, {}},   {GetPanelCoord, {}, {}},
                                     {GetPanelWidth, {}, {}}};
  EXPECT_EQ(fake.Changes(), want) << paneltest::Describe(fake.Changes());
  EXPECT_EQ(w.messages, std::vector<std::string>(5, "OK"));
  EXPECT_EQ(w.x, 300);
  EXPECT_EQ(w.y, -20);
  EXPECT_EQ(w.width, 64);
  EXPECT_EQ(fake.Model().steps, 40);

  // Refused: the entries keep what they show.
  w.messages.clear();
  fake.Refuse(GetPanelCoord);
  fake.Refuse(SetPanelWidth);
  w.x = w.y = 1;
  GetCoords();
  w.entry_width = 65;
  SetWidth();
  EXPECT_EQ(w.x, 1);
  // 64 is what GetWidth showed earlier. The refused 65 exists just in the entry and must not
  // become the shown width.
  EXPECT_EQ(w.width, 64);
  EXPECT_EQ(w.messages, std::vector<std::string>(2, "Orvane reported an error"));
}

// ---------------------------------------------------------------------------
// Theme change, lost connections

TEST_F(PanelProtocol, RestartSendsTheThemeAndCloses) {
  FakeOrvane fake;
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  w.theme = "/home/me/my 'theme'";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(sendRestart(), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Exiting; relaunch the control panel when Orvane is\n\trestarted\n"), std::string::npos);
  ASSERT_TRUE(fake.WaitClosed(1));
  // The exact comparison also shows that no CloseRequest follows the theme: the panel closes the
  // connection without one and without reporting an error.
  EXPECT_EQ(fake.Received(), (std::vector<Message>{{ChangeResource, {}, {"/home/me/my 'theme'"}}}));
  EXPECT_EQ(panelState().sock, -1);
}

TEST_F(PanelProtocol, VanishedWindowManager) {
  FakeOrvane fake;
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  fake.Drop();
  // The send must not start before the fake has really closed, or the panel might still get an
  // answer.
  ASSERT_TRUE(fake.WaitClosed(1));
  // The first send still goes out; its answer never comes.
  w.sound = 0;
  // TCP accepts the first write after the peer has closed; the reset it provokes makes a later
  // write fail. The loss therefore shows up in two stages, first as a missing answer and then as a
  // broken pipe.
  SendSound(0);
  EXPECT_EQ(w.messages, std::vector<std::string>{"Protocol error"});
  EXPECT_EQ(w.sound, 1) << "a lost change puts the button back";
  // A missing answer alone does not count as a disconnection, so the controls remain available
  // until a write actually fails.
  EXPECT_TRUE(w.selections);
  // The next one breaks the pipe.
  w.messages.clear();
  w.slider_steps = 7;
  SendTransitionSteps();
  EXPECT_EQ(w.messages, (std::vector<std::string>{"Control panel disconnected", "Protocol error"}));
  EXPECT_FALSE(w.selections);
  EXPECT_EQ(panelState().sock, -1);
  // Nothing is left to close.
  w.messages.clear();
  disconnectFromORV();
  EXPECT_TRUE(w.messages.empty());
}

TEST_F(PanelProtocol, RestartOnALostConnectionStays) {
  FakeOrvane fake;
  ASSERT_NO_FATAL_FAILURE(Connect(fake));
  fake.Drop();
  ASSERT_TRUE(fake.WaitClosed(1));
  SendSound(0);  // notices the close
  w.messages.clear();
  // A result of 1 tells the caller that the theme did not go out, whereas
  // RestartSendsTheThemeAndCloses gets 0. The caller needs this difference to keep the panel open.
  EXPECT_EQ(sendRestart(), 1);
  EXPECT_EQ(w.Last(), "Protocol error");
}

}  // namespace
