// Workspaces: the table, the switch, the pass that shows the windows of the
// workspace on show and hides the others, and a window dropped onto a cell.
#include "workspaces/ORV_Screen.hpp"

#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <vector>

#include "bar/ORV_Bar.hpp"
#include "bar/ORV_Icons.hpp"
#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "sound/ORV_Sound.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Gnome.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"

namespace {

// The cell's look for a workspace on show or not, drawn at once.
void set_cell_look(ORV_Display* d, int workspace, bool on_show) {
  ORV_ScreenState& s = d->screens;
  if (workspace < 0 || workspace >= static_cast<int>(s.workspaces.size())) return;
  const Window cell = s.workspaces[workspace].cell;
  const Pixmap look = on_show ? s.selected_cell : s.idle_cell;
  if (cell == None || look == None) return;
  XSetWindowBackgroundPixmap(d->display, cell, look);
  XClearWindow(d->display, cell);
}

const std::string& workspace_name(ORV_Display* d, int workspace) {
  static const std::string none;
  const std::vector<std::string>& names = d->settings.workspace_name;
  return workspace >= 0 && workspace < static_cast<int>(names.size()) ? names[workspace] : none;
}

bool on_show(ORV_Display* d, const ORV_Window* w) {
  return w->framed && (w->all_workspaces || w->workspace == d->screens.current_workspace);
}

}  // namespace

int ORV_CirculateTarget(int current, int count, int direction) {
  if (count <= 0) return 0;
  int target = current + (direction < 0 ? -1 : 1);
  if (target < 0) target += count;
  return target % count;
}

void ORV_InitWorkspaces(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  s.current_workspace = 0;
  s.workspace_count = d->settings.nb_screens;
  s.workspaces.assign(s.workspace_count > 0 ? s.workspace_count : 0, ORV_WorkspaceSlot{});
  s.pending_unmap = None;
}

int ORV_CurrentWorkspace(const ORV_Display* d) { return d->screens.current_workspace; }
int ORV_WorkspaceCount(const ORV_Display* d) { return std::max(d->screens.workspace_count, 1); }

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

void ORV_ForgetPendingUnmap(ORV_Display* d, Window window) {
  if (d->screens.pending_unmap == window) d->screens.pending_unmap = None;
}

void ORV_ChangeScreen(ORV_Display* d, int from, int to) {
  ORV_ScreenState& s = d->screens;
  // The guard names a window whose unmap never comes once its record is
  // gone (destroyed or reparented away before the server unmapped it):
  // switching must not stay refused for ever.
  if (s.pending_unmap != None && !ORV_GetSWin(d, s.pending_unmap)) s.pending_unmap = None;
  if (s.pending_unmap != None) {
    // Dropped. A pager that asked through _WIN_WORKSPACE sees the real one
    // again.
    ORV_GnomeDesktops(d);
    return;
  }
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_ChangeWorkspace));
  ORV_SwitchWorkspace(d, from, to);
}

void ORV_SwitchWorkspace(ORV_Display* d, int from, int to) {
  ORV_ScreenState& s = d->screens;
  s.current_workspace = to;
  {
    std::lock_guard<std::mutex> hold(s.threads.lock);
    s.threads.shown_workspace = to;
  }
  // Neither cell may be redrawn by an older refresh once its look changed.
  ORV_TerminateUpdateScreenDescrThread(d, from);
  ORV_TerminateUpdateScreenDescrThread(d, to);
  set_cell_look(d, from, false);
  ORV_UpdateScreenDescr(d, from, 1);
  set_cell_look(d, to, true);
  if (to >= 0 && to < static_cast<int>(s.workspaces.size()) && s.workspaces[to].background != None) {
    XSetWindowBackgroundPixmap(d->display, d->root, s.workspaces[to].background);
    XClearWindow(d->display, d->root);
  }
  ORV_MapScreen(d);
  ORV_UpdateScreenDescr(d, to, 0);
}

void ORV_CirculateScreenLeft(ORV_Display* d) {
  const ORV_ScreenState& s = d->screens;
  ORV_ChangeScreen(d, s.current_workspace, ORV_CirculateTarget(s.current_workspace, s.workspace_count, -1));
}

void ORV_CirculateScreenRight(ORV_Display* d) {
  const ORV_ScreenState& s = d->screens;
  ORV_ChangeScreen(d, s.current_workspace, ORV_CirculateTarget(s.current_workspace, s.workspace_count, 1));
}

void ORV_MapScreen(ORV_Display* d) {
  ORV_ScreenState& s = d->screens;
  Display* dpy = d->display;
  ORV_TerminateTitleThread(d);

  ORV_Window* overview = s.overview_window != None ? ORV_GetSWin(d, s.overview_window) : nullptr;
  s.overview_record = s.fixed_panel ? nullptr : overview;
  if (!s.fixed_panel && s.overview_window != None) {
    const std::string& name = workspace_name(d, s.current_workspace);
    if (overview) ORV_SetWindowWorkspace(overview, s.current_workspace);
    XStoreName(dpy, s.overview_window, name.c_str());
    XSetIconName(dpy, s.overview_window, name.c_str());
    s.shown_title = name;
    s.title_shown = true;
  }

  // Re-showing a window maps its transients and may focus it, which can
  // restack: the walk goes over the clients as they were, each found again.
  std::vector<Window> clients;
  for (ORV_Window* w = d->top_window; w; w = w->below)
    if (w != overview && w->wm_state != ORV_STATE_WITHDRAWN) clients.push_back(w->window);

  for (Window client : clients) {
    ORV_Window* w = ORV_GetSWin(d, client);
    if (!w || w->wm_state == ORV_STATE_WITHDRAWN) continue;
    if (on_show(d, w)) {
      if (w->wm_state == ORV_STATE_NORMAL && w->on_bar) {
        if (w->title) XMapWindow(dpy, w->title);
        ORV_SetHiddenBySwitch(w, false);
      } else if (w->wm_state == ORV_STATE_NORMAL && w->hidden_by_switch) {
        ORV_AddWindow(d, client);
        if ((w = ORV_GetSWin(d, client))) ORV_SetHiddenBySwitch(w, false);
      } else if (w->wm_state == ORV_STATE_NORMAL) {
        // Already on show: nothing to map again, and its published
        // workspace stays, so that a pager's write still on its way is not
        // overwritten. A window on all workspaces follows the one on show.
        if (w->all_workspaces && w->workspace != s.current_workspace) {
          ORV_SetWindowWorkspace(w, s.current_workspace);
          ORV_SetGnomeWindowWorkspace(d, w);
        }
      } else if (w->wm_state == ORV_STATE_ICONIC && w->icon_window) {
        XMapWindow(dpy, w->icon_window);
      }
      continue;
    }
    if (w->wm_state == ORV_STATE_NORMAL && w->on_bar) {
      if (!w->hidden_by_switch) {
        ORV_SetHiddenBySwitch(w, true);
        if (w->title) XUnmapWindow(dpy, w->title);
      }
    } else if (w->wm_state == ORV_STATE_NORMAL) {
      if (!w->hidden_by_switch) {
        ORV_SetHiddenBySwitch(w, true);
        // The unmap handler takes the decorations down when its
        // notification comes, keeping wm_state, and lifts the guard.
        ORV_UnmapByWM(d, w);
        s.pending_unmap = client;
      }
    } else if (w->wm_state == ORV_STATE_ICONIC && w->icon_window) {
      XUnmapWindow(dpy, w->icon_window);
    }
  }

  ORV_OrderIcons(d);
  ORV_UpdateBar(d);
  ORV_GnomeDesktops(d);
}

int ORV_CheckIfOnChangeScreen(ORV_Display* d, ORV_Window* w, int dx, int dy) {
  ORV_ScreenState& s = d->screens;
  // The overview follows the workspace on show; it is never sent away.
  if (!w || w->all_workspaces || s.workspace_count <= 0 || ORV_IsOverviewWindow(d, w)) return 0;
  if (s.overview_window == None || s.geometry.panel_width <= 0) return 0;
  // One query: the pointer relative to the overview, then the cells by
  // their known places in it.
  Window root, child;
  int root_x, root_y, x, y;
  unsigned int mask;
  if (!XQueryPointer(d->display, s.overview_window, &root, &child, &root_x, &root_y, &x, &y, &mask))
    return 0;
  const int target = ORV_CellAt(s.geometry, s.workspace_count, x, y);
  if (target < 0 || target == w->workspace) return 0;
  if (w->is_transient) {
    // A transient goes where its owner goes, never alone.
    ORV_MoveRelative(d, w, dx, dy);
    return 0;
  }
  ORV_SetWindowWorkspace(w, target);
  ORV_SetGnomeWindowWorkspace(d, w);
  for (ORV_Window* t = d->top_window; t; t = t->below)
    if (t->is_transient && t->transient_for == w->window) ORV_SetWindowWorkspace(t, target);
  ORV_TerminateAllThreads(d);
  ORV_UpdateBar(d);
  // It keeps, on its new workspace, the place it had before the drag.
  ORV_MoveRelative(d, w, dx, dy);
  ORV_MapScreen(d);
  ORV_UpdateScreenDescr(d, target, 1);
  return 1;
}

// ---------------------------------------------------------------- run-time changes

int ORV_SetWorkspaceCount(ORV_Display* d, int count) {
  ORV_ScreenState& s = d->screens;
  ORV_Settings& st = d->settings;
  if (count < 1 || count > ORV_MAX_WORKSPACES) return -1;
  if (ORV_DestroyScreen(d) != 0) {
    ORV_Error(d, "Unable to destroy virtual screens");
    return -1;
  }
  const int old_count = s.workspace_count;
  ORV_SetWorkspaceCountSetting(&st, count, old_count);
  // The workspaces that stay keep the pictures they have; the root keeps
  // its own reference to the one it shows.
  for (size_t i = static_cast<size_t>(count); i < s.workspaces.size(); i++)
    if (s.workspaces[i].background != None) XFreePixmap(d->display, s.workspaces[i].background);
  s.workspaces.resize(static_cast<size_t>(count));
  for (int i = old_count; i < count; i++)
    if (ORV_ReadBackground(d, st.background_pixmap[i], i) == -1)
      ORV_Error(nullptr, "Error while reading backgrounds");

  for (ORV_Window* w = d->top_window; w; w = w->below) {
    if (w->workspace < count) continue;
    ORV_SetWindowWorkspace(w, count - 1);
    if (w->framed && !ORV_IsOverviewWindow(d, w)) ORV_SetGnomeWindowWorkspace(d, w);
  }
  s.workspace_count = count;
  if (s.current_workspace >= count) s.current_workspace = count - 1;
  return ORV_ShowNewOverview(d);
}

int ORV_SetWorkspaceName(ORV_Display* d, int workspace, std::string_view name) {
  ORV_ScreenState& s = d->screens;
  const std::vector<std::string>& names = d->settings.workspace_name;
  if (workspace < 0 || workspace >= s.workspace_count || workspace >= static_cast<int>(names.size()))
    return -1;
  ORV_SetWorkspaceNameSetting(&d->settings, workspace, name);
  // A movable overview is named after the workspace on show.
  if (workspace == s.current_workspace && !s.fixed_panel && s.overview_window != None) {
    XStoreName(d->display, s.overview_window, names[workspace].c_str());
    XSetIconName(d->display, s.overview_window, names[workspace].c_str());
  }
  ORV_RestoreScreenWindowName(d);
  XFlush(d->display);
  return 0;
}

int ORV_SetWorkspaceBackground(ORV_Display* d, int workspace, const std::string& file) {
  ORV_ScreenState& s = d->screens;
  if (workspace < 0 || workspace >= s.workspace_count) return -1;
  ORV_SetBackgroundSetting(&d->settings, workspace, file);
  int result = 0;
  if (ORV_ReadBackground(d, file, workspace) == -1) {
    ORV_Error(nullptr, "Error while reading backgrounds");
    result = -1;
  }
  const Pixmap background =
      workspace < static_cast<int>(s.workspaces.size()) ? s.workspaces[workspace].background : None;
  if (workspace == s.current_workspace && background != None) {
    XSetWindowBackgroundPixmap(d->display, d->root, background);
    XClearWindow(d->display, d->root);
  }
  XFlush(d->display);
  return result;
}

// ---------------------------------------------------------------- subscribing

namespace {

void refresh(ORV_Display* d, int workspace) {
  if (workspace < 0) ORV_UpdateScreenDescrAll(d, 1);
  else ORV_UpdateScreenDescr(d, workspace, 1);
}

// Keys of move mode: F15 brings the overview (and the bar) up, Left and
// Right switch to the neighbouring workspace.
int workspace_keys(ORV_Display* d, XEvent* ev) {
  if (ev->type != KeyRelease || !d->keyboard.move_mode) return 0;
  const KeySym sym = XLookupKeysym(&ev->xkey, 0);
  const ORV_ScreenState& s = d->screens;
  if (sym == XK_F15) {
    if (d->settings.fixed_panel) {
      if (s.overview_window != None) XRaiseWindow(d->display, s.overview_window);
    } else {
      ORV_RaiseBarWindow(d);
      if (s.overview_record) ORV_RaiseWindow(d, s.overview_record, 0);
    }
    return 1;
  }
  if (sym == XK_Left || sym == XK_Right) {
    if (sym == XK_Left) ORV_CirculateScreenLeft(d);
    else ORV_CirculateScreenRight(d);
    return 1;
  }
  return 0;
}

}  // namespace

void ORV_WorkspacesSubscribe(ORV_Display* d) {
  ORV_HandleKeys(d, workspace_keys);
  ORV_HandleOtherWindows(d, ORV_DispatchScreen);
  for (ORV_Happening what : {ORV_Happening::ListChanging, ORV_Happening::StackingChanging})
    ORV_Listen(d, what, [](ORV_Display* d, const ORV_Change&) { ORV_TerminateUpdateScreenDescrThreads(d); });
  ORV_Listen(d, ORV_Happening::ListUnsettled, [](ORV_Display* d, const ORV_Change&) { ORV_SetListStable(d, 0); });
  ORV_Listen(d, ORV_Happening::ListSettled, [](ORV_Display* d, const ORV_Change&) { ORV_SetListStable(d, 1); });
  ORV_Listen(d, ORV_Happening::MapRequested,
             [](ORV_Display* d, const ORV_Change&) { refresh(d, d->screens.current_workspace); });
  ORV_Listen(d, ORV_Happening::Releasing, [](ORV_Display* d, const ORV_Change& c) {
    if (d->screens.overview_record == c.w) d->screens.overview_record = nullptr;
  });
  for (ORV_Happening what : {ORV_Happening::Released, ORV_Happening::Changed})
    ORV_Listen(d, what, [](ORV_Display* d, const ORV_Change& c) { refresh(d, c.workspace); });
  ORV_Listen(d, ORV_Happening::WorkspaceChanged, [](ORV_Display* d, const ORV_Change& c) {
    refresh(d, c.from);
    refresh(d, c.to);
    const int current = d->screens.current_workspace;
    if (c.from == current || c.to == current) ORV_MapScreen(d);
  });
  // A pager asked for another count: as the panel changes it.
  ORV_Listen(d, ORV_Happening::WorkspaceCountAsked,
             [](ORV_Display* d, const ORV_Change& c) { ORV_SetWorkspaceCount(d, c.to); });
  ORV_Listen(d, ORV_Happening::Unmapped,
             [](ORV_Display* d, const ORV_Change& c) { ORV_ForgetPendingUnmap(d, c.window); });
  ORV_Listen(d, ORV_Happening::MoveEnded, [](ORV_Display* d, const ORV_Change& c) {
    if (c.w) ORV_CheckIfOnChangeScreen(d, c.w, c.from, c.to);
  });
  ORV_Listen(d, ORV_Happening::ScanDone, [](ORV_Display* d, const ORV_Change&) {
    ORV_MapScreen(d);
    ORV_UpdateScreenDescrAll(d, 1);
  });
}
