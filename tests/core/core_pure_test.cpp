// Display names, log lines, options, dropped events, the dialog layout and
// the thread wrappers: everything of the core that needs no X server.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ORV_Desktop.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Init.hpp"
#include "core/ORV_Main.hpp"
#include "core/ORV_Mutex.hpp"
#include "support/orvtest.hpp"

namespace {

// A name without a colon is a host alone, with display and screen 0, as "beta" shows; a null name
// counts as localhost. The name of another screen keeps host and display and replaces only the
// screen: "alpha:3.1" splits into alpha, 3 and 1, and asking for screen 2 gives "alpha:3.2".
TEST(DisplayName, SplitsAndNamesScreens) {
  struct Row {
    const char* name;
    std::string host;
    int display, screen;
    std::string screen2;  // the name of screen 2
  } rows[] = {
      {":0.0", "", 0, 0, ":0.2"},
      {":12", "", 12, 0, ":12.2"},
      {"alpha:3.1", "alpha", 3, 1, "alpha:3.2"},
      {"localhost:10.4", "localhost", 10, 4, "localhost:10.2"},
      {"beta", "beta", 0, 0, "beta:0.2"},
      {nullptr, "localhost", 0, 0, "localhost:0.2"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    const ORV_DisplayParts p = ORV_SplitDisplayName(r.name);
    EXPECT_EQ(p.host, r.host);
    EXPECT_EQ(p.display, r.display);
    EXPECT_EQ(p.screen, r.screen);
    EXPECT_EQ(ORV_ScreenName(p, 2), r.screen2);
  }
}

// An empty host, localhost and a null name are local whatever this machine is called, even when
// its name is unknown (null). Other hosts must equal the machine's name in full: "alphabet:0"
// catches a comparison that stops at the length of "alpha".
TEST(DisplayName, LocalHosts) {
  struct Row {
    const char* name;
    const char* host_name;
    int local;
  } rows[] = {
      {nullptr, "alpha", 1},       {":0", "alpha", 1},        {"localhost:0", "alpha", 1},
      {"alpha:0.1", "alpha", 1},   {"beta:0", "alpha", 0},    {"alphabet:0", "alpha", 0},
      {"beta:0", nullptr, 0},      {":1", nullptr, 1},        {"alpha", "alpha", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    EXPECT_EQ(ORV_IsLocalFor(r.name, r.host_name), r.local);
  }
  // One byte less than the zeroed buffer is offered, so a host name that gets cut still ends in a
  // zero byte.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(ORV_IsLocal((std::string(host) + ":0").c_str()), 1);
}

TEST(ErrorLog, LineFormat) {
  struct tm tm = {};
  tm.tm_year = 2001 - 1900;
  tm.tm_mon = 5;
  tm.tm_mday = 7;
  tm.tm_hour = 9;
  tm.tm_min = 5;
  tm.tm_sec = 3;
  tm.tm_isdst = -1;
  const time_t when = mktime(&tm);
  EXPECT_EQ(ORV_FormatErrorLine("hello", when), "ORV_ERROR Thu Jun  7 09:05:03 : hello\n");
  EXPECT_EQ(ORV_FormatErrorLine("one newline\n", when),
            "ORV_ERROR Thu Jun  7 09:05:03 : one newline\n");
  // Any other line break or control character would start a line of its own.
  EXPECT_EQ(ORV_FormatErrorLine("two\n\n", when), "ORV_ERROR Thu Jun  7 09:05:03 : two?\n");
  EXPECT_EQ(ORV_FormatErrorLine("name 'a\nORV_ERROR forged\r\x1b[2J' tab\t", when),
            "ORV_ERROR Thu Jun  7 09:05:03 : name 'a?ORV_ERROR forged??[2J' tab\t\n");
  const std::string line = ORV_FormatErrorLine(std::string(3000, 'x').c_str(), when);
  EXPECT_EQ(line.size(), std::string("ORV_ERROR Thu Jun  7 09:05:03 : \n").size() + 1023);
}

// The log goes to $HOME/.Orvane-errors, to standard output without a usable
// home, and the notice on standard error appears once per process.
TEST(ErrorLog, FileStdoutAndOneNotice) {
  orvtest::Home home;
  ASSERT_EQ(setenv("HOME", home.Path().c_str(), 1), 0);
  // The notice is expected here in full, and it comes once per process, so no earlier test of the
  // same process may have logged an error. The tests above only format lines.
  testing::internal::CaptureStderr();
  ORV_Error(nullptr, "first\n");
  ORV_ErrorF(nullptr, "second %d", 2);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::vector<std::string> log = home.ErrorLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].find(" : first"), std::string::npos);
  // ErrorLog() hands back lines without their newline, so the message is the very end of the
  // string: 8 characters for " : first", 11 for " : second 2".
  EXPECT_EQ(log[0].substr(log[0].size() - 8), " : first");
  EXPECT_EQ(log[1].substr(log[1].size() - 11), " : second 2");
  EXPECT_EQ(err, "Errors occured; check the ~/.Orvane-errors file !\n");

  // The log file cannot be created below a directory that does not exist. The change of HOME takes
  // effect on the next ORV_Error without any preparation, unlike the crash log's.
  ASSERT_EQ(setenv("HOME", (home.Path() + "/missing/dir").c_str(), 1), 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ORV_Error(nullptr, "to stdout");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(out.substr(0, 10), "ORV_ERROR ");
  EXPECT_EQ(out.substr(out.size() - 13), " : to stdout\n");

  // A pipe in the log's place would block every message: standard output.
  orvtest::Home piped;
  ASSERT_EQ(mkfifo(piped.File(".Orvane-errors").c_str(), 0600), 0);
  ASSERT_EQ(setenv("HOME", piped.Path().c_str(), 1), 0);
  testing::internal::CaptureStdout();
  ORV_Error(nullptr, "not into the pipe");
  // The crash log keeps the destination found by its last preparation, so this has to come after
  // HOME points to the home with the pipe and before the crash message.
  ORV_PrepareCrashLog();
  ORV_CrashLog("nor the crash");
  const std::string piped_out = testing::internal::GetCapturedStdout();
  EXPECT_NE(piped_out.find(" : not into the pipe\n"), std::string::npos) << piped_out;
  EXPECT_NE(piped_out.find(" : nor the crash\n"), std::string::npos) << piped_out;
  setenv("HOME", home.Path().c_str(), 1);
  // Prepares once more with the first home, so that the crash log no longer refers to the one with
  // the pipe.
  ORV_PrepareCrashLog();
}

// A message repeated within a short time is one line and a count, written
// once something else is logged or once the span after it is over.
TEST(ErrorLog, RepeatsFold) {
  using V = std::vector<std::string>;
  ORV_LogFolder f;
  const time_t t = 1000000;
  const time_t span = ORV_LogFolder::kSeconds;
  struct Step {
    const char* message;
    time_t at;
    V written;
  } steps[] = {
      {"a", t, {"a"}},
      {"a", t + 1, {}},
      {"a", t + 2, {}},
      {"b", t + 3, {"last message repeated 2 times", "b"}},
      {"a", t + 3, {"a"}},
      {"b", t + 3, {"b"}},
      {"b", t + 3 + span - 1, {}},
      // Past the span the message shows again, after its count.
      {"b", t + 3 + span, {"last message repeated 1 times", "b"}},
      {"b", t + 3 + span, {}},
      {"", t + 3 + span, {"last message repeated 1 times", ""}},
      // A clock set back does not fold for ever.
      {"", t, {""}},
  };
  for (const Step& s : steps) EXPECT_EQ(f.Take(s.message, s.at), s.written) << s.message << " at " << s.at - t;
}

// The crash handler's hand-made stamp agrees with the C library's for zones
// east and west of UTC, across day, month, year and century edges.
TEST(ErrorLog, CrashStampMatchesLocalTime) {
  const char* saved = getenv("TZ");
  // Copied because the setenv calls below may overwrite the storage that getenv points into.
  const std::string old_tz = saved ? saved : "";
  // POSIX zone strings count west of UTC as positive: "XST-5:30" lies five and a half hours east
  // (tm_gmtoff 19800), "YST10" ten hours west (-36000). In the latter, time 0 is still 14:00 on 31
  // December 1969.
  const char* zones[] = {"UTC0", "XST-5:30", "YST10"};
  const time_t times[] = {
      0,           -1,          -86400 * 400,  // before 1970
      951782400,   // 2000-02-29, a leap day of a century
      4107542400,  // 2100-03-01, after a century without one
      1181207103,  // a one-digit day
      2147483647,  2147483648, 1766102399,
  };
  for (const char* zone : zones) {
    setenv("TZ", zone, 1);
    // localtime_r need not look at TZ again by itself, so the new zone is made current first.
    tzset();
    for (time_t t : times) {
      SCOPED_TRACE(std::string(zone) + " " + std::to_string(t));
      struct tm tm;
      ASSERT_NE(localtime_r(&t, &tm), nullptr);
      // Nineteen characters, as in "Thu Jun  7 09:05:03", and the terminating zero.
      char stamp[20];
      ORV_FormatCrashStamp(t, tm.tm_gmtoff, stamp);
      // The expected stamp is cut out of an ordinary log line: 10 characters of "ORV_ERROR " are
      // skipped and the next 19 taken.
      EXPECT_EQ(std::string(stamp), ORV_FormatErrorLine("", t).substr(10, 19));
    }
  }
  if (saved) setenv("TZ", old_tz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// The crash log takes the home it was prepared with, like ORV_Error, and
// falls back to standard output the same way.
TEST(ErrorLog, CrashLogFileOrStdout) {
  orvtest::Home home;
  const char* saved = getenv("HOME");
  const std::string old_home = saved ? saved : "";
  struct Row {
    std::string home;
    bool to_file;
  } rows[] = {{home.Path(), true}, {home.Path() + "/missing", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.home);
    setenv("HOME", r.home.c_str(), 1);
    ORV_PrepareCrashLog();
    setenv("HOME", "/nonexistent", 1);  // read once, before any crash
    // The log's own clock: time() reads a coarser one, which may still show
    // the second before.
    auto seconds = [] {
      timespec t{};
      clock_gettime(CLOCK_REALTIME, &t);
      return t.tv_sec;
    };
    // The clock may pass into the next second while the message is written, so the line may carry
    // the second read before or the one read after.
    const time_t before = seconds();
    testing::internal::CaptureStdout();
    ORV_CrashLog("crashed");
    std::string out = testing::internal::GetCapturedStdout();
    const time_t after = seconds();
    if (r.to_file) {
      EXPECT_EQ(out, "");
      ASSERT_EQ(home.ErrorLog().size(), 1u);
      // The newline that ErrorLog() strips is put back, so one comparison serves both the file and
      // standard output.
      out = home.ErrorLog()[0] + "\n";
    }
    EXPECT_TRUE(out == ORV_FormatErrorLine("crashed", before) ||
                out == ORV_FormatErrorLine("crashed", after))
        << out;
  }
  if (saved) setenv("HOME", old_home.c_str(), 1);
  else unsetenv("HOME");
}

TEST(Options, ReadOptions) {
  orvtest::Home home;
  setenv("HOME", home.Path().c_str(), 1);
  struct Row {
    std::vector<std::string> args;
    const char* display_env;  // nullptr: unset
    int result;
    std::string display;
    unsigned char one, norc;
    std::string message;  // the last log line's message, "" for none
    unsigned char replace = 0;
  } rows[] = {
      {{}, ":5.0", 0, ":5.0", 0, 0, ""},
      {{}, nullptr, 0, ":0.0", 0, 0, ""},
      {{"-display", "h:2", "-onedisplay", "-norc"}, ":5", 0, "h:2", 1, 1, ""},
      {{"-replace", "-norc"}, ":5", 0, ":5", 0, 1, "", 1},
      {{"-display", "a", "-display", "b"}, nullptr, -1, "", 0, 0, "Option -display : used twice !"},
      {{"-norc", "-display"}, nullptr, -1, "", 0, 1, "Option -display : no argument"},
      {{"-norc", "--norc"}, nullptr, -1, "", 0, 1, "Unknown option --norc"},
      {{"-norc", "--replace"}, nullptr, -1, "", 0, 1, "Unknown option --replace"},
      {{"xterm"}, nullptr, -1, "", 0, 0, "Unknown option xterm"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.args.empty() ? "(none)" : r.args[0] + "...");
    if (r.display_env) setenv("DISPLAY", r.display_env, 1);
    else unsetenv("DISPLAY");
    std::vector<std::string> store = {"Orvane"};
    store.insert(store.end(), r.args.begin(), r.args.end());
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    const size_t before = home.ErrorLog().size();
    ORV_Options o;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ORV_ReadOptions(&o, static_cast<int>(argv.size()), argv.data()), r.result);
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> log = home.ErrorLog();
    if (r.message.empty()) {
      EXPECT_EQ(log.size(), before);
      EXPECT_EQ(o.display_name, r.display);
    } else {
      ASSERT_EQ(log.size(), before + 1);
      EXPECT_EQ(log.back().substr(log.back().find(" : ") + 3), r.message);
    }
    EXPECT_EQ(o.one_display, r.one);
    EXPECT_EQ(o.no_rc, r.norc);
    EXPECT_EQ(o.replace, r.replace);
  }
}

TEST(MainLoop, DroppedEventTypes) {
  const int dropped[] = {FocusIn,       FocusOut,       KeymapNotify,    GraphicsExpose,
                         NoExpose,      VisibilityNotify, CreateNotify,  GravityNotify,
                         CirculateNotify, SelectionNotify, MappingNotify};
  const int kept[] = {KeyPress,      KeyRelease,     ButtonPress,      ButtonRelease,
                      MotionNotify,  EnterNotify,    LeaveNotify,      Expose,
                      DestroyNotify, UnmapNotify,    MapNotify,        MapRequest,
                      ConfigureNotify, ConfigureRequest, ResizeRequest, CirculateRequest,
                      PropertyNotify, SelectionRequest, ColormapNotify, ClientMessage,
                      ReparentNotify, SelectionClear};  // the manager selection taken from us
  for (int t : dropped) EXPECT_EQ(ORV_IsDroppedEvent(t), 1) << t;
  for (int t : kept) EXPECT_EQ(ORV_IsDroppedEvent(t), 0) << t;
}

TEST(Question, Layout) {
  // 1024x768 screen, dialog 300x120, yes 60x30, no 50x24, text 90 wide, descent 3.
  const ORV_QuestionLayout l = ORV_QuestionLayoutFor(1024, 768, 300, 120, 60, 30, 50, 24, 90, 3);
  // The dialog is centred: (1024 - 300) / 2 = 362 and (768 - 120) / 2 = 324. The buttons keep 10
  // pixels from the dialog's edges, "no" at the left and "yes" at the right (300 - 60 - 10 = 230),
  // each placed by its own height.
  EXPECT_EQ(l.dialog_x, 362);
  EXPECT_EQ(l.dialog_y, 324);
  EXPECT_EQ(l.no_x, 10);
  EXPECT_EQ(l.no_y, 86);
  EXPECT_EQ(l.yes_x, 230);
  EXPECT_EQ(l.yes_y, 80);
  EXPECT_EQ(l.text_x, 105);
  // The text stands above the taller button, here "yes" with 30. With a "no" of 40 below, the
  // result is 120 - 40 - 3 - 20 = 57.
  EXPECT_EQ(l.text_y, 120 - 30 - 3 - 20);
  // A text wider than the dialog starts left of it.
  EXPECT_EQ(ORV_QuestionLayoutFor(1024, 768, 300, 120, 60, 30, 50, 40, 400, 3).text_x, -50);
  EXPECT_EQ(ORV_QuestionLayoutFor(1024, 768, 300, 120, 60, 30, 50, 40, 400, 3).text_y, 57);
}

// Without thread support the wrappers never touch the mutex: a held lock
// does not block, and an exit returns to the caller.
TEST(ThreadWrappers, NoOpsWithoutThreads) {
  ORV_Display d;
  d.threads_enabled = 0;
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  ASSERT_EQ(pthread_mutex_lock(&m), 0);
  EXPECT_EQ(ORV_pthread_mutex_lock(&d, &m), 0);
  EXPECT_EQ(ORV_pthread_mutex_lock(&d, &m), 0);
  EXPECT_EQ(ORV_pthread_mutex_unlock(&d, &m), 0);
  EXPECT_EQ(pthread_mutex_trylock(&m), EBUSY);  // still held by this thread
  EXPECT_EQ(ORV_pthread_mutex_destroy(&d, &m), 0);
  int old = -1;
  EXPECT_EQ(ORV_pthread_setcancelstate(&d, PTHREAD_CANCEL_DISABLE, &old), 0);
  EXPECT_EQ(old, -1);
  pthread_mutex_unlock(&m);
  // The exit ends the calling thread only with thread support.
  struct Probe {
    ORV_Display* d;
    bool went_on = false;
  };
  auto run = [](ORV_Display* ctx) {
    Probe probe{ctx};
    pthread_t t;
    EXPECT_EQ(pthread_create(&t, nullptr, [](void* arg) -> void* {
                auto* p = static_cast<Probe*>(arg);
                ORV_pthread_exit(p->d, nullptr);
                p->went_on = true;
                return nullptr;
              }, &probe), 0);
    pthread_join(t, nullptr);
    return probe.went_on;
  };
  EXPECT_TRUE(run(&d));
  d.threads_enabled = 1;
  EXPECT_FALSE(run(&d));
  d.threads_enabled = 0;

  d.threads_enabled = 1;
  EXPECT_EQ(ORV_pthread_mutex_lock(&d, &m), 0);
  EXPECT_EQ(pthread_mutex_trylock(&m), EBUSY);
  EXPECT_EQ(ORV_pthread_mutex_unlock(&d, &m), 0);
  EXPECT_EQ(pthread_mutex_trylock(&m), 0);
  pthread_mutex_unlock(&m);
}

}  // namespace
