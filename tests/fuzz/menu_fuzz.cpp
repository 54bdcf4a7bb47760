// The menu definition over arbitrary bytes: reading and binding end with a
// tree inside the bounds, however the file nests, repeats or refers to
// itself; the session file and the launcher files likewise parse cleanly.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "menu/ORV_AppIcons.hpp"
#include "menu/ORV_Dock.hpp"
#include "menu/ORV_LaunchIcon.hpp"
#include "menu/ORV_Menu.hpp"
#include "wm/ORV_Session.hpp"

namespace {

int Nesting(const ORV_MenuItem& menu) {
  int deepest = 0;
  for (const ORV_MenuItem& e : menu.items)
    if (e.type == ORV_ITEM_MENU && 1 + Nesting(e) > deepest) deepest = 1 + Nesting(e);
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ORV_MenuItem root;
  size_t messages = 0;
  const ORV_MenuLog log = [&](const std::string&) { messages++; };
  ORV_ReadMenuText(text, &root, log);
  ORV_BindMenus(&root, &root, log);
  if (ORV_CountMenuItems(root) > ORV_MENU_MAX_ITEMS || Nesting(root) > ORV_MENU_MAX_DEPTH + 1) __builtin_trap();
  for (const ORV_MenuItem& e : root.items)
    if (e.type < ORV_ITEM_MENU || e.type > ORV_ITEM_SESSION) __builtin_trap();

  for (const ORV_SessionEntry& e : ORV_ParseSession(text))
    if (e.command.empty() || e.command.size() >= ORV_SESSION_LINE_MAX || e.workspace < 0) __builtin_trap();

  int x = 0, y = 0;
  if (ORV_DockPosition(text, "xbiff", 1024, 768, &x, &y) && (x < -32768 || x > 32767 || y < -32768 || y > 32767))
    __builtin_trap();
  (void)ORV_AppIconFile(text, "Calculator");

  if (FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r")) {
    ORV_LaunchIconInfo info;
    if (ORV_ReadLaunchIconInfo(f, "dir", 1024, 768, &info) && (info.x < -32768 || info.x > 32767))
      __builtin_trap();
    fclose(f);
  }
  return 0;
}
