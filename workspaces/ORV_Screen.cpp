// Workspaces and the overview. Not built yet: one workspace table without an
// overview window; nothing switches, so every window stays on workspace 0
// unless its _WIN_WORKSPACE says otherwise.
#include "workspaces/ORV_Screen.hpp"

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"

void ORV_InitWorkspaces(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  s.current_workspace = 0;
  s.workspace_count = d->settings.nb_screens;
  s.workspaces.assign(s.workspace_count > 0 ? s.workspace_count : 0, ORV_WorkspaceSlot{});
  s.pending_unmap = None;
}

void ORV_LoadBackgrounds(ORV_Display* d) {
  const ORV_Settings& st = d->settings;
  ORV_ScreenState& s = d->screens;
  for (int i = 0; i < s.workspace_count && i < static_cast<int>(st.background_pixmap.size()); i++)
    if (ORV_ReadBackground(d, st.background_pixmap[i], i) == -1)
      ORV_Error(nullptr, "Error while reading backgrounds");
  if (!s.workspaces.empty() && s.workspaces[0].background != None) {
    XSetWindowBackgroundPixmap(d->display, d->root, s.workspaces[0].background);
    XClearWindow(d->display, d->root);
  }
}

int ORV_InitScreenWindow(ORV_Display*) { return 0; }
void ORV_ChangeScreen(ORV_Display*, int, int) {}
void ORV_CirculateScreenLeft(ORV_Display*) {}
void ORV_CirculateScreenRight(ORV_Display*) {}
void ORV_MapScreen(ORV_Display*) {}
int ORV_CheckIfOnChangeScreen(ORV_Display*, ORV_Window*, int, int) { return 0; }

void ORV_ForgetPendingUnmap(ORV_Display* d, Window window) {
  if (d->screens.pending_unmap == window) d->screens.pending_unmap = None;
}

int ORV_IsOverviewWindow(ORV_Display* d, const ORV_Window* w) {
  return w && w == d->screens.overview_record;
}

void ORV_DispatchScreen(ORV_Display*, XEvent*, Window) {}
void ORV_UpdateScreenDescr(ORV_Display*, int, int) {}
void ORV_UpdateScreenDescrAll(ORV_Display*, int) {}
void ORV_TerminateUpdateScreenDescrThreads(ORV_Display*) {}
void ORV_SetListStable(ORV_Display* d, unsigned char value) { d->list_stable = value; }
