// Children of the window manager: how each one is started.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ORV_Display;

// What a child is started with. posix_spawn rather than fork: the window
// manager has threads, and a forked child could only make async-signal-safe
// calls before exec. The signal mask is empty and the signals the window
// manager catches or ignores are at their defaults in the child.
struct ORV_ChildSpec {
  std::vector<std::string> argv;     // argv[0] is looked up in PATH
  const std::vector<std::string>* env = nullptr;  // null: the window manager's
  std::string directory;             // empty: where the window manager runs
  bool own_group = false;            // a process group of its own
};
// 0 and the child's id in *pid, or the error posix_spawn gave.
int ORV_StartChild(const ORV_ChildSpec& child, pid_t* pid);

// Where a child that cannot be started is reported: always on standard
// error, and in the error log too unless only on standard error.
enum class ORV_SpawnReport { Log, StderrOnly };
// The report: the message on standard error with the error's text, and in
// the log when `log`.
void ORV_ReportChildFailure(const std::string& message, int error, bool log);

// Starts "sh" "-c" command in the directory named by HOME, with DISPLAY set
// to the screen's display name, and returns at once: the child is never
// waited for (exited children vanish by themselves). Returns its id, or -1
// after "Erreur d'execution de %s " was reported.
pid_t ORV_SpawnShell(ORV_Display* d, const std::string& command, ORV_SpawnReport report);

// Whether the shell would find the program a command starts, for a
// PATH value (null: the shell's default). Commands whose first words the
// shell would interpret (quotes, expansions, operators) cannot be judged
// and count as found. After the switch there is no window manager to come
// back to, so a program that is not there must be caught before; a session
// entry whose program is not there waits for no window.
bool ORV_SwitchProgramFound(const std::string& command, const char* path);
