// The test theme of every suite that starts the window manager or its
// initialisation: every image start-up reads, in plain XPM, so no test
// depends on the default theme being complete. Every frame piece has its own
// size so a misplaced decoration shows, and the buttons and banner ends have
// transparent pixels so their shapes can be checked. It has no sounds; its
// menu holds one entry and it has no launch icons.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace wmtest {

// Piece sizes, also used by the tests to compute the expected layout.
constexpr int kCloseW = 16, kCloseH = 18;
constexpr int kToBarW = 14, kToBarH = 20;
constexpr int kIconifyW = 12, kIconifyH = 22;
constexpr int kCornerW = 24, kCornerH = 30;
constexpr int kTitleH = 21, kLeftW = 10, kMiddleW = 6, kRightW = 10;
constexpr int kColumnW = 16;  // max(close, to-bar, iconify, corner / 2)
constexpr unsigned kTitleRGB = 0x3060c0, kSelectedRGB = 0xc06030, kBarRGB = 0x30a060;
// The root bar: its height with the default bar font (6x13: 11 + 2 + 5) and
// its three cell backgrounds.
constexpr int kBarH = 18;
constexpr unsigned kBarCellRGB = 0xd0d0d0, kBarOtherRGB = 0xa0a0b0, kBarCommandRGB = 0xb0b0a0;
constexpr unsigned kMenuRGB = 0xd0d8e0, kMenuSelectedRGB = 0xe0a040;
constexpr int kSubmenuW = 8, kSubmenuH = 12;
// The splash shown while the window manager starts.
constexpr int kPresW = 300, kPresH = 200;

// w x h in `color`; with `cut_corner` the top-left pixel is transparent.
inline std::string Xpm(int w, int h, const std::string& color, bool cut_corner) {
  std::string s = "/* XPM */\nstatic char *img[] = {\n\"" + std::to_string(w) + " " +
                  std::to_string(h) + " 2 1\",\n\"a c " + color + "\",\n\". c None\",\n";
  for (int y = 0; y < h; y++) {
    std::string row(w, 'a');
    if (cut_corner && y == 0) row[0] = '.';
    s += "\"" + row + (y + 1 < h ? "\",\n" : "\"\n");
  }
  return s + "};\n";
}

inline bool Write(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  fputs(content.c_str(), f);
  return fclose(f) == 0;
}

inline std::string Hex(unsigned rgb) {
  char b[8];
  snprintf(b, sizeof b, "#%06x", rgb);
  return b;
}

// Writes the theme below dir; false on any error.
inline bool WriteTheme(const std::string& dir) {
  mkdir(dir.c_str(), 0755);
  const std::string icons = dir + "/ORV_WinIcons";
  const std::string question = dir + "/ORV_Question";
  const std::string menu_icons = dir + "/ORV_MenuIcons";
  mkdir(icons.c_str(), 0755);
  mkdir(question.c_str(), 0755);
  mkdir(menu_icons.c_str(), 0755);
  mkdir((dir + "/ORV_LaunchIcons").c_str(), 0755);
  bool ok = true;
  auto put = [&](const std::string& path, int w, int h, const std::string& color, bool cut) {
    ok = Write(path, Xpm(w, h, color, cut)) && ok;
  };
  const struct { const char* name; int w, h; } buttons[] = {
      {"close", kCloseW, kCloseH}, {"to_bar", kToBarW, kToBarH}, {"iconify", kIconifyW, kIconifyH}};
  for (const auto& b : buttons) {
    put(icons + "/ORV_" + b.name + "_up.xpm", b.w, b.h, "#c0c0c0", true);
    put(icons + "/ORV_" + b.name + "_down.xpm", b.w, b.h, "#808080", true);
  }
  for (const char* c : {"g", "d"}) {
    put(icons + "/ORV_resize_up_" + c + ".xpm", kCornerW, kCornerH, "#c0c0c0", true);
    put(icons + "/ORV_resize_down_" + c + ".xpm", kCornerW, kCornerH, "#808080", true);
  }
  for (const char* set : {"title", "bar"})
    for (const char* state : {"up", "down", "selected"}) {
      const unsigned rgb = std::string(set) == "bar" ? kBarRGB
                           : std::string(state) == "selected" ? kSelectedRGB
                                                              : kTitleRGB;
      put(icons + "/ORV_" + set + "_" + state + "_G.xpm", kLeftW, kTitleH, Hex(rgb), true);
      put(icons + "/ORV_" + set + "_" + state + "_M.xpm", kMiddleW, kTitleH, Hex(rgb), false);
      put(icons + "/ORV_" + set + "_" + state + "_D.xpm", kRightW, kTitleH, Hex(rgb), false);
    }
  put(icons + "/ORV_tooltip.xpm", 40, 16, "#ffffe0", false);
  put(icons + "/ORV_idle.xpm", 20, 20, "#a0a0a0", false);
  put(icons + "/ORV_selected.xpm", 20, 20, "#e0e0e0", false);
  put(icons + "/ORV_arrow.xpm", 10, 10, "#000000", false);
  put(icons + "/ORV_DefaultIcon.xpm", 32, 32, "#208020", false);
  put(icons + "/ORV_bar.xpm", 8, kBarH, Hex(kBarCellRGB), false);
  put(icons + "/ORV_bar_other.xpm", 8, kBarH, Hex(kBarOtherRGB), false);
  put(icons + "/ORV_bar_command.xpm", 8, kBarH, Hex(kBarCommandRGB), false);
  put(icons + "/ORV_pres.xpm", kPresW, kPresH, "#506070", false);
  put(question + "/question.xpm", 300, 120, "#d0d0d0", false);
  put(question + "/question_yes.xpm", 60, 30, "#80ff80", false);
  put(question + "/question_no.xpm", 50, 24, "#ff8080", false);
  put(dir + "/status.xpm", 400, 60, "#f0f0f0", false);
  put(dir + "/ORV_Background.xpm", 16, 16, "#305070", false);
  put(menu_icons + "/background.xpm", 16, 16, Hex(kMenuRGB), false);
  put(menu_icons + "/selected.xpm", 16, 16, Hex(kMenuSelectedRGB), false);
  put(menu_icons + "/submenu.xpm", kSubmenuW, kSubmenuH, "#000000", true);
  ok = Write(dir + "/ORV_Menu.def", "Menu \"Test\"\nExit\nEnd\n") && ok;
  return ok;
}

}  // namespace wmtest
