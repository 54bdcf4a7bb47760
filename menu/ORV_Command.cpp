// Menu actions and the children of the window manager.
#include "menu/ORV_Command.hpp"

#include <signal.h>
#include <spawn.h>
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

// Starts shell commands in children, carries out the menu's built-in actions, and can replace the
// process by another program. A chosen entry enters through ORV_LaunchCommand, which tries the
// switch label first, then the markers, and hands what is left to ORV_SpawnShell. A switch is
// confirmed by a question and its program looked up before the exec; if either the lookup or the
// exec fails, the window manager takes up its former mode again.
extern char** environ;

namespace {

// The error is passed in as an errno value, since one caller has it from errno and the other from
// a return code.
void ReportFailure(const std::string& message, int error, bool log) {
  if (log) ORV_Error(nullptr, message.c_str());
  fprintf(stderr, "%s: %s\n", message.c_str(), strerror(error));
}

// The regular-file test matters because a directory with search permission also passes access with
// X_OK.
bool Executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

pid_t ORV_SpawnShell(ORV_Display* d, const std::string& command, ORV_SpawnReport report) {
  // The environment of the window manager, with the screen's own display.
  std::vector<std::string> env;
  const bool named = d && d->has_display_name;
  // The inherited DISPLAY is left out so that the one added below is the only entry. The 8
  // characters compared include the "=", so a variable such as DISPLAYS is kept.
  for (char** e = environ; e && *e; e++)
    if (!named || strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  if (named) env.push_back("DISPLAY=" + d->display_name);
  std::vector<char*> envp;
  // Pointers are taken only once env is complete: a later push_back could move the strings and
  // leave them dangling.
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  // posix_spawn rather than fork: the window manager has threads, and a
  // forked child could only make async-signal-safe calls before exec.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // SIGPIPE is ignored here, and an ignored signal would stay ignored.
  for (int sig : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
  // A child inherits the signal mask of the thread that spawns it; the empty mask lets it receive
  // every signal.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command.c_str()),
                  nullptr};
  const char* home = getenv("HOME");
  const bool with_home = home && *home;
  pid_t pid = -1;
  int rc;
  {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of directory happens in the child, so the window manager's own directory, shared
    // by its threads, stays as it is.
    if (with_home) posix_spawn_file_actions_addchdir_np(&actions, home);
    rc = posix_spawnp(&pid, "sh", &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
  }
  // A home that cannot be entered leaves the command where the window
  // manager runs, as a failed change of directory in the child would.
  if (rc != 0 && with_home) rc = posix_spawnp(&pid, "sh", nullptr, &attr, argv, envp.data());
  posix_spawnattr_destroy(&attr);
  // posix_spawnp returns its error number instead of setting errno, hence rc is what gets
  // reported.
  if (rc != 0) {
    ReportFailure("Erreur d'execution de " + command + " ", rc, report == ORV_SpawnReport::Log);
    return -1;
  }
  return pid;
}

// Leading assignments and "exec" are passed over to reach the program: in "LANG=C exec twm -v" the
// word looked up is "twm". A quote, "$" or ";" in any word, even an argument, ends the judgement
// with true.
bool ORV_SwitchProgramFound(const std::string& command, const char* path) {
  static const char kPlain[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-";
  std::vector<std::string> words;
  size_t at = 0;
  while (at < command.size()) {
    while (at < command.size() && (command[at] == ' ' || command[at] == '\t')) at++;
    const size_t begin = at;
    while (at < command.size() && command[at] != ' ' && command[at] != '\t') at++;
    if (at > begin) words.push_back(command.substr(begin, at - begin));
  }
  for (const std::string& w : words)
    if (w.find_first_not_of(kPlain) != std::string::npos) return true;  // the shell's business
  size_t i = 0;
  for (; i < words.size(); i++) {
    const std::string& w = words[i];
    const size_t eq = w.find('=');
    // A "/" before the "=" makes the word a path, not an assignment: "A=/x" is passed over, "/a=b"
    // is the program. Without a slash find gives npos, which is greater than eq.
    const bool assignment = eq != std::string::npos && eq > 0 && w.find('/') > eq;
    if (w != "exec" && !assignment) break;
  }
  if (i == words.size()) return false;  // the shell would start nothing and end
  const std::string& program = words[i];
  // As in the shell, a name with a slash is not searched for in PATH.
  if (program.find('/') != std::string::npos) return Executable(program);
  const std::string dirs = path ? path : "/bin:/usr/bin";
  size_t from = 0;
  for (;;) {
    const size_t colon = dirs.find(':', from);
    // An empty element stands for the current directory: "/bin::/usr/bin" tries /bin, then ".",
    // then /usr/bin.
    const std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (Executable((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
    if (colon == std::string::npos) return false;
    from = colon + 1;
  }
}

void ORV_RereadMenu(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  for (Pixmap* p : {&m.menu_background, &m.menu_selected, &m.submenu_pixmap, &m.submenu_mask}) {
    if (*p != None) XFreePixmap(d->display, *p);
    *p = None;
  }
  ORV_FreeMenu(d);
  // Cleared before the read, so a menu file that cannot be read leaves the menu unavailable.
  d->menu_ready = 0;
  if (ORV_InitMenu(d) == 0) d->menu_ready = 1;
}

void ORV_SwitchTo(ORV_Display* d, const std::string& command, const std::string& label) {
  const std::string question = label + " ?";
  if (ORV_Question(d, question.c_str()) != 0) return;
  const int mode = d->mode;
  d->mode = ORV_MODE_SWITCH_WM;
  if (d->threads_enabled) ORV_TerminatePointerThread(d);
  // The error reported when the lookup fails and no exec is tried.
  int error = ENOENT;
  if (ORV_SwitchProgramFound(command, getenv("PATH"))) {
    // Requests still in Xlib's buffer would be lost when the exec replaces the process.
    XFlush(d->display);
    // The new program gets the signals as a program expects them.
    struct sigaction pipe_action = {}, before = {};
    pipe_action.sa_handler = SIG_DFL;
    sigemptyset(&pipe_action.sa_mask);
    // Ignored signals and the signal mask both survive an exec, so they are reset first. The old
    // values are kept to be put back if the exec fails.
    sigaction(SIGPIPE, &pipe_action, &before);
    sigset_t none, mask;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, &mask);
    // Returns only on failure; errno is saved at once, before the restoring calls can change it.
    execlp("sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    error = errno;
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGPIPE, &before, nullptr);
  }
  ReportFailure("Cannot execute " + command + " ", error, true);
  d->mode = mode;
  ORV_PointerInit(d);
}

void ORV_LaunchCommand(ORV_Display* d, const std::string& command, const std::string& swit) {
  if (command.empty()) return;
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_SelectInMenu));
  // Tested before the markers, so an entry with a switch label is a switch whatever its command
  // says.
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
  // The result can be dropped: a failed start has already been reported and logged.
  ORV_SpawnShell(d, command, ORV_SpawnReport::Log);
}
