// What the menu, the launch icons and the session start: shell commands in
// children, the built-in actions of the menu, and the switch to another
// program in place of the window manager.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/ORV_Child.hpp"

struct ORV_Display;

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

