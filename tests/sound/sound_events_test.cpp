// The mapping file and the life of the player, without X: a context with its
// settings filled and a player script that records when it runs.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "core/ORV_Display.hpp"
#include "sound/ORV_Sound.hpp"

namespace {

using namespace std::chrono_literals;

// ---------------------------------------------------------------- parser

struct Row {
  const char* name;
  std::string text;
  std::vector<std::pair<ORV_SoundEvent, std::string>> files;  // every other event silent
  std::vector<std::string> messages;
};

TEST(SoundMapping, Rules) {
  // This set takes the place of the disk, with names as they look after joining to the directory
  // S. The entry ending in a tab lets its row pass only if the parser keeps that tab, and c.wav is
  // absent on purpose.
  const std::set<std::string> present = {"S/a.wav", "S/b.wav", "/abs/x.au", "S/a:b.wav", "S/a.wav\t"};
  const auto readable = [&](const std::string& p) { return present.count(p) > 0; };
  // The keyword is valid, so only the length can be the cause of the refusal. The line after it in
  // the row shows that parsing picks up again at the next newline.
  const std::string long_line = "Resize: " + std::string(1100, 'x') + "\n";
  const Row rows[] = {
      {"a file in the directory", "Iconify: a.wav\n", {{ORV_SND_Iconify, "S/a.wav"}}, {}},
      {"comments and empty lines", "! a comment\n\n!Iconify: a.wav\nMaximize:b.wav\n", {{ORV_SND_Maximize, "S/b.wav"}}, {}},
      {"None is silent without a message", "Iconify: None\n", {}, {}},
      {"None replaces an earlier file", "Iconify: a.wav\nIconify: None\n", {}, {}},
      {"a later line replaces", "Resize: a.wav\nResize: b.wav\n", {{ORV_SND_Resize, "S/b.wav"}}, {}},
      {"blank before the colon", "Iconify : a.wav\n", {}, {"Keyword 'Iconify ' unknown"}},
      {"keywords are case-sensitive", "iconify: a.wav\n", {}, {"Keyword 'iconify' unknown"}},
      {"no colon", "Iconify a.wav\n", {}, {"'Iconify a.wav' : not a regular keyword"}},
      {"empty value", "Resize: \t \n", {}, {"not a regular value for the keyword 'Resize'"}},
      {"missing sound file", "Resize: c.wav\n", {}, {"Can't open S/c.wav"}},
      {"missing file of an unknown keyword", "Nope: c.wav\n", {}, {"Can't open S/c.wav"}},
      {"blanks around the value", "MapMenu:\t  a.wav   \n", {{ORV_SND_MapMenu, "S/a.wav"}}, {}},
      {"a trailing tab stays", "MapMenu: a.wav\t\n", {{ORV_SND_MapMenu, "S/a.wav\t"}}, {}},
      {"the value may hold a colon", "ToBar: a:b.wav\n", {{ORV_SND_ToBar, "S/a:b.wav"}}, {}},
      {"an absolute value is taken as it is", "ToBar: /abs/x.au\n", {{ORV_SND_ToBar, "/abs/x.au"}}, {}},
      {"a last line without newline is not read", "ToBar: a.wav\nFromBar: b.wav", {{ORV_SND_ToBar, "S/a.wav"}}, {}},
      {"CRLF lines", "ToBar: a.wav\r\n", {{ORV_SND_ToBar, "S/a.wav"}}, {}},
      {"an over-long line is skipped", long_line + "ToBar: a.wav\n", {{ORV_SND_ToBar, "S/a.wav"}},
       {"'Resize: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' : line too long"}},
      {"first and last events", "SessionStart: a.wav\nUnMaximize: b.wav\n",
       {{ORV_SND_SessionStart, "S/a.wav"}, {ORV_SND_UnMaximize, "S/b.wav"}}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const ORV_SoundMapping m = ORV_ParseSoundMapping(r.text, "S", readable);
    // The strings start empty, so an event that a row does not list is required to be silent.
    std::array<std::string, ORV_SND_COUNT> expect;
    for (const auto& [event, path] : r.files) expect[event] = path;
    // The whole array is compared, which also catches a file stored under the wrong event.
    EXPECT_EQ(m.files, expect);
    EXPECT_EQ(m.messages, r.messages);
  }
}

// ---------------------------------------------------------------- process

std::string ReadFile(const std::string& path) {
  // A missing file gives an empty string; Spans relies on that while no player has logged yet.
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Polls every 5 ms until the condition holds. After the deadline it is tried once more, so a
// change during the last sleep still counts.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return pred();
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// One run of the player script, put together by Spans from its log lines. A stop of 0 with an
// empty how means no closing line was found, because the player still runs or was killed outright.
struct Span {
  long pid = 0;
  std::string file;
  double start = 0, stop = 0;  // seconds; stop 0 while running
  std::string how;           // "stop" (SIGTERM) or "end"
  std::string argv0;
};

class SoundEvents : public ::testing::Test {
 protected:
  // Sound state belongs to the process and not to the display, so each test first clears what an
  // earlier one left. ORV_InitSound is left to the tests, which change the mapping, settings or
  // player beforehand.
  void SetUp() override {
    char tmpl[] = "/tmp/orv-sound-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The error log and the ALSA setup are looked up under HOME, so both land in the temp
    // directory.
    setenv("HOME", dir_.c_str(), 1);
    std::filesystem::create_directories(dir_ + "/sounds");
    // The script never opens the sounds; they only have to exist to pass the mapping's check.
    for (const char* f : {"c.wav", "i.wav", "m.wav", "e.wav"}) std::ofstream(dir_ + "/sounds/" + f) << "x";
    Mapping("CreateWindow: c.wav\nIconify: i.wav\nMapMenu: m.wav\nSessionEnd: e.wav\nResize: None\n");
    log_ = dir_ + "/log";
    // Five seconds are long enough that a following sound finds this player still running and has
    // to stop it.
    Script("player", "5", "");
    d_.threads_enabled = 1;
    d_.is_local = 1;
    d_.settings.sound_enable = 1;
    d_.settings.sounds_path = dir_ + "/sounds";
    d_.settings.sound_player = dir_ + "/player";
    ORV_ShutdownSound();
    ORV_InitSoundMutex();
    // As in the window manager, whose children are never left as zombies.
    old_chld_ = signal(SIGCHLD, SIG_IGN);
  }
  void TearDown() override {
    // The order matters: players write their last log line into dir_, so they must be gone before
    // it is removed.
    ORV_WaitSoundEnd(0);  // stops what still plays
    ORV_ShutdownSound();
    signal(SIGCHLD, old_chld_);
    std::filesystem::remove_all(dir_);
  }

  // Replaces the whole file. The new text takes effect at the next ORV_InitSound that finds sound
  // switched off.
  void Mapping(const std::string& text) { std::ofstream(dir_ + "/sounds/SoundMapping") << text; }
  // A player that logs its start and its end, and sleeps `seconds`; `trap`
  // replaces its reaction to SIGTERM. Only shell builtins write the log, so
  // signals sent to the player's group cannot cut a line short.
  void Script(const std::string& name, const std::string& seconds, const std::string& trap) {
    const std::string path = dir_ + "/" + name;
    // The trap comes first: a player stopped before it logs nothing.
    std::ofstream(path) << "#!/bin/bash\n"
                        << (trap.empty() ? "trap 'kill $pid 2>/dev/null; echo \"stop $$ $EPOCHREALTIME $1\" >> " +
                                               log_ + "; exit 0' TERM\n"
                                         : trap + "\n")
                        << "echo \"start $$ $EPOCHREALTIME $1 $0\" >> " << log_ << "\n"
                        << "sleep " << seconds << " & pid=$!\n"
                        << "while kill -0 $pid 2>/dev/null; do wait $pid; done\n"
                        << "echo \"end $$ $EPOCHREALTIME $1\" >> " << log_ << "\n";
    // The stream above is already closed here; a file still open for writing could not be
    // executed.
    chmod(path.c_str(), 0755);
  }
  // Reads the log anew on each call and returns the runs in the order they started. A start line
  // opens a span and a later stop or end line with the same pid completes it; a closing line
  // without a start is dropped.
  std::vector<Span> Spans() {
    std::vector<Span> spans;
    std::istringstream in(ReadFile(log_));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string what, file;
      long pid = 0;
      double t = 0;
      // All log lines share these four fields, and a start line has the script path as a fifth.
      // Blanks separate them, so no path may contain one.
      ls >> what >> pid >> t >> file;
      if (what == "start") {
        Span s;
        s.pid = pid;
        s.file = file;
        s.start = t;
        ls >> s.argv0;
        spans.push_back(s);
      } else {
        for (Span& s : spans)
          if (s.pid == pid) {
            s.stop = t;
            s.how = what;
          }
      }
    }
    return spans;
  }
  // Compares each run with the next one only, which is enough as the list is in start order. The
  // last run is not required to have ended, so callers may leave it playing.
  static void ExpectNoOverlap(const std::vector<Span>& spans) {
    for (size_t i = 0; i + 1 < spans.size(); i++) {
      EXPECT_NE(spans[i].stop, 0) << "player " << i << " never ended";
      EXPECT_LE(spans[i].stop, spans[i + 1].start) << "players " << i << " and " << i + 1 << " overlap";
    }
  }
  std::string File(const char* name) { return dir_ + "/sounds/" + name; }
  std::vector<std::string> ErrorLog() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(dir_ + "/.Orvane-errors"));
    std::string l;
    while (std::getline(in, l)) lines.push_back(l.substr(l.find(" : ") + 3));
    return lines;
  }

  std::string dir_, log_;
  ORV_Display d_;
  sighandler_t old_chld_ = SIG_DFL;
};

TEST_F(SoundEvents, EnableRules) {
  // A setting of 1 turns sound on for a local display only, and 4 does so for a remote one too.
  // Without threads even 4 has no effect, since players are looked after by a waiter.
  const struct {
    const char* name;
    int enable;
    unsigned char local, threads;
    int on;
  } rows[] = {
      {"on, local", 1, 1, 1, 1},   {"on, remote", 1, 0, 1, 0}, {"forced, remote", 4, 0, 1, 1},
      {"forced, local", 4, 1, 1, 1}, {"off", 0, 1, 1, 0},      {"no threads", 4, 1, 0, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Without this the next ORV_InitSound would find sound already set up and keep the previous
    // row's state.
    ORV_ShutdownSound();
    d_.settings.sound_enable = r.enable;
    d_.is_local = r.local;
    d_.threads_enabled = r.threads;
    ORV_InitSound(&d_);
    EXPECT_EQ(ORV_IsSoundEnabled(&d_), r.on);
    // Entries exist exactly when sound is on, so callers can take a null entry as silence.
    EXPECT_EQ(ORV_SoundEntry(ORV_SND_Iconify) != nullptr, r.on == 1);
  }
}

TEST_F(SoundEvents, MappingIsReadOnceUntilSwitchedOff) {
  ORV_InitSound(&d_);
  ASSERT_STREQ(ORV_SoundEntry(ORV_SND_Iconify), File("i.wav").c_str());
  EXPECT_EQ(ORV_SoundEntry(ORV_SND_Resize), nullptr);
  EXPECT_EQ(ORV_SoundEntry(ORV_SND_SessionStart), nullptr);
  // Kept across the shutdown to show that a path handed out earlier stays readable after the entry
  // itself is gone.
  const char* held = ORV_SoundEntry(ORV_SND_Iconify);

  // A second display finds sound set up and reads nothing.
  Mapping("Iconify: m.wav\n");
  ORV_InitSound(&d_);
  EXPECT_STREQ(ORV_SoundEntry(ORV_SND_Iconify), File("i.wav").c_str());

  ORV_ShutdownSound();
  EXPECT_EQ(ORV_IsSoundEnabled(&d_), 0);
  EXPECT_EQ(ORV_SoundEntry(ORV_SND_Iconify), nullptr);
  EXPECT_STREQ(held, File("i.wav").c_str());  // still readable by a late caller

  // After a shutdown the mapping is read afresh. CreateWindow, which only the first mapping named,
  // must not survive from it.
  ORV_InitSound(&d_);
  EXPECT_STREQ(ORV_SoundEntry(ORV_SND_Iconify), File("m.wav").c_str());
  EXPECT_EQ(ORV_SoundEntry(ORV_SND_CreateWindow), nullptr);
}

TEST_F(SoundEvents, MissingMappingLeavesSoundOnAndSilent) {
  std::filesystem::remove(File("SoundMapping"));
  ORV_InitSound(&d_);
  EXPECT_EQ(ORV_IsSoundEnabled(&d_), 1);
  for (int e = 0; e < ORV_SND_COUNT; e++) EXPECT_EQ(ORV_SoundEntry(ORV_SoundEvent(e)), nullptr);
  EXPECT_EQ(ErrorLog(), std::vector<std::string>{"Can't open " + File("SoundMapping")});
}

// A pipe in place of the mapping or of a sound would block the display
// thread in open(); a directory would read as empty. Both are refused.
TEST_F(SoundEvents, OnlyRegularFilesAreRead) {
  alarm(20);  // a blocked open ends the program rather than hanging the suite
  ASSERT_EQ(mkfifo(File("pipe.wav").c_str(), 0600), 0);
  std::filesystem::create_directory(File("dir.wav"));
  // The regular file comes last, so its entry also shows that parsing goes on after the two
  // refusals.
  Mapping("Iconify: pipe.wav\nMapMenu: dir.wav\nResize: c.wav\n");
  ORV_InitSound(&d_);
  EXPECT_EQ(ORV_SoundEntry(ORV_SND_Iconify), nullptr);
  EXPECT_EQ(ORV_SoundEntry(ORV_SND_MapMenu), nullptr);
  EXPECT_STREQ(ORV_SoundEntry(ORV_SND_Resize), File("c.wav").c_str());
  EXPECT_EQ(ErrorLog(), (std::vector<std::string>{
                            "Can't open " + File("pipe.wav") + " : a named pipe, not a regular file",
                            "Can't open " + File("dir.wav") + " : a directory, not a regular file"}));

  ORV_ShutdownSound();
  // The log is removed so that the comparison below sees only the messages of the second setup.
  std::filesystem::remove(dir_ + "/.Orvane-errors");
  std::filesystem::remove(File("SoundMapping"));
  ASSERT_EQ(mkfifo(File("SoundMapping").c_str(), 0600), 0);
  ORV_InitSound(&d_);
  EXPECT_EQ(ORV_IsSoundEnabled(&d_), 1);
  for (int e = 0; e < ORV_SND_COUNT; e++) EXPECT_EQ(ORV_SoundEntry(ORV_SoundEvent(e)), nullptr);
  EXPECT_EQ(ErrorLog(), std::vector<std::string>{"Can't open " + File("SoundMapping") +
                                                 " : a named pipe, not a regular file"});
  // Cancels the timer; left running, it would end the program in the middle of a later test.
  alarm(0);
}

TEST_F(SoundEvents, MappingMessagesAreLogged) {
  // One line for each kind of complaint, and the log must keep their order in the mapping.
  Mapping("Iconify : i.wav\nMapMenu: gone.wav\nfoo\n");
  ORV_InitSound(&d_);
  EXPECT_EQ(ErrorLog(), (std::vector<std::string>{"Keyword 'Iconify ' unknown", "Can't open " + File("gone.wav"),
                                                  "'foo' : not a regular keyword"}));
}

TEST_F(SoundEvents, EachEventPlaysItsFileOneAtATime) {
  ORV_InitSound(&d_);
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_CreateWindow));
  // Waiting for the start line before the next call matters: a player stopped earlier logs
  // nothing, and the counts below would never be reached.
  ASSERT_TRUE(WaitFor([&] { return Spans().size() == 1; }));
  // The mapping says None, so the entry is null. The first player must go on until Iconify stops
  // it.
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_Resize));  // silent: nothing happens
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_Iconify));
  ASSERT_TRUE(WaitFor([&] { return Spans().size() == 2; }));
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_MapMenu));
  ASSERT_TRUE(WaitFor([&] { return Spans().size() == 3; }));
  const std::vector<Span> spans = Spans();
  EXPECT_EQ(spans[0].file, File("c.wav"));
  EXPECT_EQ(spans[1].file, File("i.wav"));
  EXPECT_EQ(spans[2].file, File("m.wav"));
  // Only the first two have been replaced by a later sound; the third is still playing, so its
  // ending is not checked.
  EXPECT_EQ(spans[0].how, "stop");
  EXPECT_EQ(spans[1].how, "stop");
  EXPECT_EQ(spans[0].argv0, d_.settings.sound_player);
  ExpectNoOverlap(spans);
}

TEST_F(SoundEvents, ConcurrentDisplaysNeverOverlap) {
  ORV_InitSound(&d_);
  std::vector<std::thread> threads;
  // Four threads with three calls each give 12 requests. The index is captured by value because
  // the loop changes it while threads run.
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; i++) ORV_PlaySound(&d_, ORV_SoundEntry(t % 2 ? ORV_SND_Iconify : ORV_SND_MapMenu));
    });
  for (std::thread& t : threads) t.join();
  // Players stopped before they could log are not seen; the last one is.
  ASSERT_TRUE(WaitFor([&] { return !Spans().empty(); }));
  // Stops the last player and waits for it, so its stop line is in the log before Spans reads it.
  ORV_WaitSoundEnd(0);
  const std::vector<Span> spans = Spans();
  ExpectNoOverlap(spans);
  EXPECT_NE(spans.back().stop, 0);
}

// A player deaf to SIGTERM is killed after its grace period, on the waiter:
// the caller (an event handler) never waits for it.
TEST_F(SoundEvents, PlayerDeafToTermIsKilledWithoutHoldingTheCaller) {
  // One process ignoring TERM from its first line on (exec keeps the
  // ignored disposition); a shell with a child may die of TERM mid-fork.
  const std::string deaf = dir_ + "/deaf";
  std::ofstream(deaf) << "#!/bin/bash\ntrap '' TERM\necho \"start $$ $EPOCHREALTIME $1 $0\" >> " << log_
                      << "\nexec sleep 30\n";
  chmod(deaf.c_str(), 0755);
  d_.settings.sound_player = deaf;
  ORV_InitSound(&d_);
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_CreateWindow));
  ASSERT_TRUE(WaitFor([&] { return Spans().size() == 1; }));
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 5; i++) ORV_PlaySound(&d_, ORV_SoundEntry(i % 2 ? ORV_SND_MapMenu : ORV_SND_Iconify));
  // Far below the player's grace of a second, which the waiter alone sits out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  ASSERT_TRUE(WaitFor([&] { return Spans().size() == 2; }));
  const std::vector<Span> spans = Spans();
  EXPECT_EQ(spans[1].file, File("i.wav")) << "only the newest waiting sound plays";
  EXPECT_GE(spans[1].start - spans[0].start, 0.9) << "the deaf one had its grace period";
}

TEST_F(SoundEvents, SessionEndIsHeardWhole) {
  Script("short", "0.3", "");
  d_.settings.sound_player = dir_ + "/short";
  ORV_InitSound(&d_);
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_SessionEnd));
  // Called without an argument it lets the sound finish, while the 0 in TearDown stops it at once.
  ORV_WaitSoundEnd();
  const std::vector<Span> spans = Spans();
  ASSERT_EQ(spans.size(), 1u);
  // The script writes end only after its sleep ran out; a SIGTERM would have left stop.
  EXPECT_EQ(spans[0].how, "end");
}

TEST_F(SoundEvents, NothingPlaysWhenOff) {
  ORV_InitSound(&d_);
  const char* entry = ORV_SoundEntry(ORV_SND_Iconify);
  ORV_ShutdownSound();
  ORV_PlaySound(&d_, entry);
  ORV_PlaySound(&d_, nullptr);
  d_.threads_enabled = 0;
  ORV_InitSound(&d_);
  ORV_PlaySound(&d_, entry);
  // Sounds play in order: once one played, any wrongly started before it
  // would have logged first.
  ORV_ShutdownSound();
  d_.threads_enabled = 1;
  ORV_InitSound(&d_);
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_MapMenu));
  ASSERT_TRUE(WaitFor([&] { return !Spans().empty(); }));
  ORV_WaitSoundEnd(0);
  const std::vector<Span> spans = Spans();
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].file, File("m.wav"));
}

TEST_F(SoundEvents, PlayerThatCannotRun) {
  d_.settings.sound_player = "orv-no-such-player";
  ORV_InitSound(&d_);
  // Capturing begins before the request, as the message may come at any time after it from another
  // thread.
  testing::internal::CaptureStderr();
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_Iconify));
  // The waiter starts the player; its stderr line comes before the log's.
  EXPECT_TRUE(WaitFor([&] { return !ErrorLog().empty(); }));
  const std::string err = testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 tests for a prefix. What follows the colon is the system's
  // error text and is not compared.
  EXPECT_EQ(err.rfind("Erreur d'execution de orv-no-such-player: ", 0), 0u) << err;
  const std::vector<std::string> log = ErrorLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "Erreur d'execution de orv-no-such-player");
}

// The real player, its default device routed to a file: the event's file is
// played whole before the exit goes on.
TEST_F(SoundEvents, RealPlayerPlaysTheEventFile) {
  // The player finds this setup through HOME, which SetUp pointed at dir_. The null slave takes
  // the samples without sound hardware.
  std::ofstream(dir_ + "/.asoundrc") << "pcm.!default { type file slave.pcm \"null\" file \"" << dir_
                                     << "/out.raw\" format \"raw\" }\n";
  // A 16-bit mono WAVE file of 1000 frames.
  std::string wav = "RIFF";
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto le16 = [](unsigned v) { return std::string{char(v), char(v >> 8)}; };
  // The RIFF size is the 2044-byte file less its first 8 bytes, or 36 + 2000. The byte rate of
  // 44100 is 22050 frames of 2 bytes.
  wav += le32(36 + 2000) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(1) + le32(22050) + le32(44100) + le16(2) +
         le16(16) + "data" + le32(2000) + std::string(2000, '\x11');
  // Replaces the one-byte file from SetUp, which the mapping already names for SessionEnd.
  std::ofstream(File("e.wav"), std::ios::binary) << wav;
  d_.settings.sound_player = ORV_BIN_DIR "/ORV_PlaySound";
  ORV_InitSound(&d_);
  ORV_PlaySound(&d_, ORV_SoundEntry(ORV_SND_SessionEnd));
  // Returns after the player has ended, so out.raw is complete when its size is read.
  ORV_WaitSoundEnd();
  // One frame of silence first; the last bytes closer than 10 to the end stay out.
  EXPECT_EQ(ReadFile(dir_ + "/out.raw").size(), 2u * 996);
}

}  // namespace
