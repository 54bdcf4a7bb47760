// The root menu: the definition file, the tree read from it, and its pop-up
// windows (menu/ORV_MenuDisplay). The tree is plain data until
// ORV_BuildMenu gives it windows; everything runs in the display thread.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "theme/ORV_Draw.hpp"

struct ORV_Display;

// Item types, by the keyword that creates them.
enum ORV_MenuItemType : int {
  ORV_ITEM_MENU = 0,     // "Menu": a submenu
  ORV_ITEM_COMMAND = 1,  // "Item": runs a shell command
  ORV_ITEM_BAR = 2,      // "Bar": a separator, maybe with an image
  ORV_ITEM_EXIT = 3,     // "Exit"
  ORV_ITEM_SWITCH = 4,   // "Swic": replaces the window manager by a program
  ORV_ITEM_REREAD = 5,   // "Read"
  ORV_ITEM_SESSION = 6,  // "Sess"
};

// One node of the tree; a menu is an item of type ORV_ITEM_MENU and owns its
// entries. A second reference to a submenu gets a copy of the defined one's
// entries, so every pop-up has windows of its own.
struct ORV_MenuItem {
  int type = ORV_ITEM_MENU;
  std::string label;      // text shown; a menu's title; empty for a separator
  std::string icon_file;  // as written in the file; empty: no icon
  Pixmap icon = None, icon_mask = None;
  int icon_width = 0, icon_height = 0;
  Window icon_win = None;
  Window item_win = None;
  int height = 0;       // the entry's height in its menu
  std::string command;  // command and switch entries
  unsigned char defined = 0;  // submenus: entries known
  std::vector<ORV_MenuItem> items;
  Window menu_win = None;
  int width = 0, menu_height = 0;
  unsigned char mapped = 0;
  Window arrow_win = None;
  // Where the pop-up was last shown, and the entry's row in its menu's
  // window: submenus are placed from them without asking the server.
  int menu_x = 0, menu_y = 0;
  int item_y = 0;
  unsigned char exposed = 0;      // a redraw waits for the idle pass
  unsigned char highlighted = 0;  // drawn selected, also after an exposure

  size_t count() const { return items.size(); }
};

// The menu and entry that own a window of the menu (entry -1: the menu's
// own window).
struct ORV_MenuWindowRef {
  ORV_MenuItem* menu = nullptr;
  int entry = -1;
};

struct ORV_MenuState {
  ORV_Color font_color;
  Font menu_font = None;
  XFontStruct* menu_font_info = nullptr;
  GC menu_gc = nullptr;  // the menu font, and the menu text colour once built
  unsigned char menu_mapped = 0;

  ORV_MenuItem root_menu;
  int menu_line_height = 0;
  Pixmap menu_background = None, menu_selected = None;
  Pixmap submenu_pixmap = None, submenu_mask = None;
  int submenu_width = 10, submenu_height = 10;
  // The action of the entry under the pointer (a command or a marker), and
  // the label of a switch entry. Kept per screen: each display thread has
  // its own menu.
  std::string command, swit;
  // Every window of the built tree, so an event finds its entry at once.
  std::unordered_map<Window, ORV_MenuWindowRef> windows;
  std::vector<ORV_MenuItem*> exposed;  // menus waiting for their redraw
  // The secondary press that opened the menu has not been let go yet, and
  // where it was.
  unsigned char opening_press = 0;
  int press_x = 0, press_y = 0;
  unsigned char menu_ready = 0;  // the tree is built and may be shown
};

// Bounds that keep a hostile file from exhausting memory, the stack or X:
// pop-ups nest at most this deep (the root is depth 0), and the whole tree,
// copies of second references included, holds at most this many entries.
constexpr int ORV_MENU_MAX_DEPTH = 32;
constexpr size_t ORV_MENU_MAX_ITEMS = 10000;
// Lines are read in pieces of at most this many characters.
constexpr size_t ORV_MENU_LINE_MAX = 511;
// A larger menu file is refused.
constexpr size_t ORV_MENU_FILE_MAX = 4u << 20;

// Marker commands of the built-in entries.
inline constexpr char ORV_EXIT_MARKER[] = "__EXIT_ORV_STRING__";
inline constexpr char ORV_REREAD_MARKER[] = "__REREAD_ORV_STRING__";
inline constexpr char ORV_SESSION_MARKER[] = "__SESSION_ORV_STRING__";

// ---- The model (no display) ----

// Reads one token of line from start: blanks and tabs skipped; a token in
// double quotes (quote) runs to the closing quote, any other to the next
// blank, tab, newline or end. Returns the position after the token, or -1
// when none is left (also for a start of -1, and for a quote not closed on
// the line); *out is written only when a token was read.
int ORV_Parse(const char* line, char quote, int start, std::string* out);

// Appends an empty entry to a menu and returns it.
ORV_MenuItem& ORV_AllocItem(ORV_MenuItem* menu);

// The first submenu entry below menu, depth first, labelled name with that
// defined value; an entry of that name but the other value is not looked
// into. Searches at most depth_left levels down.
ORV_MenuItem* ORV_SearchMenu(ORV_MenuItem* menu, const std::string& name,
                             unsigned char defined, int depth_left = ORV_MENU_MAX_DEPTH);

using ORV_MenuLog = std::function<void(const std::string&)>;

// Reads a whole definition text into root (cleared first), the way the file
// is read: pieces of at most 511 characters, and a last line without a
// newline is not read. The messages go to log.
void ORV_ReadMenuText(std::string_view text, ORV_MenuItem* root, const ORV_MenuLog& log);

// Gives every undefined submenu entry below menu the entries of the first
// defined submenu of its name in root. An entry named like a menu it sits
// in, or whose copy would pass the depth or size bounds, stays undefined.
void ORV_BindMenus(ORV_MenuItem* root, ORV_MenuItem* menu, const ORV_MenuLog& log);

// Entries below menu (not counting menu itself).
size_t ORV_CountMenuItems(const ORV_MenuItem& menu);

// ---- With a display ----

// Loads the menu font (the title font's fallback) and its context.
void ORV_InitMenuFont(ORV_Display* d);
// Reads the file named by ORV.MenuDef into the root menu, binds it and
// builds its windows; 0, or -1 when the file cannot be read.
int ORV_InitMenu(ORV_Display* d);
// Frees the subtree of a menu: its X resources and its entries.
void ORV_FreeMenu(ORV_Display* d, ORV_MenuItem* menu);
// Frees the whole tree and the root's title.
void ORV_FreeMenu(ORV_Display* d);
// Loads a menu icon: a name starting with '/' as it is, any other below
// ORV.MenuIconPath. 0 or -1 (logged by the image reader).
int ORV_ReadMenuPixmap(ORV_Display* d, const std::string& name, Pixmap* pixmap, Pixmap* mask,
                       int* width, int* height);

// menu/ORV_MenuDisplay: windows, drawing and events.
void ORV_BuildMenu(ORV_Display* d);
void ORV_BuildWindowRevert(ORV_Display* d, ORV_MenuItem* menu);
// Opens the root menu at the pointer.
void ORV_MapMenu(ORV_Display* d);
// The menu at start: its font, then its tree; "Error while initializing the
// menu" and no menu when the tree cannot be built.
void ORV_StartMenu(ORV_Display* d);
// Subscribes the menu to the root's secondary button, the idle point and
// the events of its windows, and the docks to the windows asking to be
// mapped (at start, from ORV_Init).
void ORV_MenuSubscribe(ORV_Display* d);
// Closes the cascade and runs the remembered action, if any.
void ORV_UnmapMenu(ORV_Display* d);
void ORV_UnmapReverse(ORV_Display* d, ORV_MenuItem* menu);
void ORV_DrawMenu(ORV_Display* d, ORV_MenuItem* menu);
void ORV_HighlightSelectMenu(ORV_Display* d, ORV_MenuItem* menu, int entry, unsigned char on);
// Events of the menu windows; any other window's event empties the
// remembered action.
void ORV_Dispatch_Menu(ORV_Display* d, XEvent* ev, Window window);
// The menu owning a window, or null; the entry owning it, or -1.
ORV_MenuItem* ORV_IsAWindowMenu(ORV_Display* d, ORV_MenuItem* menu, Window window);
int ORV_SearchItem(ORV_Display* d, ORV_MenuItem* menu, Window window);
// Redraws the menus exposed since the last idle pass.
void ORV_MenuIdle(ORV_Display* d);

// The sizes a pop-up goes through when it unfolds and folds with backing
// store (the final full size of the unfold is not included).
struct ORV_MenuSize {
  int w, h;
  bool operator==(const ORV_MenuSize&) const = default;
};
std::vector<ORV_MenuSize> ORV_UnfoldSteps(int width, int height);
std::vector<ORV_MenuSize> ORV_FoldSteps(int width, int height);
// Where a pop-up of that size goes when asked for at x, y: moved so that it
// fits on the screen, and never above or left of its origin.
void ORV_ClampMenu(int* x, int* y, int width, int height, int screen_width, int screen_height);
