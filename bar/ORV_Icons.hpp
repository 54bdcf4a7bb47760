// Icons of iconified windows: their pictures, the column layout, iconify
// and restore.
#pragma once

#include <X11/Xlib.h>

#include <list>
#include <unordered_map>
#include <vector>

struct ORV_Display;
struct ORV_Window;

struct ORV_IconState {
  int icons_left = 10;  // left edge of the icon area
  int icons_top = 10;   // top of the icon area, below the bar when there is one
  GC icons_gc = nullptr;
  Cursor icons_cursor = None;
  ORV_Window* pointed_icon = nullptr;  // the record whose icon is under the pointer
  // Set when the pointer enters an icon, cleared when a click restores its
  // window: leaving an icon with it set spins the icon (with OpenGL).
  unsigned char rotation_flag = 0;
  // The records iconified, in the order they were, and each one's entry.
  std::list<ORV_Window*> iconified;
  std::unordered_map<const ORV_Window*, std::list<ORV_Window*>::iterator> iconified_at;
};

// The icon area of a screen: the icon sizes announced on the root, the
// context and cursor of icons, and the default icon. Exits (status 1) when
// the default icon cannot be read.
void ORV_InitIconArea(ORV_Display* d);
// Subscribes the icons to what happens to clients, and F17 to the keys (at
// start, from ORV_Init).
void ORV_IconsSubscribe(ORV_Display* d);
// Builds a record's icon block and icon window (not mapped).
void ORV_InitIcon(ORV_Display* d, ORV_Window* w);
// Releases what the record's icon block owns (never the default icon, never
// the client's own icon window).
void ORV_FreeIcon(ORV_Display* d, ORV_Window* w);
// The client's own icon window was destroyed: the record takes the next
// picture (its hint pixmap, else the default icon), shown if it is iconic.
void ORV_IconWindowGone(ORV_Display* d, ORV_Window* w);
// The pointer is over no icon (it left for a launch icon).
void ORV_ForgetPointedIcon(ORV_Display* d);
// A record going away leaves the icon list (its icon block is freed apart).
void ORV_ForgetIcon(ORV_Display* d, ORV_Window* w);
// Iconifies (nothing for a record already iconified, withdrawn or unframed)
// and restores (nothing unless it is iconic), with their transition, sounds
// and transients.
void ORV_Iconify(ORV_Display* d, ORV_Window* w);
void ORV_UnIconify(ORV_Display* d, ORV_Window* w);
// 1 while the record is in the icon list.
int ORV_IsIconified(ORV_Display* d, const ORV_Window* w);
// The icon area starts at y `top` (below the bar, or 10 without one); the
// icons are laid out again there when `relayout`.
void ORV_SetIconsTop(ORV_Display* d, int top, bool relayout = true);
// Lays out the icons of the current workspace.
void ORV_OrderIcons(ORV_Display* d);
void ORV_MoveIconRelative(ORV_Display* d, ORV_Window* w, int dx, int dy);
// Maps the icon window, repaints it without backing store and lowers it.
void ORV_ShowIcon(ORV_Display* d, ORV_Window* w);
// The icon of a window without one of its own becomes `image` (the
// miniature of its last OpenGL frame, at the screen's depth): a new icon
// window of the image's size at the icon's place, shown and lowered, with
// a pixmap of the record's own that the server repaints it from.
void ORV_IconFromImage(ORV_Display* d, ORV_Window* w, XImage* image);
// Paints the icon window without SHAPE; on exposure, with or without it.
void ORV_DrawIcon(ORV_Display* d, ORV_Window* w);
void ORV_RedrawIcon(ORV_Display* d, ORV_Window* w);
void ORV_Dispatch_Icon(ORV_Display* d, XEvent* ev, ORV_Window* w);

// ---- Pure helpers (no display) ----

// The icon size for a client pixmap of w x h and its mask (mask_w, mask_h;
// 0 without one): each side held to 1..160, and no larger than the mask.
struct ORV_IconSize {
  int w = 0, h = 0;
  bool operator==(const ORV_IconSize&) const = default;
};
ORV_IconSize ORV_IconSizeFor(int w, int h, int mask_w, int mask_h);

// Places of icons of the given sizes, in order, in columns from `left`:
// downwards from `top` while they fit above screen_height, or (upward)
// upwards from `base` while they stay below y 9. Each new column starts the
// widest icon of the one before plus 5 further right. An icon alone in its
// column stays there even when it does not fit.
struct ORV_IconPlace {
  int x = 0, y = 0;
  bool operator==(const ORV_IconPlace&) const = default;
};
std::vector<ORV_IconPlace> ORV_IconColumns(const std::vector<ORV_IconSize>& sizes, int left,
                                           int top, int screen_height, bool upward, int base);
