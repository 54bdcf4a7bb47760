// The client record: one per managed top-level client window. Records of a
// screen form a doubly linked list in stacking order between
// ORV_Display::top_window (highest) and ORV_Display::bottom_window.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ORV_Types.hpp"

struct ORV_Miniature;  // workspaces/ORV_Screen

// Bits of ORV_Window::protocols.
enum : unsigned int {
  ORV_PROTO_DELETE_WINDOW = 1u << 0,
  ORV_PROTO_TAKE_FOCUS = 1u << 1,
};

// Values of ORV_Window::wm_state (the ICCCM WM_STATE values).
enum : int {
  ORV_STATE_WITHDRAWN = 0,
  ORV_STATE_NORMAL = 1,
  ORV_STATE_ICONIC = 3,
};

// Values of ORV_Window::unmap_state.
enum : unsigned char {
  ORV_UNMAP_IGNORE = 0,  // remapped after our own unmap: ignore notifications
  ORV_UNMAP_BY_WM = 1,   // the window manager unmapped the client itself
  ORV_UNMAP_REAL = 3,    // the next unmap notification is the client's own
};

// The space a window keeps for itself along the screen's edges
// (_NET_WM_STRUT, _NET_WM_STRUT_PARTIAL), in pixels from each edge.
struct ORV_Strut {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const ORV_Strut&) const = default;
};

// What a client asked for through the extended hints, and what was last
// published of it on the client (wm/ORV_Ewmh writes all of it).
struct ORV_EwmhClient {
  unsigned char type = 0;        // ORV_WindowType
  bool fullscreen = false;
  ORV_Rect restore;              // the geometry a full-screen window goes back to
  signed char layer = 0;         // -1 below the others, 1 above them
  bool attention = false;        // _NET_WM_STATE_DEMANDS_ATTENTION
  bool no_focus_on_map = false;  // _NET_WM_USER_TIME 0
  ORV_Strut strut;
  // The states it set before it was mapped, applied once it is framed.
  unsigned asked = 0;
  bool asked_pending = false;
  bool withdrawn = false;  // its state was taken off: read again when it is mapped
  // As last written on the client; nothing yet while `published` is false.
  bool published = false;
  unsigned state = 0, actions = 0;
  long desktop = 0, win_state = 0;
  int extents[4] = {0, 0, 0, 0};
};

struct ORV_Window {
  // Each field is written by the area named beside its group; the others
  // read it, and change it only through that area's functions. Where no
  // area is named, the fields are wm/'s: the client's properties
  // (wm/ORV_Atoms) and its state as the window manager keeps it
  // (wm/ORV_AddWindow, ORV_Place, ORV_Utils; ORV_SetWindowState,
  // ORV_SetWindowWorkspace, ORV_SetOnBar, ORV_SetHiddenBySwitch,
  // ORV_SetShownWithOwner for the areas).

  // Flags and limits are the client's WM_NORMAL_HINTS (adjusted); x, y,
  // width, height are our copy of the outer position and inner size.
  XSizeHints hints{};
  // WM_NORMAL_HINTS as the client last set them (bounded, not adjusted),
  // rewritten with a configure request's position and size.
  XSizeHints client_hints{};
  ORV_WMHintsPtr wm_hints;          // WM_HINTS, or null
  unsigned int protocols = 0;       // ORV_PROTO_* bits
  Window transient_for = None;
  unsigned char is_transient = 0;
  unsigned char open_with_owner = 0;  // transient shown together with its owner
  unsigned char restack_pending = 0;  // wm/ORV_Utils raise/lower marks
  Colormap colormap = None;
  int wm_state = ORV_STATE_WITHDRAWN;
  unsigned char on_bar = 0;
  unsigned char framed = 0;
  unsigned char maximized = 0;
  unsigned char hidden_by_switch = 0;  // the workspace switch unmapped it
  // The overview window managed as a client: set when the record is made
  // (from the overview window the workspaces area keeps).
  unsigned char is_overview = 0;
  std::string name;                     // WM_NAME, "" when none
  // What the banner shows in place of the name while its owner shows
  // something else there (the overview: the window under the pointer);
  // wm/ORV_Frame.
  std::string banner_text;
  bool banner_override = false;
  Window window = None;                 // the client window
  Window bar_cell = None;               // bar/ORV_Bar
  int workspace = 0;
  unsigned char all_workspaces = 0;
  unsigned char recover_pending = 0;    // configured during a drag
  unsigned char unmap_state = ORV_UNMAP_REAL;
  // First request serial after our last unmap of the client: unmap
  // notifications below it are ours, later ones the client's. 0: none.
  unsigned long wm_unmap_serial = 0;
  // Serial of the unmap of the last transition to the bar or an icon, whose
  // notification is ours whenever it comes. 0: none outstanding.
  unsigned long transition_unmap_serial = 0;

  // workspaces/ORV_Miniatures: the window's picture in the overview,
  // shared with the refreshes that put it back.
  unsigned char miniature_valid = 0;
  std::shared_ptr<const ORV_Miniature> miniature;

  // transitions/ORV_OpenGL: the texture kept between a "to" and its "from".
  std::vector<unsigned char> texture_pixels;
  int texture_width = 0, texture_height = 0;  // the picture's size when it was captured

  // Icon block, bar/ORV_Icons (icon_name is WM_ICON_NAME, read by wm/).
  Window icon_window = None;
  std::string icon_name;
  unsigned char icon_moved = 0;
  GC icon_gc = nullptr;
  Pixmap icon_pixmap = None;
  Pixmap icon_mask = None;
  unsigned char has_app_icon = 0;
  unsigned char uses_default_icon = 0;
  unsigned char icon_is_client = 0;  // icon_window is the client's own
  unsigned char icon_miniature = 0;  // icon_pixmap is the record's own miniature
  unsigned char icon_own_picture = 0;  // icon_pixmap and icon_mask are the record's own (_NET_WM_ICON)
  int icon_width = 0, icon_height = 0;
  int icon_depth = 0;          // of icon_pixmap
  int icon_x = 0, icon_y = 0;  // where the icon window is (the model)

  // Decorations (wm/ORV_Frame). Transients have no iconify button and no
  // resize corners.
  Window title = None;
  Window close_button = None;
  Window to_bar_button = None;
  Window iconify_button = None;
  Window resize_right = None;
  Window resize_left = None;

  // The geometry model: where the client and its banner are, as Orvane last
  // set them or last heard from the client's own ConfigureNotify (x, y: the
  // outer position; w, h: the inner size). Trusted instead of asking the
  // server, which is asked only on adoption and after an error.
  ORV_Rect geom;
  bool geom_valid = false;
  int title_x = 0, title_w = 0;  // the banner's column and width
  unsigned title_laid = 0;       // counts the display thread's moves of the banner
  // The client geometry the buttons and corners were last laid out for;
  // not valid once a transition moved them its own way.
  ORV_Rect laid_for;
  bool laid_valid = false;
  // The banner as drawn, its window's background (wm/ORV_Frame).
  ORV_PixmapOwner title_canvas;
  int canvas_w = 0, canvas_h = 0;
  // What the banner's bounding shape was last made of (the masks as
  // ORV_SameMaskAs names them, and the size); width 0 before the first.
  struct TitleShape {
    Pixmap left = None, middle = None, right = None;
    int width = 0, height = 0;
    bool operator==(const TitleShape&) const = default;
  } title_shape;
  // Serial of our last configure of the client: notifications of older
  // requests are stale.
  unsigned long geom_serial = 0;
  // Serials of our rewrites of WM_NORMAL_HINTS whose notifications have not
  // come yet: those notifications are ours. Several are in flight when
  // configure requests come in a burst. A vector: empty, it costs no heap,
  // where a deque allocates a block for every record.
  std::vector<unsigned long> own_hints_writes;
  // Serial of our last write of _WIN_WORKSPACE (wm/ORV_Gnome), whose
  // notification is ours.
  unsigned long workspace_write_serial = 0;
  ORV_EwmhClient ewmh;  // wm/ORV_Ewmh

  ORV_Window* below = nullptr;
  ORV_Window* above = nullptr;
};
