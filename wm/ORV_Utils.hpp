// Window operations on client records: moving, resizing, stacking with
// transients, the bar, maximising, focus; geometry and pointer helpers.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "core/ORV_Types.hpp"

struct ORV_Display;
struct ORV_Window;

// The raise or lower in progress and the records it restacked already.
struct ORV_RestackState {
  std::vector<const ORV_Window*> restacked;
  int depth = 0;
};

// ---- Geometry and pointer (0 / -1, or 1 / 0 for the predicates) ----
int ORV_WindowPos(ORV_Display* d, Window w, int* x, int* y);
int ORV_WindowDim(ORV_Display* d, Window w, int* width, int* height);
int ORV_WindowPosDim(ORV_Display* d, Window w, int* x, int* y, int* width, int* height);
// Stores the client's x, y, width, height in the record's hints.
int ORV_GetWinSize(ORV_Display* d, ORV_Window* win);
// The parent of a window through *parent; -1 when it cannot be queried.
int ORV_ParentWindow(ORV_Display* d, Window w, Window* parent);
int ORV_QueryPointer(ORV_Display* d, int* root_x, int* root_y);
// 1 when 0 <= x <= width and 0 <= y <= height of the window.
int ORV_CoordInWindow(ORV_Display* d, Window w, int x, int y);
// 1 when the pointer is in the client's rectangle or, framed, in its title's.
int ORV_PointerInWindow(ORV_Display* d, ORV_Window* win);
// The same for a root point already known.
int ORV_PointInWindow(ORV_Display* d, ORV_Window* win, int root_x, int root_y);
// Highest framed record on the current workspace under a root point, or null.
ORV_Window* ORV_PointerWhichWindow(ORV_Display* d, int root_x, int root_y);

// ---- The geometry model ----
// Moves and/or resizes the client to r and records it in the model.
void ORV_ConfigureClient(ORV_Display* d, ORV_Window* win, const ORV_Rect& r);
// The model's rectangle of the client, read from the server once when the
// model does not know it yet; false when the window cannot be read.
bool ORV_ClientGeometry(ORV_Display* d, ORV_Window* win, ORV_Rect* r);
// A ConfigureNotify of the client itself: the model follows the server
// unless the notification is older than our last configure.
void ORV_ClientConfigured(ORV_Display* d, ORV_Window* win, const XConfigureEvent& ev);

// ---- Operations on records ----
void ORV_MoveRelative(ORV_Display* d, ORV_Window* win, int dx, int dy);

// Result bits of the resize operations.
enum : int { ORV_REFUSED_WIDTH = 1, ORV_REFUSED_HEIGHT = 2 };
int ORV_ResizeRelative_g(ORV_Display* d, ORV_Window* win, int dx, int dy);         // bottom-left
int ORV_ResizeRelative_d(ORV_Display* d, ORV_Window* win, int dx, int dy);         // bottom-right
int ORV_RevertResizeRelative_g(ORV_Display* d, ORV_Window* win, int dx, int dy);   // top-right
int ORV_RevertResizeRelative_d(ORV_Display* d, ORV_Window* win, int dx, int dy);   // top-left
int ORV_CheckNewSizeWidth(ORV_Display* d, ORV_Window* win, int width);
int ORV_CheckNewSizeHeight(ORV_Display* d, ORV_Window* win, int height);
void ORV_DefineResize(ORV_Display* d, ORV_Window* win, int dx, int dy, int* rdx, int* rdy);

void ORV_RaiseWindow(ORV_Display* d, ORV_Window* win, unsigned char force);
void ORV_RaiseRevertWindow(ORV_Display* d, ORV_Window* win, unsigned char force);
void ORV_RaiseUnmappedWindow(ORV_Display* d, ORV_Window* win);
void ORV_RaiseRevertUnmappedWindow(ORV_Display* d, ORV_Window* win);
void ORV_LowerWindow(ORV_Display* d, ORV_Window* win);
void ORV_LowerRevertWindow(ORV_Display* d, ORV_Window* win);
void ORV_ToBarWindow(ORV_Display* d, ORV_Window* win);
// What the close button does: WM_DELETE_WINDOW when the client takes part
// in it, the exit question for the overview, the hint closed, else the
// client killed.
void ORV_CloseWindow(ORV_Display* d, ORV_Window* win);
void ORV_MaximizeWindow(ORV_Display* d, ORV_Window* win);
// win null: every framed record from the top.
void ORV_RecoverWindow(ORV_Display* d, ORV_Window* win);
// win null: focus to nobody (pointer root).
void ORV_InputWindow(ORV_Display* d, ORV_Window* win, Time time);
int ORV_SendConfigure(ORV_Display* d, Window client);
// The same with the client's geometry known (the model, or a request just applied).
int ORV_SendConfigure(ORV_Display* d, Window client, const ORV_Rect& r);
void ORV_CurrentScreenToWin(ORV_Display* d, ORV_Window* win);
// Stacking part of a configure request (stack_mode: Above, Below, ...).
void ORV_CycleWindow(ORV_Display* d, ORV_Window* win, Window sibling, int stack_mode);

// Stops and joins every thread that walks the client list.
void ORV_TerminateAllThreads(ORV_Display* d);
// The overview refresh after a change of one window: every workspace for a
// window on all of them, else the current one.
void ORV_RefreshOverviewFor(ORV_Display* d, const ORV_Window* w);
// The same for a window that may be on a hidden workspace (its own unmap or
// configure, its icon): the cell of the window's own workspace.
void ORV_RefreshOverviewOf(ORV_Display* d, const ORV_Window* w);

// ---- Pure helpers (no display) ----
// Increment rounding; has_inc is the resize-increment flag.
void ORV_RoundToIncrements(bool has_inc, int inc_w, int inc_h, int dx, int dy, int* rdx,
                           int* rdy);

// The size limits that the resize checks apply.
struct ORV_SizeLimits {
  int smallest_w = 0, smallest_h = 0;
  bool has_min = false, has_max = false;
  int min_w = 0, min_h = 0, max_w = 0, max_h = 0;
};
bool ORV_WidthAllowed(const ORV_SizeLimits& l, int w);
bool ORV_HeightAllowed(const ORV_SizeLimits& l, int h);

// The four resize operations, by the corner that follows the pointer.
enum ORV_ResizeCorner : int {
  ORV_RESIZE_BOTTOM_LEFT,   // _g
  ORV_RESIZE_BOTTOM_RIGHT,  // _d
  ORV_RESIZE_TOP_RIGHT,     // Revert _g
  ORV_RESIZE_TOP_LEFT,      // Revert _d
};
// New client geometry for a resize; refused axes (result bits) keep their
// size and edge. *out_dx, *out_dy receive the accepted displacement.
int ORV_ResizeGeometry(ORV_ResizeCorner corner, const ORV_SizeLimits& l, ORV_Rect in, int dx,
                       int dy, ORV_Rect* out, int* out_dx, int* out_dy);
