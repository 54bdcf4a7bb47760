// The root menu on the screen: the pop-up windows of the tree, drawing,
// highlights, the cascade of submenus and the events of its windows.
#include <X11/Xutil.h>

#include <algorithm>

#include "core/ORV_Display.hpp"
#include "menu/ORV_Command.hpp"
#include "menu/ORV_Menu.hpp"
#include "sound/ORV_Sound.hpp"
#include "theme/ORV_Draw.hpp"
#include "theme/ORV_XpmUtils.hpp"
#include "wm/ORV_Dispatch.hpp"
#include "wm/ORV_Frame.hpp"
#include "wm/ORV_Utils.hpp"

namespace {

// X sizes and positions are 16-bit.
constexpr long kMaxSide = 32767;
// A zero width or height would be a BadValue error in XCreateWindow, so the floor is 1: Side(0)
// gives 1 and Side(40000) gives 32767.
int Side(long v) { return static_cast<int>(std::clamp(v, 1L, kMaxSide)); }

// Without a loaded font every text measures 0, so the layout code can run on margins and icons
// alone.
int TextWidth(ORV_Display* d, const std::string& s) {
  XFontStruct* f = d->menu.menu_font_info;
  return f && !s.empty() ? XTextWidth(f, s.c_str(), static_cast<int>(s.size())) : 0;
}

bool DefinedMenu(const ORV_MenuItem& e) { return e.type == ORV_ITEM_MENU && e.defined; }

// Creates the window unmapped and without a border; mapping is left to ShowMenu and ORV_DrawMenu.
// None as background means plain white, while ParentRelative is a non-zero value and goes through
// the pixmap branch.
Window CreateMenuWindow(ORV_Display* d, Window parent, int x, int y, int w, int h, long events,
                        Pixmap background, bool top) {
  XSetWindowAttributes a = {};
  unsigned long mask = CWBorderPixel | CWEventMask;
  a.border_pixel = d->black_pixel;
  a.event_mask = events;
  if (background == None) {
    a.background_pixel = d->white_pixel;
    mask |= CWBackPixel;
  } else {
    a.background_pixmap = background;
    mask |= CWBackPixmap;
  }
  // Pop-ups bypass window management through override_redirect. The bit gravity keeps existing
  // pixels at the top right corner across a resize; the default gravity would discard the contents
  // at each unfolding step.
  if (top) {
    a.override_redirect = True;
    a.bit_gravity = NorthEastGravity;
    mask |= CWOverrideRedirect | CWBitGravity;
  }
  if (d->backing_store) {
    a.backing_store = Always;
    mask |= CWBackingStore;
  }
  return XCreateWindow(d->display, parent, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                       CopyFromParent, InputOutput, CopyFromParent, mask, &a);
}

// False just for a submenu whose entries were not found. Such an entry gets no window, so its icon
// must not widen the label column either.
bool Shown(const ORV_MenuItem& e) { return !(e.type == ORV_ITEM_MENU && !e.defined); }

// The labels of a menu stand in one column, right of its widest icon, so
// that entries with and without an icon line up. Separators have no label.
int LabelX(const ORV_MenuItem& menu) {
  // With icons 16 and 24 pixels wide the result is 34 for every entry, since the icons start at 5
  // and the widest one needs a gap. Without icons it is 10.
  int icon = 0;
  for (const ORV_MenuItem& e : menu.items)
    if (e.type != ORV_ITEM_BAR && Shown(e)) icon = std::max(icon, e.icon_width);
  return icon + 10;
}

// The baseline centres a text line in the entry. With ascent 11, descent 3 and an entry 19 high, y
// is (19 - 3) - (19 - 14) / 2 = 14, so the text covers rows 3 to 17. Callers check item_win first.
void DrawLabel(ORV_Display* d, const ORV_MenuItem& menu, const ORV_MenuItem& e) {
  const ORV_MenuState& m = d->menu;
  if (e.type == ORV_ITEM_BAR || e.label.empty() || !m.menu_font_info) return;
  const int y = (e.height - m.menu_font_info->descent) - (e.height - m.menu_line_height) / 2;
  XDrawString(d->display, e.item_win, m.menu_gc, LabelX(menu), y, e.label.c_str(),
              static_cast<int>(e.label.size()));
}

// One entry as it is: selected or on the menu's background.
void DrawEntry(ORV_Display* d, ORV_MenuItem* menu, ORV_MenuItem& e) {
  const ORV_MenuState& m = d->menu;
  Display* dpy = d->display;
  // Without a selected image an entry is drawn plain even when its flag is set.
  const bool on = e.highlighted && m.menu_selected != None;
  // Changing the background does not repaint anything by itself; the clear that follows does. That
  // clear also wipes the label, which is why callers call DrawLabel afterwards.
  XSetWindowBackgroundPixmap(dpy, e.item_win, on ? m.menu_selected : ParentRelative);
  XClearWindow(dpy, e.item_win);
  if (on) ORV_WindowHighlight(d, e.item_win, 1, Side(menu->width - 4), e.height);
}

// Places, shows and draws a pop-up; with backing store it is drawn while
// unmapped and then unfolds.
void ShowMenu(ORV_Display* d, ORV_MenuItem* menu, int x, int y) {
  // A menu that has no window yet cannot be shown, and its mapped flag stays 0.
  if (menu->menu_win == None) return;
  Display* dpy = d->display;
  ORV_ClampMenu(&x, &y, menu->width, menu->menu_height, d->screen_width, d->screen_height);
  // Shown afresh, nothing in it is selected yet.
  for (ORV_MenuItem& e : menu->items) e.highlighted = 0;
  // The position after clamping is kept, because EnterEntry places submenus relative to where this
  // pop-up really is.
  menu->menu_x = x;
  menu->menu_y = y;
  XMoveResizeWindow(dpy, menu->menu_win, x, y, static_cast<unsigned>(menu->width),
                    static_cast<unsigned>(menu->menu_height));
  // Without backing store, output to an unmapped window is lost, so the window is mapped before it
  // is drawn. Later damage comes back as Expose events.
  if (!d->backing_store) {
    XMapRaised(dpy, menu->menu_win);
    ORV_DrawMenu(d, menu);
  } else {
    ORV_DrawMenu(d, menu);
    // Shrunk before mapping, otherwise the full menu would flash up before it unfolds.
    XResizeWindow(dpy, menu->menu_win, 1, 1);
    XMapRaised(dpy, menu->menu_win);
    for (const ORV_MenuSize& s : ORV_UnfoldSteps(menu->width, menu->menu_height)) {
      XResizeWindow(dpy, menu->menu_win, static_cast<unsigned>(s.w), static_cast<unsigned>(s.h));
      XFlush(dpy);
    }
    // The steps can stop short of the full size, so the last resize sets it exactly.
    XResizeWindow(dpy, menu->menu_win, static_cast<unsigned>(menu->width),
                  static_cast<unsigned>(menu->menu_height));
  }
  menu->mapped = 1;
}

// Makes an entry the current one: selects it, then either opens its submenu or remembers its
// action for the button release. The index must be valid, which ORV_Dispatch_Menu ensures by
// passing only entries found in the window table.
void EnterEntry(ORV_Display* d, ORV_MenuItem* menu, int index) {
  ORV_MenuState& m = d->menu;
  ORV_MenuItem& e = menu->items[static_cast<size_t>(index)];
  ORV_HighlightSelectMenu(d, menu, index, 1);
  if (e.type == ORV_ITEM_MENU) {
    // A release over a submenu entry then finds no action and leaves the cascade open.
    m.command.clear();
    m.swit.clear();
    // The pointer went from the entry into its icon or back.
    if (e.mapped) {
      // Raising is enough here; going through ShowMenu again would reset the highlights inside the
      // open submenu and repeat its unfolding.
      XRaiseWindow(d->display, e.menu_win);
      return;
    }
    // The submenu opens beside its parent, level with the entry: a parent at 100, 80 and 150 wide
    // with the entry at row 38 asks for 252, 118. ShowMenu may still move it to fit the screen.
    ShowMenu(d, &e, menu->menu_x + 2 + menu->width, menu->menu_y + e.item_y);
    return;
  }
  for (size_t i = 0; i < menu->items.size(); i++) {
    ORV_MenuItem& open = menu->items[i];
    // LeaveNotify leaves the highlight of a submenu entry on, so it has to be taken off here when
    // its pop-up is folded.
    if (static_cast<int>(i) != index && open.type == ORV_ITEM_MENU && open.mapped) {
      ORV_UnmapReverse(d, &open);
      ORV_HighlightSelectMenu(d, menu, static_cast<int>(i), 0);
      break;
    }
  }
  // Only a switch entry sets this label again, so a plain command cannot be launched with the
  // label of a switch entry visited earlier.
  m.swit.clear();
  switch (e.type) {
    case ORV_ITEM_COMMAND: m.command = e.command; break;
    case ORV_ITEM_SWITCH:
      m.command = e.command;
      m.swit = e.label;
      break;
    case ORV_ITEM_EXIT: m.command = ORV_EXIT_MARKER; break;
    case ORV_ITEM_REREAD: m.command = ORV_REREAD_MARKER; break;
    case ORV_ITEM_SESSION: m.command = ORV_SESSION_MARKER; break;
    // Separators end up here: a release over one runs nothing.
    default: m.command.clear(); break;
  }
}

}  // namespace

// ---------------------------------------------------------------- pure

std::vector<ORV_MenuSize> ORV_UnfoldSteps(int width, int height) {
  // The height grows by a fixed step and the width follows in proportion. For 120 by 60 the ratio
  // is 2 and the step 3, giving 2x1, 8x4 and so on up to 116x58, 20 sizes in all.
  std::vector<ORV_MenuSize> steps;
  // Also keeps zero out of the two divisions below.
  if (width <= 0 || height <= 0) return steps;
  const double r = static_cast<double>(width) / height;
  const int step = height / 30 + 1;
  for (int hh = static_cast<int>(1 / r + 1); hh <= height; hh += step)
    steps.push_back({std::max(1, static_cast<int>(r * hh)), hh});
  return steps;
}

// Starts at the full size and shrinks in proportion. For 120 by 60 the step is 5, giving 120x60,
// 110x55 and so on down to 10x5.
std::vector<ORV_MenuSize> ORV_FoldSteps(int width, int height) {
  std::vector<ORV_MenuSize> steps;
  if (width <= 0 || height <= 1) return steps;
  const double r = static_cast<double>(width) / height;
  const int step = width / 30 + 1;
  // Two conditions end the folding: this one when the width would fall to a pixel or less, and the
  // break below before the height does.
  for (int hh = height; r * hh > 1.0; hh -= step) {
    steps.push_back({std::max(1, static_cast<int>(r * hh)), hh});
    if (hh - step <= 1) break;
  }
  return steps;
}

// A pop-up 150 wide asked for at 1200 on a screen 1280 wide moves to 1130. One that is 1400 wide
// would land at -120 and is put at 0, so the lower bound has to be applied last.
void ORV_ClampMenu(int* x, int* y, int width, int height, int screen_width, int screen_height) {
  if (*x + width > screen_width) *x = screen_width - width;
  if (*y + height > screen_height) *y = screen_height - height;
  // A pop-up larger than the screen shows its title rather than its end.
  *x = std::max(*x, 0);
  *y = std::max(*y, 0);
}

// ---------------------------------------------------------------- building

void ORV_BuildMenu(ORV_Display* d) {
  // The line height and the arrow's size must be set before the windows are built, since
  // ORV_BuildWindowRevert computes entry sizes from them.
  ORV_MenuState& m = d->menu;
  const ORV_Settings& s = d->settings;
  m.menu_mapped = 0;
  m.menu_line_height = m.menu_font_info ? m.menu_font_info->ascent + m.menu_font_info->descent : 0;
  Pixmap p = None, mask = None;
  int w = 0, h = 0;
  // A failed read leaves None: the pop-ups then have a white background. For the selected image
  // below, None turns highlighting off altogether.
  m.menu_background = ORV_ReadPixmap(d, s.menu_background_pixmap, &p) == 0 ? p : None;
  p = None;
  m.menu_selected = ORV_ReadPixmap(d, s.menu_selected_pixmap, &p) == 0 ? p : None;
  p = None;
  if (ORV_ReadPixmap(d, s.menu_sub_pixmap, &p, &mask, &w, &h) == 0) {
    m.submenu_pixmap = p;
    m.submenu_mask = mask;
    m.submenu_width = w;
    m.submenu_height = h;
  } else {
    // Arrow windows are still created without an image, so they need a usable size.
    m.submenu_pixmap = m.submenu_mask = None;
    m.submenu_width = m.submenu_height = 10;
  }
  if (m.menu_gc) XSetForeground(d->display, m.menu_gc, d->menu_font_color.pixel);
  // Both containers hold pointers into the tree and must not keep those of an earlier build.
  m.windows.clear();
  m.exposed.clear();
  ORV_BuildWindowRevert(d, &m.root_menu);
}

// Works in passes: load the icons, measure the entries, create the windows, then build the
// submenus. The window table stores pointers to menus that live inside their parent's items
// vector, so no entry may be added or removed while the built tree is in use.
void ORV_BuildWindowRevert(ORV_Display* d, ORV_MenuItem* menu) {
  ORV_MenuState& m = d->menu;
  const int lh = m.menu_line_height;
  menu->mapped = 0;
  // Sums are kept in long and reduced by Side at the end. The title takes its line plus 5 pixels
  // above it, and 5 more stay free below the last entry.
  long width = TextWidth(d, menu->label) + 10;
  long height = lh + 10;
  for (ORV_MenuItem& e : menu->items) {
    // All icons are loaded before anything is measured, because the label column depends on the
    // widest. An icon already present is kept, and a failed read leaves the entry without one.
    if (!e.icon_file.empty() && e.icon == None) {
      Pixmap p = None, mask = None;
      int w = 0, h = 0;
      if (ORV_ReadMenuPixmap(d, e.icon_file, &p, &mask, &w, &h) == 0) {
        e.icon = p;
        e.icon_mask = mask;
        e.icon_width = w;
        e.icon_height = h;
      }
    }
  }
  // The label column's icon room: what LabelX gives, less its 10.
  const long icons = LabelX(*menu) - 10;
  for (ORV_MenuItem& e : menu->items) {
    long candidate = 0;
    // A separator does not widen the menu, as its candidate stays 0. Without an image it is 5
    // pixels high.
    if (e.type == ORV_ITEM_BAR) {
      e.height = e.icon_height + 5;
    } else if (DefinedMenu(e)) {
      // With a line height of 14, an icon 16 high and an arrow 10 high, a is 20 and the entry 29
      // pixels high.
      int a = e.icon_height > lh ? e.icon_height + 4 : lh;
      if (a <= m.submenu_height) a = m.submenu_height;
      e.height = a + 9;
      // The 20 covers the 10 before the label, a gap of 5 between label and arrow, and the 5 that
      // are subtracted again when the arrow is placed.
      candidate = TextWidth(d, e.label) + icons + m.submenu_width + 20;
    } else {
      // Submenus that stayed undefined are measured here too, although they get no window.
      e.height = std::max(e.icon_height, lh) + 5;
      // The text ends 5 pixels inside its entry, as the icon starts 5 in.
      candidate = TextWidth(d, e.label) + icons + 19;
    }
    width = std::max(width, candidate);
    height += e.height;
  }
  menu->width = Side(width);
  menu->menu_height = Side(height);

  const long entry_events = ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask;
  // Entry windows do not ask for exposures: one on the menu window redraws the whole pop-up,
  // entries included.
  const long menu_events = ButtonPressMask | ButtonReleaseMask | (d->backing_store ? 0 : ExposureMask);
  menu->menu_win = CreateMenuWindow(d, d->root, 0, 0, menu->width, menu->menu_height, menu_events,
                                    m.menu_background, true);
  m.windows[menu->menu_win] = {menu, -1};
  long y = lh + 5;
  for (size_t i = 0; i < menu->items.size(); i++) {
    ORV_MenuItem& e = menu->items[i];
    if (e.type == ORV_ITEM_MENU && !e.defined) continue;  // its room stays empty at the bottom
    e.item_y = static_cast<int>(std::min(y, kMaxSide));
    // An entry X cannot place is not shown (only a hostile file has one).
    if (y + e.height > kMaxSide) {
      // Adding the height even so keeps y beyond the limit, so the entries after this one are left
      // out as well. Their item_win stays None, which the drawing code checks.
      y += e.height;
      continue;
    }
    // Entry, icon and arrow windows share one reference, so an event in any of them leads to the
    // same entry.
    const ORV_MenuWindowRef ref{menu, static_cast<int>(i)};
    e.item_win = CreateMenuWindow(d, menu->menu_win, 2, e.item_y, Side(menu->width - 4), e.height,
                                  entry_events, ParentRelative, false);
    m.windows[e.item_win] = ref;
    if (e.icon != None) {
      const int x = e.type == ORV_ITEM_BAR ? (menu->width - e.icon_width) / 2 : 5;
      // The icon needs enter events of its own: moving into it makes the entry window report a
      // leave, which drops a command entry's action, and the icon's enter sets it again.
      e.icon_win = CreateMenuWindow(d, e.item_win, x, (e.height - e.icon_height) / 2, Side(e.icon_width),
                                    Side(e.icon_height), entry_events, ParentRelative, false);
      if (e.icon_mask != None) ORV_SetShape(d, e.icon_win, e.icon_mask);
      m.windows[e.icon_win] = ref;
    }
    if (DefinedMenu(e)) {
      // The arrow can do without enter events, because leaving a submenu entry changes nothing.
      e.arrow_win = CreateMenuWindow(d, e.item_win, menu->width - m.submenu_width - 5,
                                     (e.height - m.submenu_height) / 2, Side(m.submenu_width),
                                     Side(m.submenu_height), ButtonPressMask | ButtonReleaseMask,
                                     ParentRelative, false);
      if (m.submenu_mask != None) ORV_SetShape(d, e.arrow_win, m.submenu_mask);
      m.windows[e.arrow_win] = ref;
    }
    y += e.height;
  }
  // Each submenu's pop-up is a child of the root window, not of this menu, so it can extend beyond
  // its parent.
  for (ORV_MenuItem& e : menu->items)
    if (DefinedMenu(e)) ORV_BuildWindowRevert(d, &e);
}

// ---------------------------------------------------------------- drawing

void ORV_DrawMenu(ORV_Display* d, ORV_MenuItem* menu) {
  ORV_MenuState& m = d->menu;
  Display* dpy = d->display;
  // Draws from back to front: title, entries, icons, labels, arrows and finally the frame. It can
  // be repeated at will, as mapping a mapped window has no effect.
  if (menu->menu_win == None) return;
  XClearWindow(dpy, menu->menu_win);
  if (m.menu_font_info && !menu->label.empty()) {
    const int x = (menu->width - TextWidth(d, menu->label)) / 2;
    XDrawString(dpy, menu->menu_win, m.menu_gc, x, m.menu_font_info->ascent + 5, menu->label.c_str(),
                static_cast<int>(menu->label.size()));
  }
  for (ORV_MenuItem& e : menu->items) {
    if (e.item_win == None) continue;
    XMapWindow(dpy, e.item_win);
    // An exposure while an entry is selected keeps it so.
    DrawEntry(d, menu, e);
    if (e.icon_win != None) {
      XMapWindow(dpy, e.icon_win);
      // The icon is the window's background, so the server paints it and a clear is enough to show
      // it again.
      XSetWindowBackgroundPixmap(dpy, e.icon_win, e.icon);
      XClearWindow(dpy, e.icon_win);
    }
    DrawLabel(d, *menu, e);
    if (e.arrow_win != None) {
      XMapWindow(dpy, e.arrow_win);
      if (m.submenu_pixmap != None) XSetWindowBackgroundPixmap(dpy, e.arrow_win, m.submenu_pixmap);
      XClearWindow(dpy, e.arrow_win);
    }
  }
  ORV_WindowHighlight(d, menu->menu_win, 1, menu->width, menu->menu_height);
}

void ORV_HighlightSelectMenu(ORV_Display* d, ORV_MenuItem* menu, int entry, unsigned char on) {
  ORV_MenuState& m = d->menu;
  // The guards let callers pass a missing menu or the -1 of a menu's own window.
  if (!menu || entry < 0 || static_cast<size_t>(entry) >= menu->items.size()) return;
  ORV_MenuItem& e = menu->items[static_cast<size_t>(entry)];
  if (e.type == ORV_ITEM_BAR || (e.type == ORV_ITEM_MENU && !e.defined)) return;
  if (m.menu_selected == None || e.item_win == None) return;
  Display* dpy = d->display;
  // Remembered so that ORV_DrawMenu restores the selection after an exposure.
  e.highlighted = on;
  DrawEntry(d, menu, e);
  if (e.icon_win != None) XClearWindow(dpy, e.icon_win);
  // An arrow without an image shows its parent's background and has to be cleared to take on the
  // new one.
  if (e.arrow_win != None) XClearWindow(dpy, e.arrow_win);
  DrawLabel(d, *menu, e);
}

void ORV_MenuIdle(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  if (m.exposed.empty()) return;
  std::vector<ORV_MenuItem*> exposed;
  // The list is emptied before drawing, so a later exposure can queue its menu again.
  exposed.swap(m.exposed);
  for (ORV_MenuItem* menu : exposed) {
    if (!menu->exposed) continue;
    menu->exposed = 0;
    // A menu closed since its exposure is not drawn, but its flag has been reset so that it can be
    // queued next time.
    if (menu->mapped) ORV_DrawMenu(d, menu);
  }
}

// ---------------------------------------------------------------- showing

void ORV_MapMenu(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_MapMenu));
  int x, y;
  // If the pointer cannot be queried, the saved pointer position is used.
  if (ORV_QueryPointer(d, &x, &y) != 0) {
    x = d->keyboard.save_pointer_x;
    y = d->keyboard.save_pointer_y;
  }
  ShowMenu(d, &m.root_menu, x, y);
  XFlush(d->display);
  m.menu_mapped = 1;
  m.opening_press = 1;
  m.command.clear();
  m.swit.clear();
}

void ORV_UnmapReverse(ORV_Display* d, ORV_MenuItem* menu) {
  // Recursion stops at a menu that is not open, which relies on a submenu being open only while
  // its parent is. Highlights are left alone, since ShowMenu resets them.
  if (!menu || !menu->mapped) return;
  Display* dpy = d->display;
  menu->mapped = 0;
  if (d->backing_store && menu->menu_height > 1) {
    for (const ORV_MenuSize& s : ORV_FoldSteps(menu->width, menu->menu_height)) {
      XResizeWindow(dpy, menu->menu_win, static_cast<unsigned>(s.w), static_cast<unsigned>(s.h));
      XFlush(dpy);
    }
  }
  XUnmapWindow(dpy, menu->menu_win);
  for (ORV_MenuItem& e : menu->items)
    if (DefinedMenu(e)) ORV_UnmapReverse(d, &e);
}

void ORV_UnmapMenu(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  ORV_UnmapReverse(d, &m.root_menu);
  m.menu_mapped = 0;
  m.opening_press = 0;
  XFlush(d->display);
  // The action may read the menu again, which replaces these buffers.
  const std::string command = std::move(m.command), swit = std::move(m.swit);
  // A moved-from string has an unspecified value, so both are emptied explicitly.
  m.command.clear();
  m.swit.clear();
  ORV_LaunchCommand(d, command, swit);
}

// ---------------------------------------------------------------- events

ORV_MenuItem* ORV_IsAWindowMenu(ORV_Display* d, ORV_MenuItem*, Window window) {
  // The table covers the whole tree, so the result does not depend on the menu passed in.
  if (window == None) return nullptr;
  const auto it = d->menu.windows.find(window);
  return it == d->menu.windows.end() ? nullptr : it->second.menu;
}

int ORV_SearchItem(ORV_Display* d, ORV_MenuItem* menu, Window window) {
  // The menu's own window and a window of another menu both give -1.
  const auto it = d->menu.windows.find(window);
  return it == d->menu.windows.end() || it->second.menu != menu ? -1 : it->second.entry;
}

void ORV_Dispatch_Menu(ORV_Display* d, XEvent* ev, Window window) {
  if (!d->menu_ready) return;
  ORV_MenuState& m = d->menu;
  ORV_MenuItem* menu = ORV_IsAWindowMenu(d, &m.root_menu, window);
  if (!menu) {
    m.command.clear();
    return;
  }
  const int entry = ORV_SearchItem(d, menu, window);
  switch (ev->type) {
    case EnterNotify:
      if (entry >= 0) EnterEntry(d, menu, entry);
      break;
    case LeaveNotify:
      // A submenu entry stays highlighted while its submenu is open.
      if (entry >= 0 && menu->items[static_cast<size_t>(entry)].type != ORV_ITEM_MENU) {
        // Going from an entry to the title or the margin thus leaves nothing to launch.
        ORV_HighlightSelectMenu(d, menu, entry, 0);
        m.command.clear();
      }
      break;
    case ButtonPress:
      // A fresh press inside the menu ends the opening click, so the release that follows can
      // choose an entry.
      m.opening_press = 0;
      break;
    case ButtonRelease: {
      // The release of the press that opened the menu, where it was
      // pressed, is a click: it leaves the menu open even when the menu
      // had to be moved so that an entry lies under the pointer.
      const bool opening = m.opening_press;
      m.opening_press = 0;
      const XButtonEvent& b = ev->xbutton;
      if (opening && static_cast<int>(b.button) == d->secondary_button &&
          !ORV_IsDrag(d->keyboard.save_pointer_x, d->keyboard.save_pointer_y, b.x_root, b.y_root))
        break;
      // Over a title, a separator or a submenu entry there is no action, and the release leaves
      // the cascade open.
      if (!m.command.empty()) ORV_UnmapMenu(d);  // the tree may be gone after it
      break;
    }
    case Expose:
      // Redrawn once the queue is empty, for every exposure queued meanwhile.
      if (!menu->exposed) {
        // The flag keeps a menu from being listed twice before the idle pass.
        menu->exposed = 1;
        m.exposed.push_back(menu);
      }
      break;
    default:
      break;
  }
}
