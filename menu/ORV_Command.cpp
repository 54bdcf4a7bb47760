// Menu actions and the children of the window manager.
#include "menu/ORV_Command.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ORV_Desktop.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "menu/ORV_Menu.hpp"
#include "sound/ORV_Sound.hpp"
#include "wm/ORV_Session.hpp"
#include "zoom/ORV_Pointer.hpp"

// Turns the command and label a menu closed with into one action. A non-empty label wins and leads
// to the process switch; otherwise the command is compared with the exit, reread and session
// markers, and what matches none of them goes to the shell. Switching, exiting and saving go on
// only when the question returns 0.
extern char** environ;

void ORV_RereadMenu(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  for (Pixmap* p : {&m.menu_background, &m.menu_selected, &m.submenu_pixmap, &m.submenu_mask}) {
    if (*p != None) XFreePixmap(d->display, *p);
    *p = None;
  }
  ORV_FreeMenu(d);
  // Cleared before the read: when the file cannot be read, the flag stays 0 and the tree stays
  // empty.
  d->menu.menu_ready = 0;
  if (ORV_InitMenu(d) == 0) d->menu.menu_ready = 1;
}

void ORV_SwitchTo(ORV_Display* d, const std::string& command, const std::string& label) {
  const std::string question = label + " ?";
  if (ORV_Question(d, question.c_str()) != 0) return;
  const int mode = d->interaction.mode;
  ORV_SetMode(d, ORV_MODE_SWITCH_WM);
  if (d->threads_enabled) ORV_TerminatePointerThread(d);
  // Reported as it stands when the search finds no program, since exec is then not tried.
  int error = ENOENT;
  if (ORV_SwitchProgramFound(command, getenv("PATH"))) {
    // Requests still in Xlib's buffer would be lost with this process image once exec succeeds.
    XFlush(d->display);
    // The new program gets the signals as a program expects them.
    struct sigaction pipe_action = {}, before = {};
    pipe_action.sa_handler = SIG_DFL;
    sigemptyset(&pipe_action.sa_mask);
    sigaction(SIGPIPE, &pipe_action, &before);
    // The signal mask passes through exec unchanged, so it is emptied first and put back if exec
    // returns.
    sigset_t none, mask;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, &mask);
    execlp("sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // exec returns only on failure; errno is kept before the restoring calls can change it.
    error = errno;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGPIPE, &before, nullptr);
  }
  ORV_ReportChildFailure("Cannot execute " + command + " ", error, true);
  ORV_SetMode(d, mode);
  ORV_PointerInit(d);
}

void ORV_LaunchCommand(ORV_Display* d, const std::string& command, const std::string& swit) {
  if (command.empty()) return;
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_SelectInMenu));
  if (!swit.empty()) {
    ORV_SwitchTo(d, command, swit);
    return;
  }
  if (command == ORV_EXIT_MARKER) {
    if (ORV_Question(d, "Do you really want to exit ?") != 0) return;
    ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_SessionEnd));
    // The player of that sound is heard to its end.
    if (d->threads_enabled) ORV_WaitSoundEnd();
    std::exit(0);
  }
  if (command == ORV_REREAD_MARKER) {
    ORV_RereadMenu(d);
    return;
  }
  if (command == ORV_SESSION_MARKER) {
    if (ORV_Question(d, "Save the session for this display ?") != 0) return;
    if (ORV_SaveSession(d) == -1) ORV_Error(d, "Error while saving the session");
    return;
  }
  ORV_SpawnShell(d, command, ORV_SpawnReport::Log);
}
