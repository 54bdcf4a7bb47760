// The extended window-manager hints (the _NET_ properties and messages that
// today's toolkits, pagers and tools speak), kept in step with the GNOME
// ones, and the ICCCM manager selection WM_S<screen>.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ORV_Types.hpp"
#include "wm/ORV_Window.hpp"

struct ORV_Display;
struct ORV_Prefetch;
struct ORV_FrameSizes;

// The atoms of the hints, by name (ORV_EwmhAtomName).
enum ORV_NetAtom : int {
  ORV_UTF8_STRING,
  ORV_COMPOUND_TEXT,
  ORV_MANAGER,
  ORV_NET_SUPPORTED,
  ORV_NET_SUPPORTING_WM_CHECK,
  ORV_NET_WM_NAME,
  ORV_NET_WM_ICON_NAME,
  ORV_NET_CLIENT_LIST,
  ORV_NET_CLIENT_LIST_STACKING,
  ORV_NET_NUMBER_OF_DESKTOPS,
  ORV_NET_DESKTOP_NAMES,
  ORV_NET_CURRENT_DESKTOP,
  ORV_NET_ACTIVE_WINDOW,
  ORV_NET_WORKAREA,
  ORV_NET_DESKTOP_GEOMETRY,
  ORV_NET_DESKTOP_VIEWPORT,
  ORV_NET_CLOSE_WINDOW,
  ORV_NET_MOVERESIZE_WINDOW,
  ORV_NET_REQUEST_FRAME_EXTENTS,
  ORV_NET_FRAME_EXTENTS,
  ORV_NET_WM_DESKTOP,
  ORV_NET_WM_STATE,
  ORV_NET_WM_STATE_FULLSCREEN,
  ORV_NET_WM_STATE_MAXIMIZED_VERT,
  ORV_NET_WM_STATE_MAXIMIZED_HORZ,
  ORV_NET_WM_STATE_HIDDEN,
  ORV_NET_WM_STATE_ABOVE,
  ORV_NET_WM_STATE_BELOW,
  ORV_NET_WM_STATE_DEMANDS_ATTENTION,
  ORV_NET_WM_STATE_STICKY,
  ORV_NET_WM_WINDOW_TYPE,
  ORV_NET_WM_WINDOW_TYPE_NORMAL,
  ORV_NET_WM_WINDOW_TYPE_DIALOG,
  ORV_NET_WM_WINDOW_TYPE_UTILITY,
  ORV_NET_WM_WINDOW_TYPE_TOOLBAR,
  ORV_NET_WM_WINDOW_TYPE_DOCK,
  ORV_NET_WM_WINDOW_TYPE_DESKTOP,
  ORV_NET_WM_WINDOW_TYPE_SPLASH,
  ORV_NET_WM_WINDOW_TYPE_NOTIFICATION,
  ORV_NET_WM_WINDOW_TYPE_TOOLTIP,
  ORV_NET_WM_WINDOW_TYPE_MENU,
  ORV_NET_WM_WINDOW_TYPE_DROPDOWN_MENU,
  ORV_NET_WM_WINDOW_TYPE_POPUP_MENU,
  ORV_NET_WM_WINDOW_TYPE_COMBO,
  ORV_NET_WM_WINDOW_TYPE_DND,
  ORV_NET_WM_STRUT,
  ORV_NET_WM_STRUT_PARTIAL,
  ORV_NET_WM_ICON,
  ORV_NET_WM_USER_TIME,
  ORV_NET_WM_PID,
  ORV_NET_WM_ALLOWED_ACTIONS,
  ORV_NET_WM_ACTION_MOVE,
  ORV_NET_WM_ACTION_RESIZE,
  ORV_NET_WM_ACTION_MINIMIZE,
  ORV_NET_WM_ACTION_MAXIMIZE_HORZ,
  ORV_NET_WM_ACTION_MAXIMIZE_VERT,
  ORV_NET_WM_ACTION_FULLSCREEN,
  ORV_NET_WM_ACTION_CHANGE_DESKTOP,
  ORV_NET_WM_ACTION_CLOSE,
  ORV_NET_WM_ACTION_ABOVE,
  ORV_NET_WM_ACTION_BELOW,
  ORV_NET_WM_ACTION_STICK,
  ORV_ORV_TIMESTAMP,
  ORV_NET_ATOM_COUNT
};
const char* ORV_EwmhAtomName(ORV_NetAtom atom);

// _NET_WM_ICON is read up to this many items: a 512 x 512 picture, or
// several smaller ones.
constexpr long ORV_EWMH_ICON_ITEMS = 1 << 18;

// How Orvane treats a window by its _NET_WM_WINDOW_TYPE.
enum class ORV_WindowType : unsigned char {
  Normal,
  Transient,  // dialogs and utilities: a transient's decorations
  Dock,       // never framed, kept above the others, its strut reserved
  Desktop,    // never framed, kept below the others
  Bare,       // splashes, notifications, menus, tooltips: never framed, raised
};

// A client's picture from _NET_WM_ICON, 0xAARRGGBB per pixel, row by row.
struct ORV_EwmhIcon {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

struct ORV_EwmhState {
  Atom atoms[ORV_NET_ATOM_COUNT] = {};
  // Never mapped: the window the hints name as the window manager's, which
  // also owns the manager selection WM_S<screen> (`manager`).
  Window check_window = None;
  Atom manager = None;
  Time acquired = CurrentTime;  // when the selection became ours
  // The windows mapped without a frame for their type (docks, desktops,
  // splashes...), the space each keeps along the edges, and whether it is a
  // dock (kept above the windows) or a desktop (below them and the icons).
  struct Unframed {
    ORV_Strut strut;
    bool dock = false, desktop = false;
  };
  std::unordered_map<Window, Unframed> unframed;
  // _NET_WM_ICON as an adoption's prefetch read it, until the record's
  // icon is made (empty: the client has none).
  std::unordered_map<const ORV_Window*, std::vector<long>> icons;
  int layered = 0;  // records kept above or below the others
  // Something changed that the lists, the active window, the work area or
  // the clients' published state may show (the clients named, or every
  // one): rewritten when the queue is empty.
  bool lists_dirty = true, struts_dirty = true, all_clients_dirty = true;
  std::vector<Window> dirty_clients;
  ORV_Rect free_area;  // what the struts leave of the screen
  // The root's properties as last written.
  std::vector<long> client_list, stacking;
  bool lists_written = false;
  long active = -1;
  long count = -1;
  std::vector<std::string> names;
  bool names_written = false;
  ORV_Rect workarea{-1, -1, -1, -1};
  bool desktop_geometry_written = false;
};

// ---- Start-up (core/ORV_Init) ----
// The atoms and the check window.
void ORV_EwmhInit(ORV_Display* d);
// Takes WM_S<screen>: 0, or -1 when another manager holds it and `replace`
// is not set. With `replace`, waits (a few seconds at most) for the holder
// to destroy its window, as a manager that honours the selection does.
int ORV_EwmhAcquire(ORV_Display* d, bool replace);
// Once the root is ours: the supported hints, the check window on the root
// and the MANAGER announcement.
void ORV_EwmhAnnounce(ORV_Display* d);
// The listeners, the requests of other programs and the idle rewrite of the
// published hints.
void ORV_EwmhSubscribe(ORV_Display* d);

// ---- Adoption and the client's properties (wm/) ----
// What the hints say of a window about to be framed (from the prefetch of
// its adoption or of the start-up scan, or asked when there is none): its
// type (a dialog gets a transient's decorations), its user time, its strut,
// the states it asked for (applied once it is framed), its picture, and,
// during the start-up scan, the workspace another manager gave it.
void ORV_EwmhAdopting(ORV_Display* d, ORV_Window* w, const ORV_Prefetch* pre);
// A window whose type is never framed (dock, desktop, splash...): mapped,
// stacked by its type and its strut counted, or, when not `show`, left
// alone until it asks to be mapped. True when it is such a window.
bool ORV_EwmhMapUnframed(ORV_Display* d, Window window, const ORV_Prefetch* pre, bool show);
// A configure request Orvane answers in its own way: an unframed window's
// is granted as asked, a full-screen window keeps the screen. True when
// handled.
bool ORV_EwmhConfigure(ORV_Display* d, XConfigureRequestEvent* event, ORV_Window* w);
// True for the client properties only Orvane writes (their notifications
// say nothing new).
bool ORV_EwmhOwnProperty(ORV_Display* d, Atom atom);
// A change of one of the client's extended properties (strut, picture);
// true when it was one.
bool ORV_EwmhPropertyChanged(ORV_Display* d, XPropertyEvent* event, ORV_Window* w);
// The client's picture, scaled into `side` x `side`: the one the adoption
// read, else asked now. False when it has none.
bool ORV_EwmhTakeIcon(ORV_Display* d, ORV_Window* w, int side, ORV_EwmhIcon* out);

// ---- Kept in step with the GNOME hints (wm/ORV_Gnome) ----
// The workspace on show, their count and names.
void ORV_EwmhDesktops(ORV_Display* d);
// A record's workspace (_NET_WM_DESKTOP).
void ORV_EwmhWindowDesktop(ORV_Display* d, ORV_Window* w);

// ---- What other programs ask for, through either hints ----
// Moves a window (its owner and its transients with it) to a workspace;
// -1: shows it on all of them.
void ORV_EwmhMoveToWorkspace(ORV_Display* d, ORV_Window* w, int workspace);
// Kept above (1), below (-1) the others, or among them (0).
void ORV_EwmhSetLayer(ORV_Display* d, ORV_Window* w, int layer);
void ORV_EwmhSetFullscreen(ORV_Display* d, ORV_Window* w, bool on);
// Raises, restores from the bar or the icon, shows its workspace and
// focuses it.
void ORV_EwmhActivate(ORV_Display* d, ORV_Window* w, Time time);

// ---- The space for windows (transitions/, the maximise) ----
// The rows a maximised window may use: what no strut keeps.
void ORV_EwmhMaxRows(ORV_Display* d, int* top, int* bottom);

// ---- Pure helpers (no display) ----
// Bits of a window's state, in the order of the state atoms above.
enum : unsigned {
  ORV_EWMH_FULLSCREEN = 1u << 0,
  ORV_EWMH_MAXIMIZED_VERT = 1u << 1,
  ORV_EWMH_MAXIMIZED_HORZ = 1u << 2,
  ORV_EWMH_HIDDEN = 1u << 3,
  ORV_EWMH_ABOVE = 1u << 4,
  ORV_EWMH_BELOW = 1u << 5,
  ORV_EWMH_ATTENTION = 1u << 6,
  ORV_EWMH_STICKY = 1u << 7,
  ORV_EWMH_MAXIMIZED = ORV_EWMH_MAXIMIZED_VERT | ORV_EWMH_MAXIMIZED_HORZ,
};
// A _NET_WM_STATE request (action 0 remove, 1 add, 2 toggle) for the states
// it names, on the states a window has. Both maximised states name Orvane's
// one maximise: naming either changes both, once; above and below exclude
// each other. Another action changes nothing.
unsigned ORV_EwmhStateAfter(unsigned current, long action, unsigned named);
// The treatment of the first type of the list Orvane knows; a transient
// without a type is a dialog.
ORV_WindowType ORV_EwmhTypeOf(const std::vector<ORV_NetAtom>& types, bool transient);
// A strut from the 4 or 12 cardinals of the properties, each side held to
// half the screen.
ORV_Strut ORV_EwmhStrut(const std::vector<long>& values, int screen_w, int screen_h);
// What the struts leave of the screen: one rectangle.
ORV_Rect ORV_EwmhFreeArea(int screen_w, int screen_h, const std::vector<ORV_Strut>& struts);
// The work area: the free area less the bar (full width at bar_y, bar_h
// high): above it when it is in the lower half of the screen, else below it.
ORV_Rect ORV_EwmhWorkArea(const ORV_Rect& free, bool bar, int bar_y, int bar_h);
// The space of Orvane's decorations around a client's border: left, right,
// top, bottom (a transient has no resize corners).
struct ORV_Extents {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const ORV_Extents&) const = default;
};
ORV_Extents ORV_EwmhFrameExtents(const ORV_FrameSizes& s, bool transient);
// Where a client of that size goes (its border's outer corner) for a
// request placing its frame's reference point of `gravity` (ICCCM
// win_gravity) at x, y.
ORV_Rect ORV_EwmhGravityPlace(int gravity, int x, int y, int width, int height,
                              const ORV_Extents& e);
// The picture of _NET_WM_ICON (width, height, pixels, and more pictures
// after it) nearest `side` pixels, scaled down into side x side when larger;
// false when none is whole and sane.
bool ORV_EwmhPickIcon(const std::vector<long>& data, int side, ORV_EwmhIcon* out);
// A workspace another program names: -1 for all (0xFFFFFFFF), else held
// to the last of `count`.
int ORV_EwmhDesktopValue(unsigned long value, int count);
