// Workspaces and switching, the overview window and its miniatures.
#pragma once

#include <X11/Xlib.h>

#include <vector>

struct ORV_Display;
struct ORV_Window;

// One workspace: its root background (None: the root keeps its own) and its
// cell in the overview window.
struct ORV_WorkspaceSlot {
  Pixmap background = None;
  Window cell = None;
};

struct ORV_ScreenState {
  int workspace_count = 0;
  int current_workspace = 0;
  std::vector<ORV_WorkspaceSlot> workspaces;
  // The client the last switch hid whose UnmapNotify has not come yet.
  Window pending_unmap = None;
  // The overview window, and its record while it is managed as a client
  // (null for a fixed panel).
  Window overview_window = None;
  ORV_Window* overview_record = nullptr;
};

// The workspace table at start: count from the resources, workspace 0 on
// show, one slot per workspace.
void ORV_InitWorkspaces(ORV_Display* d);
// Reads every workspace's background; workspace 0's goes on the root.
void ORV_LoadBackgrounds(ORV_Display* d);
// Builds the overview window; 0 or -1.
int ORV_InitScreenWindow(ORV_Display* d);

// The one way to change the workspace on show.
void ORV_ChangeScreen(ORV_Display* d, int from, int to);
void ORV_CirculateScreenLeft(ORV_Display* d);
void ORV_CirculateScreenRight(ORV_Display* d);
// Shows the windows of the current workspace and hides the others.
void ORV_MapScreen(ORV_Display* d);
// A drag of w by its title (or with Alt) ended dx, dy from where it began:
// 1 when it was dropped onto another workspace's overview cell.
int ORV_CheckIfOnChangeScreen(ORV_Display* d, ORV_Window* w, int dx, int dy);
// The client window's unmap came or it went away: switching may go on.
void ORV_ForgetPendingUnmap(ORV_Display* d, Window window);
// 1 when the record is the overview window managed as a client.
int ORV_IsOverviewWindow(ORV_Display* d, const ORV_Window* w);
// Events of an overview cell (nothing for other windows).
void ORV_DispatchScreen(ORV_Display* d, XEvent* ev, Window window);

// Overview refresh after any change of what a workspace shows; skip_quick
// leaves out the outline pass.
void ORV_UpdateScreenDescr(ORV_Display* d, int workspace, int skip_quick);
void ORV_UpdateScreenDescrAll(ORV_Display* d, int skip_quick);
// Stops every refresh thread at once and waits until each has stopped.
void ORV_TerminateUpdateScreenDescrThreads(ORV_Display* d);
// list_stable, under the overview lock: 0 while a record is added or removed.
void ORV_SetListStable(ORV_Display* d, unsigned char value);
