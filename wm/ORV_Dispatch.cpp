// Event routing and the mouse behaviour of every window the manager owns:
// the root, clients, title banners, buttons, resize corners, sub-windows.
#include "wm/ORV_Dispatch.hpp"

#include <X11/Xatom.h>

#include <cstdlib>

#include "bar/ORV_Icons.hpp"  // iconify and restore on request
#include "core/ORV_Desktop.hpp"
#include "core/ORV_Display.hpp"
#include "notify/ORV_Hint.hpp"
#include "notify/ORV_Status.hpp"
#include "notify/ORV_ToolTip.hpp"
#include "sound/ORV_Sound.hpp"
#include "wm/ORV_AddWindow.hpp"
#include "wm/ORV_Atoms.hpp"
#include "wm/ORV_Colormaps.hpp"
#include "wm/ORV_Ewmh.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Gnome.hpp"
#include "wm/ORV_Hooks.hpp"
#include "wm/ORV_Keyboard.hpp"
#include "wm/ORV_Utils.hpp"
#include "wm/ORV_Window.hpp"
#include "workspaces/ORV_Screen.hpp"  // a switch another program asks for

// Either axis alone is enough, and the limit is strict: 3 pixels are still a click, 4 are a drag.
bool ORV_IsDrag(int px, int py, int x, int y) { return std::abs(x - px) > 3 || std::abs(y - py) > 3; }

// A previous time of 0 means that there is no click to pair with. Times are unsigned, so the order
// is tested before the subtraction. Presses at 1000 and 1150 on the same window make a double
// click; 1000 and 1200 do not.
bool ORV_IsDoubleClick(Window prev_win, Time prev_time, Window win, Time time) {
  return prev_win == win && prev_time != 0 && time >= prev_time && time - prev_time < 200;
}

namespace {

// Values compared with raise_window_policy and, below, with select_window_policy. Any other
// setting matches neither the click nor the entry test.
constexpr int kRaiseOnClick = 1, kRaiseOnEnter = 2;
constexpr int kFocusOnClick = 1, kFocusOnEnter = 2;

// Tooltips of the frame pieces appear after this many seconds.
constexpr int kTooltipDelay = 3;

// A point of a window of that size, edges included (event coordinates).
bool inside(int x, int y, int width, int height) {
  return x >= 0 && x <= width && y >= 0 && y <= height;
}

void stop_threads(ORV_Display* d) {
  ORV_TerminateTitleThread(d);
  ORV_Announce(d, ORV_Happening::StackingChanging);
}

// The 1 asks for the released look; the press handlers pass 0.
void draw_title_up(ORV_Display* d, ORV_Window* w) { ORV_DrawTitle(d, w, 1, d->focused == w); }

// Our own rewrites' notifications come in the order of the writes, each
// with the serial of its write; older ones still queued were lost with a
// window and are dropped.
bool own_hints_write(ORV_Window* w, unsigned long serial) {
  auto& q = w->own_hints_writes;
  size_t older = 0;
  while (older < q.size() && static_cast<long>(q[older] - serial) < 0) older++;
  const bool ours = older < q.size() && q[older] == serial;
  q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(older + (ours ? 1 : 0)));
  return ours;
}

// Keeps only the last of the queued events of this window and mask.
void compress_motion(ORV_Display* d, Window w, long mask, XEvent* ev) {
  XEvent next;
  // The check does not wait, and ev changes only when a newer motion is found, so the caller has a
  // valid event either way.
  while (XCheckWindowEvent(d->display, w, mask, &next))
    if (next.type == MotionNotify) *ev = next;
}

// Empties the queue of this event type for all windows, without waiting for more.
void drop_queued(ORV_Display* d, int type) {
  XEvent e;
  while (XCheckTypedEvent(d->display, type, &e)) {
  }
}

// Focus and raise on pointer entry, by policy.
void enter_policies(ORV_Display* d, ORV_Window* w, Time time, bool focus_first) {
  auto focus = [&] {
    if (d->settings.select_window_policy == kFocusOnEnter && d->focused != w) {
      ORV_SetMode(d, ORV_MODE_IDLE);
      ORV_InputWindow(d, w, time);
    }
  };
  if (focus_first) focus();
  if (d->settings.raise_window_policy == kRaiseOnEnter && d->top_window != w) {
    ORV_SetMode(d, ORV_MODE_IDLE);
    drop_queued(d, EnterNotify);
    ORV_RaiseWindow(d, w, 0);
  }
  if (!focus_first) focus();
}

// Ends a root drag of move mode: also when Alt_L is let go before the button,
// so that the mode never stays "moving". A press that caught no window ends
// the bar's "Move" mode too: the pointer is not held for a window never picked.
void end_root_drag(ORV_Display* d, int root_x, int root_y) {
  ORV_KeyboardState& k = d->keyboard;
  ORV_Window* w = k.win_to_grab;
  ORV_SetMode(d, ORV_MODE_IDLE);
  k.win_to_grab = nullptr;
  // A drop onto a workspace's cell moves the window; the bar's "Move" ends.
  ORV_Announce(d, {ORV_Happening::MoveEnded, w, nullptr, None, -1, d->interaction.press_x - root_x,
                   d->interaction.press_y - root_y});
  if (w) {
    ORV_RefreshOverviewFor(d, w);
    if (!w->maximized) ORV_GetWinSize(d, w);
    if (w->recover_pending) {
      w->recover_pending = 0;
      ORV_RecoverWindow(d, w);
    }
    ORV_Title_Shift_And_Lower(d, w);
  }
}

void set_button_look(ORV_Display* d, Window w, const ORV_PixmapPiece& piece) {
  if (w == None) return;
  // A new background shows only once the window is cleared, hence the XClearWindow at the end. A
  // piece without a pixmap keeps the old background but still gets its mask.
  if (piece.pixmap != None) XSetWindowBackgroundPixmap(d->display, w, piece.pixmap);
  ORV_SetShape(d, w, piece.mask);
  XClearWindow(d->display, w);
}

}  // namespace

int ORV_HandleGesture(ORV_Display* d, XEvent* ev, const ORV_Gesture& g) {
  const ORV_InteractionState& i = d->interaction;
  auto counts = [&](unsigned button) {
    return static_cast<int>(button) == d->primary_button || static_cast<int>(button) == d->secondary_button;
  };
  switch (ev->type) {
    case ButtonPress: {
      const XButtonEvent& b = ev->xbutton;
      if (!counts(b.button)) return 1;
      if (g.press) g.press(b);
      if (!g.primary_starts_only || static_cast<int>(b.button) == d->primary_button) ORV_SetMode(d, g.mode);
      ORV_PressAt(d, b.x_root, b.y_root);
      ORV_SetMoved(d, false);
      return 1;
    }
    case MotionNotify: {
      if (i.mode != g.mode) return 1;
      const XMotionEvent& m = ev->xmotion;
      const ORV_DragStep step = ORV_DragTo(d, m.x_root, m.y_root);
      if (g.drag) g.drag(m, step);
      if (!i.moved && ORV_DragPassed(i.press_x, i.press_y, m.x_root, m.y_root)) {
        ORV_SetMoved(d, true);
        ORV_UnmapToolTip(d);
        if (g.moved) g.moved();
      }
      return 1;
    }
    case ButtonRelease: {
      const XButtonEvent& b = ev->xbutton;
      if (!counts(b.button) || (g.release_needs_mode && i.mode != g.mode)) return 1;
      ORV_SetMode(d, ORV_MODE_IDLE);
      const bool moved = i.moved;
      ORV_SetMoved(d, false);
      if (g.release) g.release(b, moved);
      return 1;
    }
    case EnterNotify:
      if (i.mode == ORV_MODE_IDLE && g.enter) g.enter(ev->xcrossing);
      return 1;
    case LeaveNotify:
      if (g.leave_needs_idle && i.mode != ORV_MODE_IDLE) return 1;
      ORV_UnmapToolTip(d);
      if (g.leave) g.leave(ev->xcrossing);
      return 1;
    default:
      return 0;
  }
}

void ORV_EndRootDrag(ORV_Display* d) {
  int x, y;
  if (ORV_QueryPointer(d, &x, &y) != 0) x = d->interaction.press_x, y = d->interaction.press_y;
  end_root_drag(d, x, y);
}

// ---------------------------------------------------------------- root

void ORV_Dispatch_Root(ORV_Display* d, XEvent* ev) {
  ORV_KeyboardState& k = d->keyboard;
  switch (ev->type) {
    case ButtonPress: {
      const XButtonEvent& b = ev->xbutton;
      if ((int)b.button == d->primary_button && k.move_mode) {
        stop_threads(d);
        ORV_SetMode(d, ORV_MODE_MOVE);
        ORV_PressAt(d, b.x_root, b.y_root);
        k.win_to_grab = ORV_PointerWhichWindow(d, b.x_root, b.y_root);
      } else if (ORV_Offer(d, d->hooks.root_buttons, ev)) {
        // The root menu.
      } else if ((int)b.button == d->primary_button || b.button == Button2) {
        ORV_GnomeEvent(d, ev);
      }
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& b = ev->xbutton;
      if ((int)b.button == d->primary_button && (k.win_to_grab || d->interaction.mode == ORV_MODE_MOVE)) {
        end_root_drag(d, b.x_root, b.y_root);
      } else if (ORV_Offer(d, d->hooks.root_buttons, ev)) {
        // The root menu.
      } else if ((int)b.button == d->primary_button || b.button == Button2) {
        ORV_GnomeEvent(d, ev);
      }
      break;
    }
    case MotionNotify:
      if (k.win_to_grab) {
        compress_motion(d, d->root, d->primary_mask, ev);
        const ORV_DragStep step = ORV_DragTo(d, ev->xmotion.x_root, ev->xmotion.y_root);
        ORV_MoveRelative(d, k.win_to_grab, step.dx, step.dy);
      }
      break;
    case EnterNotify:
      // A grab taken on the root does not mean the pointer left the window.
      if (ev->xcrossing.mode == NotifyGrab) break;
      ORV_UnmapToolTip(d);
      // Focus given by a banner click stays while the pointer crosses the desktop.
      if (d->settings.select_window_policy == kFocusOnEnter) ORV_InputWindow(d, nullptr, ev->xcrossing.time);
      break;
    case DestroyNotify:
      // A window an area took from a client (its icon window) is the area's.
      if (const ORV_Route* r = ORV_RouteOf(d, ev->xdestroywindow.window))
        r->handler(d, ev, r->record);
      else
        ORV_DeleteWindow(d, ev->xdestroywindow.window);
      break;
    case UnmapNotify:
      ORV_UnmapNotify(d, &ev->xunmap);
      if (d->interaction.mode != ORV_MODE_MOVE) ORV_Title_Shift_And_Lower(d, d->top_window);
      break;
    case ReparentNotify:
      ORV_ReparentWindow(d, &ev->xreparent);
      break;
    case MapRequest:
      ORV_AddWindow(d, ev->xmaprequest.window);
      ORV_Announce(d, {ORV_Happening::MapRequested, nullptr, nullptr, ev->xmaprequest.window});
      break;
    case ConfigureRequest:
      ORV_ReconfigureWindow(d, &ev->xconfigurerequest);
      break;
    case PropertyNotify: {
      // Another program may have asked for another workspace on show.
      if (const int to = ORV_GnomeWorkspace(d, &ev->xproperty); to >= 0)
        ORV_ChangeScreen(d, d->screens.current_workspace, to);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------- client

void ORV_Dispatch_Window(ORV_Display* d, XEvent* ev, ORV_Window* w) {
  switch (ev->type) {
    case EnterNotify:
      ORV_UnmapToolTip(d);
      enter_policies(d, w, ev->xcrossing.time, true);
      break;
    case UnmapNotify:
      ORV_UnmapToolTip(d);
      // A real unmap also reaches the root, where it is handled; only a
      // withdrawal sent to the client itself is taken here.
      if (!ev->xunmap.send_event) break;
      ORV_UnmapNotify(d, &ev->xunmap);
      if (d->interaction.mode != ORV_MODE_MOVE) ORV_Title_Shift_And_Lower(d, d->top_window);
      break;
    case MapNotify:
      if (w->framed) draw_title_up(d, w);
      break;
    case PropertyNotify:
      // Our own rewrites of the size hints after configure requests, our
      // own _WIN_WORKSPACE, and WM_STATE and the extended state, which
      // only we write, change nothing here; they would only cost a walk of
      // the client's tree.
      if (ev->xproperty.atom == XA_WM_NORMAL_HINTS && own_hints_write(w, ev->xproperty.serial))
        break;
      if (ev->xproperty.atom == d->gnome.atoms.workspace && ev->xproperty.serial == w->workspace_write_serial)
        break;
      if (ev->xproperty.atom == d->atoms.wm_state || ORV_EwmhOwnProperty(d, ev->xproperty.atom)) break;
      ORV_ChangeProperty(d, &ev->xproperty, w);
      ORV_EventMaskSubWins(d, w->window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
      break;
    case ConfigureNotify:
      ORV_ClientConfigured(d, w, ev->xconfigure);
      break;
    case ColormapNotify:
      ORV_GetWindowColormap(d, w, &ev->xcolormap);
      break;
    case ClientMessage:
      if (ev->xclient.message_type == d->atoms.wm_change_state && ev->xclient.format == 32) {
        const long state = ev->xclient.data.l[0];
        if (state == IconicState) {
          ORV_CurrentScreenToWin(d, w);
          ORV_Iconify(d, w);
        } else if (state == NormalState) {
          ORV_CurrentScreenToWin(d, w);
          ORV_UnIconify(d, w);
        }
        if (d->interaction.mode != ORV_MODE_MOVE) ORV_Title_Shift_And_Lower(d, w);
      }
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- title

void ORV_Dispatch_Title(ORV_Display* d, XEvent* ev, ORV_Window* w) {
  ORV_KeyboardState& k = d->keyboard;
  Display* dpy = d->display;
  switch (ev->type) {
    case ButtonPress: {
      const XButtonEvent& b = ev->xbutton;
      ORV_UnmapToolTip(d);
      if ((int)b.button == d->primary_button) {
        ORV_SetMode(d, ORV_MODE_MOVE);
        stop_threads(d);
        XDefineCursor(dpy, w->title, d->frame.cursors.move);
        ORV_PressAt(d, b.x_root, b.y_root);
        if (ORV_IsDoubleClick(k.save_win, k.save_time, w->window, b.time)) ORV_MaximizeWindow(d, w);
        k.save_win = w->window;
        k.save_time = b.time;
        ORV_DrawTitle(d, w, 0, d->focused == w);
      } else if (b.button == Button2) {
        k.save_win = (Window)-1;
        ORV_SetMode(d, ORV_MODE_TITLE_MIDDLE);
        ORV_DrawTitle(d, w, 0, 0);
      } else if ((int)b.button == d->secondary_button) {
        ORV_SetMode(d, ORV_MODE_TITLE_SECONDARY);
        k.save_win = (Window)-1;
        ORV_DrawTitle(d, w, 0, 0);
      }
      break;
    }
    case ButtonRelease: {
      const XButtonEvent& b = ev->xbutton;
      ORV_UnmapToolTip(d);
      if ((int)b.button == d->primary_button) {
        ORV_SetMode(d, ORV_MODE_IDLE);
        XDefineCursor(dpy, w->title, d->frame.cursors.title);
        bool raised = false;
        if (ORV_IsDrag(d->interaction.press_x, d->interaction.press_y, b.x_root, b.y_root)) {
          ORV_SendConfigure(d, w->window);
        } else {
          if (d->settings.select_window_policy == kFocusOnClick && d->focused != w)
            ORV_InputWindow(d, w, b.time);
          // A banner on the bar always comes back on a click, whatever the policy.
          if (w->on_bar || (d->settings.raise_window_policy == kRaiseOnClick && d->top_window != w)) {
            ORV_RaiseWindow(d, w, 0);
            raised = true;
          }
        }
        draw_title_up(d, w);
        ORV_Announce(d, {ORV_Happening::MoveEnded, w, nullptr, None, -1,
                         d->interaction.press_x - b.x_root, d->interaction.press_y - b.y_root});
        if (!raised && !w->is_overview) ORV_RefreshOverviewFor(d, w);
        if (!w->maximized) ORV_GetWinSize(d, w);
        if (w->recover_pending) {
          w->recover_pending = 0;
          ORV_RecoverWindow(d, w);
        }
        ORV_Title_Shift_And_Lower(d, w);
      } else if (b.button == Button2) {
        ORV_SetMode(d, ORV_MODE_IDLE);
        if (inside(b.x, b.y, w->title_w, d->title_height) && !w->is_transient) {
          stop_threads(d);
          w->all_workspaces = !w->all_workspaces;
          for (ORV_Window* t = d->top_window; t; t = t->below)
            if (t->is_transient && t->transient_for == w->window) t->all_workspaces = w->all_workspaces;
          ORV_Announce(d, {ORV_Happening::Changed, w, nullptr, None, -1});
        }
        draw_title_up(d, w);
        ORV_Title_Shift_And_Lower(d, d->top_window);
      } else if ((int)b.button == d->secondary_button) {
        ORV_SetMode(d, ORV_MODE_IDLE);
        if (inside(b.x, b.y, w->title_w, d->title_height)) ORV_LowerWindow(d, w);
        draw_title_up(d, w);
        ORV_Title_Shift_And_Lower(d, d->top_window);
      }
      break;
    }
    case MotionNotify: {
      if (d->interaction.mode != ORV_MODE_MOVE) break;
      compress_motion(d, w->title, d->primary_mask, ev);
      const ORV_DragStep step = ORV_DragTo(d, ev->xmotion.x_root, ev->xmotion.y_root);
      ORV_MoveRelative(d, w, step.dx, step.dy);
      k.save_time = 0;  // a drag ends any double click
      break;
    }
    case EnterNotify:
      if (d->interaction.mode == ORV_MODE_MOVE) break;
      enter_policies(d, w, ev->xcrossing.time, false);
      k.tooltipIgnoreLeave = 1;
      ORV_ToolTipTimed(d, "Button1: Raise/Move/Maximize - Button2: All workspaces - Button3: Lower",
                       ev->xcrossing.x_root + 10,
                       ev->xcrossing.y_root - d->title_height - d->tooltip.tooltip_height,
                       kTooltipDelay);
      break;
    case LeaveNotify:
      if (k.tooltipIgnoreLeave) ORV_UnmapToolTip(d);
      k.tooltipIgnoreLeave = 0;
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- buttons

namespace {

// Picks the button window, its two looks, its size, the tooltip and the action in the shared
// handler below.
enum class ButtonKind { Close, ToBar, Iconify };

void button_action(ORV_Display* d, ORV_Window* w, ButtonKind kind) {
  switch (kind) {
    case ButtonKind::Close:
      ORV_CloseWindow(d, w);
      break;
    case ButtonKind::ToBar:
      ORV_ToBarWindow(d, w);
      ORV_DrawTitle(d, w, 1, 0);
      ORV_Title_Shift_And_Lower(d, w);
      break;
    case ButtonKind::Iconify:
      ORV_Iconify(d, w);
      ORV_Title_Shift_And_Lower(d, w);
      break;
  }
}

// Shared by the three frame buttons. A press only changes the look; the action waits for the
// release, so that it can still be cancelled.
void dispatch_button(ORV_Display* d, XEvent* ev, ORV_Window* w, ButtonKind kind) {
  Window bw = kind == ButtonKind::Close ? w->close_button
            : kind == ButtonKind::ToBar ? w->to_bar_button
                                        : w->iconify_button;
  const ORV_ThemePixmaps& p = d->pixmaps;
  const ORV_PixmapPiece& up = kind == ButtonKind::Close ? p.close_up
                            : kind == ButtonKind::ToBar ? p.to_bar_up
                                                        : p.iconify_up;
  const ORV_PixmapPiece& down = kind == ButtonKind::Close ? p.close_down
                              : kind == ButtonKind::ToBar ? p.to_bar_down
                                                          : p.iconify_down;
  const ORV_FrameSizes& z = p.sizes;
  const ORV_Rect size = kind == ButtonKind::Close ? ORV_Rect{0, 0, z.close_w, z.close_h}
                      : kind == ButtonKind::ToBar ? ORV_Rect{0, 0, z.to_bar_w, z.to_bar_h}
                                                  : ORV_Rect{0, 0, z.iconify_w, z.iconify_h};
  const char* tip = kind == ButtonKind::Close ? "Button1: Close Window"
                  : kind == ButtonKind::ToBar ? "Button1: Unmap the window and leave the banner"
                                              : "Button1: Iconify the window";
  switch (ev->type) {
    case ButtonPress:
      ORV_UnmapToolTip(d);
      if ((int)ev->xbutton.button == d->primary_button) set_button_look(d, bw, down);
      break;
    case ButtonRelease:
      ORV_UnmapToolTip(d);
      // The other mouse buttons do no more here than take the tooltip down.
      if ((int)ev->xbutton.button == d->primary_button) {
        set_button_look(d, bw, up);
        // Letting go outside the button cancels the press.
        if (inside(ev->xbutton.x, ev->xbutton.y, size.w, size.h)) button_action(d, w, kind);
      }
      break;
    case EnterNotify: {
      enter_policies(d, w, ev->xcrossing.time, true);
      ORV_ToolTipTimed(d, tip, ev->xcrossing.x_root + size.w, ev->xcrossing.y_root + size.h,
                       kTooltipDelay);
      break;
    }
    case LeaveNotify:
      ORV_UnmapToolTip(d);
      break;
    default:
      break;
  }
  // Repaints the button from its background after each event, including types that have no case
  // above.
  XClearWindow(d->display, bw);
  XFlush(d->display);
}

}  // namespace

void ORV_Dispatch_Close(ORV_Display* d, XEvent* ev, ORV_Window* w) { dispatch_button(d, ev, w, ButtonKind::Close); }
void ORV_Dispatch_To_Bar(ORV_Display* d, XEvent* ev, ORV_Window* w) { dispatch_button(d, ev, w, ButtonKind::ToBar); }
void ORV_Dispatch_Iconify(ORV_Display* d, XEvent* ev, ORV_Window* w) { dispatch_button(d, ev, w, ButtonKind::Iconify); }

// ---------------------------------------------------------------- resize corners

namespace {

// What differs between the two corners. The primary button drags the corner itself, the secondary
// one the opposite corner of the window, each with its own mode and resize function.
struct CornerSpec {
  bool left;  // bottom-left corner (_g)
  int primary_mode, secondary_mode;
  int (*primary_op)(ORV_Display*, ORV_Window*, int, int);
  int (*secondary_op)(ORV_Display*, ORV_Window*, int, int);
  const char* tip;
};

const CornerSpec kLeftCorner{true, ORV_MODE_RESIZE_BL_PRIMARY, ORV_MODE_RESIZE_BL_SECONDARY,
                             ORV_ResizeRelative_g, ORV_RevertResizeRelative_g,
                             "Button1: Resize Bottom/Left - Button3: Resize Upper/Right"};
const CornerSpec kRightCorner{false, ORV_MODE_RESIZE_BR_PRIMARY, ORV_MODE_RESIZE_BR_SECONDARY,
                              ORV_ResizeRelative_d, ORV_RevertResizeRelative_d,
                              "Button1: Resize Bottom/Right - Button3: Resize Upper/Left"};

// One step of a resize drag. A refused axis keeps the pointer at the limit:
// it goes back to the drag coordinate, and drag advances by accepted parts only.
void resize_step(ORV_Display* d, ORV_Window* w, XEvent* ev,
                 int (*op)(ORV_Display*, ORV_Window*, int, int)) {
  const int px = ev->xmotion.x_root, py = ev->xmotion.y_root;
  int dx, dy;
  ORV_DefineResize(d, w, px - d->interaction.drag_x, py - d->interaction.drag_y, &dx, &dy);
  if (dx == 0 && dy == 0) return;
  const int refused = op(d, w, dx, dy);
  if (refused) {
    XWarpPointer(d->display, None, d->root, 0, 0, 0, 0,
                 (refused & ORV_REFUSED_WIDTH) ? d->interaction.drag_x : px,
                 (refused & ORV_REFUSED_HEIGHT) ? d->interaction.drag_y : py);
  }
  const ORV_InteractionState& i = d->interaction;
  ORV_SetDragPoint(d, i.drag_x + ((refused & ORV_REFUSED_WIDTH) ? 0 : dx),
                   i.drag_y + ((refused & ORV_REFUSED_HEIGHT) ? 0 : dy));
}

void dispatch_corner(ORV_Display* d, XEvent* ev, ORV_Window* w, const CornerSpec& c) {
  Display* dpy = d->display;
  const Window cw = c.left ? w->resize_left : w->resize_right;
  const ORV_PixmapPiece& up = c.left ? d->pixmaps.resize_g_up : d->pixmaps.resize_d_up;
  const ORV_PixmapPiece& down = c.left ? d->pixmaps.resize_g_down : d->pixmaps.resize_d_down;
  switch (ev->type) {
    case ButtonPress: {
      const XButtonEvent& b = ev->xbutton;
      if ((int)b.button == d->primary_button) {
        stop_threads(d);
        ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_Resize));
        ORV_SetMode(d, c.primary_mode);
        ORV_SetDragPoint(d, b.x_root, b.y_root);
        set_button_look(d, cw, down);
      } else if ((int)b.button == d->secondary_button) {
        ORV_Rect g;
        if (!ORV_ClientGeometry(d, w, &g)) break;
        const int x = g.x, y = g.y, cwid = g.w;
        stop_threads(d);
        ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_Resize));
        ORV_SetMode(d, c.secondary_mode);
        XDefineCursor(dpy, cw, c.left ? d->frame.cursors.top_right : d->frame.cursors.top_left);
        ORV_SetPressPoint(d, b.x_root, b.y_root);
        // The opposite corner of the client follows the pointer.
        ORV_SetDragPoint(d, c.left ? x + cwid : x, y);
        XWarpPointer(dpy, None, d->root, 0, 0, 0, 0, d->interaction.drag_x, d->interaction.drag_y);
        set_button_look(d, cw, down);
      }
      break;
    }
    case MotionNotify:
      if (d->interaction.mode == c.primary_mode) {
        compress_motion(d, cw, d->primary_mask, ev);
        resize_step(d, w, ev, c.primary_op);
      } else if (d->interaction.mode == c.secondary_mode) {
        compress_motion(d, cw, d->secondary_mask, ev);
        stop_threads(d);
        resize_step(d, w, ev, c.secondary_op);
      }
      break;
    case ButtonRelease: {
      const XButtonEvent& b = ev->xbutton;
      if ((int)b.button == d->primary_button && d->interaction.mode == c.primary_mode) {
        ORV_SetMode(d, ORV_MODE_IDLE);
      } else if ((int)b.button == d->secondary_button && d->interaction.mode == c.secondary_mode) {
        XDefineCursor(dpy, cw, c.left ? d->frame.cursors.bottom_left : d->frame.cursors.bottom_right);
        XWarpPointer(dpy, None, d->root, 0, 0, 0, 0, d->interaction.press_x, d->interaction.press_y);
        ORV_SetMode(d, ORV_MODE_IDLE);
      } else {
        break;
      }
      set_button_look(d, cw, up);
      ORV_RefreshOverviewFor(d, w);
      ORV_GetWinSize(d, w);
      ORV_Title_Shift_And_Lower(d, w);
      break;
    }
    case EnterNotify: {
      enter_policies(d, w, ev->xcrossing.time, true);
      const ORV_FrameSizes& s = ORV_GetFrameSizes(d);
      ORV_ToolTipTimed(d, c.tip, ev->xcrossing.x_root + s.corner_w, ev->xcrossing.y_root + s.corner_h,
                       kTooltipDelay);
      break;
    }
    case LeaveNotify:
      ORV_UnmapToolTip(d);
      break;
    default:
      break;
  }
  XFlush(dpy);
}

}  // namespace

void ORV_Dispatch_Resize_g(ORV_Display* d, XEvent* ev, ORV_Window* w) { dispatch_corner(d, ev, w, kLeftCorner); }
void ORV_Dispatch_Resize_d(ORV_Display* d, XEvent* ev, ORV_Window* w) { dispatch_corner(d, ev, w, kRightCorner); }

// ---------------------------------------------------------------- sub-windows

void ORV_Dispatch_SubWindow(ORV_Display* d, XEvent* ev) {
  // Of the events that reach this point only a mapping matters: a client's sub-window that appears
  // later gets the event mask and key grabs here.
  if (ev->type != MapNotify) return;
  const Window sub = ev->xmap.window;
  Window w = sub, parent;
  while (ORV_ParentWindow(d, w, &parent) == 0 && parent != d->root && parent != None) w = parent;
  // A top-level window is no sub-window, and a tree whose top is not a managed client is left
  // alone.
  if (w == sub || !ORV_GetSWin(d, w)) return;
  // The do-not-propagate mask is the application's own attribute: left alone.
  long mask = KeyPressMask | KeyReleaseMask | StructureNotifyMask;
  // Colormap sub-windows keep the events their entry needs.
  for (const ORV_ColormapEntry& e : d->colormaps.entries)
    if (e.sub_window == sub) mask |= ColormapChangeMask | EnterWindowMask | LeaveWindowMask;
  // XSelectInput replaces the earlier mask, so all that is needed, colormap events included, has
  // to be in this one call.
  XSelectInput(d->display, sub, mask);
  ORV_GrabKeys(d, sub);
}

void ORV_DispatchIdle(ORV_Display* d) {
  for (ORV_Idle idle : d->hooks.idle) idle(d);
  if (d->status_exposed) {
    d->status_exposed = 0;
    ORV_DrawStatus(d, nullptr);
  }
  ORV_TitleIdle(d);
}

// ---------------------------------------------------------------- routing

void ORV_Dispatch(ORV_Display* d, XEvent* ev) {
  // Banners the title worker moved meanwhile: the handlers read the model.
  ORV_TitleSync(d);
  for (ORV_EventFilter watch : d->hooks.every_event) watch(d, ev);  // the activity ring
  if (ORV_DispatchKey(d, ev) || ORV_Offer(d, d->hooks.filters, ev)) return;
  const Window W = ev->xany.window;
  if (W == d->root) {
    ORV_Dispatch_Root(d, ev);
    return;
  }
  // The windows the areas made (launch icons, the bar's, bar cells, icons,
  // the tooltip) reach their owner's handler; the rest are clients and
  // their decorations. Both are found from the window's id rather than by
  // a walk, so routing costs the same with one client or thousands.
  if (W != None) {
    if (const ORV_Route* r = ORV_RouteOf(d, W)) return r->handler(d, ev, r->record);
  }
  if (ORV_Window* w = W != None ? ORV_RecordOf(d, W) : nullptr) {
    if (W == w->window) return ORV_Dispatch_Window(d, ev, w);
    if (w->framed) {
      if (W == w->title) return ORV_Dispatch_Title(d, ev, w);
      if (W == w->close_button) return ORV_Dispatch_Close(d, ev, w);
      if (W == w->to_bar_button) return ORV_Dispatch_To_Bar(d, ev, w);
      if (!w->is_transient) {
        if (W == w->iconify_button) return ORV_Dispatch_Iconify(d, ev, w);
        if (W == w->resize_left) return ORV_Dispatch_Resize_g(d, ev, w);
        if (W == w->resize_right) return ORV_Dispatch_Resize_d(d, ev, w);
      }
    }
  }
  // Everything else goes to each in turn (the overview, then the menu, as
  // they subscribed), then to the window manager's own.
  for (ORV_OtherHandler other : d->hooks.others) other(d, ev, W);
  ORV_DispatchColormaps(d, ev);
  // Redrawn once the queue is empty, for every exposure queued meanwhile.
  if (W != None && W == d->status.status_window) d->status_exposed = 1;
  ORV_Dispatch_SubWindow(d, ev);
}
