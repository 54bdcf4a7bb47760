// The control interface without a display: the framing over real sockets,
// the reading of whole requests, the ~/.Xdefaults update, the theme-change
// script run by a real shell, and the owner of a loopback peer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/ORV_ApiCode.hpp"
#include "api/ORV_ApiOps.hpp"
#include "api/ORV_ApiPeer.hpp"
#include "api/ORV_ApiWire.hpp"
#include "api/ORV_Xdefaults.hpp"
#include "support/orvtest.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using orvtest::Ms;

// Each word goes through ORV_AppendInt, but the tail is added raw with no length word. A case can
// therefore announce more than it delivers: Bytes({10}, "abc") promises ten bytes and holds three.
std::string Bytes(std::initializer_list<int32_t> words, const std::string& tail = "") {
  std::string out;
  for (int32_t w : words) ORV_AppendInt(&out, w);
  return out + tail;
}

// A complete string field as it stands inside a request, unlike the raw tail of Bytes.
std::string Str(const std::string& s) {
  std::string out;
  ORV_AppendString(&out, s);
  return out;
}

// Two connected stream sockets: the code under test gets ours, the test plays the panel on peer.
// If socketpair fails, both stay -1 and the destructor closes nothing.
struct Pair {
  int ours = -1, peer = -1;
  Pair() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) ours = fds[0], peer = fds[1];
  }
  ~Pair() {
    if (ours >= 0) close(ours);
    ClosePeer();
  }
  void ClosePeer() {
    if (peer >= 0) close(peer);
    // The reset keeps the destructor from closing the number again, which by then may belong to
    // another descriptor.
    peer = -1;
  }
  // The whole text must go in one write. The tests send before they read, in the same thread, so
  // it has to fit in the socket's buffer.
  void Send(const std::string& b) const { ASSERT_EQ(write(peer, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
};

// A time budget for the whole transfer, and a 20 ms pause before a closed peer is given up, so
// that the many cut-short cases run fast.
ORV_WireTimes Quick(int budget_ms = 1000) { return ORV_WireTimes::For(Ms(budget_ms), 20); }

TEST(Wire, IntegersAreLittleEndian) {
  // The bytes are written out by hand and both directions are checked against them, so the same
  // mistake in writer and reader cannot cancel out. 7000 is 0x1b58, hence 58 1b 00 00; INT32_MIN
  // has only its top bit set, which lands in the last byte.
  struct Row {
    int32_t v;
    unsigned char b[4];
  } rows[] = {{7000, {0x58, 0x1b, 0, 0}}, {-1, {0xff, 0xff, 0xff, 0xff}}, {103, {103, 0, 0, 0}},
              {INT32_MIN, {0, 0, 0, 0x80}}};
  for (const Row& r : rows) {
    unsigned char out[4];
    ORV_PutInt32(r.v, out);
    EXPECT_EQ(0, memcmp(out, r.b, 4)) << r.v;
    EXPECT_EQ(ORV_GetInt32(r.b), r.v);
  }
}

TEST(Wire, StringsTravelAsLengthAndBytes) {
  // The lengths are zero, ordinary and exactly the limit, which is still accepted; the next test
  // refuses one byte more. The write ends before the read starts, so the longest string has to fit
  // in the socket's buffer.
  for (const std::string& s : {std::string(), std::string("Mail"), std::string(ORV_API_STRING_MAX, 'x')}) {
    Pair p;
    ASSERT_EQ(WriteString(p.peer, s), 0);
    // Text already present shows that reading an empty string clears the result instead of leaving
    // it alone.
    std::string got = "stale";
    ASSERT_EQ(ReadString(p.ours, &got, Quick()), 0);
    EXPECT_EQ(got, s);
  }
  // The empty string is its length word alone.
  Pair p;
  ASSERT_EQ(WriteString(p.peer, ""), 0);
  // The buffer is larger than the four bytes expected, so anything sent after the length word
  // would show in the count.
  char buf[8];
  EXPECT_EQ(recv(p.ours, buf, sizeof buf, MSG_DONTWAIT), 4);
}

TEST(Wire, BadStringsAreRefused) {
  // The first two rows fail on the value of the length, the third because only two of its four
  // bytes arrive, all with the same message. The last has an acceptable length, 10, and fails
  // later, on the data.
  struct Row {
    const char* what;
    std::string bytes;
    const char* message;
  } rows[] = {
      {"negative length", Bytes({-5}), "Error while reading string lenght"},
      {"length above the limit", Bytes({ORV_API_STRING_MAX + 1}), "Error while reading string lenght"},
      {"length cut short", std::string("\x02\x00", 2), "Error while reading string lenght"},
      {"fewer bytes than announced", Bytes({10}, "abc"), "Error while reading string data"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Pair p;
    p.Send(r.bytes);
    // Bytes already sent can still be read after the close; then comes the end of the stream. A
    // cut message thus ends after the short pause and not after the full budget.
    p.ClosePeer();
    std::vector<std::string> log;
    std::string out;
    EXPECT_EQ(ReadString(p.ours, &out, Quick(), [&](const char* m) { log.push_back(m); }), -1);
    // The whole log is compared, so a refusal must give its one message and no second one.
    EXPECT_EQ(log, std::vector<std::string>{r.message});
  }
}

// A closed peer is noticed after one pause; a stalled one at the deadline;
// bytes that come in pieces within it are read whole.
TEST(Wire, ReadWaitsOnceForAClosedPeerAndNeverPastTheDeadline) {
  {
    Pair p;
    p.ClosePeer();
    char b[4];
    const auto t0 = Clock::now();
    EXPECT_EQ(Read(p.ours, b, 4, ORV_WireTimes::For(Ms(5000), 200)), 0);
    // Well below the 5 s budget, the 200 ms pause must still have passed; the 10 ms less allow for
    // rounding.
    EXPECT_GE(Clock::now() - t0, Ms(190));
  }
  {
    Pair p;
    p.Send("ab");
    char b[4];
    const auto t0 = Clock::now();
    // Two of four bytes arrived, yet the result is 0 and not 2: a partial read counts as a
    // failure. The peer stays open, so only the 300 ms deadline can end the wait.
    EXPECT_EQ(Read(p.ours, b, 4, ORV_WireTimes::For(Ms(300), 500)), 0);
    const auto took = Clock::now() - t0;
    EXPECT_GE(took, Ms(290));
    // Far above the deadline, so that a busy machine does not fail the test, but low enough to
    // catch a read that hangs.
    EXPECT_LT(took, Ms(3000));
  }
  {
    Pair p;
    std::thread later([&] {
      p.Send("ab");
      std::this_thread::sleep_for(Ms(100));  // the peer's own pace, not a wait for the code under test
      p.Send("cd");
    });
    char b[4];
    // This must stay an EXPECT: an ASSERT would leave the block before the join, and destroying a
    // thread that is still joinable ends the whole program.
    EXPECT_EQ(Read(p.ours, b, 4, Quick(5000)), 4);
    later.join();
    EXPECT_EQ(std::string(b, 4), "abcd");
  }
  Pair p;
  EXPECT_EQ(Write(p.ours, "x", 0), 0);
}

// A peer that reads nothing cannot hold a writer past the deadline.
TEST(Wire, WriteGivesUpOnAPeerThatReadsNothing) {
  Pair p;
  // 8 MiB, meant to be far more than the socket's buffers take, so the write has to stall. The
  // result is 0 although part of it went out.
  const std::string big(8 << 20, 'x');
  const auto t0 = Clock::now();
  EXPECT_EQ(Write(p.ours, big.data(), static_cast<int>(big.size()), ORV_WireTimes::For(Ms(300))), 0);
  EXPECT_LT(Clock::now() - t0, Ms(3000));
}

// Each request takes exactly its fields, so the next code is read where it
// begins, whatever the request held.
TEST(Wire, RequestsTakeExactlyTheirFields) {
  using S = ORV_ApiReadStatus;
  // Fields that a request lacks are expected at zero or empty, while those read before a failure
  // are kept: SetPanelCoord followed by 5 alone gives kNoFields with a = 5. A string cut short
  // leaves the text empty, as in "directory cut".
  struct Row {
    const char* what;
    std::string bytes;
    S status;
    int32_t code, a, b;
    std::string text;
    std::vector<std::string> log;
    bool aligned;  // a GetPanelWidth that follows is read next
  } rows[] = {
      {"code 25", Bytes({25}), S::kUnknown, 25, 0, 0, "", {}, true},
      {"code 99", Bytes({99}), S::kUnknown, 99, 0, 0, "", {}, true},
      {"code 101", Bytes({101}), S::kUnknown, 101, 0, 0, "", {}, true},
      {"code 5000", Bytes({5000}), S::kUnknown, 5000, 0, 0, "", {}, true},
      {"code -1", Bytes({-1}), S::kUnknown, -1, 0, 0, "", {}, true},
      {"acknowledgement codes", Bytes({103}), S::kUnknown, 103, 0, 0, "", {}, true},
      {"no fields", Bytes({SoundOff}), S::kOk, SoundOff, 0, 0, "", {}, true},
      {"workspace name", Bytes({WorkspaceName, 7}) + Str("Web"), S::kOk, WorkspaceName, 7, 0, "Web", {}, true},
      {"empty name", Bytes({WorkspaceName, 1}) + Str(""), S::kOk, WorkspaceName, 1, 0, "", {}, true},
      {"background", Bytes({Background, 2}) + Str("None"), S::kOk, Background, 2, 0, "None", {}, true},
      {"panel coordinates", Bytes({SetPanelCoord, 30, -40}), S::kOk, SetPanelCoord, 30, -40, "", {}, true},
      {"theme", Bytes({ChangeResource}) + Str("/a b"), S::kOk, ChangeResource, 0, 0, "/a b", {}, true},
      {"steps", Bytes({TransitionSteps, 40}), S::kOk, TransitionSteps, 40, 0, "", {}, true},
      {"count", Bytes({NbScreens, 3}), S::kOk, NbScreens, 3, 0, "", {}, true},
      {"width", Bytes({SetPanelWidth, 80}), S::kOk, SetPanelWidth, 80, 0, "", {}, true},
      {"nothing", "", S::kNoHeader, -1, 0, 0, "", {"Error while reading message header"}, false},
      {"half a code", std::string("\x0b\x00", 2), S::kNoHeader, -1, 0, 0, "", {"Error while reading message header"}, false},
      {"count missing", Bytes({NbScreens}), S::kNoFields, NbScreens, 0, 0, "", {"Api error on screen numbers"}, false},
      {"name missing", Bytes({WorkspaceName, 1}), S::kNoFields, WorkspaceName, 1, 0, "",
       {"Error while reading string lenght", "Error while reading workspace name"}, false},
      {"index missing", Bytes({Background}), S::kNoFields, Background, 0, 0, "", {"Api error on screen number"}, false},
      {"y missing", Bytes({SetPanelCoord, 5}), S::kNoFields, SetPanelCoord, 5, 0, "", {"Unable to get y coordinate"}, false},
      {"x missing", Bytes({SetPanelCoord}), S::kNoFields, SetPanelCoord, 0, 0, "", {"Unable to get x coordinate"}, false},
      {"directory cut", Bytes({ChangeResource, 9}, "/tmp"), S::kNoFields, ChangeResource, 0, 0, "",
       {"Error while reading string data", "Error while reading resources"}, false},
      {"steps missing", Bytes({TransitionSteps}), S::kNoFields, TransitionSteps, 0, 0, "", {"Api error on transition steps"}, false},
      {"width missing", Bytes({SetPanelWidth}), S::kNoFields, SetPanelWidth, 0, 0, "", {"Api error on panel width"}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Pair p;
    // If a request took a word too many, it would swallow this extra code and the second read
    // below would fail. The cut-short rows go without it, because it would be taken for the
    // missing field: NbScreens followed by it would read as a count.
    p.Send(r.aligned ? r.bytes + Bytes({GetPanelWidth}) : r.bytes);
    p.ClosePeer();
    std::vector<std::string> log;
    // New for each row, as the expected zeros are the request's initial values and not leftovers
    // of the row before.
    ORV_ApiRequest q;
    EXPECT_EQ(ORV_ApiReadRequest(p.ours, Quick(), &q, [&](const char* m) { log.push_back(m); }), r.status);
    // Without a whole header there is no code to compare, so the code given in those rows is not
    // checked.
    if (r.status != S::kNoHeader) {
      EXPECT_EQ(q.code, r.code);
    }
    EXPECT_EQ(q.a, r.a);
    EXPECT_EQ(q.b, r.b);
    EXPECT_EQ(q.text, r.text);
    EXPECT_EQ(log, r.log);
    if (r.aligned) {
      EXPECT_EQ(ORV_ApiReadRequest(p.ours, Quick(), &q, {}), S::kOk);
      EXPECT_EQ(q.code, GetPanelWidth);
    }
  }
}

TEST(Wire, TextsForXdefaultsHoldNoControlCharacter) {
  // Shell characters are allowed, since only control characters matter here. The two bytes of the
  // accented letter are above 0x7f and negative where char is signed, so a plain "less than blank"
  // comparison would wrongly refuse them. The text with a zero byte needs its length of 3 spelled
  // out, or it would end after the first letter.
  struct Row {
    std::string text;
    bool allowed;
  } rows[] = {{"Mail", true},          {"", true},          {"a b ; $ ` ' \" \\", true},
              {"caf\xc3\xa9", true},   {"x\nORV.SoundPlayer: evil", false},
              {"x\r", false},          {std::string("a\0b", 3), false},
              {"tab\there", false},    {"del\x7f", false},  {"\x1b[31m", false}};
  for (const Row& r : rows) EXPECT_EQ(ORV_ApiTextAllowed(r.text), r.allowed) << r.text;
}

// ---------------------------------------------------------------- ~/.Xdefaults

TEST(Xdefaults, ContentOfOneSave) {
  // A line matches only if it begins with the exact key followed directly by the colon; otherwise
  // the setting is added at the end. So "ORV.NbScreens : 2" stays and a second line follows it,
  // and the "B: 1" that ends a line of 600 letters is not taken for a key. A last line without its
  // break is completed before anything is added.
  struct Row {
    const char* what;
    std::string before, key, value, after;
  } rows[] = {
      {"replaced in place, comment kept", "! my settings\nORV.TransitionSteps:\t30\nxterm*font: 9x15\n",
       "ORV.TransitionSteps", "40", "! my settings\nORV.TransitionSteps:\t40\nxterm*font: 9x15\n"},
      {"every duplicate", "ORV.LeftHanded: False\nA: 1\nORV.LeftHanded:True\n", "ORV.LeftHanded", "True",
       "ORV.LeftHanded:\tTrue\nA: 1\nORV.LeftHanded:\tTrue\n"},
      {"longer key not matched", "ORV.Panel.xy: 3\n", "ORV.Panel.x", "5", "ORV.Panel.xy: 3\nORV.Panel.x:\t5\n"},
      {"index 1 is not 10", "ORV.WorkspaceName.10: Ten\n", "ORV.WorkspaceName.1", "One",
       "ORV.WorkspaceName.10: Ten\nORV.WorkspaceName.1:\tOne\n"},
      {"case matters", "orv.nbscreens: 2\n", "ORV.NbScreens", "3", "orv.nbscreens: 2\nORV.NbScreens:\t3\n"},
      {"blank before the colon", "ORV.NbScreens : 2\n", "ORV.NbScreens", "3", "ORV.NbScreens : 2\nORV.NbScreens:\t3\n"},
      {"empty file", "", "ORV.NbScreens", "3", "ORV.NbScreens:\t3\n"},
      {"last line without its line break", "A: 1", "B", "2", "A: 1\nB:\t2\n"},
      {"matching last line without its break", "A: 1\nB: 1", "B", "2", "A: 1\nB:\t2\n"},
      {"a long line stays whole", "X: " + std::string(600, 'a') + "B: 1\n", "B", "2",
       "X: " + std::string(600, 'a') + "B: 1\nB:\t2\n"},
      {"empty value", "B: 1\n", "B", "", "B:\t\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(ORV_XdefaultsContent(r.before, r.key, r.value), r.after) << r.what;
}

TEST(Xdefaults, FilesOfOneSave) {
  orvtest::Home home;
  // No file: one holding the line, no backup.
  ASSERT_EQ(ORV_UpdateXdefaultsIn(home.Path(), "ORV.NbScreens", "3"), 0);
  EXPECT_EQ(home.Read(".Xdefaults"), "ORV.NbScreens:\t3\n");
  EXPECT_FALSE(home.Exists(".Xdefaults.OvSave"));

  // The old file becomes the backup; the new one keeps its mode.
  ASSERT_TRUE(home.Write(".Xdefaults", "! mine\nORV.TransitionSteps:\t30\n"));
  // Narrower than what a new file gets under the common umask 022, which is 0644, so a mode that
  // was not carried over would show.
  chmod(home.File(".Xdefaults").c_str(), 0600);
  ASSERT_EQ(ORV_UpdateXdefaultsIn(home.Path(), "ORV.TransitionSteps", "40"), 0);
  EXPECT_EQ(home.Read(".Xdefaults"), "! mine\nORV.TransitionSteps:\t40\n");
  EXPECT_EQ(home.Read(".Xdefaults.OvSave"), "! mine\nORV.TransitionSteps:\t30\n");
  struct stat st;
  ASSERT_EQ(stat(home.File(".Xdefaults").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A named pipe in its place is neither read (nothing would ever write
  // to it) nor replaced.
  orvtest::Home other;
  ASSERT_EQ(mkfifo(other.File(".Xdefaults").c_str(), 0600), 0);
  // An ordinary open for reading would block here for good, so a mistake would hang the test
  // instead of failing it.
  EXPECT_EQ(ORV_UpdateXdefaultsIn(other.Path(), "ORV.NbScreens", "3"), -1);
  ASSERT_EQ(lstat(other.File(".Xdefaults").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A home that cannot be written: nothing changes.
  if (geteuid() != 0) {
    // Without write permission on the directory no file can be created or renamed in it, although
    // .Xdefaults itself stays writable. Root is not bound by this, hence the condition.
    chmod(home.Path().c_str(), 0500);
    EXPECT_EQ(ORV_UpdateXdefaultsIn(home.Path(), "ORV.NbScreens", "5"), -1);
    chmod(home.Path().c_str(), 0700);
    EXPECT_EQ(home.Read(".Xdefaults"), "! mine\nORV.TransitionSteps:\t40\n");
  }
}

// ---------------------------------------------------------------- theme change

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty string, so a missing record fails the comparison
  // and not the reading.
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The script, run by the shell with stand-ins for xrdb and Orvane that
// record where they ran and with what, changes into exactly the directory
// and records exactly its name, whatever the name holds.
TEST(ThemeScript, HostileDirectoryNamesStayOneWord) {
  orvtest::Home home;
  const std::string bin = home.File("bin");
  // One recorder serves both commands, as it writes the name it was called by, then its directory
  // and each argument after a '|'. A name that the shell had split at a blank would show up as one
  // field more.
  const std::string recorder =
      "#!/bin/sh\n{ printf '%s|%s' \"$(basename \"$0\")\" \"$PWD\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; "
      "printf '\\n'; } >> \"$HOME/record\"\n";
  ASSERT_TRUE(home.Write("bin/xrdb", recorder));
  ASSERT_TRUE(home.Write("bin/Orvane", recorder));
  chmod((bin + "/xrdb").c_str(), 0755);
  chmod((bin + "/Orvane").c_str(), 0755);
  // Each name breaks a different way of quoting: an apostrophe ends a single-quoted word, while
  // $HOME and backquotes are still expanded inside double quotes. The last one ends in a backslash
  // and an n, two characters that some shells' echo turns into a line break.
  const char* names[] = {"with blank", "it's", "a;touch PWNED", "$HOME", "`touch PWNED`", "\"q\"",
                         "-P", "$(touch PWNED) ; '\\' \\n"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::string dir = home.File("themes/") + name;
    ASSERT_TRUE(home.Write(std::string("themes/") + name + "/Resources", ""));
    const std::string script = home.File("script");
    ASSERT_EQ(ORV_WriteThemeScript(script, dir), 0);
    // The recorder appends, so without this the lines of the previous name would still be there.
    // In the first round there is nothing to remove.
    unlink(home.File("record").c_str());
    const std::string command = "cd / && HOME='" + home.Path() + "' PATH='" + bin + ":/usr/bin:/bin' " + script;
    ASSERT_EQ(system(command.c_str()), 0);
    // The order matters: with -override the later xrdb call wins, so the user's ~/.Xdefaults
    // prevails over the theme's Resources. Orvane starts last, when both are loaded.
    EXPECT_EQ(ReadAll(home.File("record")),
              "xrdb|" + dir + "|-override|Resources\n" + "xrdb|" + dir + "|-override|" + home.Path() +
                  "/.Xdefaults\n" + "Orvane|" + dir + "|-norc\n");
    EXPECT_EQ(home.Read(".Orvane-theme"), dir + "\n");
    EXPECT_FALSE(home.Exists("PWNED"));
    EXPECT_FALSE(home.Exists("themes/PWNED"));
  }
  const std::string text = ORV_ThemeScript("/t");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for the prefix.
  EXPECT_EQ(text.rfind("#!/bin/sh\n", 0), 0u);
}

// A new file of mode 0700 whatever the umask; an older one is replaced, a
// link in its place is not followed.
TEST(ThemeScript, CreatedNewForItsOwnerOnly) {
  orvtest::Home home;
  const std::string path = home.File("script");
  // This umask would turn a requested 0700 into 0600, so the mode found below proves that it does
  // not depend on the umask.
  const mode_t saved = umask(0177);
  ASSERT_EQ(ORV_WriteThemeScript(path, "/a"), 0);
  // The umask belongs to the whole process and would otherwise affect every file created later.
  umask(saved);
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  // The mask also covers the set-user-id, set-group-id and sticky bits, which must be clear.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(home.Read("script"), ORV_ThemeScript("/a"));

  ASSERT_TRUE(home.Write("target", "precious"));
  unlink(path.c_str());
  ASSERT_EQ(symlink(home.File("target").c_str(), path.c_str()), 0);
  ASSERT_EQ(ORV_WriteThemeScript(path, "/b"), 0);
  EXPECT_EQ(home.Read("target"), "precious");
  // lstat looks at the path itself; stat would follow a link left in place to its regular target
  // and pass wrongly.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(home.Read("script"), ORV_ThemeScript("/b"));
  EXPECT_EQ(ORV_ThemeScriptPath(1000), "/tmp/Orvane_changescript.1000");
}

// ---------------------------------------------------------------- peers

// Connects from a child running as uid (or as ourselves with -1); the
// child holds the connection until told through its pipe.
struct Peer {
  pid_t pid = -1;
  int hold = -1;
  Peer(int port, int uid) {
    int p[2];
    if (pipe(p) != 0) return;
    pid = fork();
    if (pid == 0) {
      // The child must drop its own copy of the writing end, or its read below would never see the
      // end of the pipe.
      close(p[1]);
      // The group goes first: once the user id is no longer root's, the process may not change its
      // group.
      if (uid >= 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(2);
      if (orvtest::ConnectLoopback(port) < 0) _exit(3);
      // No byte is ever sent: the read returns when the parent closes hold. Until then the
      // connected socket stays open, and it closes with the process.
      char c;
      (void)!read(p[0], &c, 1);
      // _exit skips the exit handlers and output buffers that the child inherited from the test
      // program.
      _exit(0);
    }
    close(p[0]);
    hold = p[1];
  }
  ~Peer() {
    // Closing comes before waiting, because the child ends only when the pipe does; the other way
    // round both would wait for ever.
    if (hold >= 0) close(hold);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

TEST(PeerUid, TheKernelNamesThePeersOwner) {
  int port = 0;
  const int listener = orvtest::ListenLoopback(&port);
  ASSERT_GE(listener, 0);
  {
    Peer same(port, -1);
    const int c = accept(listener, nullptr, nullptr);
    ASSERT_GE(c, 0);
    // A value other than the expected one, so that a call that reports success without filling it
    // in is noticed.
    uid_t uid = 12345;
    EXPECT_EQ(ORV_PeerUid(c, &uid), 0);
    EXPECT_EQ(uid, geteuid());
    close(c);
  }
  if (geteuid() != 0) {
    // GTEST_SKIP returns from the test, so the close at the end would not be reached. The checks
    // of the first half have already run by then.
    close(listener);
    GTEST_SKIP() << "not root: no client can be run under another user id here";
  }
  {
    Peer other(port, 65534);
    const int c = accept(listener, nullptr, nullptr);
    ASSERT_GE(c, 0);
    // Starts as root's id, which is this process's own here: an answer that named our side of the
    // connection would fail as well.
    uid_t uid = 0;
    EXPECT_EQ(ORV_PeerUid(c, &uid), 0);
    EXPECT_EQ(uid, 65534u);
    close(c);
  }
  close(listener);
}

}  // namespace
