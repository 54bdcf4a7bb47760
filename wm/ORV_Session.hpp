// Session save and restore: the commands that started the applications of
// a display, each with the workspace its window was on.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct ORV_Display;
struct ORV_Window;

struct ORV_SessionEntry {
  std::string command;
  int workspace = 0;
  // Until when a new window may claim it; set when its command is started.
  std::chrono::steady_clock::time_point until{};
  bool operator==(const ORV_SessionEntry&) const = default;
};

// How long an entry waits for its window: generous for a program that is
// slow to start, short of a window of the same command opened much later.
constexpr std::chrono::seconds ORV_SESSION_WAIT{60};

struct ORV_SessionState {
  // The saved commands still waiting for their window, head first (the
  // reverse of the file's order); each serves one window.
  std::vector<ORV_SessionEntry> entries;
};

// A line of the file, newline included, is at most this long; a longer one
// would be read as two, the second a command of its own, so none is written
// and one found is skipped whole.
constexpr size_t ORV_SESSION_LINE_MAX = 1023;
constexpr size_t ORV_SESSION_MAX_ENTRIES = 1024;

// Reads the saved session of the display into the session list and starts
// its commands; a missing file leaves the list empty.
void ORV_RestoreSession(ORV_Display* d);
// Starts every command of the list, head first. An entry whose command
// does not start (no shell, or a program the shell would not find) is
// forgotten at once; the others wait ORV_SESSION_WAIT for their window.
void ORV_LaunchSession(ORV_Display* d);
// Moves a newly adopted window to its saved workspace when its command
// matches an entry still waiting, which is then used up.
void ORV_CheckSession(ORV_Display* d, ORV_Window* w);
// Writes the session file; 0, or -1 after "Cannot open file %s".
int ORV_SaveSession(ORV_Display* d);

// ---- Pure helpers (no display) ----

// "%s/.Orvanesession-%s" from home and the display name, or
// "%s/.Orvanesession" without a name.
std::string ORV_SessionPath(const std::string& home, const std::string& display_name, bool has_name);
// Trailing spaces and newlines removed in place.
void ORV_RemoveEndSpaces(char* text);
void ORV_RemoveEndSpaces(std::string* text);
// One WM_COMMAND word as the shell must read it back: plain words as they
// are, any other in single quotes. Any X client sets WM_COMMAND, and the
// file is run by the shell. The command's name is also quoted when the
// shell would take it for an assignment (`A=b`) or a reserved word.
std::string ORV_SessionWord(std::string_view word, bool command_name = false);
// The words as the session file holds them: each one made safe, joined by
// single spaces. Also what a new window's WM_COMMAND is compared as.
std::string ORV_SessionCommand(const std::vector<std::string>& words);
// The file's line for a window on a workspace: the workspace, a space and
// every word followed by a space, then a newline. Empty when the command
// cannot be saved: no word, a newline in a word, or too long a line.
std::string ORV_SessionLine(long workspace, const std::vector<std::string>& words);
// The entries of a file's text, head first. Only lines as the window
// manager writes them count: a workspace field of decimal digits (or
// empty), a space, a command. The numbers (from 1) of the other lines go
// to *skipped.
std::vector<ORV_SessionEntry> ORV_ParseSession(std::string_view text,
                                               std::vector<size_t>* skipped = nullptr);
// The words of a WM_COMMAND value (NUL-separated, the last NUL optional).
std::vector<std::string> ORV_CommandWords(std::string_view value);
