// Client records, the stacking-ordered list and the client's ICCCM properties.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "wm/ORV_Window.hpp"

struct ORV_Display;

// The client list is relinked here only. Adding and removing a record stop
// every background thread first (ORV_TerminateAllThreads); moving one to an
// end stops the title and overview threads. Moving to the top does nothing
// when the record is there already; moving to the bottom always stops them.
void ORV_ListInsertTop(ORV_Display* d, ORV_Window* w);
void ORV_ListRemove(ORV_Display* d, ORV_Window* w);
void ORV_ListMoveTop(ORV_Display* d, ORV_Window* w);
void ORV_ListMoveBottom(ORV_Display* d, ORV_Window* w);

// Creates a cleared record for the client window and links it at the top.
// Returns 0.
int ORV_AllocWindow(ORV_Display* d, Window window, ORV_Window** out);
// The record of a client window, or nullptr.
ORV_Window* ORV_GetSWin(ORV_Display* d, Window window);
// Reads every property; -1 only when the client's attributes cannot be read.
int ORV_GetAtoms(ORV_Display* d, ORV_Window* w);

void ORV_GetWinName(ORV_Display* d, ORV_Window* w);
int ORV_GetIconName(ORV_Display* d, ORV_Window* w);
void ORV_GetNormalHints(ORV_Display* d, ORV_Window* w);
void ORV_GetHints(ORV_Display* d, ORV_Window* w);
void ORV_GetTransient(ORV_Display* d, ORV_Window* w);
int ORV_GetColormaps(ORV_Display* d, ORV_Window* w);
void ORV_GetProtocols(ORV_Display* d, ORV_Window* w);

// Publishes wm_state as WM_STATE and keeps the save set in step with it.
void ORV_SendWindowState(ORV_Display* d, ORV_Window* w);

// The record's hints after a fresh WM_NORMAL_HINTS: position and size come
// from the property only once initialisation is over and the client asks
// for them; the size is clamped to the min/max; equal min and max on either
// axis drop the width increment.
XSizeHints ORV_AdjustNormalHints(const XSizeHints& current, const XSizeHints& property,
                                 bool initialised);
// A client's WM_NORMAL_HINTS bounded to what X can express, before any
// arithmetic: positions to 16 bits, sizes to 1 (width, height) or 0 .. 32767.
XSizeHints ORV_ClampSizeHints(const XSizeHints& property);
