// The root menu's model: the definition file, its tokens, the tree, the
// binding of second references, and freeing.
#include "menu/ORV_Menu.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Files.hpp"
#include "theme/ORV_Draw.hpp"
#include "theme/ORV_XpmUtils.hpp"

// ---------------------------------------------------------------- tokens

int ORV_Parse(const char* line, char quote, int start, std::string* out) {
  if (!line || start < 0) return -1;
  int i = start;
  while (line[i] == ' ' || line[i] == '\t') i++;
  if (line[i] == '\0' || line[i] == '\n') return -1;
  if (line[i] == quote) {
    const int begin = i + 1;
    int j = begin;
    while (line[j] != quote && line[j] != '\0' && line[j] != '\n') j++;
    if (line[j] != quote) return -1;  // not closed on this line: no token
    out->assign(line + begin, static_cast<size_t>(j - begin));
    return j + 1;
  }
  const int begin = i;
  while (line[i] != '\0' && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') i++;
  out->assign(line + begin, static_cast<size_t>(i - begin));
  return i;
}

// ---------------------------------------------------------------- the tree

ORV_MenuItem& ORV_AllocItem(ORV_MenuItem* menu) {
  // A failed allocation ends in the handler main installs for `new`.
  menu->items.emplace_back();
  return menu->items.back();
}

ORV_MenuItem* ORV_SearchMenu(ORV_MenuItem* menu, const std::string& name, unsigned char defined,
                             int depth_left) {
  if (!menu || depth_left <= 0) return nullptr;
  for (ORV_MenuItem& e : menu->items) {
    if (e.type != ORV_ITEM_MENU) continue;
    if (e.label == name) {
      if (e.defined == defined) return &e;
      continue;  // the other value: not looked into
    }
    if (ORV_MenuItem* found = ORV_SearchMenu(&e, name, defined, depth_left - 1)) return found;
  }
  return nullptr;
}

size_t ORV_CountMenuItems(const ORV_MenuItem& menu) {
  size_t n = menu.items.size();
  for (const ORV_MenuItem& e : menu.items)
    if (e.type == ORV_ITEM_MENU) n += ORV_CountMenuItems(e);
  return n;
}

namespace {

// Levels of entries below a menu: 0 for none, 1 when none of its entries
// has entries of its own, and so on.
int Levels(const ORV_MenuItem& menu) {
  if (menu.items.empty()) return 0;
  int deepest = 0;
  for (const ORV_MenuItem& e : menu.items)
    if (e.type == ORV_ITEM_MENU) deepest = std::max(deepest, Levels(e));
  return 1 + deepest;
}

// The icon token: absent, empty or a lone newline is none.
std::string IconName(const std::string& token) { return token == "\n" ? std::string() : token; }

struct Reader {
  ORV_MenuItem* root;
  const ORV_MenuLog& log;
  enum { kExpectRoot, kInside, kBetween } state = kExpectRoot;
  ORV_MenuItem* current = nullptr;
  size_t total = 0;
  bool full = false;

  // A new entry of the current menu, or null once the tree is full.
  ORV_MenuItem* Append(int type) {
    if (total >= ORV_MENU_MAX_ITEMS) {
      if (!full) log("Menu too large : entries after the first " + std::to_string(ORV_MENU_MAX_ITEMS) + " are ignored");
      full = true;
      return nullptr;
    }
    total++;
    ORV_MenuItem& e = ORV_AllocItem(current);
    e.type = type;
    return &e;
  }

  void Line(const char* l) {
    if (l[0] == '#') return;
    auto is = [l](const char* keyword) { return strncmp(l, keyword, strlen(keyword)) == 0; };
    // The keyword is the first token; the arguments follow it. After a
    // quote left open nothing more is read (every later call gives -1).
    std::string token;
    int pos = ORV_Parse(l, '"', 0, &token);
    auto next = [&]() {
      std::string t;
      pos = ORV_Parse(l, '"', pos, &t);
      return pos < 0 ? std::string() : t;
    };
    if (state == kExpectRoot) {
      if (!is("Menu")) return;
      *root = ORV_MenuItem{};
      root->defined = 1;
      root->label = next();
      current = root;
      state = kInside;
      return;
    }
    if (state == kInside) {
      if (is("End")) {
        state = kBetween;
        current = nullptr;
        return;
      }
      int type = -1;
      if (is("Menu")) type = ORV_ITEM_MENU;
      else if (is("Item")) type = ORV_ITEM_COMMAND;
      else if (is("Bar")) type = ORV_ITEM_BAR;
      else if (is("Exit")) type = ORV_ITEM_EXIT;
      else if (is("Read")) type = ORV_ITEM_REREAD;
      else if (is("Sess")) type = ORV_ITEM_SESSION;
      else if (is("Swic")) type = ORV_ITEM_SWITCH;
      if (type < 0) return;
      ORV_MenuItem* e = Append(type);
      if (!e) return;
      switch (type) {
        case ORV_ITEM_MENU:
          e->label = next();
          e->icon_file = IconName(next());
          break;
        case ORV_ITEM_COMMAND:
        case ORV_ITEM_SWITCH:
          e->label = next();
          e->command = next();
          e->icon_file = IconName(next());
          break;
        case ORV_ITEM_BAR:
          e->icon_file = IconName(next());
          break;
        case ORV_ITEM_EXIT:
          e->label = "Exit Orvane";
          e->icon_file = IconName(next());
          break;
        case ORV_ITEM_REREAD:
          e->label = "Reread Menu";
          e->icon_file = IconName(next());
          break;
        case ORV_ITEM_SESSION:
          e->label = "Save Session";
          e->icon_file = IconName(next());
          break;
      }
      return;
    }
    // Between blocks: a "Menu" line is the definition of a submenu.
    if (!is("Menu")) return;
    const std::string name = next();
    ORV_MenuItem* found = ORV_SearchMenu(root, name, 0);
    if (!found) {
      log("Unknown menu reference : " + name);
      return;
    }
    found->defined = 1;
    current = found;
    state = kInside;
  }
};

struct Binder {
  ORV_MenuItem* root;
  const ORV_MenuLog& log;
  size_t total;
  std::vector<const std::string*> path;  // labels of the submenus above
  // Copies repeat their entries: each message is logged once.
  std::set<std::string> logged;

  void Log(const std::string& message) {
    if (logged.insert(message).second) log(message);
  }

  void Bind(ORV_MenuItem* menu, int depth) {
    for (ORV_MenuItem& e : menu->items) {
      if (e.type != ORV_ITEM_MENU) continue;
      if (!e.defined) Define(e, depth + 1);
      // Entries never go deeper than the bound, so neither does this.
      path.push_back(&e.label);
      Bind(&e, depth + 1);
      path.pop_back();
    }
  }

  // e sits at the given depth.
  void Define(ORV_MenuItem& e, int depth) {
    for (const std::string* above : path) {
      if (*above == e.label) {
        // It would contain itself, a copy in a copy for ever.
        Log("Recursive menu : " + e.label);
        return;
      }
    }
    ORV_MenuItem* def = ORV_SearchMenu(root, e.label, 1);
    if (!def) {
      Log("Unreferenced menu : " + e.label + "\n");
      return;
    }
    const size_t n = ORV_CountMenuItems(*def);
    if (total + n > ORV_MENU_MAX_ITEMS || depth + Levels(*def) > ORV_MENU_MAX_DEPTH + 1) {
      Log("Menu too large : " + e.label);
      return;
    }
    // def is no ancestor of e (its label would be on the path) and e has no
    // entries yet, so the two arrays are apart.
    e.items = def->items;
    e.defined = 1;
    total += n;
  }
};

}  // namespace

void ORV_ReadMenuText(std::string_view text, ORV_MenuItem* root, const ORV_MenuLog& log) {
  *root = ORV_MenuItem{};
  root->defined = 1;
  Reader r{root, log};
  size_t at = 0;
  while (at < text.size()) {
    // One read of at most 511 characters, through a newline.
    size_t n = 0;
    bool newline = false;
    while (n < ORV_MENU_LINE_MAX && at + n < text.size()) {
      if (text[at + n++] == '\n') {
        newline = true;
        break;
      }
    }
    // That read met the end of the file: the loop stops before using it.
    if (!newline && n < ORV_MENU_LINE_MAX) break;
    const std::string line(text.substr(at, n));
    at += n;
    r.Line(line.c_str());
  }
}

void ORV_BindMenus(ORV_MenuItem* root, ORV_MenuItem* menu, const ORV_MenuLog& log) {
  Binder b{root, log, ORV_CountMenuItems(*root), {}, {}};
  // The depth of menu itself is only known from the root: find it.
  int depth = 0;
  if (menu != root) {
    std::function<bool(ORV_MenuItem*, int)> find = [&](ORV_MenuItem* m, int level) {
      for (ORV_MenuItem& e : m->items) {
        if (e.type != ORV_ITEM_MENU) continue;
        b.path.push_back(&e.label);
        if (&e == menu) {
          depth = level + 1;
          return true;
        }
        if (find(&e, level + 1)) return true;
        b.path.pop_back();
      }
      return false;
    };
    if (!find(root, 0)) b.path.clear();
  }
  b.Bind(menu, depth);
}

// ---------------------------------------------------------------- with X

void ORV_InitMenuFont(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  m.menu_font = ORV_LoadFont(d, d->settings.menu_font, &m.menu_font_info);
  XGCValues gcv = {};
  gcv.font = m.menu_font;
  m.menu_gc = XCreateGC(d->display, d->root, GCFont, &gcv);
}

int ORV_ReadMenuPixmap(ORV_Display* d, const std::string& name, Pixmap* pixmap, Pixmap* mask,
                       int* width, int* height) {
  const std::string path = !name.empty() && name[0] == '/' ? name : d->settings.menu_icon_path + "/" + name;
  return ORV_ReadPixmap(d, path, pixmap, mask, width, height);
}

int ORV_InitMenu(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  const std::string& path = d->settings.menu_def;
  std::string text, refusal;
  if (ORV_ReadRegularFile(path, ORV_MENU_FILE_MAX, &text, &refusal) < 0) {
    ORV_Error(nullptr, ORV_WithRefusal("Cannot read file " + path, refusal).c_str());
    return -1;
  }
  const ORV_MenuLog log = [](const std::string& message) { ORV_Error(nullptr, message.c_str()); };
  ORV_ReadMenuText(text, &m.root_menu, log);
  ORV_BindMenus(&m.root_menu, &m.root_menu, log);
  ORV_BuildMenu(d);
  return 0;
}

void ORV_FreeMenu(ORV_Display* d, ORV_MenuItem* menu) {
  ORV_MenuState& m = d->menu;
  Display* dpy = d->display;
  for (ORV_MenuItem& e : menu->items) {
    for (Window w : {e.item_win, e.icon_win, e.arrow_win})
      if (w != None) m.windows.erase(w);
    if (e.icon != None) XFreePixmap(dpy, e.icon);
    if (e.icon_mask != None) XFreePixmap(dpy, e.icon_mask);
    if (e.type == ORV_ITEM_MENU) ORV_FreeMenu(d, &e);
  }
  menu->items.clear();
  if (menu->menu_win != None) {
    m.windows.erase(menu->menu_win);
    XDestroyWindow(dpy, menu->menu_win);  // the entries' windows go with it
    menu->menu_win = None;
  }
  menu->mapped = 0;
}

void ORV_FreeMenu(ORV_Display* d) {
  ORV_MenuState& m = d->menu;
  ORV_FreeMenu(d, &m.root_menu);
  m.root_menu = ORV_MenuItem{};
  m.windows.clear();
  m.exposed.clear();
  m.menu_mapped = 0;
  m.opening_press = 0;
  m.command.clear();
  m.swit.clear();
}

void ORV_StartMenu(ORV_Display* d) {
  ORV_AllocColor(d, d->settings.menu_font_color, &d->menu.font_color);
  ORV_InitMenuFont(d);
  if (ORV_InitMenu(d) == -1) {
    ORV_Error(d, "Error while initializing the menu");
    ORV_FreeMenu(d);
  } else {
    d->menu.menu_ready = 1;
  }
}
