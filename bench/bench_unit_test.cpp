// The bench's own arithmetic and bookkeeping: what /proc says, the summary
// statistics, the ratio column, what the smoke mode calls a problem, and
// the floor's frame layout against Orvane's.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "floor_layout.hpp"
#include "proc.hpp"
#include "report.hpp"
#include "wm/ORV_Frame.hpp"

namespace bench {
namespace {

// The times are found by counting fields after the last closing parenthesis: utime is the 12th and
// stime the 13th. In the second row, counting from the first parenthesis instead would take "b"
// and "(c)" as fields and read 0 for utime rather than 170.
TEST(ProcStat, TicksFollowTheLastParenthesis) {
  struct Row {
    const char* what;
    std::string text;
    std::optional<uint64_t> utime, stime;
  } rows[] = {
      {"plain", "42 (Orvane) S 1 42 42 0 -1 4194560 100 0 0 0 17 5 0 0 20 0 3 0", 17, 5},
      {"a name with spaces and parentheses", "42 (a) b (c) S 1 42 42 0 -1 4194560 100 0 0 0 170 50 0 0", 170, 50},
      {"cut short", "42 (Orvane) S 1 42 42 0 -1 4194560 100 0 0 0 17", std::nullopt, std::nullopt},
      {"no name", "42 Orvane S 1 42 42 0 -1 4194560 100 0 0 0 17 5", std::nullopt, std::nullopt},
      {"negative ticks", "42 (x) S 1 42 42 0 -1 4194560 100 0 0 0 -17 5", std::nullopt, std::nullopt},
      {"beyond 64 bits", "42 (x) S 1 42 42 0 -1 4194560 100 0 0 0 99999999999999999999 5", std::nullopt,
       std::nullopt},
  };
  for (const Row& r : rows) {
    const auto s = ParseStat(r.text);
    // A row gives both tick counts or neither, so utime alone tells whether the parse should
    // succeed. The assertion ends the test on a mismatch, because the lines below dereference both
    // optionals.
    ASSERT_EQ(s.has_value(), r.utime.has_value()) << r.what;
    if (!s) continue;
    EXPECT_EQ(s->utime, *r.utime) << r.what;
    EXPECT_EQ(s->stime, *r.stime) << r.what;
  }
}

TEST(ProcStatus, MemoryAndSwitches) {
  // VmPeak stands ahead of the wanted memory lines with a larger number, so a parser that took the
  // first Vm line would return 99999. The nonvoluntary key ends in the same text as the voluntary
  // one, so the key has to match from the start of its line.
  const auto s = ParseStatus(
      "Name:\tOrvane\nVmPeak:\t  99999 kB\nVmHWM:\t   9500 kB\nVmRSS:\t   9216 kB\n"
      "voluntary_ctxt_switches:\t12\nnonvoluntary_ctxt_switches:\t7\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->vm_rss_kb, 9216u);
  EXPECT_EQ(s->vm_hwm_kb, 9500u);
  EXPECT_EQ(s->voluntary_switches, 12u) << "not the nonvoluntary count";
  // A zombie has no memory lines: nothing to report rather than zero.
  EXPECT_FALSE(ParseStatus("Name:\tOrvane\nState:\tZ (zombie)\nvoluntary_ctxt_switches:\t12\n"));
}

TEST(ProcFiles, OwnProcessReadsAndNonRegularFilesAreRefused) {
  const auto stat = ReadStat(getpid());
  ASSERT_TRUE(stat);
  const auto status = ReadStatus(getpid());
  ASSERT_TRUE(status);
  EXPECT_GT(status->vm_rss_kb, 0u);

  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  const std::string dir = testing::TempDir() + "/bench-files-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Reading a FIFO with no writer would block forever.
  EXPECT_FALSE(ReadSmallFile(fifo));
  // On Linux a directory can be opened for reading and only the read fails, so a successful open
  // is not enough to accept a path.
  EXPECT_FALSE(ReadSmallFile(dir));
  std::filesystem::remove_all(dir);
}

TEST(Process, StopTakesTheWholeGroup) {
  const std::string file = testing::TempDir() + "/bench-group-" + std::to_string(getpid());
  Process::Options o;
  // The shell puts sleep in the background, writes that child's pid to the file and waits. This
  // gives the test a grandchild that it knows only by number and that would outlast a stop aimed
  // at the shell alone.
  o.argv = {"sh", "-c", "sleep 60 & echo $! > " + file + "; wait"};
  Process p(o);
  ASSERT_TRUE(p.Started());
  pid_t child = 0;
  // Polls for up to 5 seconds (500 rounds of 10 ms). A file that is missing or still empty turns
  // into 0 through value_or and atoi, which keeps the loop going until the shell has written the
  // pid.
  for (int i = 0; i < 500 && child <= 0; i++) {
    child = static_cast<pid_t>(std::atoi(ReadSmallFile(file).value_or("0").c_str()));
    std::this_thread::sleep_for(Ms(10));
  }
  // Without a real pid the check below would look up /proc/0/stat, find nothing and count the
  // grandchild as gone, passing without having tested anything.
  ASSERT_GT(child, 0);
  p.Stop(Ms(2000));
  EXPECT_FALSE(p.Alive());
  // Gone, or a zombie waiting for its new parent to reap it.
  bool gone = false;
  for (int i = 0; i < 500 && !gone; i++) {
    const auto s = ReadSmallFile("/proc/" + std::to_string(child) + "/stat");
    // The state letter follows the name's closing parenthesis, so ") Z" marks a zombie. An
    // unreadable stat file means the pid no longer exists.
    gone = !s || s->find(") Z") != std::string::npos;
    if (!gone) std::this_thread::sleep_for(Ms(10));
  }
  EXPECT_TRUE(gone) << "the grandchild outlived the stop";
  unlink(file.c_str());
}

// The percentile is an element of the sorted values, not an interpolation: the rank is 90% of the
// count, rounded up. Ten values give rank 9 and so 9, where interpolating would give 9.1; eleven
// values give 9.9, so rank 10. The median averages the two middle values of an even count, and an
// empty list yields 0 for both. Some rows are unsorted because callers need not sort first.
TEST(Stats, MedianAndPercentile) {
  struct Row {
    std::vector<double> v;
    double median, p90;
  } rows[] = {
      {{}, 0, 0},
      {{5}, 5, 5},
      {{4, 1, 3, 2}, 2.5, 4},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5.5, 9},
      {{10, 1, 9, 2, 8, 3, 7, 4, 6, 5, 100}, 6, 10},
  };
  for (const Row& r : rows) {
    EXPECT_DOUBLE_EQ(Median(r.v), r.median) << r.v.size() << " values";
    EXPECT_DOUBLE_EQ(Percentile(r.v, 90), r.p90) << r.v.size() << " values";
  }
}

// A figure left out of the list has no entry at all in the column, which is a different case from
// one entered as failed or n/a.
Column Col(const std::string& wm, std::vector<std::pair<std::string, Value>> values) {
  Column c;
  c.wm = wm;
  for (auto& [k, v] : values) c.values[k] = v;
  return c;
}
Value Ok(double v) { return {Value::State::kOk, v, ""}; }
// The number stored with a failure is 0, so code that compared values without looking at the state
// would take a failed peer for the fastest.
Value Failed() { return {Value::State::kFailed, 0, "timed out"}; }
Column Floor(std::vector<std::pair<std::string, Value>> values) {
  Column c = Col("floor", std::move(values));
  c.floor = true;
  return c;
}

// The first column is the one measured against the others. With 6 against peers at 3 and 2 the
// ratio is 6 / 2 = 3. A floor column counts only for the second ratio: 6 against a peer at 3 and a
// floor at 1.5 gives 2 and 4. A fastest peer at 0 leaves no ratio, and the next peer does not step
// in for it.
TEST(Report, RatioToTheFastestPeerThatMeasured) {
  struct Row {
    const char* what;
    std::vector<Column> cols;
    std::optional<double> ratio;
    // Defaults to no value, so rows without a usable floor can leave it out.
    std::optional<double> floor_ratio = std::nullopt;
  } rows[] = {
      {"the faster peer", {Col("O", {{"k", Ok(6)}}), Col("a", {{"k", Ok(3)}}), Col("b", {{"k", Ok(2)}})}, 3},
      {"the floor is no peer", {Col("O", {{"k", Ok(6)}}), Col("a", {{"k", Ok(3)}}), Floor({{"k", Ok(1.5)}})}, 2, 4},
      {"the floor alone", {Col("O", {{"k", Ok(6)}}), Floor({{"k", Ok(2)}})}, std::nullopt, 3},
      {"a failed floor", {Col("O", {{"k", Ok(6)}}), Col("a", {{"k", Ok(3)}}), Floor({{"k", Failed()}})}, 2},
      {"a failed peer is no reference", {Col("O", {{"k", Ok(6)}}), Col("a", {{"k", Failed()}}), Col("b", {{"k", Ok(4)}})}, 1.5},
      {"Orvane failed", {Col("O", {{"k", Failed()}}), Col("a", {{"k", Ok(3)}})}, std::nullopt},
      {"no peer measured", {Col("O", {{"k", Ok(6)}}), Col("a", {})}, std::nullopt},
      {"the fastest peer is 0", {Col("O", {{"k", Ok(1)}}), Col("a", {{"k", Ok(0)}}), Col("b", {{"k", Ok(3)}})}, std::nullopt},
      {"no peers", {Col("O", {{"k", Ok(1)}})}, std::nullopt},
  };
  for (const Row& r : rows) {
    const auto q = Ratio(r.cols, "k");
    ASSERT_EQ(q.has_value(), r.ratio.has_value()) << r.what;
    if (q) {
      EXPECT_DOUBLE_EQ(*q, *r.ratio) << r.what;
    }
    // Checked apart from the peer ratio, since either can exist without the other: a floor with no
    // peers still gives 6 / 2 = 3.
    const auto f = FloorRatio(r.cols, "k");
    ASSERT_EQ(f.has_value(), r.floor_ratio.has_value()) << r.what;
    if (f) {
      EXPECT_DOUBLE_EQ(*f, *r.floor_ratio) << r.what;
    }
  }
}

TEST(Report, ProblemsAreWhatSmokeRefuses) {
  // The trailing true on "n" lets that figure be 0, as a tick count may be. A time of 0 counts as
  // a problem.
  const std::vector<FigureDef> defs = {{"t", "time", "ms"}, {"n", "ticks", "ticks", true}, {"p", "panel", "ms"}};
  const Value na{Value::State::kNA, 0, "later"};
  struct Row {
    const char* what;
    Column col;
    size_t problems;
  } rows[] = {
      {"all measured, a count of 0, a hook n/a", Col("O", {{"t", Ok(1.5)}, {"n", Ok(0)}, {"p", na}}), 0},
      {"a time of 0", Col("O", {{"t", Ok(0)}, {"n", Ok(0)}, {"p", na}}), 1},
      {"not finite", Col("O", {{"t", Ok(std::numeric_limits<double>::infinity())}, {"n", Ok(0)}, {"p", na}}), 1},
      {"negative count", Col("O", {{"t", Ok(1)}, {"n", Ok(-1)}, {"p", na}}), 1},
      {"never measured", Col("O", {{"t", Ok(1)}}), 2},
      {"failed", Col("O", {{"t", Failed()}, {"n", Ok(0)}, {"p", na}}), 1},
  };
  // Each row is judged as a lone column. The "never measured" row yields 2, one for each of the
  // two figures with no entry.
  for (const Row& r : rows) EXPECT_EQ(Problems(defs, {r.col}).size(), r.problems) << r.what;

  // A window manager that is not installed is no problem; one that stopped
  // early is one, not one per figure it never reached.
  Column absent = Col("twm", {});
  absent.installed = false;
  Column stopped = Col("evilwm", {{"t", Failed()}});
  stopped.error = "time: timed out";
  // Fills in "n" and "p", so the column now holds three failed figures, yet together with its
  // error it must count as one problem.
  stopped.FailRest(defs, "not reached");
  EXPECT_EQ(stopped.Find("t")->note, "timed out") << "FailRest keeps what was set";
  EXPECT_EQ(Problems(defs, {absent, stopped}).size(), 1u);
}

TEST(Report, TableAndJsonShowEveryState) {
  const std::vector<FigureDef> defs = {{"t", "map \"latency\"", "ms"}, {"p", "panel", "ms"}};
  // The expected ratios come from these values: 2.5 / 1.25 = 2.00x against the peer and 2.5 / 0.5
  // = 5.00x against the floor. "p" is measured nowhere, which gives the null ratio in the JSON.
  Column o = Col("Orvane", {{"t", Ok(2.5)}, {"p", {Value::State::kNA, 0, "later"}}});
  Column a = Col("twm", {{"t", Ok(1.25)}, {"p", {Value::State::kNA, 0, "none"}}});
  Column b = Col("evilwm", {});
  b.installed = false;
  Column c = Col("x", {{"t", Failed()}});
  Column f = Floor({{"t", Ok(0.5)}, {"p", {Value::State::kNA, 0, "none"}}});
  const Machine m{"cpu", "Linux", 2};
  const std::string table = FormatTable(defs, {o, a, b, c, f}, m, "title");
  for (const char* s : {"2.50 ms", "1.25 ms", "2.00x", "not installed", "failed", "n/a", "Orvane / floor", "5.00x"})
    EXPECT_NE(table.find(s), std::string::npos) << s << " in\n" << table;
  const std::string json = ToJson(defs, {o, a, b, c, f}, m, "smoke");
  for (const char* s : {"\"map \\\"latency\\\"\"", "\"Orvane\": 2.5", "\"twm\": 1.25", "\"evilwm\": \"not installed\"",
                        "\"x\": \"failed\"", "\"ratio_to_fastest_peer\": 2", "\"ratio_to_fastest_peer\": null",
                        "\"ratio_to_floor\": 5", "\"name\": \"floor\", \"floor\": true"})
    EXPECT_NE(json.find(s), std::string::npos) << s << " in\n" << json;
  // Without a floor the table has no column for it.
  EXPECT_EQ(FormatTable(defs, {o, a}, m, "title").find("/ floor"), std::string::npos);
  EXPECT_EQ(JsonString(std::string("a\x01") + "\n"), "\"a\\u0001\\n\"");
}

// The floor must make Orvane's frame, or its column measures something else.
TEST(FloorLayout, IsOrvanesLayout) {
  struct Row {
    int close_w, close_h, to_bar_w, to_bar_h, iconify_w, iconify_h, corner_w, corner_h, title_h;
    int x, y, w, h;
  } rows[] = {
      {18, 18, 18, 18, 18, 18, 24, 24, 22, 100, 200, 300, 150},  // the default theme
      {12, 10, 14, 9, 16, 11, 25, 17, 21, 0, 0, 1, 1},           // odd corners, a tiny client
      {18, 18, 18, 18, 18, 18, 24, 24, 22, -50, -30, 2000, 900},  // partly off the screen
  };
  for (const Row& r : rows) {
    ORV_FrameSizes z;
    z.close_w = r.close_w, z.close_h = r.close_h, z.to_bar_w = r.to_bar_w, z.to_bar_h = r.to_bar_h;
    z.iconify_w = r.iconify_w, z.iconify_h = r.iconify_h, z.corner_w = r.corner_w, z.corner_h = r.corner_h;
    z.title_h = r.title_h;
    // These sizes are matched by position, so their order must follow the fields of FloorSizes.
    // The second row has nine different sizes so that a swapped pair shows up; the equal 18s of
    // the other rows would hide it.
    const FloorSizes f{r.close_w, r.close_h, r.to_bar_w, r.to_bar_h, r.iconify_w,
                       r.iconify_h, r.corner_w, r.corner_h, r.title_h};
    const ORV_FrameLayout o = ORV_LayoutFrame(z, r.x, r.y, r.w, r.h);
    const FloorLayout l = LayFloorFrame(f, r.x, r.y, r.w, r.h);
    // Reduces a rectangle to its top left corner, so the comparisons cover where the pieces lie
    // and not how large they are.
    auto at = [](const ORV_Rect& rect) { return FloorPoint{rect.x, rect.y}; };
    EXPECT_EQ(l.title, (FloorPoint{o.title_x, o.title_y})) << r.x << "," << r.y;
    EXPECT_EQ(l.close, at(o.close));
    EXPECT_EQ(l.to_bar, at(o.to_bar));
    EXPECT_EQ(l.iconify, at(o.iconify));
    EXPECT_EQ(l.left, at(o.resize_left));
    EXPECT_EQ(l.right, at(o.resize_right));
  }
  // The widths sit on both sides of the steps: 26 is 10 + 6 + 10 and 32 is one more 6, with 25 and
  // 31 just below them. Width 1 is smaller than either end piece.
  for (int width : {1, 10, 25, 26, 31, 32, 100, 1000})
    EXPECT_EQ(FloorMiddleCount(width, 10, 6, 10), ORV_TitleMiddleCount(width, 10, 6, 10)) << width;
  // With 0 as the third argument a plain division by it would be undefined, so both functions must
  // handle that case, and in the same way.
  EXPECT_EQ(FloorMiddleCount(40, 10, 0, 10), ORV_TitleMiddleCount(40, 10, 0, 10));
}

}  // namespace
}  // namespace bench
