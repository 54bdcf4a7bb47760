// What the menu, the launch icons and the session start: shell commands in
// children, the built-in actions of the menu, and the switch to another
// program in place of the window manager.
#pragma once

#include <sys/types.h>

#include <string>

struct ORV_Display;

// Where a child that cannot be started is reported: always on standard
// error, and in the error log too unless only on standard error.
enum class ORV_SpawnReport { Log, StderrOnly };

// Starts "sh" "-c" command in the directory named by HOME, with DISPLAY set
// to the screen's display name, and returns at once: the child is never
// waited for (exited children vanish by themselves). Returns its id, or -1
// after "Erreur d'execution de %s " was reported.
pid_t ORV_SpawnShell(ORV_Display* d, const std::string& command, ORV_SpawnReport report);

// Carries out the action the menu closed with: nothing for an empty
// command, a switch when swit holds a label, the three markers, or a
// shell command.
void ORV_LaunchCommand(ORV_Display* d, const std::string& command, const std::string& swit);
// Asks "<label> ?", then replaces the process by "sh" "-c" command. When
// that cannot be done it logs "Cannot execute %s " and goes on.
void ORV_SwitchTo(ORV_Display* d, const std::string& command, const std::string& label);
// Frees the tree and the menu pixmaps and reads the file again; the menu is
// available again only when that read succeeds.
void ORV_RereadMenu(ORV_Display* d);

// Whether the shell would find the program a command starts, for a
// PATH value (null: the shell's default). Commands whose first words the
// shell would interpret (quotes, expansions, operators) cannot be judged
// and count as found. After the switch there is no window manager to come
// back to, so a program that is not there must be caught before; a session
// entry whose program is not there waits for no window.
bool ORV_SwitchProgramFound(const std::string& command, const char* path);
