// Application icons.
#include "menu/ORV_AppIcons.hpp"

#include <sstream>

#include "core/ORV_Display.hpp"
#include "core/ORV_Files.hpp"
#include "menu/ORV_Dock.hpp"
#include "theme/ORV_XpmUtils.hpp"
#include "wm/ORV_Window.hpp"

namespace {
// Read again for every icon built; the file is a few lines.
constexpr size_t kAppIconsFileMax = 1u << 20;
}  // namespace

// Each line is split at white space, so a name or an image path cannot hold a blank. A line with
// fewer than three fields is skipped and fields after the third are ignored. With "C term t.xpm"
// above "E xterm x.xpm", the title "xterm" gets t.xpm, because the search ends at the first match.
std::optional<std::string> ORV_AppIconFile(std::string_view text, const std::string& title) {
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, name, image;
    if (!(fields >> kind >> name >> image)) continue;
    if (ORV_KindMatches(kind, name, title)) return image;
  }
  return std::nullopt;
}

int ORV_AppIcons(ORV_Display* d, ORV_Window* w) {
  std::string text, refusal;
  if (ORV_ReadRegularFile(d->settings.app_icons_file, kAppIconsFileMax, &text, &refusal) < 0) return 0;
  const std::optional<std::string> image = ORV_AppIconFile(text, w->name);
  if (!image) return 0;
  // The window's own icon wins.
  if (const XWMHints* h = w->wm_hints.get()) {
    // An icon field of the hints means something only when its flag is set, so both are tested.
    if ((h->flags & IconPixmapHint) && h->icon_pixmap != None) return 0;
    if ((h->flags & IconWindowHint) && h->icon_window != None) return 0;
  }
  Pixmap pixmap = None, mask = None;
  int width = 0, height = 0;
  // Loaded into locals first: a failed read leaves the window's icon fields as they were.
  if (ORV_ReadPixmap(d, *image, &pixmap, &mask, &width, &height) != 0) return 0;
  w->icon_pixmap = pixmap;
  w->icon_mask = mask;
  w->icon_width = width;
  w->icon_height = height;
  w->has_app_icon = 1;
  return 1;
}
