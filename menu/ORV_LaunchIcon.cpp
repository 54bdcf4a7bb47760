// Launch icons.
#include "menu/ORV_LaunchIcon.hpp"

#include <dirent.h>
#include <X11/cursorfont.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/ORV_Display.hpp"
#include "core/ORV_Error.hpp"
#include "core/ORV_Files.hpp"
#include "menu/ORV_Command.hpp"
#include "notify/ORV_Status.hpp"
#include "notify/ORV_ToolTip.hpp"
#include "sound/ORV_Sound.hpp"
#include "theme/ORV_XpmUtils.hpp"
#include "wm/ORV_Frame.hpp"

namespace {

// Builds one window with an up and a down picture from each usable ".info" file, then turns
// presses, motion and releases on it into a launch or a move. ORV_InitLaunchIcons fills the icon
// vector first and by_window afterwards; the map holds indexes into the vector, so reordering the
// vector means rebuilding the map. The windows are created unmapped and appear with
// ORV_DisplayLaunchIcons. A press enters drag mode and clears moved, motion may set it, and the
// release launches only if it is still 0.
constexpr long kMinCoord = -32768, kMaxCoord = 32767;

// One "%d" of a line: the number at *at after blanks, bounded to what X
// can place; false when there is none.
bool ReadInt(const char** at, long* out) {
  char* end = nullptr;
  // strtol saturates when a number is too long for it, so the clamp below still gets a usable
  // value: 99999 ends as 32767.
  const long v = strtol(*at, &end, 10);
  if (end == *at) return false;
  *out = std::clamp(v, kMinCoord, kMaxCoord);
  *at = end;
  return true;
}

// A coordinate of the file: negative ones count from the far edge.
int Place(long v, int extent) { return static_cast<int>(std::clamp(v < 0 ? v + extent : v, kMinCoord, kMaxCoord)); }

void ShowLook(ORV_Display* d, const ORV_LaunchIcon& icon, bool down) {
  ORV_SetShape(d, icon.window, down ? icon.down_mask : icon.up_mask);
  XSetWindowBackgroundPixmap(d->display, icon.window, down ? icon.down_pixmap : icon.up_pixmap);
  // Setting a background pixmap repaints nothing by itself; the clear makes the new look visible.
  // Later exposures are filled from that background by the server, which is why the windows select
  // no Expose events.
  XClearWindow(d->display, icon.window);
}

void FreePixmaps(ORV_Display* d, std::initializer_list<Pixmap> pixmaps) {
  for (Pixmap p : pixmaps)
    if (p != None) XFreePixmap(d->display, p);
}

}  // namespace

void ORV_RemoveFeed(char* text) {
  if (char* nl = text ? strchr(text, '\n') : nullptr) *nl = '\0';
}

bool ORV_ReadLaunchIconInfo(FILE* file, const std::string& dir, int screen_width,
                            int screen_height, ORV_LaunchIconInfo* info) {
  char lines[5][512];
  for (char* line : lines) {
    if (!fgets(line, 512, file)) return false;
    ORV_RemoveFeed(line);
  }
  auto path = [&](const char* name) { return name[0] == '/' ? std::string(name) : dir + "/" + name; };
  const char* at = lines[4];
  long x, y;
  if (!ReadInt(&at, &x) || !ReadInt(&at, &y)) return false;
  // The result is written only from here on, so a refused file leaves *info as it was.
  info->name = lines[0];
  info->up_file = path(lines[1]);
  info->down_file = path(lines[2]);
  info->command = lines[3];
  // On a screen 1920 wide, -64 becomes 1856, which puts a 64 pixel wide icon flush with the right
  // edge.
  info->x = Place(x, screen_width);
  info->y = Place(y, screen_height);
  return true;
}

int ORV_InitLaunchIcons(ORV_Display* d) {
  ORV_LaunchIconState& s = d->launch;
  s.icons.clear();
  s.by_window.clear();
  if (s.cursor == None) s.cursor = ORV_FontCursor(d->display, XC_center_ptr);
  const std::string& dir = d->settings.launch_icon_dir;
  // No directory configured means no launch icons, which is not an error.
  if (dir.empty()) return 0;
  DIR* directory = opendir(dir.c_str());
  if (!directory) {
    ORV_ErrorF(nullptr, "Can't open directory %s", dir.c_str());
    return -1;
  }
  while (const dirent* entry = readdir(directory)) {
    const size_t len = strlen(entry->d_name);
    // The length test comes first because the suffix pointer would otherwise start before a
    // shorter name.
    if (len < 5 || strcmp(entry->d_name + len - 5, ".info") != 0) continue;
    const std::string path = dir + "/" + entry->d_name;
    std::string refusal;
    FILE* f = ORV_FopenRegular(path, &refusal);
    if (!f) {
      ORV_Error(nullptr, ORV_WithRefusal("Can't open file " + path, refusal).c_str());
      continue;
    }
    ORV_LaunchIconInfo info;
    const bool complete = ORV_ReadLaunchIconInfo(f, dir, d->screen_width, d->screen_height, &info);
    fclose(f);
    if (!complete) {
      ORV_ErrorF(nullptr, "Incomplete launch icon file %s", path.c_str());
      continue;
    }
    ORV_LaunchIcon icon;
    int down_w = 0, down_h = 0;
    if (ORV_ReadPixmap(d, info.up_file, &icon.up_pixmap, &icon.up_mask, &icon.width, &icon.height) != 0)
      continue;
    if (ORV_ReadPixmap(d, info.down_file, &icon.down_pixmap, &icon.down_mask, &down_w, &down_h) != 0) {
      // ORV_LaunchIcon has no destructor, so the up images already loaded must be freed by hand
      // before the icon is dropped.
      FreePixmaps(d, {icon.up_pixmap, icon.up_mask});
      continue;
    }
    // Different sizes only earn a warning: the window keeps the size of the up image for both
    // looks.
    if (down_w != icon.width || down_h != icon.height)
      ORV_ErrorF(nullptr, "warning, %s and %s don't have the same size", info.up_file.c_str(),
                 info.down_file.c_str());
    icon.name = std::move(info.name);
    icon.command = std::move(info.command);
    icon.x = info.x;
    icon.y = info.y;
    XSetWindowAttributes a = {};
    a.border_pixel = d->black_pixel;
    a.background_pixel = d->white_pixel;
    // ButtonMotionMask reports motion only while a button is held, enough for dragging; enter and
    // leave drive the tooltip.
    a.event_mask = ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask | ButtonMotionMask;
    a.cursor = s.cursor;
    a.override_redirect = True;
    icon.window = XCreateWindow(d->display, d->root, icon.x, icon.y, static_cast<unsigned>(icon.width),
                                static_cast<unsigned>(icon.height), 0, CopyFromParent, InputOutput,
                                CopyFromParent,
                                CWBorderPixel | CWBackPixel | CWEventMask | CWCursor | CWOverrideRedirect, &a);
    ShowLook(d, icon, false);
    s.icons.insert(s.icons.begin(), std::move(icon));
  }
  closedir(directory);
  // Indexes are taken only after the last insertion, since each insertion at the front shifts the
  // icons before it. Files read as A, B, C end up as C, B, A, so A's window maps to 2.
  for (size_t i = 0; i < s.icons.size(); i++) {
    s.by_window[s.icons[i].window] = i;
    ORV_RouteWindow(d, s.icons[i].window,
                    [](ORV_Display* d, XEvent* ev, ORV_Window*) { ORV_Dispatch_LaunchIcon(d, ev); });
  }
  return 0;
}

void ORV_DisplayLaunchIcons(ORV_Display* d) {
  for (const ORV_LaunchIcon& icon : d->launch.icons) {
    // Lowering before mapping keeps an icon from showing above other windows. Each one goes below
    // the one lowered before it, so the last in the vector ends at the very bottom.
    XLowerWindow(d->display, icon.window);
    XMapWindow(d->display, icon.window);
  }
  XFlush(d->display);
}

pid_t ORV_LaunchIconCommand(ORV_Display* d, const std::string& command) {
  ORV_PlaySound(d, ORV_SoundEntry(ORV_SND_LaunchIcon));
  const std::string message = "Lauching '" + command + "'";
  ORV_StatusMessageTimed(d, message.c_str(), 2);
  return ORV_SpawnShell(d, command, ORV_SpawnReport::StderrOnly);
}

int ORV_Dispatch_LaunchIcon(ORV_Display* d, XEvent* ev) {
  ORV_LaunchIconState& s = d->launch;
  if (s.by_window.empty()) return 0;
  const auto found = s.by_window.find(ev->xany.window);
  if (found == s.by_window.end()) return 0;
  ORV_LaunchIcon& icon = s.icons[found->second];
  switch (ev->type) {
    case ButtonPress:
      if (static_cast<int>(ev->xbutton.button) != d->primary_button) break;
      ORV_SetMode(d, ORV_MODE_ICON_DRAG);
      s.moved = 0;
      // The press point stays fixed for the whole gesture and serves the click-or-move test, while
      // the drag point set below feeds the steps of ORV_DragTo.
      s.save_pointer_x = ev->xbutton.x_root;
      s.save_pointer_y = ev->xbutton.y_root;
      ORV_SetDragPoint(d, ev->xbutton.x_root, ev->xbutton.y_root);
      ShowLook(d, icon, true);
      ORV_UnmapToolTip(d);
      break;
    case ButtonRelease:
      if (static_cast<int>(ev->xbutton.button) != d->primary_button) break;
      ORV_SetMode(d, ORV_MODE_IDLE);
      ShowLook(d, icon, false);
      // Motion never clears moved, so coming back to the start does not turn a move into a click.
      // Pressed at x 100, a pointer that got no further than 103 launches; one that reached 104
      // does not.
      if (s.moved) s.moved = 0;  // it was a move
      else ORV_LaunchIconCommand(d, icon.command);
      break;
    case MotionNotify: {
      // Only a primary press sets this mode here, so motion with just another button held leaves
      // the icon in place.
      if (d->interaction.mode != ORV_MODE_ICON_DRAG) break;
      const XMotionEvent& m = ev->xmotion;
      const ORV_DragStep step = ORV_DragTo(d, m.x_root, m.y_root);
      // The sum is formed as long before clamping: a step of 20 from 32760 stops at 32767.
      icon.x = static_cast<int>(std::clamp<long>(static_cast<long>(icon.x) + step.dx, kMinCoord, kMaxCoord));
      icon.y = static_cast<int>(std::clamp<long>(static_cast<long>(icon.y) + step.dy, kMinCoord, kMaxCoord));
      XMoveWindow(d->display, icon.window, icon.x, icon.y);
      // Only a sideways move makes it a move: straight down still launches.
      if (!s.moved && std::abs(m.x_root - s.save_pointer_x) > 3) s.moved = 1;
      break;
    }
    case EnterNotify:
      // Once the gesture counts as a move, entering the window again raises no tooltip until the
      // release resets moved.
      if (!s.moved) ORV_MapToolTip(d, icon.name.c_str(), ev->xcrossing.x_root + 10, ev->xcrossing.y_root + 10);
      break;
    case LeaveNotify:
      ORV_UnmapToolTip(d);
      ORV_ForgetPointedIcon(d);
      break;
    default:
      break;
  }
  // Other buttons and event types end here too: belonging to an icon's window is enough to count
  // as handled.
  return 1;
}
