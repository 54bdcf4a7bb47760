// What each request of the control panel does to the running window
// manager, the settings report, and the theme change. Every operation
// changes the live state through the area that owns it, then saves the
// setting in ~/.Xdefaults; 0, or -1 after logging its reason.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

struct ORV_Display;
struct ORV_WireTimes;

int ORV_ChangeResource(ORV_Display* d, const std::string& directory);
int ORV_OpenGLOn(ORV_Display* d);
int ORV_OpenGLOff(ORV_Display* d);
int ORV_SoundOn(ORV_Display* d);
int ORV_SoundOff(ORV_Display* d);
int ORV_LeftHanded(ORV_Display* d);
int ORV_RightHanded(ORV_Display* d);
int ORV_FixedPanel(ORV_Display* d);
int ORV_UnfixedPanel(ORV_Display* d);
int ORV_NbScreens(ORV_Display* d, int count);
int ORV_WorkspaceName(ORV_Display* d, int workspace, const std::string& name);
int ORV_TransitionSteps(ORV_Display* d, int steps);
int ORV_GetPanelCoord(ORV_Display* d, const ORV_WireTimes& times);
int ORV_SetPanelCoord(ORV_Display* d, int x, int y);
int ORV_Background(ORV_Display* d, int workspace, const std::string& file);
int ORV_SetPanelWidth(ORV_Display* d, int width);
int ORV_GetPanelWidth(ORV_Display* d, const ORV_WireTimes& times);
int ORV_UpperBarOn(ORV_Display* d);
int ORV_UpperBarOff(ORV_Display* d);
// 2: on pointer entry, 1: on a click in the banner.
int ORV_SetRaisePolicy(ORV_Display* d, int policy);
int ORV_SetSelectPolicy(ORV_Display* d, int policy);
int ORV_StartupHintOn(ORV_Display* d);
int ORV_StartupHintOff(ORV_Display* d);
int ORV_AskForInfos(ORV_Display* d, const ORV_WireTimes& times);

// ---- Pure helpers ----

// Everything the settings report tells, as plain values.
struct ORV_SettingsReport {
  std::string directory;
  bool gl = false, sound = false, left_handed = false, fixed = false;
  std::vector<std::string> names;        // as typed
  std::vector<std::string> backgrounds;  // "None" for none
  int steps = 0;
  int x = 0, y = 0;
  int width = 0;
  bool bar = false;
  int raise_policy = 1, select_policy = 2;  // 2: on pointer entry
  bool hint = false;
};
// Its bytes, items in order, without the acknowledgement.
std::string ORV_ReportBytes(const ORV_SettingsReport& r);
// A workspace label "* name *" without its frame: the name as typed.
std::string ORV_TypedWorkspaceName(std::string_view label);

// One shell word that stands for exactly the text, whatever it holds.
std::string ORV_ShellWord(std::string_view text);
// The six lines of the theme-change script for a theme directory.
std::string ORV_ThemeScript(std::string_view directory);
// "/tmp/Orvane_changescript.<uid>".
std::string ORV_ThemeScriptPath(uid_t uid);
// Writes the script as a new file of mode 0700 at path (an older file
// there is removed first; one that appears meanwhile makes it fail): 0 or -1.
int ORV_WriteThemeScript(const std::string& path, std::string_view directory);
