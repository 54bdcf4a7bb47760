// Restart after a crash.
#pragma once

#include <string>
#include <vector>

// Installs ORV_SignalHandler for SIGSEGV and SIGBUS and prepares a restart
// of the running binary with "-norc"; the first thing the program does.
void ORV_InitSigCore();
// Logs the crash, leaves a core image in /tmp and, 5 seconds later, replaces
// the process with the prepared command (the same process id, no shell).
void ORV_SignalHandler(int signal_number);

// The connection of a managed screen: a crash lets go of it at once (the
// server then serves the clients' map requests itself until the restart
// claims the root again). Up to 64 screens are remembered.
void ORV_RegisterScreenConnection(int fd);
// Before the connection of a screen given up is closed.
void ORV_ForgetScreenConnection(int fd);
// Installs the handler of a lost X connection: after a crash was caught it
// holds the calling thread until the restart replaces the process; before,
// it ends the program as Xlib's own handler does.
void ORV_InstallIOErrorHandler();

// The running binary's absolute path, from /proc/self/exe; `fallback` made
// absolute when that cannot be read.
std::string ORV_RunningBinary(const std::string& fallback);
// The restart's arguments: argv0, the display in use and -onedisplay as the
// crashed instance had them, then -norc.
std::vector<std::string> ORV_RestartArguments(const std::string& argv0,
                                              const std::string& display_name,
                                              bool one_display);
// What the handler executes: program with arguments (argv[0] first). Built
// here, at start, because the handler may not allocate.
void ORV_PrepareRestart(const std::string& program, const std::vector<std::string>& arguments);
