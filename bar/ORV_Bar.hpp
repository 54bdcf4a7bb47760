// The root bar: a cell per framed window, the "Quit" and "Move" command
// cells, the activity indicator, and the layout thread.
#pragma once

#include <X11/Xlib.h>

struct ORV_Display;
struct ORV_Window;

struct ORV_BarState {
  unsigned char bar_present = 0;  // 1 while the bar exists
  int bar_height = 0;
  Window bar_window = None;
  Window quit_cell = None, move_cell = None;
  Window activity_window = None;
  unsigned char bar_move_pending = 0;  // the "Move" command's drag is under way
};

// The bar at start: none with ORV.BarUnmapped, else built by ORV_InitBar
// ("Error while initializing the root bar" when that fails); the icons start
// below it.
void ORV_SetupBar(ORV_Display* d);
// Builds the root bar; 0, or -1 when it cannot be built.
int ORV_InitBar(ORV_Display* d);
// Moves the bar out of the way of a full-width window mapped without a frame.
void ORV_AdjustBar(ORV_Display* d, Window window);
// Asks for a new layout of all cells after a pause that later requests restart.
void ORV_UpdateBar(ORV_Display* d);
// Cancels a pending layout and waits until its thread has stopped.
void ORV_TerminateUpdateBar(ORV_Display* d);
// A window's cell: created (not shown), destroyed, redrawn at once.
void ORV_AddWindowBar(ORV_Display* d, ORV_Window* w);
void ORV_DeleteWindowBar(ORV_Display* d, ORV_Window* w);
void ORV_UpdateBarCell(ORV_Display* d, ORV_Window* w);
// Redraws a window's cell raised (1) or pressed (0), as the focus moves.
void ORV_BarHighlight(ORV_Display* d, ORV_Window* w, int raised);
// Moves the bar, and the icons with it, by dy.
void ORV_MoveBarRelative(ORV_Display* d, int dy);
// Start and end of the "Move" command's window-move mode.
void ORV_BarMoveWindow(ORV_Display* d);
void ORV_BarEndMoveWindow(ORV_Display* d);
// Event handlers of a window cell, a command cell and the activity area.
void ORV_Dispatch_Bar(ORV_Display* d, XEvent* ev, ORV_Window* w);
void ORV_Dispatch_BarCommand(ORV_Display* d, XEvent* ev, Window cell);
void ORV_Dispatch_BarActivity(ORV_Display* d, XEvent* ev);
// Paints the next dot of the activity indicator; called for every event.
void ORV_UpdateActivity(ORV_Display* d);
