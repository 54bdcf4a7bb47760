#include "core/ORV_Child.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"

extern char** environ;

int ORV_StartChild(const ORV_ChildSpec& child, pid_t* pid) {
  std::vector<char*> argv;
  for (const std::string& a : child.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (child.env) {
    for (const std::string& e : *child.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // SIGPIPE is ignored here, and an ignored signal would stay ignored.
  for (int sig : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (child.own_group) {
    posix_spawnattr_setpgroup(&attr, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&attr, flags);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!child.directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, child.directory.c_str());
  const int rc = posix_spawnp(pid, argv[0], &actions, &attr, argv.data(),
                              child.env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return rc;
}

void ORV_ReportChildFailure(const std::string& message, int error, bool log) {
  if (log) ORV_Error(nullptr, message.c_str());
  fprintf(stderr, "%s: %s\n", message.c_str(), strerror(error));
}

namespace {

bool Executable(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

pid_t ORV_SpawnShell(ORV_Display* d, const std::string& command, ORV_SpawnReport report) {
  // The environment of the window manager, with the screen's own display.
  std::vector<std::string> env;
  const bool named = d && d->has_display_name;
  for (char** e = environ; e && *e; e++)
    if (!named || strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  if (named) env.push_back("DISPLAY=" + d->display_name);

  ORV_ChildSpec child;
  child.argv = {"sh", "-c", command};
  child.env = &env;
  const char* home = getenv("HOME");
  if (home && *home) child.directory = home;
  pid_t pid = -1;
  int rc = ORV_StartChild(child, &pid);
  // A home that cannot be entered leaves the command where the window
  // manager runs, as a failed change of directory in the child would.
  if (rc != 0 && !child.directory.empty()) {
    child.directory.clear();
    rc = ORV_StartChild(child, &pid);
  }
  if (rc != 0) {
    ORV_ReportChildFailure("Erreur d'execution de " + command + " ", rc, report == ORV_SpawnReport::Log);
    return -1;
  }
  return pid;
}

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
    const bool assignment = eq != std::string::npos && eq > 0 && w.find('/') > eq;
    if (w != "exec" && !assignment) break;
  }
  if (i == words.size()) return false;  // the shell would start nothing and end
  const std::string& program = words[i];
  if (program.find('/') != std::string::npos) return Executable(program);
  const std::string dirs = path ? path : "/bin:/usr/bin";
  size_t from = 0;
  for (;;) {
    const size_t colon = dirs.find(':', from);
    const std::string dir = dirs.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
    if (Executable((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
    if (colon == std::string::npos) return false;
    from = colon + 1;
  }
}

