/*
 * Applies the panel's requests to the running window manager and saves the results. Plain settings
 * go through Set, those that shape the overview window through RebuildWith, and the remaining
 * operations call the area concerned and save by themselves. ORV_AskForInfos gathers the live
 * values into an ORV_SettingsReport, which ORV_ReportBytes turns into one byte string for
 * SendReply. A theme change writes a shell script and hands the process over to it. Replies go to
 * the panel's descriptor in d->api; the acknowledgement after them is the dispatcher's task.
 */
#include "api/ORV_ApiOps.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "api/ORV_ApiCode.hpp"
#include "api/ORV_ApiWire.hpp"
#include "api/ORV_Xdefaults.hpp"
#include "bar/ORV_Bar.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Init.hpp"
#include "menu/ORV_Command.hpp"
#include "sound/ORV_Sound.hpp"
#include "theme/ORV_Resources.hpp"
#include "transitions/ORV_OpenGL.hpp"
#include "wm/ORV_Utils.hpp"
#include "workspaces/ORV_Screen.hpp"

namespace {

const char* TrueFalse(bool on) { return on ? "True" : "False"; }

// A setting of the resource table changed live and saved. -1 (nothing
// changed, nothing saved) when the table refuses the value.
int Set(ORV_Display* d, const char* key, const std::string& value) {
  // The table judges the value before the file is touched, so a refused value is never saved.
  if (ORV_SetResource(&d->settings, key, value) != 0) return -1;
  ORV_UpdateXdefaults(d, key, value);
  return 0;
}

// Texts that go into ~/.Xdefaults (or the theme record) one line each.
bool Allowed(ORV_Display* d, std::string_view text) {
  // A newline inside the text would start a second line in the file, which could then be read as
  // another setting.
  if (ORV_ApiTextAllowed(text)) return true;
  ORV_Error(d, "Value refused : it holds a control character");
  return false;
}

// The overview rebuilt for a new value of one of its settings; the old
// value comes back when the rebuild fails.
int RebuildWith(ORV_Display* d, const char* key, const std::string& value) {
  // The whole settings are copied before the change, because a key given as text does not tell
  // which field to put back.
  const ORV_Settings before = d->settings;
  if (ORV_SetResource(&d->settings, key, value) != 0) return -1;
  // Saving waits for the rebuild, so a value the overview could not be built with does not return
  // at the next start.
  if (ORV_RebuildOverview(d) != 0) {
    d->settings = before;
    return -1;
  }
  ORV_UpdateXdefaults(d, key, value);
  return 0;
}

int SendReply(ORV_Display* d, const std::string& bytes, const ORV_WireTimes& times) {
  const int n = static_cast<int>(bytes.size());
  // Write gives either the full count or 0, so comparing with n is enough; a partly sent reply
  // counts as failed.
  return Write(d->api.api_client_fd, bytes.data(), n, times) == n ? 0 : -1;
}

// Where the overview window is on the root, as the server has it.
void PanelCoord(ORV_Display* d, int* x, int* y) {
  const ORV_ScreenState& s = d->screens;
  // The configured position stands in when there is no window or the server cannot tell, so x and
  // y are set in either case.
  if (s.overview_window == None || ORV_WindowPos(d, s.overview_window, x, y) != 0) {
    *x = s.geometry.x;
    *y = s.geometry.y;
  }
}

}  // namespace

// ---------------------------------------------------------------- pure helpers

std::string ORV_TypedWorkspaceName(std::string_view label) {
  // The frame takes two characters at each end: "* mail *" has 8, and the 4 from index 2 on are
  // "mail". "*  *" has exactly 4 and gives an empty name; anything shorter has no room for a
  // frame.
  if (label.size() < 4) return std::string();
  return std::string(label.substr(2, label.size() - 4));
}

// The order of the items is part of the protocol. Each starts with a message code; a switch is the
// code alone, and the others add numbers or strings. Names "a" and "b" make 18 bytes: the code,
// the count 2, then twice a length word and one letter.
std::string ORV_ReportBytes(const ORV_SettingsReport& r) {
  std::string out;
  // Picks the code that stands for the state, so a switch needs no value of its own.
  auto two = [&](bool first, int a, int b) { ORV_AppendInt(&out, first ? a : b); };
  const int n = static_cast<int>(r.names.size());
  ORV_AppendInt(&out, ChangeResource);
  ORV_AppendString(&out, r.directory);
  two(r.gl, OpenGLOn, OpenGLOff);
  two(r.sound, SoundOn, SoundOff);
  two(r.left_handed, LeftHanded, RightHanded);
  two(r.fixed, FixedPanel, UnfixedPanel);
  ORV_AppendInt(&out, NbScreens);
  ORV_AppendInt(&out, n);
  ORV_AppendInt(&out, WorkspaceName);
  ORV_AppendInt(&out, n);
  for (const std::string& name : r.names) ORV_AppendString(&out, name);
  ORV_AppendInt(&out, Background);
  ORV_AppendInt(&out, n);
  // Exactly n strings must follow the count or the panel would lose its place, so a shorter
  // background list is filled up with "None".
  for (int i = 0; i < n; i++)
    ORV_AppendString(&out, i < static_cast<int>(r.backgrounds.size()) ? r.backgrounds[i] : "None");
  ORV_AppendInt(&out, TransitionSteps);
  ORV_AppendInt(&out, r.steps);
  ORV_AppendInt(&out, GetPanelCoord);
  ORV_AppendInt(&out, r.x);
  ORV_AppendInt(&out, r.y);
  ORV_AppendInt(&out, GetPanelWidth);
  ORV_AppendInt(&out, r.width);
  two(r.bar, UpperBarOn, UpperBarOff);
  // Any policy other than 2 is reported as the click policy, just as the setters store it.
  two(r.raise_policy == 2, RaiseOnEnter, RaiseOnClick);
  two(r.select_policy == 2, SelectOnEnter, SelectOnClick);
  two(r.hint, StartupHintOn, StartupHintOff);
  return out;
}

// Between single quotes the shell takes everything literally except the quote itself. Each quote
// therefore closes the word, adds an escaped quote and opens the word again: it's becomes
// 'it'\''s'. An empty text gives '', still one word.
std::string ORV_ShellWord(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

std::string ORV_ThemeScript(std::string_view directory) {
  // A directory beginning with '-' would be read by cd as an option.
  const std::string target =
      !directory.empty() && directory[0] == '-' ? "./" + std::string(directory) : std::string(directory);
  std::string s = "#!/bin/sh\n";
  s += "cd " + ORV_ShellWord(target) + "\n";
  // The record gets the directory as it was given, without the "./" that cd may need. printf with
  // %s copies it unchanged, whereas echo may interpret backslashes. HOME is left for the shell to
  // expand when the script runs.
  s += "printf '%s\\n' " + ORV_ShellWord(directory) + " > \"$HOME/.Orvane-theme\"\n";
  // The theme's file is found relative to the directory just entered. The user's own file is
  // loaded after it, so settings saved there win over the theme's.
  s += "xrdb -override Resources\n";
  s += "xrdb -override \"$HOME/.Xdefaults\"\n";
  // In place of the shell: whoever waits for the window manager's process
  // (the session) keeps waiting for the new one.
  s += "exec Orvane -norc\n";
  return s;
}

std::string ORV_ThemeScriptPath(uid_t uid) {
  // The fixed part has 25 characters with the dot and an int at most 11, so 64 bytes are enough.
  char path[64];
  snprintf(path, sizeof path, "%s.%d", "/tmp/Orvane_changescript", static_cast<int>(uid));
  return path;
}

int ORV_WriteThemeScript(const std::string& path, std::string_view directory) {
  // Another user's file of that name cannot be removed in the sticky /tmp,
  // and then the creation below fails rather than write into it.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  // Creation must be exclusive: if anything, even a symbolic link, has appeared at the path since
  // the removal, the open fails.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return -1;
  const std::string text = ORV_ThemeScript(directory);
  size_t done = 0;
  bool ok = true;
  // A write may take only part of the text, so the loop goes on from where it stopped. An
  // interrupted call is repeated; a count of 0 ends it as a failure.
  while (ok && done < text.size()) {
    const ssize_t k = write(fd, text.data() + done, text.size() - done);
    if (k < 0 && errno == EINTR) continue;
    ok = k > 0;
    if (ok) done += static_cast<size_t>(k);
  }
  // The umask must not take away the owner's right to run it.
  if (ok) ok = fchmod(fd, 0700) == 0;
  if (close(fd) != 0) ok = false;
  // A script cut short must not stay behind where it could be run.
  if (!ok) unlink(path.c_str());
  return ok ? 0 : -1;
}

// ---------------------------------------------------------------- operations

int ORV_ChangeResource(ORV_Display* d, const std::string& directory) {
  // It becomes a line of the theme record, which session scripts read.
  if (!Allowed(d, directory)) return -1;
  const std::string path = ORV_ThemeScriptPath(getuid());
  if (ORV_WriteThemeScript(path, directory) != 0) {
    ORV_Error(d, "Cannot open temp file in /tmp");
    return -1;
  }
  // Returns only when the user declined or the script could not be started.
  ORV_SwitchTo(d, path, "Restart the window manager");
  return -1;
}

int ORV_OpenGLOn(ORV_Display* d) {
  if (d->gl.gl_available) return 0;
  // The setting is changed and saved only once OpenGL has started, so a failed start leaves it as
  // it was.
  if (ORV_EnableGL(d) != 0) return -1;
  Set(d, "ORV.GLEnable", "True");
  return 0;
}

int ORV_OpenGLOff(ORV_Display* d) {
  if (!d->gl.gl_available) return 0;
  // The drawn transitions take over at once, and what OpenGL holds goes.
  ORV_ReleaseGL(d);
  Set(d, "ORV.GLEnable", "False");
  return 0;
}

int ORV_SoundOn(ORV_Display* d) {
  if (ORV_IsSoundEnabled(d)) return 0;
  // Set is not used here because starting the sound comes between the change in the table and the
  // save.
  ORV_SetResource(&d->settings, "ORV.SoundEnable", "True");
  ORV_InitSound(d);
  ORV_UpdateXdefaults(d, "ORV.SoundEnable", "True");
  return 0;
}

int ORV_SoundOff(ORV_Display* d) {
  if (!ORV_IsSoundEnabled(d)) return 0;
  ORV_SetResource(&d->settings, "ORV.SoundEnable", "False");
  ORV_ShutdownSound();
  ORV_UpdateXdefaults(d, "ORV.SoundEnable", "False");
  return 0;
}

// There is no early return when the mouse is already left handed, so repeating the request applies
// the buttons again. The setting has to be changed before it is applied.
int ORV_LeftHanded(ORV_Display* d) {
  Set(d, "ORV.LeftHanded", "True");
  ORV_ApplyHandedness(d);
  return 0;
}

int ORV_RightHanded(ORV_Display* d) {
  Set(d, "ORV.LeftHanded", "False");
  ORV_ApplyHandedness(d);
  return 0;
}

int ORV_FixedPanel(ORV_Display* d) {
  // Spares a rebuild of the overview when the panel is already fixed.
  if (d->settings.fixed_panel) return 0;
  return RebuildWith(d, "ORV.FixedPanel", "True");
}

int ORV_UnfixedPanel(ORV_Display* d) {
  if (!d->settings.fixed_panel) return 0;
  return RebuildWith(d, "ORV.FixedPanel", "False");
}

int ORV_NbScreens(ORV_Display* d, int count) {
  // At least one workspace must remain, and ORV_MAX_WORKSPACES itself is still allowed.
  if (count < 1 || count > ORV_MAX_WORKSPACES) {
    ORV_Error(d, "Api error on screen numbers");
    return -1;
  }
  if (ORV_SetWorkspaceCount(d, count) != 0) return -1;
  ORV_UpdateXdefaults(d, "ORV.NbScreens", std::to_string(count));
  return 0;
}

int ORV_WorkspaceName(ORV_Display* d, int workspace, const std::string& name) {
  // Workspaces count from 0: with four of them 3 is the last valid index.
  if (workspace < 0 || workspace >= d->screens.workspace_count) {
    ORV_Error(d, "Screen number too high");
    return -1;
  }
  if (!Allowed(d, name)) return -1;
  if (ORV_SetWorkspaceName(d, workspace, name) != 0) return -1;
  // The name is saved as typed, under a key that ends in the index, such as ORV.WorkspaceName.2.
  ORV_UpdateXdefaults(d, "ORV.WorkspaceName." + std::to_string(workspace), name);
  return 0;
}

int ORV_TransitionSteps(ORV_Display* d, int steps) {
  // The table decides which step counts are allowed; a refusal leaves both the live value and the
  // file alone.
  if (Set(d, "ORV.TransitionSteps", std::to_string(steps)) != 0) {
    ORV_Error(d, "Api error on transition steps");
    return -1;
  }
  return 0;
}

int ORV_GetPanelCoord(ORV_Display* d, const ORV_WireTimes& times) {
  int x = 0, y = 0;
  PanelCoord(d, &x, &y);
  std::string bytes;
  ORV_AppendInt(&bytes, x);
  ORV_AppendInt(&bytes, y);
  if (SendReply(d, bytes, times) != 0) {
    ORV_Error(d, "Unable to send x coordinate");
    return -1;
  }
  return 0;
}

int ORV_SetPanelCoord(ORV_Display* d, int x, int y) {
  // The two coordinates change together or not at all. If y is refused, this copy takes back the x
  // already stored, and the overview moves only after both are accepted.
  const ORV_Settings before = d->settings;
  const std::string xs = std::to_string(x), ys = std::to_string(y);
  if (ORV_SetResource(&d->settings, "ORV.Panel.x", xs) != 0) {
    ORV_Error(d, "Unable to get x coordinate");
    return -1;
  }
  if (ORV_SetResource(&d->settings, "ORV.Panel.y", ys) != 0) {
    d->settings = before;
    ORV_Error(d, "Unable to get y coordinate");
    return -1;
  }
  ORV_MoveOverview(d);
  ORV_UpdateXdefaults(d, "ORV.Panel.x", xs);
  ORV_UpdateXdefaults(d, "ORV.Panel.y", ys);
  return 0;
}

int ORV_Background(ORV_Display* d, int workspace, const std::string& file) {
  if (workspace < 0 || workspace >= d->screens.workspace_count) {
    ORV_Error(d, "Screen number too high");
    return -1;
  }
  if (!Allowed(d, file)) return -1;
  // The file name is saved whatever the result, which only decides the acknowledgement.
  const int result = ORV_SetWorkspaceBackground(d, workspace, file);
  ORV_UpdateXdefaults(d, "ORV.BackgroundPixmap." + std::to_string(workspace), file);
  return result;
}

int ORV_SetPanelWidth(ORV_Display* d, int width) {
  // The width is tried on a copy first, so a refused value gets its own message and the live
  // settings stay untouched.
  ORV_Settings probe = d->settings;
  if (ORV_SetResource(&probe, "ORV.PanelWidth", std::to_string(width)) != 0) {
    ORV_Error(d, "Api error on panel width");
    return -1;
  }
  return RebuildWith(d, "ORV.PanelWidth", std::to_string(width));
}

int ORV_GetPanelWidth(ORV_Display* d, const ORV_WireTimes& times) {
  std::string bytes;
  ORV_AppendInt(&bytes, d->settings.panel_width);
  if (SendReply(d, bytes, times) != 0) {
    ORV_Error(d, "Unable to send panel width");
    return -1;
  }
  return 0;
}

int ORV_UpperBarOn(ORV_Display* d) {
  if (d->bar.bar_present) return 0;
  if (ORV_RebuildBar(d) != 0) return -1;
  // The setting has the opposite sense: a bar that is shown is saved as "False".
  Set(d, "ORV.BarUnmapped", "False");
  return 0;
}

int ORV_UpperBarOff(ORV_Display* d) {
  if (!d->bar.bar_present) return 0;
  ORV_DestroyBar(d);
  Set(d, "ORV.BarUnmapped", "True");
  return 0;
}

int ORV_SetRaisePolicy(ORV_Display* d, int policy) {
  Set(d, "ORV.RaiseWindowPolicy", policy == 2 ? "WindowEnter" : "BannerClick");
  return 0;
}

int ORV_SetSelectPolicy(ORV_Display* d, int policy) {
  Set(d, "ORV.SelectWindowPolicy", policy == 2 ? "WindowEnter" : "BannerClick");
  return 0;
}

// The hint shows only at start: the live value stays the one Orvane
// started with, and the report tells that one.
int ORV_StartupHintOn(ORV_Display* d) {
  ORV_UpdateXdefaults(d, "ORV.HintEnable", TrueFalse(true));
  return 0;
}

int ORV_StartupHintOff(ORV_Display* d) {
  ORV_UpdateXdefaults(d, "ORV.HintEnable", TrueFalse(false));
  return 0;
}

int ORV_AskForInfos(ORV_Display* d, const ORV_WireTimes& times) {
  const ORV_Settings& st = d->settings;
  const ORV_ScreenState& s = d->screens;
  ORV_SettingsReport r;
  std::vector<char> cwd(PATH_MAX);
  // ERANGE means that the path did not fit, so the buffer doubles. From 4096 bytes it can reach
  // 2097152, the first size above the limit of 1 << 20, and then the search ends.
  while (!getcwd(cwd.data(), cwd.size())) {
    if (errno != ERANGE || cwd.size() > (1u << 20)) {
      std::string tag;
      ORV_AppendInt(&tag, ChangeResource);
      // Only the first code of the report goes out; the -1 makes the dispatcher add AckError and
      // end the connection.
      SendReply(d, tag, times);
      return -1;
    }
    cwd.resize(cwd.size() * 2);
  }
  r.directory = cwd.data();
  r.gl = d->gl.gl_available;
  r.sound = ORV_IsSoundEnabled(d);
  r.left_handed = st.left_handed;
  r.fixed = st.fixed_panel;
  for (int i = 0; i < s.workspace_count; i++) {
    // The settings may hold fewer names than there are workspaces; the missing ones are reported
    // as empty.
    r.names.push_back(i < static_cast<int>(st.workspace_name.size())
                          ? ORV_TypedWorkspaceName(st.workspace_name[i])
                          : std::string());
    const bool has = i < static_cast<int>(st.background_pixmap.size()) && !st.background_pixmap[i].empty();
    r.backgrounds.push_back(has ? st.background_pixmap[i] : "None");
  }
  r.steps = st.transition_steps;
  PanelCoord(d, &r.x, &r.y);
  r.width = st.panel_width;
  r.bar = d->bar.bar_present;
  r.raise_policy = st.raise_window_policy;
  r.select_policy = st.select_window_policy;
  r.hint = st.hint_enable;
  return SendReply(d, ORV_ReportBytes(r), times);
}
