// orvane-bench: Orvane beside twm and evilwm, each on a fresh Xvfb, and
// beside the floor of its window layout (orvane-floor).
//
//   orvane-bench [--smoke] [--json PATH] [--wm NAME]... [--orvane PATH] [--theme DIR] [--keep]
//
// --smoke runs a few iterations of every figure and fails unless each could
// be measured; without it the full run prints the side-by-side table.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "measure.hpp"
#include "proc.hpp"
#include "report.hpp"

#ifndef ORV_BIN_DIR
#error "the bench needs ORV_BIN_DIR"
#endif
#ifndef ORV_SOURCE_DIR
#error "the bench needs ORV_SOURCE_DIR"
#endif

namespace {

using namespace bench;

const char kUsage[] =
    "usage: orvane-bench [--smoke] [--json PATH] [--wm NAME]... [--orvane PATH] [--theme DIR] [--keep]\n"
    "  --smoke        a few iterations of each figure; fails unless every one could be measured\n"
    "  --json PATH    where the figures go as JSON (default build/bench.json)\n"
    "  --wm NAME      only this window manager (Orvane, twm, evilwm, floor); may repeat\n"
    "  --orvane PATH  the Orvane binary (default " ORV_BIN_DIR "/Orvane)\n"
    "  --theme DIR    Orvane's working directory (default " ORV_SOURCE_DIR "/themes/default)\n"
    "  --keep         keep every window manager's home with its output\n";

// twm's own configuration with one change: without OpaqueMove a drag moves
// only an outline, and the window itself just once at the end.
std::string TwmConfig() {
  // At most 1 MiB is asked for, and without the system file the configuration is OpaqueMove alone.
  // The newline in front keeps the directive on its own line even if the file does not end with
  // one.
  const auto system = ReadSmallFile("/etc/X11/twm/system.twmrc", 1 << 20);
  return system.value_or("") + "\nOpaqueMove\n";
}

std::vector<WMSetup> Peers(const std::string& orvane, const std::string& theme) {
  WMSetup o;
  o.name = "Orvane";
  o.binary = orvane;
  o.args = {"-norc"};
  o.cwd = theme;
  // Its crash restart runs "Orvane -norc" through the shell.
  const char* path = getenv("PATH");
  const size_t slash = orvane.rfind('/');
  if (slash != std::string::npos)
    o.env["PATH"] = orvane.substr(0, slash) + ":" + (path && *path ? path : "/usr/bin:/bin");
  o.resources = "ORV.HintEnable: False\nORV.SoundEnable: False\nORV.GLEnable: False\n";
  o.error_log = ".Orvane-errors";
  o.drag = DragBy::kBanner;
  o.panel = true;
  o.gl = true;
  o.gl_resources = "ORV.HintEnable: False\nORV.SoundEnable: False\nORV.GLEnable: True\nORV.TransitionSteps: 30\n";

  WMSetup twm;
  twm.name = "twm";
  twm.binary = "twm";
  twm.files[".twmrc"] = TwmConfig();
  twm.drag = DragBy::kTitleBar;

  WMSetup evil;
  evil.name = "evilwm";
  evil.binary = "evilwm";
  evil.drag = DragBy::kAltButton;

  // Orvane's frame alone, drawn from the same theme (see floor_wm.cpp).
  WMSetup floor;
  floor.name = "floor";
  floor.binary = slash != std::string::npos ? orvane.substr(0, slash) + "/orvane-floor" : "orvane-floor";
  floor.args = {theme};
  floor.drag = DragBy::kBanner;
  floor.floor = true;
  return {o, twm, evil, floor};
}

}  // namespace

// Returns 0 when all went well or for --help, 2 for bad arguments or an empty choice, and 1 when
// the JSON cannot be written or a problem was found.
int main(int argc, char** argv) {
  bool smoke = false, keep = false;
  std::string json = "build/bench.json", orvane = ORV_BIN_DIR "/Orvane",
              theme = ORV_SOURCE_DIR "/themes/default";
  std::vector<std::string> only;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    // An option that needs a value but comes last matches no branch, so it prints the usage and
    // returns 2.
    const bool has_value = i + 1 < argc;
    if (a == "--smoke") smoke = true;
    else if (a == "--keep") keep = true;
    else if (a == "--json" && has_value) json = argv[++i];
    else if (a == "--wm" && has_value) only.push_back(argv[++i]);
    else if (a == "--orvane" && has_value) orvane = argv[++i];
    else if (a == "--theme" && has_value) theme = argv[++i];
    else {
      fputs(kUsage, a == "--help" ? stdout : stderr);
      return a == "--help" ? 0 : 2;
    }
  }
  InstallInterruptHandler();

  Config c = smoke ? Config::Smoke() : Config::Full();
  c.keep_homes = keep;
  const std::vector<FigureDef> defs = Figures(c);
  std::vector<Column> cols;
  const auto t0 = Clock::now();
  for (const WMSetup& wm : Peers(orvane, theme)) {
    // Without --wm every window manager runs; otherwise the name must match exactly, so "orvane"
    // does not choose "Orvane".
    bool wanted = only.empty();
    for (const std::string& n : only) wanted = wanted || n == wm.name;
    if (!wanted) continue;
    fprintf(stderr, "bench: %s...\n", wm.name.c_str());
    const auto tw = Clock::now();
    // A window manager that is not installed still gets its column, so an empty cols means that no
    // name matched.
    cols.push_back(Measure(wm, c));
    if (!cols.back().installed) fprintf(stderr, "bench: %s is not installed: skipped\n", wm.name.c_str());
    else fprintf(stderr, "bench: %s took %.1f s\n", wm.name.c_str(), MsSince(tw) / 1000);
  }
  if (cols.empty()) {
    fputs("bench: no window manager chosen\n", stderr);
    return 2;
  }

  const Machine m = DescribeMachine();
  char title[128];
  snprintf(title, sizeof title, "orvane-bench%s, %.0f s, on Xvfb 1024x768x24", smoke ? " --smoke" : "",
           MsSince(t0) / 1000);
  fputs(FormatTable(defs, cols, m, title).c_str(), stdout);
  {
    // The inner block closes the file before its path is printed. A failed open also shows in the
    // check after the write, because writing to an unopened stream fails.
    std::ofstream out(json, std::ios::trunc);
    out << ToJson(defs, cols, m, smoke ? "smoke" : "full");
    if (!out) {
      fprintf(stderr, "bench: cannot write %s\n", json.c_str());
      return 1;
    }
  }
  printf("\nJSON: %s\n", json.c_str());
  // The table is buffered and stderr is not; flushing keeps the problems after it when both go to
  // one place.
  fflush(stdout);

  // Problems are listed only after the table and the JSON are out, so a failed run still leaves
  // its figures to look at.
  const std::vector<std::string> problems = Problems(defs, cols);
  for (const std::string& p : problems) fprintf(stderr, "bench: %s\n", p.c_str());
  if (!cols[0].installed) {
    fprintf(stderr, "bench: %s not found\n", orvane.c_str());
    return 1;
  }
  return problems.empty() ? 0 : 1;
}
