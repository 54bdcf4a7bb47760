// Grabbed keys, the keyboard handler and the drag bookkeeping of the handlers.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;
struct ORV_Window;

struct ORV_KeyboardState {
  // Bookkeeping of the event handlers (the press and the drag are the
  // interaction's, core/ORV_Interaction).
  Window save_win = (Window)-1;                // client of the last primary title press
  Time save_time = 0;                          // server time of that press
  ORV_Window* win_to_grab = nullptr;           // moved by a root drag in move mode
  unsigned char tooltipIgnoreLeave = 0;
  // The keyboard move mode: Alt_L held, or the bar's "Move" command.
  unsigned char move_mode = 0;
};

// Turns the keyboard move mode on or off (the bar's "Move" command).
void ORV_SetMoveMode(ORV_Display* d, bool on);

// Grabs Alt_L, F15 and F17 on the window with any modifiers.
void ORV_GrabKeys(ORV_Display* d, Window w);
// 1 when the event was a key event (all are consumed), 0 otherwise.
int ORV_DispatchKey(ORV_Display* d, XEvent* ev);
