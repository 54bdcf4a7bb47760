// Command line, display threads, managing one screen and its main loop.
#pragma once

#include <X11/Xlib.h>

#include <string>

struct ORV_Display;

struct ORV_Options {
  std::string display_name;
  unsigned char one_display = 0;
  unsigned char no_rc = 0;
  unsigned char replace = 0;  // take over from a window manager that honours the selection
};
// The process's command line, read once by main.
extern ORV_Options& options;

// 0, or -1 after logging the first bad argument.
int ORV_ReadOptions(ORV_Options* o, int argc, char** argv);
// Number of screens of the display that can be opened.
int ORV_AreMultipleDisplays(const char* name);
// One display thread per openable screen; returns when all have ended.
void ORV_StartMultipleDisplays(const char* name);
// Body of a display thread: a fresh threaded context for that screen.
void ORV_StartDisplay(std::string name);
// Initialises the screen and runs the main loop. Returns only on failure:
// 0 when the screen could not be initialised (with threads), -1 when its
// windows could not be scanned.
int ORV_ManageDisplay(ORV_Display* d, const char* name);

// Serves X events and the control panel until the process ends.
void ORV_MainLoop(ORV_Display* d);
// One pass of the loop: waits (timeout_ms at most, -1: no bound), then
// serves one panel request, or accepts a panel and handles one X event with
// `handler` (ORV_Dispatch in the program). Returns 1 when it did something.
using ORV_EventHandler = void (*)(ORV_Display* d, XEvent* ev);
// `idle`, when given, runs first whenever no event is queued (work the
// handlers deferred).
int ORV_MainLoopPass(ORV_Display* d, int timeout_ms, ORV_EventHandler handler,
                     void (*idle)(ORV_Display* d) = nullptr);
// 1 for the event types the loop drops without dispatching.
int ORV_IsDroppedEvent(int type);
// Makes Xlib discard those events as it reads them, so they never take room
// in its queue (MappingNotify excepted: Xlib's own conversion stays).
void ORV_DropAtTheWire(Display* dpy);
