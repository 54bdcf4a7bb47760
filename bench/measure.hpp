// The workloads, run against one window manager on a server of its own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "proc.hpp"
#include "report.hpp"

namespace bench {

struct Config {
  bool smoke = false;
  int serial = 50;        // windows mapped one after the other
  int burst = 200;        // windows mapped at once, then kept for the next figures
  int configures = 200;   // client move+resize round trips
  double idle_s = 20;     // the idle window
  int drag_steps = 200;
  int scale = 2000;
  int scale_configures = 5;
  int panel_rounds = 100;
  int gl_rounds = 5;      // OpenGL iconify-and-restore rounds of a 640x480 window
  Ms wait = Ms(60000);        // any single wait
  Ms scale_wait = Ms(300000); // framing or destroying the scale set
  Ms quiet = Ms(1000);        // how long the window manager must stay (nearly) idle between figures
  Ms quiet_wait = Ms(60000);  // and how long the bench waits for that before it goes on regardless
  bool keep_homes = false;

  static Config Full();
  static Config Smoke();
};

std::vector<FigureDef> Figures(const Config& c);

// How a window is dragged by its decoration.
enum class DragBy {
  kBanner,    // an override-redirect root child on the row above the client
  kTitleBar,  // the reparenting frame's strip above the client
  kAltButton  // Alt+button 1 anywhere in the window
};

struct WMSetup {
  std::string name;
  std::string binary;                        // path, or a name looked up in PATH
  std::vector<std::string> args;
  std::string cwd;
  std::map<std::string, std::string> env;    // on top of DISPLAY and HOME
  std::string resources;                     // RESOURCE_MANAGER before it starts; empty: none
  std::map<std::string, std::string> files;  // written into its HOME first (relative path, text)
  std::string error_log;                     // file in its HOME where it reports crashes; empty: none
  DragBy drag = DragBy::kBanner;
  bool panel = false;                        // it has a control panel to ask
  // Its OpenGL transitions are measured apart, on a server of their own,
  // with these resources instead.
  bool gl = false;
  std::string gl_resources;
  bool floor = false;                        // the floor column, not a peer
};

// Runs every workload; a failure ends the column there, never the run.
Column Measure(const WMSetup& wm, const Config& c);

}  // namespace bench
